#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

class FileLoggedProgram;

// Clients that hold connections to 127.0.0.1: each connects, sends its bytes
// and then neither reads nor closes. Closed when the holder ends.
class HeldConnections
{
public:
    HeldConnections() = default;
    ~HeldConnections();
    HeldConnections(const HeldConnections &) = delete;
    HeldConnections &operator=(const HeldConnections &) = delete;

    // One more client; false when it could not connect.
    bool open(quint16 port, const QByteArray &bytes);
    int size() const { return int(m_fds.size()); }

private:
    std::vector<int> m_fds;
};

// A burst of count such clients, then one newcomer with probe: how long after
// the burst the newcomer's answer (an "HTTP/1.1 200 OK") came.
struct BurstResult {
    int held = 0;
    bool answered = false;
    qint64 newcomerMs = 0;
    QString summary() const;
};
BurstResult burstThenNewcomer(quint16 port, const QByteArray &sent, int count,
                              const QByteArray &probe);

// perSecond such clients a second for seconds, while a newcomer with probe
// comes every 100 ms; then the program's CPU use over 5 s with every client
// still holding on.
struct TrickleResult {
    int held = 0;
    int newcomers = 0;
    int answered = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    double maxMs = 0;
    qint64 largestRssKiB = 0;
    double idleCpuPercent = 0;
    QString summary() const;
};
TrickleResult trickleWithNewcomers(const FileLoggedProgram &program, const QByteArray &sent,
                                   int perSecond, int seconds, const QByteArray &probe);
