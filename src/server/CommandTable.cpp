#include "server/CommandTable.h"

#include "core/Core.h"

CommandTable::CommandTable(Core &) {}

const CommandRow *CommandTable::find(const QString &word) const
{
    for (const CommandRow &row : m_rows)
        if (row.word == word)
            return &row;
    return nullptr;
}
