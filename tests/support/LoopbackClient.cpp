/*
 * Talks TCP to a server under test while keeping Qt's event loop turning, so that a server on the
 * same thread can answer between two looks at the socket. The constructors open and connect the
 * socket. The waiting reads then alternate turnEventLoop() with a one-millisecond check for data,
 * and remember the end of the stream for later calls. The free functions build on this: exchange()
 * does one request on a client of its own, and freeLoopbackPort() finds a port for a server to
 * listen on.
 */
#include "support/LoopbackClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFile>
#include <QRandomGenerator>

#include <ClientSockets.h>

#include <algorithm>

namespace cs = clientsockets;

namespace
{

// The socket is kept in the header as a plain integer, so that the tests
// that include it see no system header.
cs::Socket handle(qintptr socket)
{
    return cs::Socket(socket);
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

void turnEventLoop()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // processEvents() alone does not reliably carry out deleteLater(), so these events are sent
    // explicitly; nullptr means for objects of every kind of receiver.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

LoopbackClient::LoopbackClient(quint16 port, int receiveBuffer, quint8 host)
{
    const cs::Socket socket = cs::open(AF_INET);
    if (socket == cs::NoSocket)
        return;
    m_socket = qintptr(socket);
    // The size has to be set before connecting, because TCP settles the scale of its receive
    // window in the handshake.
    if (receiveBuffer > 0)
        cs::setReceiveBuffer(socket, receiveBuffer);
    if (host != 1) {
        sockaddr_in from = loopback(0);
        from.sin_addr.s_addr = htonl((INADDR_LOOPBACK & ~0xffu) | host);
        // On failure the socket stays in m_socket for the destructor to close, while m_connected
        // stays false.
        if (::bind(socket, reinterpret_cast<const sockaddr *>(&from), sizeof from) != 0)
            return;
    }
    const sockaddr_in address = loopback(port);
    m_connected =
        ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
}

LoopbackClient::LoopbackClient(const char *address, quint16 port)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // Both flags forbid name lookups, so a host name fails here instead of asking a resolver.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (::getaddrinfo(address, QByteArray::number(port).constData(), &hints, &found) != 0)
        return;
    // The family of the first result decides between IPv4 and IPv6; further results are not tried.
    const cs::Socket socket = cs::open(found->ai_family);
    if (socket != cs::NoSocket) {
        m_socket = qintptr(socket);
        m_connected = ::connect(socket, found->ai_addr, cs::Length(found->ai_addrlen)) == 0;
    }
    ::freeaddrinfo(found);
}

LoopbackClient::~LoopbackClient()
{
    if (m_socket != NoSocket)
        cs::close(handle(m_socket));
}

// Repeats until every byte is handed over, as one call may take only a part. It does not turn the
// event loop itself. Empty input succeeds on a connected client.
bool LoopbackClient::send(QByteArrayView bytes)
{
    qsizetype sent = 0;
    while (isConnected() && sent < bytes.size()) {
        const long n =
            cs::sendSome(handle(m_socket), bytes.data() + sent, long(bytes.size() - sent));
        if (n <= 0)
            return false;
        sent += n;
    }
    return isConnected();
}

QByteArray LoopbackClient::readToEnd(int timeoutMs)
{
    return readUntil([](const QByteArray &) { return false; }, timeoutMs);
}

// The condition is tested before the first read, so one that holds for empty data returns at once.
// After the end of the stream further calls return nothing, since m_endOfStream is never cleared.
QByteArray LoopbackClient::readUntil(const std::function<bool(const QByteArray &)> &done,
                                     int timeoutMs)
{
    QByteArray received;
    const QDeadlineTimer deadline(timeoutMs);
    while (isConnected() && !m_endOfStream && !done(received)) {
        turnEventLoop();
        // The short wait keeps the loop from spinning, yet soon returns to the event loop, where a
        // server on this thread does its work.
        if (cs::waitReadable(handle(m_socket), 1)) {
            char buffer[65536];
            const cs::Received n = cs::receiveNow(handle(m_socket), buffer, sizeof buffer);
            // Three outcomes: bytes are appended; "would wait" is no end and the loop goes on;
            // otherwise 0 is the orderly end and a negative size counts as a reset.
            if (n.size > 0)
                received.append(buffer, n.size);
            else if (!n.wouldWait) {
                m_endOfStream = true;
                m_reset = m_reset || n.size < 0;
            }
            // What is readable is taken before the deadline is looked at, so a timeout of 0 still
            // collects data already there.
            continue;
        }
        if (deadline.hasExpired())
            break;
    }
    return received;
}

QByteArray LoopbackClient::readAtLeast(qsizetype size, int timeoutMs)
{
    return readUntil([size](const QByteArray &received) { return received.size() >= size; },
                     timeoutMs);
}

bool LoopbackClient::wasReset()
{
    // After the end of the stream a read says nothing more: a later reset
    // shows only as the socket's pending error.
    if (m_socket != NoSocket && cs::pendingError(handle(m_socket)) != 0)
        m_reset = true;
    return m_reset;
}

QByteArray LoopbackClient::readSome(qsizetype max)
{
    QByteArray received(max, Qt::Uninitialized);
    const long n = m_socket != NoSocket
                       ? cs::receiveNow(handle(m_socket), received.data(), long(max)).size
                       : -1;
    // The end of the stream and an error both give an empty array; neither is recorded in
    // m_endOfStream or m_reset.
    received.resize(n > 0 ? n : 0);
    return received;
}

bool LoopbackClient::waitForData(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (isConnected()) {
        turnEventLoop();
        // Readable does not promise bytes: readUntil() meets the end of the stream behind this
        // same check.
        if (cs::waitReadable(handle(m_socket), 1))
            return true;
        if (deadline.hasExpired())
            break;
    }
    return false;
}

void LoopbackClient::reset()
{
    if (m_socket == NoSocket)
        return;
    cs::closeWithReset(handle(m_socket));
    // Keeps the destructor from closing the socket a second time and makes isConnected() false, so
    // later sends and reads return at once.
    m_socket = NoSocket;
}

namespace
{

// The first port the system hands out for outgoing connections (and for
// bind to port 0); where the system does not say (Windows), the lowest usual.
int ephemeralPortsStart()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!range.open(QIODevice::ReadOnly))
        return 32768;
    const int start = range.readAll().simplified().split(' ').value(0).toInt();
    return start > 0 ? start : 32768;
}

bool bindsOnAnyAddress(quint16 port)
{
    const cs::Socket fd = cs::open(AF_INET);
    cs::reuseAddressForProbe(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    // The wildcard address asks for the port on all IPv4 addresses at once. Closing the probe
    // frees the port again, so it is found but not reserved.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    cs::close(fd);
    return bound;
}

} // namespace

quint16 freeLoopbackPort()
{
    // Below the range of outgoing connections' ports: a port from there
    // could be taken by any test's client before the server listens on it.
    const int end = std::min(ephemeralPortsStart(), 32768);
    const int start = 15000;
    // With a range starting at 32768, ports 15000 to 32767 are tried, as bounded() excludes its
    // end. A range starting at 16000 or lower leaves too little room and goes straight to the
    // fallback.
    if (end - start > 1000)
        for (int attempt = 0; attempt < 200; ++attempt) {
            const auto port = quint16(QRandomGenerator::global()->bounded(start, end));
            if (bindsOnAnyAddress(port))
                return port;
        }
    // Fallback: port 0 makes the system choose, and getsockname() tells which port it was. The
    // result is 0 if either call fails.
    const cs::Socket fd = cs::open(AF_INET);
    sockaddr_in address = loopback(0);
    cs::Length length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    cs::close(fd);
    return port;
}

QByteArray exchange(quint16 port, QByteArrayView request, int timeoutMs)
{
    LoopbackClient client(port);
    // An empty result can mean a failed connection or send as well as a server that sent nothing.
    if (!client.send(request))
        return {};
    return client.readToEnd(timeoutMs);
}

QByteArray exchange(const char *address, quint16 port, QByteArrayView request, int timeoutMs)
{
    LoopbackClient client(address, port);
    if (!client.send(request))
        return {};
    return client.readToEnd(timeoutMs);
}

bool hasIPv6Loopback()
{
    const cs::Socket fd = cs::open(AF_INET6);
    if (fd == cs::NoSocket)
        return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    // Binding to ::1 works only where the address is configured; the port is left at 0, so no port
    // in use can spoil the answer.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    cs::close(fd);
    return bound;
}
