#pragma once

#include <QString>

class Core;

// The remote commands that read a board. Each takes the card index and its
// argument texts and returns the command answer. A text that fails the integer
// conversion throws ConversionError.
class ReadCommands
{
public:
    explicit ReadCommands(Core &core);

    QString ReadAnalogChannelCmd(quint8 card, const QString &channel);
    QString ReadAllAnalogCmd(quint8 card);
    QString ReadDigitalChannelCmd(quint8 card, const QString &input);
    QString ReadAllDigitalCmd(quint8 card);
    QString ReadCounterCmd(quint8 card, const QString &counter);
    QString ReadBothCountersCmd(quint8 card);
    QString ReadBackDigitalOutCmd(quint8 card);
    QString ReadBackAnalogOutCmd(quint8 card);
    QString ReadBackAnalogChannelValue(quint8 card, const QString &channel);
    QString ReadAllInputsCmd(quint8 card);
    QString ReadStatusCmd(quint8 card);
    QString JsonStatusCmd(quint8 card);

private:
    Core &m_core;
};
