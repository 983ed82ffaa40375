#pragma once

#include "core/Cards.h"
#include "core/SamplePeriod.h"

#include <QByteArray>
#include <QObject>

#include <array>

class CardModel;
class IntervalTimer;
class ReadCommands;
class TimerSource;

// Reads the state of each watched card once per period and tells every
// watcher when it changed, so that the cost on the board does not grow with
// the number of watchers: however many pages (or other consumers) watch a
// card, it gets one status read per period.
//
// The state is the `jsonstatus` answer of the card, taken through the same
// read commands, so the read-disable boxes apply as there. A card is sampled
// only while it has at least one watcher and is open. Since every sample reads
// the board, changes made through this program (commands, manual control,
// generators) show at the next sample at the latest.
//
// While a card's inputs do not come (an input outage: its reads answer 0), no
// state is emitted: the zeros are no measurement. Watchers learn of the
// outage instead, and the first state after it says nothing of the time in
// between (it has no read before it).
class CardStateSampler : public QObject
{
    Q_OBJECT
public:
    // When a state was read, in ms since 1970 (UTC). previousReadMs: the read
    // of the card before it, which still showed the state before; 0 when this
    // read was the first since sampling (re)started. Between the two nothing
    // is known: a gap of more than a period means the card was not read.
    struct ReadTimes {
        qint64 readMs = 0;
        qint64 previousReadMs = 0;
    };

    CardStateSampler(ReadCommands &reads, const CardModels &cards, TimerSource &timers,
                     QObject *parent = nullptr);

    // Clamped to SamplePeriod::MinMs..MaxMs; takes effect at once.
    void setPeriod(int ms);
    int period() const { return m_period; }

    // Reference-counted per card; unbalanced removals are ignored.
    void addWatcher(int card);
    void removeWatcher(int card);
    int watcherCount(int card) const;
    bool isSampling(int card) const;

    // The JSON of the last state emitted for the card; empty before the first
    // and after the card was closed.
    QByteArray lastState(int card) const;
    // When the last state emitted for the card was read.
    ReadTimes lastStateTimes(int card) const;
    // When the card was last read by the sampler, whatever it showed (an
    // unchanged state, an outage's zeros), in ms since 1970 (UTC); 0 before
    // the first read. It stays behind while a read waits for the board.
    qint64 lastSampleMs(int card) const;
    // The card's state read now, whether watched or not, without telling the
    // watchers; empty when the card is not available.
    QByteArray currentState(int card);

    // Whether the card's inputs come (see the class comment); takes effect at
    // once. Since when they do not, in ms since 1970 (UTC); 0 while they do.
    void setInputsOut(int card, bool out);
    qint64 inputsOutSinceMs(int card) const;

signals:
    // Only when the state differs from the last one emitted for the card; the
    // first sample after watching (re)starts is always emitted.
    void stateChanged(int card, const QByteArray &json);
    // The card stopped being open: watchers get no more states from it.
    void cardClosed(int card);
    // The card's inputs stopped coming (out) or came again; a state follows
    // the latter at the next sample.
    void inputsOutChanged(int card, bool out);

private:
    struct Watched {
        int watchers = 0;
        QByteArray last;
        ReadTimes lastTimes;
        qint64 latestReadMs = 0; // of this sampling run, whatever it showed
        qint64 lastSampleMs = 0; // of any run, an outage's reads too
        bool emitNext = true;    // the next sample is emitted even if unchanged
        IntervalTimer *timer = nullptr;
        // A sample waits for the board to report what was written to it.
        bool waitingForBoard = false;
        qint64 inputsOutSinceMs = 0;
    };

    void startSampling(int card);
    void onTick(int card);
    void sample(int card);
    void takeSample(int card);
    void onOpenChanged(int card, bool open);
    bool valid(int card) const { return card >= 0 && card < CardCount; }

    ReadCommands &m_reads;
    CardModels m_cards;
    TimerSource &m_timers;
    std::array<Watched, CardCount> m_watched;
    int m_period = SamplePeriod::DefaultMs;
};
