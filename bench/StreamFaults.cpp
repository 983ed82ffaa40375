/*
 * Exercises the event streams of card 0 in two ways: opening and closing them in turn while
 * watching the program's memory, and holding many from one address while another address asks for
 * service. Both connect through connectFrom, which also sends the stream request, and judge the
 * outcome with receive and a predicate saying when enough has arrived. Sockets are blocking, so it
 * is the poll in receive that bounds each wait for an answer.
 */
#include "StreamFaults.h"

#include "support/FileLoggedProgram.h"
#include "support/LoadGenerator.h"
#include "support/LoopbackClient.h"
#include "support/RequestMix.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{

const QByteArray StreamRequest = RequestMix::get("DORIX-EVENTS/CARD0");
const QByteArray StreamOk = "HTTP/1.1 200 OK";

// A blocking client socket from 127.0.0.host, connected; -1 when it did not.
int connectFrom(quint8 host, quint16 port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Set before connecting, because the receive window is settled during the handshake. A small
    // buffer fills soon when nobody reads, so unsent events pile up on the server's side.
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl((INADDR_LOOPBACK & ~0xffu) | host);
    sockaddr_in to = address;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0 ||
        ::send(fd, StreamRequest.constData(), size_t(StreamRequest.size()), MSG_NOSIGNAL) !=
            StreamRequest.size()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What arrives until done() holds for it, the stream ends or timeoutMs pass;
// with peek, the bytes stay unread in the socket.
QByteArray receive(int fd, int timeoutMs, bool peek,
                   const std::function<bool(const QByteArray &)> &done)
{
    QByteArray received;
    const QDeadlineTimer deadline(timeoutMs);
    while (!done(received) && !deadline.hasExpired()) {
        pollfd wait{fd, POLLIN, 0};
        // At least 1 ms, since poll takes a negative time as no limit at all. A timeout or an
        // interrupted wait goes back to the loop condition, which checks the deadline.
        if (::poll(&wait, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, peek ? MSG_PEEK : 0);
        if (n <= 0)
            break;
        if (peek) {
            // A peek returns the same bytes from the beginning each time, so they replace the
            // earlier ones; appending would double them. At most 4096 bytes are seen this way.
            received = QByteArray(buffer, n);
            if (!done(received))
                ::poll(nullptr, 0, 1); // the rest is on its way
        } else {
            received.append(buffer, n);
        }
    }
    return received;
}

// Header, then the first state: the stream is open.
bool hasFirstState(const QByteArray &received)
{
    const qsizetype state = received.indexOf("event: state\n");
    // The blank line is looked for from the state event onwards, so the event must be complete,
    // not merely begun.
    return received.startsWith(StreamOk) && state > 0 && received.indexOf("\n\n", state) > 0;
}

bool hasStatusLine(const QByteArray &received)
{
    // Waiting for the line end keeps a status that arrived in part, such as "HTTP/1.1 2", from
    // being taken for a refusal.
    return received.contains("\r\n");
}

} // namespace

QString StreamChurnResult::summary() const
{
    QStringList memory;
    for (const auto &[opens, kib] : residentKiBAfter)
        memory << QStringLiteral("%1 after %2 opens").arg(kib).arg(opens);
    return QStringLiteral("%1 streams opened and closed, %2 not opened; RSS KiB: %3")
        .arg(opened)
        .arg(notOpened)
        .arg(memory.join(QStringLiteral(", ")));
}

StreamChurnResult churnStreams(const FileLoggedProgram &program, int total,
                               const QList<int> &checkpoints)
{
    StreamChurnResult result;
    for (int i = 1; i <= total; ++i) {
        const int fd = connectFrom(quint8(2 + i % 50), program.port());
        const bool opened = fd >= 0 && hasFirstState(receive(fd, 5000, false, hasFirstState));
        ++(opened ? result.opened : result.notOpened);
        if (fd >= 0)
            ::close(fd);
        // Taken after the close, so the stream just used is no longer held from this end.
        // Checkpoints outside 1 to total are never reached and leave no entry.
        if (checkpoints.contains(i))
            result.residentKiBAfter.append({i, residentKiB(program.pid())});
    }
    return result;
}

QString StreamHoardResult::summary() const
{
    return QStringLiteral("the hoarding address got %1 streams (%2 refused); the other "
                          "address's stream %3; requests answered %4 of %5")
        .arg(hoarded)
        .arg(hoarderRefused)
        .arg(otherServed ? QStringLiteral("served") : QStringLiteral("REFUSED"))
        .arg(answered)
        .arg(requests);
}

StreamHoardResult hoardStreams(quint16 port, int count, int requests)
{
    StreamHoardResult result;
    std::vector<int> hoard;
    for (int i = 0; i < count; ++i) {
        // A failed connect counts neither as hoarded nor as refused, so the two can add up to less
        // than count.
        const int fd = connectFrom(10, port, 4096);
        if (fd < 0)
            continue;
        hoard.push_back(fd);
        // Refused ones are answered and closed; held ones are only peeked at.
        const QByteArray first = receive(fd, 5000, true, hasStatusLine);
        // No status line within 5 s counts as refused, as does any status other than 200 OK.
        ++(first.startsWith(StreamOk) ? result.hoarded : result.hoarderRefused);
    }
    const int other = connectFrom(20, port);
    // Without this connection no requests are sent, so requests and answered both stay 0 and
    // otherServed stays false.
    if (other >= 0) {
        result.otherServed = hasFirstState(receive(other, 5000, false, hasFirstState));
        const QByteArray probe = RequestMix::get("DORIX-COMMAND/CARD0/readdigitalchannel(1)");
        for (int i = 0; i < requests; ++i, ++result.requests)
            if (exchange(port, probe, 5000).startsWith(RequestMix::okHead()))
                ++result.answered;
        ::close(other);
    }
    for (int fd : hoard)
        ::close(fd);
    return result;
}
