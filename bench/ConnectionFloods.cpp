#include "ConnectionFloods.h"

#include "support/FileLoggedProgram.h"
#include "support/LoadGenerator.h"
#include "support/LoopbackClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{

bool answered(const QByteArray &got)
{
    return got.startsWith("HTTP/1.1 200 OK\r\n");
}

// User and system time the process has used, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses: utime is the 14th
    // field of the line, the 12th after the name.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Index 0 is the process state, so 11 and 12 are utime and stime; on a line that is too short
    // value() gives an empty array, which counts as 0.
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

} // namespace

HeldConnections::~HeldConnections()
{
    for (int fd : m_fds)
        ::close(fd);
}

bool HeldConnections::open(quint16 port, const QByteArray &bytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&server), sizeof server) != 0) {
        ::close(fd);
        return false;
    }
    // A connection the server has already closed to make room may refuse them.
    ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    // Kept even when the send failed, so size() counts the connects that succeeded, not the
    // clients the server still holds.
    m_fds.push_back(fd);
    return true;
}

QString BurstResult::summary() const
{
    return QStringLiteral("%1 clients holding on; the newcomer %2 %3 ms after the burst")
        .arg(held)
        .arg(answered ? QStringLiteral("answered") : QStringLiteral("NOT answered"))
        .arg(newcomerMs);
}

BurstResult burstThenNewcomer(quint16 port, const QByteArray &sent, int count,
                              const QByteArray &probe)
{
    HeldConnections burst;
    for (int i = 0; i < count; ++i)
        burst.open(port, sent);
    BurstResult result;
    result.held = burst.size();
    // Started after the last client of the burst, so the time spent opening them is not part of
    // the newcomer's wait.
    QElapsedTimer clock;
    clock.start();
    result.answered = answered(exchange(port, probe, 30000));
    result.newcomerMs = clock.elapsed();
    return result;
}

QString TrickleResult::summary() const
{
    return QStringLiteral("%1 clients holding on; newcomers answered %2 of %3, p50 %4 ms, "
                          "p99 %5 ms, max %6 ms; largest RSS %7 KiB; CPU in the 5 s after "
                          "%8 %")
        .arg(held)
        .arg(answered)
        .arg(newcomers)
        .arg(p50Ms, 0, 'f', 2)
        .arg(p99Ms, 0, 'f', 2)
        .arg(maxMs, 0, 'f', 2)
        .arg(largestRssKiB)
        .arg(idleCpuPercent, 0, 'f', 1);
}

TrickleResult trickleWithNewcomers(const FileLoggedProgram &program, const QByteArray &sent,
                                   int perSecond, int seconds, const QByteArray &probe)
{
    using Clock = std::chrono::steady_clock;
    HeldConnections trickle;
    std::atomic<bool> done = false;
    std::thread opener([&] {
        const auto start = Clock::now();
        const auto interval = std::chrono::duration<double>(1.0 / perSecond);
        for (int i = 0; i < perSecond * seconds; ++i) {
            // Due times count from the common start, so a slow connect does not push back the
            // later ones: at 300 a second, client 300 is due after 1 s, and overdue ones follow
            // without a pause.
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<Clock::duration>(interval * i));
            trickle.open(program.port(), sent);
        }
        done = true;
    });

    TrickleResult result;
    std::vector<double> latencies;
    while (!done) {
        QElapsedTimer clock;
        clock.start();
        const bool ok = answered(exchange(program.port(), probe, 5000));
        ++result.newcomers;
        if (ok) {
            ++result.answered;
            // Only answered probes give a latency; the others show as the gap between newcomers
            // and answered.
            latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        result.largestRssKiB = std::max(result.largestRssKiB, residentKiB(program.pid()));
        QThread::msleep(100);
    }
    // Until this join only the opener touches trickle, which is why its size can be read below
    // without a lock.
    opener.join();
    result.held = trickle.size();
    result.p50Ms = percentile(latencies, 0.50);
    result.p99Ms = percentile(latencies, 0.99);
    result.maxMs = percentile(latencies, 1.0);

    const qint64 before = cpuTicks(program.pid());
    QThread::msleep(5000);
    const qint64 used = cpuTicks(program.pid()) - before;
    // Ticks become seconds, then a share of the 5 s: at 100 ticks a second, 25 ticks are 0.25 s,
    // or 5 %.
    result.idleCpuPercent = 100.0 * double(used) / double(::sysconf(_SC_CLK_TCK)) / 5.0;
    return result;
}
