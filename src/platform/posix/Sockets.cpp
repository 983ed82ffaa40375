#include "platform/Sockets.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/sockios.h>

#include <cerrno>
#include <cstring>

namespace platform
{
namespace
{

SocketError socketErrorOf(int code)
{
    using Kind = SocketError::Kind;
    switch (code) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
        return {Kind::WouldBlock, code};
    case ECONNRESET:
        return {Kind::Reset, code};
    case EPIPE:
    case ENOTCONN:
        return {Kind::Closed, code};
    case EADDRNOTAVAIL:
        return {Kind::AddressNotHere, code};
    case EAFNOSUPPORT:
        return {Kind::FamilyUnsupported, code};
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return {Kind::OutOfResources, code};
    default:
        return {Kind::Other, code};
    }
}

SocketError lastSocketError()
{
    return socketErrorOf(errno);
}

int descriptorOf(SocketHandle socket)
{
    return int(socket);
}

Transferred transferred(ssize_t result)
{
    if (result >= 0)
        return {result, {}};
    return {0, lastSocketError()};
}

} // namespace

std::string socketErrorText(const SocketError &error)
{
    return std::strerror(error.code);
}

Transferred receiveSome(SocketHandle socket, char *buffer, std::int64_t capacity)
{
    return transferred(::recv(descriptorOf(socket), buffer, size_t(capacity), 0));
}

Transferred peekSome(SocketHandle socket, char *buffer, std::int64_t capacity)
{
    return transferred(::recv(descriptorOf(socket), buffer, size_t(capacity), MSG_PEEK));
}

Transferred sendSome(SocketHandle socket, const char *bytes, std::int64_t size, SendHint hint)
{
    // MSG_NOSIGNAL: a peer that has gone away fails the write, it does not end
    // the program with SIGPIPE. MSG_MORE: the end of the stream follows at
    // once, so the bytes may wait for the segment that carries it.
    // MSG_DONTWAIT: a peer that does not read never blocks us.
    const int flags = MSG_NOSIGNAL | (hint == SendHint::EndFollows ? MSG_MORE : MSG_DONTWAIT);
    return transferred(::send(descriptorOf(socket), bytes, size_t(size), flags));
}

bool shutDownSending(SocketHandle socket)
{
    return ::shutdown(descriptorOf(socket), SHUT_WR) == 0;
}

void closeSocket(SocketHandle socket)
{
    ::close(descriptorOf(socket));
}

void sendWritesAtOnce(SocketHandle socket)
{
    const int on = 1;
    ::setsockopt(descriptorOf(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::optional<std::int64_t> bytesInSendQueue(SocketHandle socket)
{
    int queued = 0;
    if (::ioctl(descriptorOf(socket), SIOCOUTQ, &queued) != 0)
        return std::nullopt;
    return queued;
}

Listening listenOn(const SocketAddress &address)
{
    sockaddr_storage local{};
    std::memcpy(&local, address.bytes.data(), sizeof local);
    const int family = local.ss_family;
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {NoSocket, lastSocketError()};
    // On Linux SO_REUSEADDR only allows binding while old connections of the
    // port linger in TIME_WAIT; a port another socket listens on is refused.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (family == AF_INET6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), address.length) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        const SocketError error = lastSocketError();
        ::close(fd);
        return {NoSocket, error};
    }
    return {fd, {}};
}

Accepted acceptNext(SocketHandle listening)
{
    sockaddr_storage remote{};
    socklen_t length = sizeof remote;
    const int fd = ::accept4(descriptorOf(listening), reinterpret_cast<sockaddr *>(&remote),
                             &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    Accepted accepted;
    if (fd < 0) {
        accepted.error = lastSocketError();
        return accepted;
    }
    accepted.socket = fd;
    std::memcpy(accepted.peer.bytes.data(), &remote, sizeof remote);
    accepted.peer.length = length;
    return accepted;
}

} // namespace platform
