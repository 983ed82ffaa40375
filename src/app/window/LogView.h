#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

// The protocol log on screen (TextWindow). Lines arrive one by one, possibly
// thousands a second; they are collected and put on screen in one batch per
// short interval, so the window stays responsive.
//
// While scrolled to the end the view follows new lines; scrolled elsewhere by
// the operator it stays where it was put. Ctrl+End goes to the end (and
// follows again), Ctrl+Home to the start.
class LogView : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int BatchIntervalMs = 50;

    explicit LogView(QWidget *parent = nullptr);

    void appendLine(const QString &line);
    // Replaces the whole content (lines still waiting are dropped).
    void setLines(const QStringList &lines);
    void clearLines();
    // Puts the waiting lines on screen now.
    void flush();
    qsizetype pendingLineCount() const { return m_pending.size(); }
    bool isFollowing() const { return m_following; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void scrollToNewest();
    void noteScrollPosition();
    void keepPosition(int value);

    QStringList m_pending;
    QTimer m_batchTimer;
    bool m_following = true;
    // Set while the view itself moves the scroll bar, which is no sign of
    // where the operator wants to be.
    bool m_placing = false;
    int m_lastMaximum = 0;
};
