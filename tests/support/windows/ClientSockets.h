#pragma once

// The few socket calls of the tests' loopback client that differ between
// systems: here on Winsock 2.

#include <winsock2.h>
#include <ws2tcpip.h>

namespace clientsockets
{

using Socket = SOCKET;
constexpr Socket NoSocket = INVALID_SOCKET;
using Length = int;

inline Socket open(int family)
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        return NoSocket;
    return ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

inline void close(Socket socket)
{
    ::closesocket(socket);
}

inline bool waitReadable(Socket socket, int timeoutMs)
{
    WSAPOLLFD wait{socket, POLLRDNORM, 0};
    return ::WSAPoll(&wait, 1, timeoutMs) > 0;
}

// Bytes sent (Winsock raises no signal for a peer gone).
inline long sendSome(Socket socket, const char *bytes, long size)
{
    return ::send(socket, bytes, int(size), 0);
}

// What one read without waiting gave: bytes (> 0), the end of the stream (0),
// nothing yet (wouldWait) or a failure (< 0). Winsock has no per-call
// non-blocking flag: a read is made only once a poll says it will not wait.
struct Received {
    long size = 0;
    bool wouldWait = false;
};
inline Received receiveNow(Socket socket, char *buffer, long size)
{
    if (!waitReadable(socket, 0))
        return {-1, true};
    return {long(::recv(socket, buffer, int(size), 0)), false};
}

inline int pendingError(Socket socket)
{
    int error = 0;
    int length = sizeof error;
    return ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &length) ==
                   0
               ? error
               : 0;
}

inline void setReceiveBuffer(Socket socket, int bytes)
{
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char *>(&bytes),
                 sizeof bytes);
}

// Closes with a reset instead of a normal close, dropping what is queued.
inline void closeWithReset(Socket socket)
{
    const linger abort{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&abort),
                 sizeof abort);
    ::closesocket(socket);
}

// Windows's SO_REUSEADDR would let the probe bind over a listening socket:
// its plain bind already ignores TIME_WAIT connections.
inline void reuseAddressForProbe(Socket) {}

} // namespace clientsockets
