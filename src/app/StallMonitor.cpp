#include "app/StallMonitor.h"

#include <QEvent>

StallMonitor::StallMonitor(QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestGapNs = qMax(m_longestGapNs, now - m_lastTickNs);
        m_lastTickNs = now;
        ++m_ticks;
    });
    m_clock.start();
    m_timer.start();
}

void StallMonitor::watchPaints(QObject *painted)
{
    painted->installEventFilter(this);
    m_watching = true;
}

bool StallMonitor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint)
        ++m_paints;
    return QObject::eventFilter(watched, event);
}

QString StallMonitor::report() const
{
    // A gap of one interval is no stall; what goes beyond it is.
    const double stallMs = qMax<qint64>(0, m_longestGapNs - qint64(IntervalMs) * 1000000) / 1e6;
    QString line = QStringLiteral("longest event-loop stall: %1 ms (%2 ms timer, %3 ticks)")
                       .arg(stallMs, 0, 'f', 1)
                       .arg(IntervalMs)
                       .arg(m_ticks);
    if (m_watching)
        line += QStringLiteral(", log view painted %1 times").arg(m_paints);
    return line;
}
