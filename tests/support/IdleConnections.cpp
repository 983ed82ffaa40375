/*
 * Holds many TCP connections open against a local server from a single thread. The sockets are
 * non-blocking, so all connects are started first and then collected with poll as they complete.
 * Descriptors that fail or miss the deadline are closed here; the rest pass to the caller.
 */
#include "support/IdleConnections.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

std::vector<int> openIdleConnections(quint16 port, int count, int timeoutMs)
{
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<pollfd> pending;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // Usually the descriptor limit; the connections begun so far are still completed, so the
        // result may be shorter than count.
        if (fd < 0)
            break;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&server), sizeof server) != 0 &&
            errno != EINPROGRESS) {
            ::close(fd);
            continue;
        }
        pending.push_back({fd, POLLOUT, 0});
    }
    const QDeadlineTimer deadline(timeoutMs);
    std::vector<int> connected;
    while (!pending.empty() && !deadline.hasExpired()) {
        ::poll(pending.data(), pending.size(), 100);
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->revents == 0) {
                ++it;
                continue;
            }
            // POLLOUT reports a failed connect as well as a good one; SO_ERROR tells them apart.
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(it->fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0)
                connected.push_back(it->fd);
            else
                ::close(it->fd);
            it = pending.erase(it);
        }
    }
    for (const pollfd &p : pending)
        ::close(p.fd);
    return connected;
}

// MSG_DONTWAIT keeps the check from blocking. It consumes a byte if one is waiting, and then
// returns false.
bool closedByServer(int fd)
{
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

bool raiseOwnFileLimit(int count)
{
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    const auto wanted = rlim_t(count);
    if (files.rlim_cur < wanted && files.rlim_max >= wanted) {
        files.rlim_cur = wanted;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Judged by the limit read back, not by whether setrlimit was called.
    return files.rlim_cur >= wanted;
}
