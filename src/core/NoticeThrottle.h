#pragma once

#include <QHash>
#include <QString>

#include <functional>

// Lets a notice under one key through at most once per interval, so that a
// page that keeps retrying does not bury the operator in repeats. The clock
// is passed in (milliseconds, never going back) so that tests can move it.
// The keys come from outside (request origins); the table of keys seen
// within the interval is bounded, and keys beyond the bound share one slot.
class NoticeThrottle
{
public:
    using Clock = std::function<qint64()>;
    static constexpr qint64 DefaultIntervalMs = 60 * 1000;
    static constexpr int MaxKeys = 256;

    explicit NoticeThrottle(Clock clock, qint64 intervalMs = DefaultIntervalMs);
    // The system's monotonic clock.
    static qint64 steadyNowMs();

    // True when no notice under this key got through within the interval;
    // the key's interval then starts now.
    bool admit(const QString &key);

private:
    bool admitAt(qint64 &last, qint64 now);
    void forgetExpired(qint64 now);

    Clock m_clock;
    qint64 m_intervalMs;
    QHash<QString, qint64> m_lastAdmitted;
    qint64 m_overflowLast = 0;
    bool m_overflowSeen = false;
};
