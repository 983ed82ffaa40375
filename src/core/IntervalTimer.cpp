#include "core/IntervalTimer.h"

PreciseTimer::PreciseTimer(QObject *parent) : IntervalTimer(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &IntervalTimer::timeout);
}

void PreciseTimer::start(int milliseconds)
{
    m_timer.start(milliseconds);
}

IntervalTimer *PreciseTimerSource::create(const QString &name, QObject *parent)
{
    auto *timer = new PreciseTimer(parent);
    timer->setObjectName(name);
    return timer;
}
