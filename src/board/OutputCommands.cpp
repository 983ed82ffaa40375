/*
 * Checks the arguments of each output command, applies the card's restrictions and brings board
 * and manual controls to the same state. Single analog values go through the scroll bar, whose
 * handler writes the board; the all-channel commands write the board directly and move the
 * controls under a ManualWriteGuard. The digital commands all end in WriteAllDigitalCmd, the one
 * place where protected outputs are held back. Driver calls name no card, so SetCurrentDevice()
 * has to come before them.
 */
#include "board/OutputCommands.h"

#include "board/BoardDriver.h"
#include "core/CardModel.h"
#include "core/CommandAnswers.h"
#include "core/IntegerConversion.h"
#include "core/ManualWriteGuard.h"

namespace
{

using CommandAnswer::Error;
using CommandAnswer::Ok;

bool isChannel(qint32 channel)
{
    return channel == 1 || channel == 2;
}

bool isAnalogValue(qint32 value)
{
    return value >= 0 && value <= 255;
}

} // namespace

OutputCommands::OutputCommands(const CardModels &cards, BoardDriver &driver,
                               ManualWriteFlag &manualWrite)
    : m_cards(cards), m_driver(driver), m_manualWrite(manualWrite)
{
}

// Answers OK in three cases: the value was written, the filter blocked it, or the bar already
// stood there and nothing was written. Error means an unavailable card, a channel other than 1 or
// 2, or a value outside 0..255.
QString OutputCommands::outputAnalogChannel(quint8 card, qint32 channel, qint32 value)
{
    if (!m_cards.at(card)->isAvailable() || !isChannel(channel) || !isAnalogValue(value))
        return Error;
    // The scroll bar's handler writes the board, and only when it moves.
    if (!m_cards.at(card)->outputFilters.isBlocked(channel, value))
        m_cards.at(card)->manualOutputs.scrollBar(channel).setValue(value);
    return Ok;
}

QString OutputCommands::OutputAnalogChannelCmd(quint8 card, const QString &channel,
                                               const QString &value)
{
    // A missing argument answers Error here, before the conversion could throw on it. Both texts
    // are converted before the call, so a bad value throws with the outputs untouched.
    if (channel.isEmpty() || value.isEmpty())
        return Error;
    const qint32 c = toInteger(channel);
    const qint32 v = toInteger(value);
    return outputAnalogChannel(card, c, v);
}

QString OutputCommands::singleAnalogText(quint8 card, const QString &channel, qint32 value)
{
    if (channel.isEmpty())
        return Error;
    return outputAnalogChannel(card, toInteger(channel), value);
}

QString OutputCommands::SetAnalogChannelCmd(quint8 card, const QString &channel)
{
    return singleAnalogText(card, channel, 255);
}

QString OutputCommands::ClearAnalogChannelCmd(quint8 card, const QString &channel)
{
    return singleAnalogText(card, channel, 0);
}

// Each channel is filtered on its own, so one may change while the other keeps its value. The
// values serve the range test, the filters and the bars; call picks the board command used when
// both channels are allowed.
QString OutputCommands::outputAllAnalog(quint8 card, qint32 value1, qint32 value2, AllAnalog call)
{
    if (!m_cards.at(card)->isAvailable() || !isAnalogValue(value1) || !isAnalogValue(value2))
        return Error;
    BoardDriver &driver = m_driver;
    driver.SetCurrentDevice(card);
    const OutputFilterModel &filters = m_cards.at(card)->outputFilters;
    ManualOutputModel &manual = m_cards.at(card)->manualOutputs;
    const bool allowed1 = !filters.isBlocked(1, value1);
    const bool allowed2 = !filters.isBlocked(2, value2);
    if (allowed1 && allowed2) {
        // One board call for both; the bars follow without writing.
        ManualWriteGuard guard(m_manualWrite);
        manual.scrollBar(1).setValue(value1);
        manual.scrollBar(2).setValue(value2);
        switch (call) {
        case AllAnalog::Output:
            driver.OutputAllAnalog(value1, value2);
            break;
        case AllAnalog::Set:
            driver.SetAllAnalog();
            break;
        case AllAnalog::Clear:
            driver.ClearAllAnalog();
            break;
        }
    } else if (allowed1) {
        // Outside the guard, so the bar's own handler writes this one channel. With 10 allowed on
        // channel 1 and 200 blocked on channel 2, bar 1 moves and channel 2 stays as it is.
        manual.scrollBar(1).setValue(value1);
    } else if (allowed2) {
        manual.scrollBar(2).setValue(value2);
    }
    // Reached with both channels blocked as well: nothing was written, and the answer is still OK.
    return Ok;
}

QString OutputCommands::OutputAllAnalogCmd(quint8 card, const QString &value1,
                                           const QString &value2)
{
    if (value1.isEmpty() || value2.isEmpty())
        return Error;
    const qint32 v1 = toInteger(value1);
    const qint32 v2 = toInteger(value2);
    return outputAllAnalog(card, v1, v2, AllAnalog::Output);
}

QString OutputCommands::SetAllAnalogCmd(quint8 card)
{
    return outputAllAnalog(card, 255, 255, AllAnalog::Set);
}

QString OutputCommands::ClearAllAnalogCmd(quint8 card)
{
    return outputAllAnalog(card, 0, 0, AllAnalog::Clear);
}

QString OutputCommands::WriteAllDigitalCmd(quint8 card, const QString &value)
{
    if (!m_cards.at(card)->isAvailable())
        return Error;
    // No emptiness test: an empty text fails the conversion. Only the low
    // 8 bits count (256 acts as 0, -1 as 255).
    const quint8 requested = quint8(toInteger(value));
    BoardDriver &driver = m_driver;
    driver.SetCurrentDevice(card);
    // The board's own output state is the base for the comparison, so a protected output keeps
    // what the board really has, whatever its box shows.
    const quint8 readBack = quint8(driver.ReadBackDigitalOut());
    quint8 state = readBack;
    {
        // Held until the end of the block, over the box changes and the write, so the boxes follow
        // without writing and the board gets one call.
        ManualWriteGuard guard(m_manualWrite);
        const OutputFilterModel &filters = m_cards.at(card)->outputFilters;
        ManualOutputModel &manual = m_cards.at(card)->manualOutputs;
        // Example: read back 0x05, requested 0x06, output 1 protected. Output 1 differs but is
        // skipped, output 2 is switched on, output 3 already matches, so state becomes 0x07.
        for (int k = 1; k <= 8; ++k) {
            const quint8 bit = quint8(1u << (k - 1));
            if (filters.isProtected(k) || (requested & bit) == (readBack & bit))
                continue;
            manual.digitBox(k).setChecked(requested & bit);
            state = quint8((state & ~bit) | (requested & bit));
        }
        // Written even when no bit changed, so each accepted command reaches the board.
        driver.WriteAllDigital(state);
    }
    return Ok;
}

// The number is converted before the card is tested, so a bad text throws even on an unavailable
// card. Outputs run from 1 to 8.
QString OutputCommands::digitalChannel(quint8 card, const QString &output, bool on)
{
    if (output.isEmpty())
        return Error;
    const qint32 k = toInteger(output);
    if (!m_cards.at(card)->isAvailable() || k < 1 || k > 8)
        return Error;
    BoardDriver &driver = m_driver;
    driver.SetCurrentDevice(card);
    // Starts from the present outputs so that the other seven are requested as they are. With 0x05
    // on the board, switching output 2 on asks for 0x07 and switching output 1 off asks for 0x04.
    quint8 state = quint8(driver.ReadBackDigitalOut());
    const quint8 bit = quint8(1u << (k - 1));
    state = on ? quint8(state | bit) : quint8(state & ~bit);
    // Through the all-outputs command, so protection applies to the named output too.
    return WriteAllDigitalCmd(card, QString::number(state));
}

QString OutputCommands::SetDigitalChannelCmd(quint8 card, const QString &output)
{
    return digitalChannel(card, output, true);
}

QString OutputCommands::ClearDigitalChannelCmd(quint8 card, const QString &output)
{
    return digitalChannel(card, output, false);
}

QString OutputCommands::SetAllDigitalCmd(quint8 card)
{
    if (!m_cards.at(card)->isAvailable())
        return Error;
    return WriteAllDigitalCmd(card, QStringLiteral("255"));
}

QString OutputCommands::ClearAllDigitalCmd(quint8 card)
{
    if (!m_cards.at(card)->isAvailable())
        return Error;
    return WriteAllDigitalCmd(card, QStringLiteral("0"));
}

QString OutputCommands::ResetCounterCmd(quint8 card, const QString &counter)
{
    // Tested before the conversion: on an unavailable card a bad number answers Error instead of
    // throwing.
    if (!m_cards.at(card)->isAvailable() || counter.isEmpty())
        return Error;
    const qint32 number = toInteger(counter);
    // A counter that does not exist has its own answer here, while the debounce command answers
    // Error for it.
    if (number != 1 && number != 2)
        return QStringLiteral("Counter Busy");
    m_driver.SetCurrentDevice(card);
    m_driver.ResetCounter(number);
    return Ok;
}

QString OutputCommands::SetCounterDebounceTimeCmd(quint8 card, const QString &counter,
                                                  const QString &time)
{
    if (!m_cards.at(card)->isAvailable() || counter.isEmpty() || time.isEmpty())
        return Error;
    // Both texts are converted before the board is selected, so a bad time throws without touching
    // it.
    const qint32 number = toInteger(counter);
    const qint32 milliseconds = toInteger(time);
    if (number != 1 && number != 2)
        return Error;
    // The time goes to the board as the client sent it.
    m_driver.SetCurrentDevice(card);
    m_driver.SetCounterDebounceTime(number, milliseconds);
    return Ok;
}
