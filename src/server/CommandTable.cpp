#include "server/CommandTable.h"

#include "board/DeviceSearch.h"
#include "board/OutputCommands.h"
#include "board/ReadCommands.h"
#include "core/Core.h"
#include "supervision/Generators.h"

namespace
{

using NoArgument = QString (ReadCommands::*)(quint8);
using OneArgument = QString (ReadCommands::*)(quint8, const QString &);

// Whether a read command asks the board, or only answers from what the
// program keeps (the output read-backs).
enum class Source { Inputs, KeptOutputs };

CommandRow readRow(Core &core, const char *word, NoArgument command, Source source = Source::Inputs)
{
    return {QString::fromLatin1(word), 0,
            [&core, command](quint8 card, const QStringList &) {
                return (core.readCommands().*command)(card);
            },
            source == Source::Inputs};
}

CommandRow readRow(Core &core, const char *word, OneArgument command)
{
    return {QString::fromLatin1(word), 1,
            [&core, command](quint8 card, const QStringList &args) {
                return (core.readCommands().*command)(card, args.at(0));
            },
            true};
}

// The output, counter and generator executors, reached through Core when
// the row runs.
template <class Executors> using Access = Executors &(Core::*)();

template <class Executors>
CommandRow row(Core &core, const char *word, Access<Executors> executors,
               QString (Executors::*command)(quint8))
{
    return {QString::fromLatin1(word), 0,
            [&core, executors, command](quint8 card, const QStringList &) {
                return ((core.*executors)().*command)(card);
            }};
}

template <class Executors>
CommandRow row(Core &core, const char *word, Access<Executors> executors,
               QString (Executors::*command)(quint8, const QString &))
{
    return {QString::fromLatin1(word), 1,
            [&core, executors, command](quint8 card, const QStringList &args) {
                return ((core.*executors)().*command)(card, args.at(0));
            }};
}

template <class Executors>
CommandRow row(Core &core, const char *word, Access<Executors> executors,
               QString (Executors::*command)(quint8, const QString &, const QString &))
{
    return {QString::fromLatin1(word), 2,
            [&core, executors, command](quint8 card, const QStringList &args) {
                return ((core.*executors)().*command)(card, args.at(0), args.at(1));
            }};
}

} // namespace

CommandTable::CommandTable(Core &core)
{
    using R = ReadCommands;
    using O = OutputCommands;
    using G = Generators;
    const Access<OutputCommands> out = &Core::outputCommands;
    const Access<Generators> gen = &Core::generators;
    m_rows = {
        readRow(core, "readanalogchannel", &R::ReadAnalogChannelCmd),
        readRow(core, "readallanalog", &R::ReadAllAnalogCmd),
        readRow(core, "readdigitalchannel", &R::ReadDigitalChannelCmd),
        readRow(core, "readalldigital", &R::ReadAllDigitalCmd),
        readRow(core, "readcounter", &R::ReadCounterCmd),
        readRow(core, "readbothcounters", &R::ReadBothCountersCmd),
        readRow(core, "readbackdigitalout", &R::ReadBackDigitalOutCmd, Source::KeptOutputs),
        readRow(core, "readbackanalogout", &R::ReadBackAnalogOutCmd, Source::KeptOutputs),
        readRow(core, "readallinputs", &R::ReadAllInputsCmd),
        readRow(core, "readstatus", &R::ReadStatusCmd),
        readRow(core, "jsonstatus", &R::JsonStatusCmd),
        // The open cards, whatever card the request names.
        {QStringLiteral("searchdevices"), 0,
         [&core](quint8, const QStringList &) { return core.deviceSearch().SearchDevicesCmd(); }},
        row(core, "outputanalogchannel", out, &O::OutputAnalogChannelCmd),
        row(core, "outputallanalog", out, &O::OutputAllAnalogCmd),
        row(core, "setanalogchannel", out, &O::SetAnalogChannelCmd),
        row(core, "setallanalog", out, &O::SetAllAnalogCmd),
        row(core, "clearanalogchannel", out, &O::ClearAnalogChannelCmd),
        row(core, "clearallanalog", out, &O::ClearAllAnalogCmd),
        row(core, "writealldigital", out, &O::WriteAllDigitalCmd),
        row(core, "setdigitalchannel", out, &O::SetDigitalChannelCmd),
        row(core, "setalldigital", out, &O::SetAllDigitalCmd),
        row(core, "cleardigitalchannel", out, &O::ClearDigitalChannelCmd),
        row(core, "clearalldigital", out, &O::ClearAllDigitalCmd),
        row(core, "resetcounter", out, &O::ResetCounterCmd),
        row(core, "setcounterdebouncetime", out, &O::SetCounterDebounceTimeCmd),
        row(core, "generatortype", gen, &G::GeneratorTypeCmd),
        row(core, "generatorfrequency", gen, &G::GeneratorFrequencyCmd),
        row(core, "generatortimeinterval", gen, &G::GeneratorTimeIntervalCmd),
        row(core, "generatorstart", gen, &G::GeneratorStartCmd),
        row(core, "generatorstop", gen, &G::GeneratorStopCmd),
    };
}

const CommandRow *CommandTable::find(const QString &word) const
{
    for (const CommandRow &row : m_rows)
        if (row.word == word)
            return &row;
    return nullptr;
}

bool CommandTable::setRun(const QString &word, CommandRow::Run run)
{
    for (CommandRow &row : m_rows)
        if (row.word == word) {
            row.run = std::move(run);
            return true;
        }
    return false;
}
