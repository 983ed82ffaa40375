#pragma once

#include "core/Cards.h"

#include <QString>

#include <functional>

class BoardDriver;

// The remote commands that read a board. Each takes the card index and its
// argument texts and returns the command answer. A text that fails the integer
// conversion throws ConversionError.
class ReadCommands
{
public:
    ReadCommands(const CardModels &cards, BoardDriver &driver);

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

    // Whether a read of the card made now shows everything written to it
    // before. When it does not, whenInputsCurrent() runs ready from the event
    // loop once it does (or a bounded wait ended); reads made inside ready do
    // not wait for the board. Callers that must not block the event loop
    // (requests, the live state) wait this way instead of in the read.
    bool inputsCurrent(quint8 card);
    void whenInputsCurrent(quint8 card, std::function<void()> ready);

private:
    BoardDriver &selectCard(quint8 card);

    CardModels m_cards;
    BoardDriver &m_driver;
};
