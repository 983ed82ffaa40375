#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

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

// Makes the supervision's timers.
class TimerSource
{
public:
    virtual ~TimerSource() = default;
    virtual IntervalTimer *create(const QString &name, QObject *parent) = 0;
};

// Qt timers with millisecond accuracy: generator ticks of 1 ms must keep their
// nominal cadence.
class PreciseTimer : public IntervalTimer
{
    Q_OBJECT
public:
    explicit PreciseTimer(QObject *parent = nullptr);

    void start(int milliseconds) override;
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    int interval() const override { return m_timer.interval(); }

private:
    QTimer m_timer;
};

class PreciseTimerSource : public TimerSource
{
public:
    IntervalTimer *create(const QString &name, QObject *parent) override;
};
