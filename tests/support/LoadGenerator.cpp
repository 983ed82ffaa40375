/*
 * Keeps a fixed number of connection slots busy against a local server and sorts each finished
 * exchange into one of four outcomes. begin opens a socket for a slot, the epoll loop sends the
 * request and collects bytes until the stream ends, check compares them with the mix entry, and
 * finish counts the result and puts the slot back on the idle list. A sweep after each round of
 * events ends exchanges that take too long. The lambdas share the counters and slots of a single
 * run, so nothing carries over to the next.
 */
#include "support/LoadGenerator.h"

#include <QElapsedTimer>
#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace
{

// State of one connection slot, reset by begin for each exchange. An fd of -1 means that no
// exchange is under way, and both the event loop and the timeout sweep skip such a slot.
struct Exchange {
    int fd = -1;
    int mixIndex = 0;
    qsizetype sent = 0;
    bool allSent = false;
    QByteArray received;
    qint64 startedMs = 0;
};

enum class Outcome { AsExpected, WrongAnswer, Unanswered, Failed };

// Cuts to 160 bytes before line ends are made visible, so the text can come out slightly longer
// than that. Latin-1 maps every byte to a character, so binary answers can be shown too.
QString shown(const QByteArray &bytes)
{
    QByteArray cut = bytes.left(160);
    cut.replace("\r\n", "\\r\\n");
    return QString::fromLatin1(cut) + (bytes.size() > 160 ? QStringLiteral("...") : QString());
}

} // namespace

QString LoadResult::summary() const
{
    QString text = QStringLiteral("%1 requests in %2 ms: %3 as expected, %4 wrong answers, "
                                  "%5 unanswered, %6 failed")
                       .arg(requests)
                       .arg(elapsedMs)
                       .arg(asExpected)
                       .arg(wrongAnswer)
                       .arg(unanswered)
                       .arg(failed);
    for (const QString &problem : firstProblems)
        text += QStringLiteral("\n  ") + problem;
    return text;
}

LoadGenerator::LoadGenerator(quint16 port, QList<LoadRequest> mix, int connections)
    : m_port(port), m_mix(std::move(mix)), m_connections(connections)
{
}

// Returns an all-zero result for an empty mix or a count that is not positive. This also protects
// the modulo in begin from dividing by zero.
LoadResult LoadGenerator::run(qint64 total)
{
    LoadResult result;
    if (m_mix.isEmpty() || m_connections <= 0 || total <= 0)
        return result;

    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    std::vector<Exchange> exchanges(static_cast<size_t>(m_connections));
    QElapsedTimer clock;
    clock.start();
    qint64 started = 0;
    qint64 finished = 0;

    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(m_port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    // Keeps the first five problems only, so a run with thousands of failures still gives a
    // readable summary.
    auto note = [&result](const QString &problem) {
        if (result.firstProblems.size() < 5)
            result.firstProblems << problem;
    };

    // Slots whose exchange has ended wait here for their next one, so a run of
    // failures never recurses.
    std::vector<int> idle;
    // Ends an exchange whatever its outcome, so finished counts failures as well. It must run once
    // per exchange: a second call would close the descriptor again and list the slot as idle
    // twice. The received bytes stay in the slot until begin resets it.
    auto finish = [&](int index, Outcome outcome, const QString &problem = {}) {
        Exchange &exchange = exchanges[size_t(index)];
        ::close(exchange.fd); // a normal close, as a browser's
        exchange.fd = -1;
        switch (outcome) {
        case Outcome::AsExpected:
            ++result.asExpected;
            break;
        case Outcome::WrongAnswer:
            ++result.wrongAnswer;
            break;
        case Outcome::Unanswered:
            ++result.unanswered;
            break;
        case Outcome::Failed:
            ++result.failed;
            break;
        }
        if (!problem.isEmpty())
            note(problem);
        ++finished;
        // Called on the thread that drives the load, so a slow callback holds up all connections.
        if (progress && progressStep > 0 && finished % progressStep == 0)
            progress(finished);
        idle.push_back(index);
    };

    auto begin = [&](int index) {
        Exchange &exchange = exchanges[size_t(index)];
        exchange = Exchange{};
        // Takes the mix in turn over all slots: with three requests, exchanges 0, 1, 2, 3 use
        // entries 0, 1, 2, 0.
        exchange.mixIndex = int(started % m_mix.size());
        exchange.startedMs = clock.elapsed();
        ++started;
        ++result.requests;
        exchange.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (exchange.fd < 0) {
            const int error = errno;
            return finish(
                index, Outcome::Failed,
                QStringLiteral("socket: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
        }
        if (::connect(exchange.fd, reinterpret_cast<const sockaddr *>(&server), sizeof server) !=
                0 &&
            errno != EINPROGRESS) {
            const int error = errno;
            return finish(
                index, Outcome::Failed,
                QStringLiteral("connect: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
        }
        epoll_event event{};
        // EPOLLOUT signals the end of the connect as well as room to send. The slot index travels
        // in the event, so no lookup by descriptor is needed.
        event.events = EPOLLIN | EPOLLOUT;
        event.data.u32 = quint32(index);
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, exchange.fd, &event);
    };

    // Gives an empty string when the answer is right, otherwise the start of a message to which
    // the caller adds the request and the answer.
    auto check = [this](const Exchange &exchange) -> QString {
        const LoadRequest &request = m_mix[exchange.mixIndex];
        const QByteArray &got = exchange.received;
        if (request.expect == LoadRequest::Expect::NoAnswer)
            return got.isEmpty() ? QString() : QStringLiteral("answer where none was due: ");
        if (!got.startsWith(request.head))
            return QStringLiteral("wrong head: ");
        // Everything after the expected head counts as body, so without a set body any remainder
        // passes unless it is forbidden.
        const QByteArray body = got.mid(request.head.size());
        if (request.body && body != *request.body)
            return QStringLiteral("wrong body: ");
        if (request.forbiddenBodies.contains(body))
            return QStringLiteral("forbidden body: ");
        return {};
    };

    for (int i = 0; i < m_connections; ++i)
        idle.push_back(i);

    std::vector<epoll_event> events(static_cast<size_t>(m_connections));
    while (finished < total) {
        // Starts exactly total exchanges: with 4 slots and a total of 10, four begin at once and
        // each ending frees a slot for the next until ten have started. The outer loop then waits
        // for the last of them to finish.
        while (!idle.empty() && started < total) {
            const int index = idle.back();
            idle.pop_back();
            begin(index);
        }
        // The 100 ms limit lets the timeout sweep run even when no socket has anything to report.
        const int ready = ::epoll_wait(epoll, events.data(), int(events.size()), 100);
        for (int e = 0; e < ready; ++e) {
            const int index = int(events[size_t(e)].data.u32);
            Exchange &exchange = exchanges[size_t(index)];
            if (exchange.fd < 0)
                continue;
            const QByteArray &bytes = m_mix[exchange.mixIndex].bytes;
            if (!exchange.allSent) {
                // The first event may mean that the connect failed, which SO_ERROR reveals before
                // anything is sent.
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(exchange.fd, SOL_SOCKET, SO_ERROR, &error, &length);
                if (error != 0) {
                    finish(index, Outcome::Failed,
                           QStringLiteral("connect: %1")
                               .arg(QString::fromLocal8Bit(std::strerror(error))));
                    continue;
                }
                const ssize_t n = ::send(exchange.fd, bytes.constData() + exchange.sent,
                                         size_t(bytes.size() - exchange.sent), MSG_NOSIGNAL);
                // A partial or refused send leaves the rest for the next writable event, which
                // continues at the offset in sent.
                if (n > 0)
                    exchange.sent += n;
                // From here on only input matters. epoll is level-triggered, so with EPOLLOUT
                // still set a writable socket would wake the loop constantly.
                if (exchange.sent == bytes.size()) {
                    exchange.allSent = true;
                    epoll_event event{};
                    event.events = EPOLLIN;
                    event.data.u32 = quint32(index);
                    ::epoll_ctl(epoll, EPOLL_CTL_MOD, exchange.fd, &event);
                }
            }
            char buffer[16384];
            // Read even before the request is fully sent, since a server may answer or close
            // early. The loop drains the socket until it would block, fails or ends.
            for (;;) {
                const ssize_t n = ::recv(exchange.fd, buffer, sizeof buffer, 0);
                if (n > 0) {
                    exchange.received.append(buffer, n);
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                    break;
                if (n < 0 && errno == ECONNRESET && exchange.received.isEmpty() &&
                    m_mix[exchange.mixIndex].expect == LoadRequest::Expect::NoAnswer) {
                    // Closed unanswered with input left unread: the system
                    // resets such a connection.
                    finish(index, Outcome::AsExpected);
                    break;
                }
                if (n < 0) {
                    const int error = errno;
                    finish(index, Outcome::Failed,
                           QStringLiteral("receive: %1")
                               .arg(QString::fromLocal8Bit(std::strerror(error))));
                    break;
                }
                // End of stream: the exchange is complete.
                const QString problem = check(exchange);
                if (problem.isEmpty())
                    finish(index, Outcome::AsExpected);
                else
                    finish(index, Outcome::WrongAnswer,
                           problem + shown(m_mix[exchange.mixIndex].bytes) +
                               QStringLiteral(" -> ") + shown(exchange.received));
                break;
            }
        }
        // Counts from the start of the exchange, connect included. A server that sends data but
        // never closes ends up here too.
        const qint64 now = clock.elapsed();
        for (int i = 0; i < m_connections; ++i) {
            const Exchange &exchange = exchanges[size_t(i)];
            if (exchange.fd >= 0 && now - exchange.startedMs > perRequestTimeoutMs)
                finish(
                    i, Outcome::Unanswered,
                    QStringLiteral("no end of stream after %1 ms for ").arg(perRequestTimeoutMs) +
                        shown(m_mix[exchange.mixIndex].bytes));
        }
    }
    ::close(epoll);
    result.elapsedMs = clock.elapsed();
    return result;
}

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmRSS: 5120 kB" loses its first six characters and the blanks, and its first
    // word gives 5120.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Takes the values by copy, so sorting leaves the caller's order alone.
double percentile(std::vector<double> values, double p, double whenEmpty)
{
    if (values.empty())
        return whenEmpty;
    std::sort(values.begin(), values.end());
    // Picks an existing value without interpolating: of ten values, p = 0.5 gives index 5, the
    // sixth smallest. p = 1 would give index 10 and is held at 9.
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}
