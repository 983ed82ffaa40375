#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

// A repeating timer as the supervision uses it (command time-outs, generator
// ticks). Behind an interface so that tests can run them on a clock of their
// own instead of waiting for real seconds.
class IntervalTimer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // (Re)starts the period from now; the timer fires every `milliseconds`.
    virtual void start(int milliseconds) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // The interval of the last start.
    virtual int interval() const = 0;

signals:
    void timeout();
};

// Makes the supervision's timers, and tells the time of day on their clock.
class TimerSource
{
public:
    virtual ~TimerSource() = default;
    virtual IntervalTimer *create(const QString &name, QObject *parent) = 0;
    // Milliseconds since 1970-01-01 UTC.
    virtual qint64 epochMs() const = 0;
};

// A precise Qt timer that keeps its nominal cadence: every period is counted
// from the previous period's due time, not from when the event loop got to
// it. A plain repeating QTimer that wakes up late restarts its period from
// "now", so on a busy machine a 1 ms generator loses time on every late tick.
// Here a late tick is followed at once by the next one that is due. After a
// stall of more than MaxCatchUp (a suspend, a debugger) the timer starts
// afresh instead of firing the whole backlog.
class PreciseTimer : public IntervalTimer
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds MaxCatchUp{1000};

    explicit PreciseTimer(QObject *parent = nullptr);

    void start(int milliseconds) override;
    void stop() override;
    bool isActive() const override { return m_active; }
    int interval() const override { return m_interval; }

private:
    void waitForDue();
    void fire();

    QTimer m_wait; // single shot, until the next due time
    std::chrono::steady_clock::time_point m_due;
    int m_interval = 0;
    bool m_active = false;
    quint64 m_starts = 0;
};

class PreciseTimerSource : public TimerSource
{
public:
    IntervalTimer *create(const QString &name, QObject *parent) override;
    qint64 epochMs() const override;
};
