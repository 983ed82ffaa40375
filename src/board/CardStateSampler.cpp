#include "board/CardStateSampler.h"

#include "board/ReadCommands.h"
#include "core/CardModel.h"
#include "core/IntervalTimer.h"

#include <QPointer>

#include <algorithm>
#include <utility>

// A card's timer runs while it is watched and open, and for one more period
// after that: a watcher that comes back within that period waits for the next
// tick instead of reading at once, so no card is ever read twice within one
// period, however often watchers come and go.

CardStateSampler::CardStateSampler(ReadCommands &reads, const CardModels &cards,
                                   TimerSource &timers, QObject *parent)
    : QObject(parent), m_reads(reads), m_cards(cards), m_timers(timers)
{
    for (int card = 0; card < CardCount; ++card) {
        IntervalTimer *timer = timers.create(QStringLiteral("CardStateTimer%1").arg(card), this);
        m_watched[card].timer = timer;
        connect(timer, &IntervalTimer::timeout, this, [this, card] { onTick(card); });
        connect(&m_cards[card]->openBox, &BoolControl::changed, this,
                [this, card](bool open) { onOpenChanged(card, open); });
    }
}

void CardStateSampler::setPeriod(int ms)
{
    const int period = std::clamp(ms, SamplePeriod::MinMs, SamplePeriod::MaxMs);
    if (period == m_period)
        return;
    m_period = period;
    for (Watched &watched : m_watched)
        if (watched.timer->isActive())
            watched.timer->start(m_period);
}

void CardStateSampler::addWatcher(int card)
{
    if (!valid(card))
        return;
    Watched &watched = m_watched[card];
    if (++watched.watchers > 1)
        return;
    watched.emitNext = true;
    if (m_cards[card]->isOpen() && !watched.timer->isActive())
        startSampling(card);
}

void CardStateSampler::removeWatcher(int card)
{
    if (valid(card) && m_watched[card].watchers > 0)
        --m_watched[card].watchers;
}

int CardStateSampler::watcherCount(int card) const
{
    return valid(card) ? m_watched[card].watchers : 0;
}

bool CardStateSampler::isSampling(int card) const
{
    return valid(card) && m_watched[card].watchers > 0 && m_cards[card]->isOpen();
}

QByteArray CardStateSampler::lastState(int card) const
{
    return valid(card) ? m_watched[card].last : QByteArray();
}

CardStateSampler::ReadTimes CardStateSampler::lastStateTimes(int card) const
{
    return valid(card) ? m_watched[card].lastTimes : ReadTimes();
}

qint64 CardStateSampler::lastSampleMs(int card) const
{
    return valid(card) ? m_watched[card].lastSampleMs : 0;
}

QByteArray CardStateSampler::currentState(int card)
{
    if (!valid(card) || m_watched[card].inputsOutSinceMs != 0)
        return {};
    const QString answer = m_reads.JsonStatusCmd(quint8(card));
    return answer.startsWith(u'{') ? answer.toUtf8() : QByteArray();
}

void CardStateSampler::setInputsOut(int card, bool out)
{
    if (!valid(card))
        return;
    Watched &watched = m_watched[card];
    if (out == (watched.inputsOutSinceMs != 0))
        return;
    watched.inputsOutSinceMs = out ? m_timers.epochMs() : 0;
    // Either way the time around the outage is unknown, and the first state
    // after it goes out even if it equals the last one before.
    watched.latestReadMs = 0;
    watched.emitNext = true;
    if (out) {
        watched.last.clear();
        watched.lastTimes = {};
    }
    emit inputsOutChanged(card, out);
}

qint64 CardStateSampler::inputsOutSinceMs(int card) const
{
    return valid(card) ? m_watched[card].inputsOutSinceMs : 0;
}

void CardStateSampler::startSampling(int card)
{
    // A read from an earlier run says nothing about the time in between.
    m_watched[card].latestReadMs = 0;
    m_watched[card].timer->start(m_period);
    sample(card);
}

void CardStateSampler::onTick(int card)
{
    if (!isSampling(card)) {
        m_watched[card].timer->stop();
        return;
    }
    sample(card);
}

// A sample shows what was written to the board before it, like any read; it
// waits for the board in the event loop, and a tick meanwhile adds no read.
void CardStateSampler::sample(int card)
{
    Watched &watched = m_watched[card];
    if (watched.waitingForBoard)
        return;
    if (m_reads.inputsCurrent(quint8(card))) {
        takeSample(card);
        return;
    }
    watched.waitingForBoard = true;
    m_reads.whenInputsCurrent(quint8(card), [sampler = QPointer<CardStateSampler>(this), card] {
        if (!sampler)
            return;
        sampler->m_watched[card].waitingForBoard = false;
        if (sampler->isSampling(card))
            sampler->takeSample(card);
    });
}

void CardStateSampler::takeSample(int card)
{
    const QString answer = m_reads.JsonStatusCmd(quint8(card));
    const qint64 readMs = m_timers.epochMs();
    Watched &watched = m_watched[card];
    watched.lastSampleMs = readMs;
    // "Error" (the card is not available) is no state, nor are the zeros of
    // an outage.
    if (!answer.startsWith(u'{') || watched.inputsOutSinceMs != 0)
        return;
    const qint64 previousReadMs = std::exchange(watched.latestReadMs, readMs);
    QByteArray json = answer.toUtf8();
    if (!watched.emitNext && json == watched.last)
        return;
    watched.emitNext = false;
    watched.last = std::move(json);
    watched.lastTimes = {readMs, previousReadMs};
    // A copy: a receiver may close the card, which clears the last state.
    const QByteArray state = watched.last;
    emit stateChanged(card, state);
}

void CardStateSampler::onOpenChanged(int card, bool open)
{
    Watched &watched = m_watched[card];
    watched.emitNext = true;
    if (open) {
        if (watched.watchers > 0 && !watched.timer->isActive())
            startSampling(card);
        return;
    }
    watched.last.clear();
    watched.lastTimes = {};
    emit cardClosed(card);
}
