/*
 * Keeps the log lines and signals each change after the list has been updated.
 */
#include "core/ProtocolLog.h"

ProtocolLog::ProtocolLog(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("TextWindow"));
}

void ProtocolLog::append(const QString &line)
{
    // Tested before adding, so the list can reach 32001 lines; the next append then leaves just
    // one.
    if (m_lines.size() > MaxLines)
        clear();
    m_lines.append(line);
    emit lineAppended(line);
}

void ProtocolLog::clear()
{
    m_lines.clear();
    emit cleared();
}
