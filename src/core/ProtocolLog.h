#pragma once

#include <QObject>
#include <QStringList>

// The protocol log: whole lines, always appended at the end, shown on screen
// (or written to standard output in headless mode) and never stored.
//
// A log of more than MaxLines lines is emptied before the next line goes in,
// whoever writes it: requests, event streams, searches and time-outs all come
// from outside, so no writer may make the log grow without end.
class ProtocolLog : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype MaxLines = 32000;

    explicit ProtocolLog(QObject *parent = nullptr);

    void append(const QString &line);
    void clear();
    qsizetype lineCount() const { return m_lines.size(); }
    const QStringList &lines() const { return m_lines; }

signals:
    void lineAppended(const QString &line);
    void cleared();

private:
    QStringList m_lines;
};
