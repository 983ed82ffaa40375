#pragma once

// The few socket calls of the tests' loopback client that differ between
// systems: here on POSIX sockets.

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace clientsockets
{

using Socket = int;
constexpr Socket NoSocket = -1;
using Length = socklen_t;

inline Socket open(int family)
{
    return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

inline void close(Socket socket)
{
    ::close(socket);
}

inline bool waitReadable(Socket socket, int timeoutMs)
{
    pollfd wait{socket, POLLIN, 0};
    return ::poll(&wait, 1, timeoutMs) > 0;
}

// Bytes sent; a peer gone is an error, not a signal.
inline long sendSome(Socket socket, const char *bytes, long size)
{
    return ::send(socket, bytes, size_t(size), MSG_NOSIGNAL);
}

// What one read without waiting gave: bytes (> 0), the end of the stream (0),
// nothing yet (wouldWait) or a failure (< 0).
struct Received {
    long size = 0;
    bool wouldWait = false;
};
inline Received receiveNow(Socket socket, char *buffer, long size)
{
    const ssize_t n = ::recv(socket, buffer, size_t(size), MSG_DONTWAIT);
    return {long(n), n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)};
}

inline int pendingError(Socket socket)
{
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 ? error : 0;
}

inline void setReceiveBuffer(Socket socket, int bytes)
{
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

// Closes with a reset instead of a normal close, dropping what is queued.
inline void closeWithReset(Socket socket)
{
    const linger abort{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(socket);
}

// A probe bind that ignores connections of a port still in TIME_WAIT, as the
// server's listening socket does.
inline void reuseAddressForProbe(Socket socket)
{
    const int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

} // namespace clientsockets
