/*
 * Lets a notice pass by comparing the clock with the time its key last passed. A refused notice
 * leaves that time alone, so steady repeats still get through once per interval.
 */
#include "core/NoticeThrottle.h"

#include <chrono>

NoticeThrottle::NoticeThrottle(Clock clock, qint64 intervalMs)
    : m_clock(std::move(clock)), m_intervalMs(intervalMs)
{
}

qint64 NoticeThrottle::steadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool NoticeThrottle::admit(const QString &key)
{
    const qint64 now = m_clock();
    auto known = m_lastAdmitted.find(key);
    if (known != m_lastAdmitted.end())
        return admitAt(*known, now);
    // The sweep visits the whole table, so it runs only when a new key finds the table full.
    if (m_lastAdmitted.size() >= MaxKeys)
        forgetExpired(now);
    if (m_lastAdmitted.size() >= MaxKeys) {
        // The flag lets the first overflow pass even while the clock still reads less than one
        // interval, when m_overflowLast = 0 would refuse it.
        if (!m_overflowSeen) {
            m_overflowSeen = true;
            m_overflowLast = now;
            return true;
        }
        return admitAt(m_overflowLast, now);
    }
    m_lastAdmitted.insert(key, now);
    return true;
}

bool NoticeThrottle::admitAt(qint64 &last, qint64 now)
{
    if (now - last < m_intervalMs)
        return false;
    last = now;
    return true;
}

void NoticeThrottle::forgetExpired(qint64 now)
{
    m_lastAdmitted.removeIf([this, now](const QHash<QString, qint64>::iterator entry) {
        return now - entry.value() >= m_intervalMs;
    });
}
