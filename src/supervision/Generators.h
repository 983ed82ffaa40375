#pragma once

#include "core/Cards.h"

#include <QObject>
#include <QString>
#include <array>

class BoardDriver;
class IntervalTimer;
class OutputCommands;
class TimerSource;

// The state of one waveform generator (per card and analog output).
struct GeneratorState {
    qint32 Step = 0;          // 0..99, the step the next tick writes
    qint32 WaveType = 1;      // 1..5, see Waveform::Type
    qint32 TimeInterval = 10; // running time in seconds, 1..300
    qint32 Elapsed = 0;       // milliseconds counted since the start, by nominal interval
    double Frequency = 1.0;   // hertz, 0.01..10; read at the start
};

// Two waveform generators per card, one per analog output, set up and started
// by remote commands. Every value goes out through the remote analog output
// path, so the card's filters apply and the manual scroll bar follows.
class Generators : public QObject
{
    Q_OBJECT
public:
    // Makes the timers GenA1C0..3 and GenA2C0..3. Every value goes out
    // through outputs; the driver is only told that the writes are a stream.
    Generators(const CardModels &cards, OutputCommands &outputs, BoardDriver &driver,
               TimerSource &timers);

    QString GeneratorTypeCmd(quint8 card, const QString &channel, const QString &type);
    QString GeneratorFrequencyCmd(quint8 card, const QString &channel, const QString &frequency);
    QString GeneratorTimeIntervalCmd(quint8 card, const QString &channel, const QString &seconds);
    QString GeneratorStartCmd(quint8 card, const QString &channel);
    QString GeneratorStopCmd(quint8 card, const QString &channel);

    // One timer event of output `channel` of `card`.
    void GeneratorTick(int card, int channel);

    const GeneratorState &state(int card, int channel) const
    {
        return m_states.at(card)[channel - 1];
    }
    bool isRunning(int card, int channel) const;
    IntervalTimer &timer(int card, int channel) { return *m_timers.at(card)[channel - 1]; }

private:
    // Availability and the channel, tested before any other check; on success
    // `channel` holds the converted number. Throws ConversionError.
    bool acceptChannel(quint8 card, const QString &text, qint32 &channel) const;

    CardModels m_cards;
    OutputCommands &m_outputs;
    BoardDriver &m_driver;
    std::array<std::array<GeneratorState, 2>, CardCount> m_states{};
    std::array<std::array<IntervalTimer *, 2>, CardCount> m_timers{};
};
