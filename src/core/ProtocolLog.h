#pragma once

#include <QObject>
#include <QStringList>

// The protocol log: whole lines, always appended at the end, shown on screen
// (or written to standard output in headless mode) and never stored.
class ProtocolLog : public QObject
{
    Q_OBJECT
public:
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
