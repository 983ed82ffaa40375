/*
 * Maps command words to the functions that answer them. The row() overloads take the argument
 * count from the executor's signature, so the count in a row and the items its lambda unpacks
 * agree; the search row states its count by hand. Rows refer to the executor objects and do not
 * copy them, so those objects must outlive the table and any copy of a row's function. After
 * construction no method adds or removes rows, so a pointer from find() stays valid when setRun()
 * swaps a function.
 */
#include "server/CommandTable.h"

#include "board/DeviceSearch.h"
#include "board/OutputCommands.h"
#include "board/ReadCommands.h"
#include "supervision/Generators.h"

namespace
{

// Whether a command reads the board's inputs, or answers without them (the
// output commands, and the read-backs of what the program keeps).
enum class Reads { NoInputs, Inputs };

template <class Executors>
CommandRow row(const char *word, Executors &executors, QString (Executors::*command)(quint8),
               Reads reads = Reads::NoInputs)
{
    // Since executors is itself a reference, capturing it by reference binds to the object given
    // to the constructor and stays valid after row() returns. The member pointer is a local and
    // has to be captured by value.
    return {QString::fromLatin1(word), 0,
            [&executors, command](quint8 card, const QStringList &) {
                return (executors.*command)(card);
            },
            reads == Reads::Inputs};
}

template <class Executors>
CommandRow row(const char *word, Executors &executors,
               QString (Executors::*command)(quint8, const QString &),
               Reads reads = Reads::NoInputs)
{
    return {QString::fromLatin1(word), 1,
            [&executors, command](quint8 card, const QStringList &args) {
                // The list must hold at least one item here. at() does no more than assert its
                // index, so the caller of run has to compare the item count with arguments first.
                return (executors.*command)(card, args.at(0));
            },
            reads == Reads::Inputs};
}

// Has no Reads parameter, so readsInputs keeps its default of false for commands with two
// arguments.
template <class Executors>
CommandRow row(const char *word, Executors &executors,
               QString (Executors::*command)(quint8, const QString &, const QString &))
{
    return {QString::fromLatin1(word), 2,
            [&executors, command](quint8 card, const QStringList &args) {
                return (executors.*command)(card, args.at(0), args.at(1));
            }};
}

} // namespace

CommandTable::CommandTable(ReadCommands &reads, OutputCommands &outputs, Generators &generators,
                           const DeviceSearch &search)
{
    using R = ReadCommands;
    using O = OutputCommands;
    using G = Generators;
    // Leaving this off a new input command still compiles, but the row then says that its answer
    // does not depend on the board's inputs.
    constexpr Reads in = Reads::Inputs;
    m_rows = {
        row("readanalogchannel", reads, &R::ReadAnalogChannelCmd, in),
        row("readallanalog", reads, &R::ReadAllAnalogCmd, in),
        row("readdigitalchannel", reads, &R::ReadDigitalChannelCmd, in),
        row("readalldigital", reads, &R::ReadAllDigitalCmd, in),
        row("readcounter", reads, &R::ReadCounterCmd, in),
        row("readbothcounters", reads, &R::ReadBothCountersCmd, in),
        row("readbackdigitalout", reads, &R::ReadBackDigitalOutCmd),
        row("readbackanalogout", reads, &R::ReadBackAnalogOutCmd),
        row("readallinputs", reads, &R::ReadAllInputsCmd, in),
        row("readstatus", reads, &R::ReadStatusCmd, in),
        row("jsonstatus", reads, &R::JsonStatusCmd, in),
        // The open cards, whatever card the request names.
        {QStringLiteral("searchdevices"), 0,
         [&search](quint8, const QStringList &) { return search.SearchDevicesCmd(); }},
        row("outputanalogchannel", outputs, &O::OutputAnalogChannelCmd),
        row("outputallanalog", outputs, &O::OutputAllAnalogCmd),
        row("setanalogchannel", outputs, &O::SetAnalogChannelCmd),
        row("setallanalog", outputs, &O::SetAllAnalogCmd),
        row("clearanalogchannel", outputs, &O::ClearAnalogChannelCmd),
        row("clearallanalog", outputs, &O::ClearAllAnalogCmd),
        row("writealldigital", outputs, &O::WriteAllDigitalCmd),
        row("setdigitalchannel", outputs, &O::SetDigitalChannelCmd),
        row("setalldigital", outputs, &O::SetAllDigitalCmd),
        row("cleardigitalchannel", outputs, &O::ClearDigitalChannelCmd),
        row("clearalldigital", outputs, &O::ClearAllDigitalCmd),
        row("resetcounter", outputs, &O::ResetCounterCmd),
        row("setcounterdebouncetime", outputs, &O::SetCounterDebounceTimeCmd),
        row("generatortype", generators, &G::GeneratorTypeCmd),
        row("generatorfrequency", generators, &G::GeneratorFrequencyCmd),
        row("generatortimeinterval", generators, &G::GeneratorTimeIntervalCmd),
        row("generatorstart", generators, &G::GeneratorStartCmd),
        row("generatorstop", generators, &G::GeneratorStopCmd),
    };
}

const CommandRow *CommandTable::find(const QString &word) const
{
    // The first match wins, so a second row with the same word would never be reached.
    for (const CommandRow &row : m_rows)
        if (row.word == word)
            return &row;
    return nullptr;
}

// Replaces the function alone: arguments and readsInputs stay, so the new function must cope with
// the same item count. An empty run turns the command into one that is not served.
bool CommandTable::setRun(const QString &word, CommandRow::Run run)
{
    for (CommandRow &row : m_rows)
        if (row.word == word) {
            row.run = std::move(run);
            return true;
        }
    return false;
}
