#include "support/LoopbackClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFile>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace
{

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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

LoopbackClient::LoopbackClient(quint16 port, int receiveBuffer, quint8 host)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    if (receiveBuffer > 0)
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (host != 1) {
        sockaddr_in from = loopback(0);
        from.sin_addr.s_addr = htonl((INADDR_LOOPBACK & ~0xffu) | host);
        if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&from), sizeof from) != 0)
            return;
    }
    const sockaddr_in address = loopback(port);
    m_connected =
        ::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
}

LoopbackClient::LoopbackClient(const char *address, quint16 port)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (::getaddrinfo(address, QByteArray::number(port).constData(), &hints, &found) != 0)
        return;
    m_fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_connected = m_fd >= 0 && ::connect(m_fd, found->ai_addr, found->ai_addrlen) == 0;
    ::freeaddrinfo(found);
}

LoopbackClient::~LoopbackClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool LoopbackClient::send(QByteArrayView bytes)
{
    qsizetype sent = 0;
    while (isConnected() && sent < bytes.size()) {
        const ssize_t n =
            ::send(m_fd, bytes.data() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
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

QByteArray LoopbackClient::readUntil(const std::function<bool(const QByteArray &)> &done,
                                     int timeoutMs)
{
    QByteArray received;
    const QDeadlineTimer deadline(timeoutMs);
    while (isConnected() && !m_endOfStream && !done(received)) {
        turnEventLoop();
        pollfd wait{m_fd, POLLIN, 0};
        if (::poll(&wait, 1, 1) > 0) {
            char buffer[65536];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                received.append(buffer, n);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                m_endOfStream = true;
                m_reset = m_reset || n < 0;
            }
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
    int error = 0;
    socklen_t length = sizeof error;
    if (m_fd >= 0 && ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0)
        m_reset = true;
    return m_reset;
}

QByteArray LoopbackClient::readSome(qsizetype max)
{
    QByteArray received(max, Qt::Uninitialized);
    const ssize_t n = m_fd >= 0 ? ::recv(m_fd, received.data(), size_t(max), MSG_DONTWAIT) : -1;
    received.resize(n > 0 ? n : 0);
    return received;
}

bool LoopbackClient::waitForData(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (isConnected()) {
        turnEventLoop();
        pollfd wait{m_fd, POLLIN, 0};
        if (::poll(&wait, 1, 1) > 0)
            return true;
        if (deadline.hasExpired())
            break;
    }
    return false;
}

void LoopbackClient::reset()
{
    if (m_fd < 0)
        return;
    const linger abort{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(m_fd);
    m_fd = -1;
}

namespace
{

// The first port the system hands out for outgoing connections (and for
// bind to port 0).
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
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

quint16 freeLoopbackPort()
{
    // Below the range of outgoing connections' ports: a port from there
    // could be taken by any test's client before the server listens on it.
    const int end = std::min(ephemeralPortsStart(), 32768);
    const int start = 15000;
    if (end - start > 1000)
        for (int attempt = 0; attempt < 200; ++attempt) {
            const auto port = quint16(QRandomGenerator::global()->bounded(start, end));
            if (bindsOnAnyAddress(port))
                return port;
        }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

QByteArray exchange(quint16 port, QByteArrayView request, int timeoutMs)
{
    LoopbackClient client(port);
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
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}
