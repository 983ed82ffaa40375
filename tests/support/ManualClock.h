#pragma once

#include "core/IntervalTimer.h"

#include <QList>
#include <QPointer>

// Timers that run on a clock the test moves by hand: advance() fires every
// timer that falls due, in order of time, as an event loop would, but without
// waiting. A 30-second time-out takes no real time at all.
class ManualClock : public TimerSource
{
public:
    IntervalTimer *create(const QString &name, QObject *parent) override;

    qint64 now() const { return m_now; }
    // The time of day: a fixed moment plus now().
    qint64 epochMs() const override { return StartEpochMs + m_now; }
    static constexpr qint64 StartEpochMs = 1'800'000'000'000;
    // Moves the clock forward by `milliseconds`, firing due timers on the way.
    void advance(qint64 milliseconds);

private:
    class Timer;
    QList<QPointer<Timer>> m_timers;
    qint64 m_now = 0;
    quint64 m_order = 0;
};
