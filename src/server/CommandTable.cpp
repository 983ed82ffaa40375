#include "server/CommandTable.h"

#include "board/DeviceSearch.h"
#include "board/ReadCommands.h"
#include "core/Core.h"

namespace
{

using NoArgument = QString (ReadCommands::*)(quint8);
using OneArgument = QString (ReadCommands::*)(quint8, const QString &);

CommandRow readRow(Core &core, const char *word, NoArgument command)
{
    return {QString::fromLatin1(word), 0, [&core, command](quint8 card, const QStringList &) {
                return (core.readCommands().*command)(card);
            }};
}

CommandRow readRow(Core &core, const char *word, OneArgument command)
{
    return {QString::fromLatin1(word), 1, [&core, command](quint8 card, const QStringList &args) {
                return (core.readCommands().*command)(card, args.at(0));
            }};
}

// A command whose executor is wired by the subsystem that owns it; until then
// it is answered like an unknown word.
CommandRow unwiredRow(const char *word, int arguments)
{
    return {QString::fromLatin1(word), arguments, {}};
}

} // namespace

CommandTable::CommandTable(Core &core)
{
    using R = ReadCommands;
    m_rows = {
        readRow(core, "readanalogchannel", &R::ReadAnalogChannelCmd),
        readRow(core, "readallanalog", &R::ReadAllAnalogCmd),
        readRow(core, "readdigitalchannel", &R::ReadDigitalChannelCmd),
        readRow(core, "readalldigital", &R::ReadAllDigitalCmd),
        readRow(core, "readcounter", &R::ReadCounterCmd),
        readRow(core, "readbothcounters", &R::ReadBothCountersCmd),
        readRow(core, "readbackdigitalout", &R::ReadBackDigitalOutCmd),
        readRow(core, "readbackanalogout", &R::ReadBackAnalogOutCmd),
        readRow(core, "readallinputs", &R::ReadAllInputsCmd),
        readRow(core, "readstatus", &R::ReadStatusCmd),
        readRow(core, "jsonstatus", &R::JsonStatusCmd),
        // The open cards, whatever card the request names.
        {QStringLiteral("searchdevices"), 0,
         [&core](quint8, const QStringList &) { return core.deviceSearch().SearchDevicesCmd(); }},
        unwiredRow("outputanalogchannel", 2),
        unwiredRow("outputallanalog", 2),
        unwiredRow("setanalogchannel", 1),
        unwiredRow("setallanalog", 0),
        unwiredRow("clearanalogchannel", 1),
        unwiredRow("clearallanalog", 0),
        unwiredRow("writealldigital", 1),
        unwiredRow("setdigitalchannel", 1),
        unwiredRow("setalldigital", 0),
        unwiredRow("cleardigitalchannel", 1),
        unwiredRow("clearalldigital", 0),
        unwiredRow("resetcounter", 1),
        unwiredRow("setcounterdebouncetime", 2),
        unwiredRow("generatortype", 2),
        unwiredRow("generatorfrequency", 2),
        unwiredRow("generatortimeinterval", 2),
        unwiredRow("generatorstart", 1),
        unwiredRow("generatorstop", 1),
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
