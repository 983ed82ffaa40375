/*
 * Runs timers on a counter instead of real time. Starting a timer notes its due time on the clock,
 * and advance() jumps from one due time to the next, so a slot sees now() at exactly the moment
 * its timer was due.
 */
#include "support/ManualClock.h"

class ManualClock::Timer : public IntervalTimer
{
public:
    Timer(ManualClock &clock, QObject *parent) : IntervalTimer(parent), m_clock(clock) {}

    void start(int milliseconds) override
    {
        m_interval = milliseconds;
        m_due = m_clock.m_now + milliseconds;
        m_order = ++m_clock.m_order;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    int interval() const override { return m_interval; }

    void fire()
    {
        // The next period counts from this one's due time, as a precise timer does.
        m_due += m_interval;
        // A fresh number puts this timer behind others already waiting for the same moment.
        m_order = ++m_clock.m_order;
        // Emitted last, so that a slot calling start() or stop() has the final word.
        emit timeout();
    }

    ManualClock &m_clock;
    int m_interval = 0;
    qint64 m_due = 0;
    quint64 m_order = 0;
    bool m_active = false;
};

IntervalTimer *ManualClock::create(const QString &name, QObject *parent)
{
    auto *timer = new Timer(*this, parent);
    timer->setObjectName(name);
    m_timers.append(timer);
    return timer;
}

void ManualClock::advance(qint64 milliseconds)
{
    const qint64 end = m_now + milliseconds;
    // Searches afresh after each firing, because a slot may start, stop or delete timers. A 10 ms
    // timer advanced by 25 fires at 10 and 20.
    for (;;) {
        Timer *next = nullptr;
        for (const QPointer<Timer> &timer : m_timers) {
            if (!timer || !timer->m_active || timer->m_due > end)
                continue;
            if (!next || timer->m_due < next->m_due ||
                (timer->m_due == next->m_due && timer->m_order < next->m_order))
                next = timer;
        }
        if (!next)
            break;
        m_now = next->m_due;
        next->fire();
    }
    m_now = end;
}
