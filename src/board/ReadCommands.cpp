#include "board/ReadCommands.h"

#include "core/Core.h"

ReadCommands::ReadCommands(Core &core) : m_core(core) {}

// Not built yet: every executor answers "Error".
QString ReadCommands::ReadAnalogChannelCmd(quint8, const QString &)
{
    return "Error";
}
QString ReadCommands::ReadAllAnalogCmd(quint8)
{
    return "Error";
}
QString ReadCommands::ReadDigitalChannelCmd(quint8, const QString &)
{
    return "Error";
}
QString ReadCommands::ReadAllDigitalCmd(quint8)
{
    return "Error";
}
QString ReadCommands::ReadCounterCmd(quint8, const QString &)
{
    return "Error";
}
QString ReadCommands::ReadBothCountersCmd(quint8)
{
    return "Error";
}
QString ReadCommands::ReadBackDigitalOutCmd(quint8)
{
    return "Error";
}
QString ReadCommands::ReadBackAnalogOutCmd(quint8)
{
    return "Error";
}
QString ReadCommands::ReadBackAnalogChannelValue(quint8, const QString &)
{
    return "Error";
}
QString ReadCommands::ReadAllInputsCmd(quint8)
{
    return "Error";
}
QString ReadCommands::ReadStatusCmd(quint8)
{
    return "Error";
}
QString ReadCommands::JsonStatusCmd(quint8)
{
    return "Error";
}
