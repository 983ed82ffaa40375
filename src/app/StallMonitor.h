#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// For the benchmark (--report-stalls): how long the event loop went without
// turning, seen by a 10 ms timer as the longest gap between two of its ticks,
// and how often a watched widget was painted meanwhile.
class StallMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 10;

    explicit StallMonitor(QObject *parent = nullptr);

    // Counts the paint events of this object (a widget's viewport).
    void watchPaints(QObject *painted);
    // One line: the longest stall, the ticks seen, the paints counted.
    QString report() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTickNs = 0;
    qint64 m_longestGapNs = 0;
    qint64 m_ticks = 0;
    qint64 m_paints = 0;
    bool m_watching = false;
};
