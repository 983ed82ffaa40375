#include "core/IntervalTimer.h"

#include <QDateTime>

using Clock = std::chrono::steady_clock;

PreciseTimer::PreciseTimer(QObject *parent) : IntervalTimer(parent)
{
    m_wait.setTimerType(Qt::PreciseTimer);
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &PreciseTimer::fire);
}

void PreciseTimer::start(int milliseconds)
{
    m_interval = milliseconds;
    m_active = true;
    ++m_starts;
    m_due = Clock::now() + std::chrono::milliseconds(milliseconds);
    waitForDue();
}

void PreciseTimer::stop()
{
    m_active = false;
    m_wait.stop();
}

void PreciseTimer::waitForDue()
{
    const auto now = Clock::now();
    if (now - m_due > MaxCatchUp)
        m_due = now;
    // Rounded to the nearest millisecond; an overdue tick fires as soon as the
    // events already waiting have been handled.
    const auto wait = std::chrono::round<std::chrono::milliseconds>(m_due - now);
    m_wait.start(std::max(wait, std::chrono::milliseconds(0)));
}

void PreciseTimer::fire()
{
    if (!m_active)
        return;
    const quint64 starts = m_starts;
    m_due += std::chrono::milliseconds(m_interval);
    emit timeout();
    // The handler may have stopped or restarted the timer.
    if (m_active && starts == m_starts)
        waitForDue();
}

IntervalTimer *PreciseTimerSource::create(const QString &name, QObject *parent)
{
    auto *timer = new PreciseTimer(parent);
    timer->setObjectName(name);
    return timer;
}

qint64 PreciseTimerSource::epochMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}
