#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QStringList>

// The operator's non-modal notice. It never takes the keyboard focus, so
// typing elsewhere in the window goes on undisturbed, and it collects what
// arrives until the operator dismisses it: several refused origins are listed
// in one notice, updated in place. At most MaxShown texts are kept, the newest.
class NoticeBox : public QMessageBox
{
    Q_OBJECT
public:
    static constexpr int MaxShown = 8;

    NoticeBox(const QString &title, QWidget *parent);

    // Adds the text unless it is listed already; returns whether it was new.
    bool add(const QString &text);
    const QStringList &texts() const { return m_texts; }
    // Shows (or keeps showing) the notice without activating it.
    void showQuietly();

protected:
    bool event(QEvent *event) override;

private:
    void showTexts();

    QStringList m_texts;
    int m_dropped = 0;
    // The window that was active when the notice appeared, for a platform
    // that activates the notice in spite of the hints.
    QPointer<QWidget> m_handBackTo;
};
