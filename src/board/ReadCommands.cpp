/*
 * Answers the read commands from the board, with read-disabled inputs reported as 0 or false. The
 * single reads test the card, select its board and call the driver; the combined answers are put
 * together from those commands, so the disable boxes apply to them too. A combined answer takes
 * several driver calls in turn and is no single snapshot. Callers that must not block can first
 * ask inputsCurrent() or wait through whenInputsCurrent().
 */
#include "board/ReadCommands.h"

#include "board/BoardDriver.h"
#include "core/CardModel.h"
#include "core/CommandAnswers.h"
#include "core/IntegerConversion.h"

namespace
{

using CommandAnswer::Error;

QString joined(qint32 first, qint32 second)
{
    return QString::number(first) + u'|' + QString::number(second);
}

} // namespace

ReadCommands::ReadCommands(const CardModels &cards, BoardDriver &driver)
    : m_cards(cards), m_driver(driver)
{
}

// The board is selected in the same executor as every read: nothing assumes
// which board an earlier handler left current.
BoardDriver &ReadCommands::selectCard(quint8 card)
{
    // The selection is state of the driver, shared with the other commands; returning the driver
    // lets the caller read right after selecting.
    m_driver.SetCurrentDevice(card);
    return m_driver;
}

// Converts before testing availability, so a bad number fails on any card.
QString ReadCommands::ReadAnalogChannelCmd(quint8 card, const QString &channelText)
{
    // An empty text answers Error here, before the conversion could throw on it.
    if (channelText.isEmpty())
        return Error;
    const qint32 channel = toInteger(channelText);
    const CardModel &model = *m_cards.at(card);
    if (!model.isAvailable() || channel < 1 || channel > 2)
        return Error;
    // A disabled input answers 0 without a board read, so the client cannot tell it from a
    // measured 0.
    if (model.analogReadDisabled[channel - 1]->isChecked())
        return QStringLiteral("0");
    return QString::number(selectCard(card).ReadAnalogChannel(channel));
}

// Reads the board even when both inputs are read-disabled.
QString ReadCommands::ReadAllAnalogCmd(quint8 card)
{
    const CardModel &model = *m_cards.at(card);
    if (!model.isAvailable())
        return Error;
    qint32 values[2] = {0, 0};
    selectCard(card).ReadAllAnalog(values[0], values[1]);
    // The mask is applied after the read, because one driver call fills both values.
    for (int c = 0; c < 2; ++c)
        if (model.analogReadDisabled[c]->isChecked())
            values[c] = 0;
    return joined(values[0], values[1]);
}

// Converts before testing availability, as the analog channel read does.
QString ReadCommands::ReadDigitalChannelCmd(quint8 card, const QString &inputText)
{
    if (inputText.isEmpty())
        return Error;
    const qint32 input = toInteger(inputText);
    const CardModel &model = *m_cards.at(card);
    if (!model.isAvailable() || input < 1 || input > 5)
        return Error;
    if (model.digitalReadDisabled[input - 1]->isChecked())
        return QStringLiteral("false");
    return selectCard(card).ReadDigitalChannel(input) ? QStringLiteral("true")
                                                      : QStringLiteral("false");
}

QString ReadCommands::ReadAllDigitalCmd(quint8 card)
{
    const CardModel &model = *m_cards.at(card);
    if (!model.isAvailable())
        return Error;
    BoardDriver &driver = selectCard(card);
    // Bit k stands for input k + 1, the same layout as the board's answer, so the mask can be
    // applied directly.
    qint32 disabledBits = 0;
    for (int k = 0; k < 5; ++k)
        if (model.digitalReadDisabled[k]->isChecked())
            disabledBits |= 1 << k;
    // With all five inputs disabled the answer is known, and the board is not read.
    if (disabledBits == 0x1F)
        return QStringLiteral("0");
    // Example: the board gives 0x1B and input 2 is disabled (mask 0x02), so 0x19 is left and the
    // answer is "25".
    return QString::number((driver.ReadAllDigital() & 0xFF) & ~disabledBits);
}

// Tests availability before converting: a bad number on an unavailable card
// answers "Error" instead of failing.
QString ReadCommands::ReadCounterCmd(quint8 card, const QString &counterText)
{
    if (!m_cards.at(card)->isAvailable() || counterText.isEmpty())
        return Error;
    const qint32 counter = toInteger(counterText);
    if (counter < 1 || counter > 2)
        return Error;
    return QString::number(selectCard(card).ReadCounter(counter));
}

QString ReadCommands::ReadBothCountersCmd(quint8 card)
{
    if (!m_cards.at(card)->isAvailable())
        return Error;
    const QString first = ReadCounterCmd(card, QStringLiteral("1"));
    const QString second = ReadCounterCmd(card, QStringLiteral("2"));
    // Either part may answer Error by itself; joining it would put the word among the numbers.
    if (first == Error || second == Error)
        return Error;
    return first + u'|' + second;
}

QString ReadCommands::ReadBackDigitalOutCmd(quint8 card)
{
    if (!m_cards.at(card)->isAvailable())
        return Error;
    return QString::number(selectCard(card).ReadBackDigitalOut());
}

QString ReadCommands::ReadBackAnalogOutCmd(quint8 card)
{
    if (!m_cards.at(card)->isAvailable())
        return Error;
    qint32 values[2] = {0, 0};
    selectCard(card).ReadBackAnalogOut(values);
    return joined(values[0], values[1]);
}

// Channel 1 gives output 1; any other channel gives output 2.
QString ReadCommands::ReadBackAnalogChannelValue(quint8 card, const QString &channelText)
{
    // There is no test for an empty text before this conversion, so an empty one throws, on an
    // unavailable card too.
    const qint32 channel = toInteger(channelText);
    if (!m_cards.at(card)->isAvailable())
        return Error;
    qint32 values[2] = {0, 0};
    selectCard(card).ReadBackAnalogOut(values);
    return QString::number(channel == 1 ? values[0] : values[1]);
}

QString ReadCommands::ReadAllInputsCmd(quint8 card)
{
    if (!m_cards.at(card)->isAvailable())
        return Error;
    // A braced list is evaluated from left to right, so the board is read in the order of the
    // fields: analog 1 and 2, digital, counters 1 and 2, as in "10|20|3|0|7".
    const QStringList parts = {ReadAllAnalogCmd(card), ReadAllDigitalCmd(card),
                               ReadBothCountersCmd(card)};
    // Compares whole parts, so a single failed read turns the entire answer into Error.
    if (parts.contains(Error))
        return Error;
    return parts.join(u'|');
}

QString ReadCommands::ReadStatusCmd(quint8 card)
{
    if (!m_cards.at(card)->isAvailable())
        return Error;
    const QString inputs = ReadAllInputsCmd(card);
    const QString analogOut = ReadBackAnalogOutCmd(card);
    const QString digitalOut = ReadBackDigitalOutCmd(card);
    // Eight fields in all: the five inputs, analog outputs 1 and 2, then the digital outputs, as
    // in "10|20|3|0|7|128|64|5". Clients find values by position, so the order must stay.
    return inputs + u'|' + analogOut + u'|' + digitalOut;
}

// Built piece by piece so the board is read in the order the pieces appear.
QString ReadCommands::JsonStatusCmd(quint8 card)
{
    // This answer is the plain error text and not JSON, so callers have to tell it apart before
    // parsing.
    if (!m_cards.at(card)->isAvailable())
        return Error;
    // The result has three top-level objects, OUT, IN and COUNTER, where A and B are channels or
    // counters 1 and 2. Values go in unquoted, as JSON numbers.
    QString json = QStringLiteral(R"({"OUT":{"ANALOG":{"A":)");
    // Each of the two analog outputs costs its own read-back of both, of which one value is kept.
    json += ReadBackAnalogChannelValue(card, QStringLiteral("1"));
    json += QStringLiteral(R"(,"B":)");
    json += ReadBackAnalogChannelValue(card, QStringLiteral("2"));
    json += QStringLiteral(R"(},"DIGITAL":)");
    json += ReadBackDigitalOutCmd(card);
    json += QStringLiteral(R"(},"IN":{"ANALOG":{"A":)");
    json += ReadAnalogChannelCmd(card, QStringLiteral("1"));
    json += QStringLiteral(R"(,"B":)");
    json += ReadAnalogChannelCmd(card, QStringLiteral("2"));
    json += QStringLiteral(R"(},"DIGITAL":)");
    json += ReadAllDigitalCmd(card);
    json += QStringLiteral(R"(},"COUNTER":{"A":)");
    json += ReadCounterCmd(card, QStringLiteral("1"));
    json += QStringLiteral(R"(,"B":)");
    json += ReadCounterCmd(card, QStringLiteral("2"));
    json += QStringLiteral("}}");
    return json;
}

bool ReadCommands::inputsCurrent(quint8 card)
{
    return m_driver.readsShowWrites(card);
}

void ReadCommands::whenInputsCurrent(quint8 card, std::function<void()> ready)
{
    // ready is handed on to the driver, which decides when it runs.
    m_driver.whenReadsShowWrites(card, std::move(ready));
}
