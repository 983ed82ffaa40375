#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

// The protocol log on screen (TextWindow). Lines arrive one by one, possibly
// thousands a second; they are collected and put on screen in one batch per
// short interval, so the window stays responsive, and the newest line is
// always in view.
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

private:
    void scrollToNewest();

    QStringList m_pending;
    QTimer m_batchTimer;
};
