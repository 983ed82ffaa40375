#pragma once

#include "core/Cards.h"

#include <QString>

class BoardDriver;
class ManualWriteFlag;

// The remote commands that change a board: analog and digital outputs and the
// counters. Each takes the card index and its argument texts and returns the
// command answer. A text that fails the integer conversion throws
// ConversionError before anything has changed.
//
// Output commands respect the card's restrictions (a forbidden analog value or
// a protected digital output is silently kept, the answer is still "OK") and
// keep the card's manual controls in step: single analog values are written by
// moving the channel's scroll bar, whose handler writes the board.
class OutputCommands
{
public:
    OutputCommands(const CardModels &cards, BoardDriver &driver, ManualWriteFlag &manualWrite);

    QString OutputAnalogChannelCmd(quint8 card, const QString &channel, const QString &value);
    QString SetAnalogChannelCmd(quint8 card, const QString &channel);
    QString ClearAnalogChannelCmd(quint8 card, const QString &channel);

    QString OutputAllAnalogCmd(quint8 card, const QString &value1, const QString &value2);
    QString SetAllAnalogCmd(quint8 card);
    QString ClearAllAnalogCmd(quint8 card);

    QString WriteAllDigitalCmd(quint8 card, const QString &value);
    QString SetDigitalChannelCmd(quint8 card, const QString &output);
    QString ClearDigitalChannelCmd(quint8 card, const QString &output);
    QString SetAllDigitalCmd(quint8 card);
    QString ClearAllDigitalCmd(quint8 card);

    QString ResetCounterCmd(quint8 card, const QString &counter);
    QString SetCounterDebounceTimeCmd(quint8 card, const QString &counter, const QString &time);

    // OutputAnalogChannelCmd on numbers already converted; the generators use
    // it for every tick.
    QString outputAnalogChannel(quint8 card, qint32 channel, qint32 value);

private:
    enum class AllAnalog { Output, Set, Clear };
    QString outputAllAnalog(quint8 card, qint32 value1, qint32 value2, AllAnalog call);
    QString singleAnalogText(quint8 card, const QString &channel, qint32 value);
    QString digitalChannel(quint8 card, const QString &output, bool on);

    CardModels m_cards;
    BoardDriver &m_driver;
    ManualWriteFlag &m_manualWrite;
};
