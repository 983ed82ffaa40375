/*
 * Plays waveforms on the two analog outputs of each card, with one timer and one state per output.
 * The type, frequency and time interval commands only store checked values in the state;
 * GeneratorStartCmd() resets the progress and starts the timer, and GeneratorTick() then writes
 * one sample per timeout. An output returns to 0 on the stop command or when its time interval is
 * over. Each command answers Ok or Error, and a refused one leaves state and timer as they were.
 */
#include "supervision/Generators.h"

#include "board/BoardDriver.h"
#include "board/OutputCommands.h"
#include "core/CardModel.h"
#include "core/CommandAnswers.h"
#include "core/DecimalConversion.h"
#include "core/IntegerConversion.h"
#include "core/IntervalTimer.h"
#include "supervision/Waveform.h"

namespace
{

using CommandAnswer::Error;
using CommandAnswer::Ok;

} // namespace

Generators::Generators(const CardModels &cards, OutputCommands &outputs, BoardDriver &driver,
                       TimerSource &timers)
    : m_cards(cards), m_outputs(outputs), m_driver(driver)
{
    for (int card = 0; card < CardCount; ++card) {
        for (int c = 1; c <= 2; ++c) {
            // Channels count from 1 in names and calls but from 0 in the arrays: channel 2 of card
            // 3 has the timer "GenA2C3" at m_timers[3][1].
            IntervalTimer *timer =
                timers.create(QStringLiteral("GenA%1C%2").arg(c).arg(card), this);
            m_timers[card][c - 1] = timer;
            connect(timer, &IntervalTimer::timeout, this,
                    [this, card, c] { GeneratorTick(card, c); });
        }
    }
}

bool Generators::isRunning(int card, int channel) const
{
    return m_timers.at(card)[channel - 1]->isActive();
}

// The channel is left untouched when the card is not available, so callers may use it only after a
// true result.
bool Generators::acceptChannel(quint8 card, const QString &text, qint32 &channel) const
{
    if (!m_cards.at(card)->isAvailable())
        return false;
    channel = toInteger(text);
    return channel == 1 || channel == 2;
}

QString Generators::GeneratorTypeCmd(quint8 card, const QString &channel, const QString &type)
{
    if (!m_cards.at(card)->isAvailable())
        return Error;
    const qint32 c = toInteger(channel);
    const qint32 t = toInteger(type);
    if ((c != 1 && c != 2) || t < 1 || t > 5)
        return Error;
    // Ticks read the type afresh, so a running generator changes its waveform at the next tick.
    m_states[card][c - 1].WaveType = t;
    return Ok;
}

QString Generators::GeneratorFrequencyCmd(quint8 card, const QString &channel,
                                          const QString &frequency)
{
    if (!m_cards.at(card)->isAvailable())
        return Error;
    const qint32 c = toInteger(channel);
    // "," is the decimal separator; "." is taken for it.
    QString text = frequency;
    text.replace(u'.', u',');
    const double f = toDecimal(text);
    // The range test is written as a negation so that a NaN, for which every comparison is false,
    // is refused too.
    if ((c != 1 && c != 2) || !(f >= 0.01 && f <= 10.0))
        return Error;
    // The tick interval is worked out at the start only, so a running generator keeps its old
    // frequency until it is started again.
    m_states[card][c - 1].Frequency = f;
    return Ok;
}

QString Generators::GeneratorTimeIntervalCmd(quint8 card, const QString &channel,
                                             const QString &seconds)
{
    if (!m_cards.at(card)->isAvailable())
        return Error;
    const qint32 c = toInteger(channel);
    const qint32 s = toInteger(seconds);
    if ((c != 1 && c != 2) || s < 1 || s > 300)
        return Error;
    m_states[card][c - 1].TimeInterval = s;
    return Ok;
}

QString Generators::GeneratorStartCmd(quint8 card, const QString &channel)
{
    qint32 c = 0;
    if (!acceptChannel(card, channel, c))
        return Error;
    IntervalTimer &tick = timer(card, c);
    // Starting a running generator restarts it from the first step with its full time interval.
    tick.stop();
    GeneratorState &state = m_states[card][c - 1];
    state.Step = 0;
    state.Elapsed = 0;
    tick.start(Waveform::tickInterval(state.Frequency));
    return Ok;
}

QString Generators::GeneratorStopCmd(quint8 card, const QString &channel)
{
    qint32 c = 0;
    if (!acceptChannel(card, channel, c))
        return Error;
    // The timer stops before the 0 is written, so that no later tick replaces it. The 0 is written
    // even if the generator was not running.
    timer(card, c).stop();
    m_outputs.outputAnalogChannel(card, c, 0);
    return Ok;
}

void Generators::GeneratorTick(int card, int channel)
{
    GeneratorState &state = m_states[card][channel - 1];
    IntervalTimer &tick = timer(card, channel);
    // Filters apply; the scroll bar's handler writes the board. Reads of the
    // card do not wait for these writes.
    const StreamedWrites streamed(m_driver);
    m_outputs.outputAnalogChannel(card, channel, Waveform::value(state.WaveType, state.Step));
    ++state.Step;
    // The nominal interval: a late timer stretches the running time.
    state.Elapsed += tick.interval();
    // The steps run from 0 to StepsPerPeriod - 1 and then begin a new period.
    if (state.Step >= Waveform::StepsPerPeriod)
        state.Step = 0;
    // Seconds are compared with milliseconds, and the limit itself still counts as running: for 10
    // s at a tick of 100 ms, tick 100 reaches 10000 and goes on, and tick 101 stops. That last
    // tick writes its sample first, then the 0.
    if (state.TimeInterval * 1000 < state.Elapsed) {
        tick.stop();
        m_outputs.outputAnalogChannel(card, channel, 0);
    }
}
