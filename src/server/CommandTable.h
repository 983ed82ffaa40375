#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class DeviceSearch;
class Generators;
class OutputCommands;
class ReadCommands;

// The dispatch table as data: one row per command word, with how many argument
// items its executor takes and the executor itself.
struct CommandRow {
    using Run = std::function<QString(quint8 card, const QStringList &args)>;

    QString word;
    int arguments = 0;
    // Empty for commands not served: they get the 403 answer.
    Run run;
    // Reads the board's inputs: its answer must show what was written before.
    bool readsInputs = false;
};

class CommandTable
{
public:
    // Each row runs an executor of one of these.
    CommandTable(ReadCommands &reads, OutputCommands &outputs, Generators &generators,
                 const DeviceSearch &search);

    // nullptr when the word matches no row (compared exactly, case-sensitive).
    const CommandRow *find(const QString &word) const;
    const std::vector<CommandRow> &rows() const { return m_rows; }

    // Wires the executor of a row; false when no row has this word. The
    // subsystems that own a command set their rows this way.
    bool setRun(const QString &word, CommandRow::Run run);

private:
    std::vector<CommandRow> m_rows;
};
