#include "platform/Sockets.h"

#include "platform/windows/SystemErrorText.h"
#include "platform/windows/Winsock.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace platform
{
namespace
{

SocketError socketErrorOf(int code)
{
    using Kind = SocketError::Kind;
    switch (code) {
    case WSAEWOULDBLOCK:
    case WSAEINTR:
        return {Kind::WouldBlock, code};
    // Aborted: the connection was torn down under us (a time-out, or the peer
    // reset it while a write was on its way), not by our own fault.
    case WSAECONNRESET:
    case WSAECONNABORTED:
        return {Kind::Reset, code};
    case WSAESHUTDOWN:
    case WSAENOTCONN:
        return {Kind::Closed, code};
    case WSAEADDRNOTAVAIL:
        return {Kind::AddressNotHere, code};
    case WSAEAFNOSUPPORT:
        return {Kind::FamilyUnsupported, code};
    case WSAEMFILE:
    case WSAENOBUFS:
        return {Kind::OutOfResources, code};
    default:
        return {Kind::Other, code};
    }
}

SocketError lastSocketError()
{
    return socketErrorOf(::WSAGetLastError());
}

SOCKET nativeOf(SocketHandle socket)
{
    return SOCKET(socket);
}

// Winsock counts in int.
int chunkOf(std::int64_t size)
{
    return int(std::min<std::int64_t>(size, INT_MAX));
}

Transferred transferred(int result)
{
    if (result != SOCKET_ERROR)
        return {result, {}};
    return {0, lastSocketError()};
}

// Sockets in non-blocking mode never block; Windows has no per-call flag.
bool makeNonBlocking(SOCKET socket)
{
    u_long nonBlocking = 1;
    return ::ioctlsocket(socket, FIONBIO, &nonBlocking) == 0;
}

} // namespace

std::string socketErrorText(const SocketError &error)
{
    return systemErrorText(static_cast<unsigned long>(error.code));
}

Transferred receiveSome(SocketHandle socket, char *buffer, std::int64_t capacity)
{
    return transferred(::recv(nativeOf(socket), buffer, chunkOf(capacity), 0));
}

Transferred peekSome(SocketHandle socket, char *buffer, std::int64_t capacity)
{
    return transferred(::recv(nativeOf(socket), buffer, chunkOf(capacity), MSG_PEEK));
}

Transferred sendSome(SocketHandle socket, const char *bytes, std::int64_t size, SendHint)
{
    // Windows raises no signal for a peer that has gone, and has no way to
    // hold bytes back for the segment that carries the end of the stream: they
    // go out as Nagle's algorithm sends them. The socket is non-blocking.
    return transferred(::send(nativeOf(socket), bytes, chunkOf(size), 0));
}

bool shutDownSending(SocketHandle socket)
{
    return ::shutdown(nativeOf(socket), SD_SEND) == 0;
}

void closeSocket(SocketHandle socket)
{
    ::closesocket(nativeOf(socket));
}

void sendWritesAtOnce(SocketHandle socket)
{
    const BOOL on = TRUE;
    ::setsockopt(nativeOf(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on),
                 sizeof on);
}

std::optional<std::int64_t> bytesInSendQueue(SocketHandle)
{
    // Winsock tells how large the send buffer is, never how much of it is
    // still taken.
    return std::nullopt;
}

Listening listenOn(const SocketAddress &address)
{
    startWinsock();
    sockaddr_storage local{};
    std::memcpy(&local, address.bytes.data(), sizeof local);
    const int family = local.ss_family;
    const SOCKET socket = ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                       WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET)
        return {NoSocket, lastSocketError()};
    // Neither SO_REUSEADDR nor SO_EXCLUSIVEADDRUSE: on Windows the first lets
    // another socket bind the port while this one listens, the second refuses
    // a restart while old connections linger in TIME_WAIT. By default a
    // listening socket binds despite TIME_WAIT and keeps others off its port.
    const BOOL on = TRUE;
    if (family == AF_INET6)
        ::setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char *>(&on),
                     sizeof on);
    if (!makeNonBlocking(socket) ||
        ::bind(socket, reinterpret_cast<const sockaddr *>(&local), int(address.length)) != 0 ||
        ::listen(socket, SOMAXCONN) != 0) {
        const SocketError error = lastSocketError();
        ::closesocket(socket);
        return {NoSocket, error};
    }
    return {SocketHandle(socket), {}};
}

Accepted acceptNext(SocketHandle listening)
{
    sockaddr_storage remote{};
    int length = sizeof remote;
    const SOCKET socket =
        ::accept(nativeOf(listening), reinterpret_cast<sockaddr *>(&remote), &length);
    Accepted accepted;
    if (socket == INVALID_SOCKET) {
        accepted.error = lastSocketError();
        return accepted;
    }
    // An accepted socket takes over the listening socket's non-blocking mode;
    // both are set again all the same, as POSIX's accept4() flags do.
    makeNonBlocking(socket);
    ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    accepted.socket = SocketHandle(socket);
    std::memcpy(accepted.peer.bytes.data(), &remote, sizeof remote);
    accepted.peer.length = std::uint32_t(length);
    return accepted;
}

} // namespace platform
