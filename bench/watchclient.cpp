// Watchers of one card, each wanting 20 updates a second, and the delay from
// an output write to the moment each watcher sees it. Two ways to watch:
//
//   stream: one event stream (GET /DORIX-EVENTS/CARD0) per watcher;
//   poll:   each watcher asks `jsonstatus` every 50 ms, one connection per
//           request (the next request waits for the previous answer).
//
// A writer sets analog output 1 to a new value every 250 to 300 ms (spread
// at random, so that writes fall on every phase of the sample period and of
// the polls) with a command;
// on the simulated loopback board analog input 1 follows it, so a watcher has
// seen the write when a state shows the value on input 1. Everything runs on
// one thread with epoll, loopback only, for a bounded time. Prints one line:
//   watchers=<n> mode=<m> seconds=<s> writes=<n> seen=<n> missed=<n>
//   p50_ms=<ms> p99_ms=<ms> max_ms=<ms> requests=<n> request_rate=<n/s>
//   events=<n> failed=<n>
//
// Usage: watchclient PORT stream|poll WATCHERS SECONDS
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr auto PollInterval = std::chrono::milliseconds(50);
constexpr auto WriteInterval = std::chrono::milliseconds(250);

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

sockaddr_in g_server{};

// A connected non-blocking socket with the request sent, or -1.
int openRequest(const std::string &path)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const std::string request = "GET /" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&g_server), sizeof g_server) != 0 ||
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Analog input 1 of a jsonstatus object, or -1.
int inputA(const std::string &text, size_t from = 0)
{
    static const std::string key = "\"IN\":{\"ANALOG\":{\"A\":";
    const size_t at = text.find(key, from);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

struct Write {
    int value;
    Clock::time_point sent;
};

struct Watcher {
    enum class Kind { Stream, Poll, Writer } kind;
    int fd = -1;
    std::string received;
    Clock::time_point due{}; // poll: when the next request is wanted
    int lastSeen = -1;       // the last write value this watcher has seen
};

struct Results {
    std::vector<double> delaysMs;
    long requests = 0, events = 0, failed = 0;
};

class Bench
{
public:
    Bench(bool streaming, int watchers) : m_streaming(streaming), m_epoll(::epoll_create1(0))
    {
        const auto start = Clock::now();
        for (int i = 0; i < watchers; ++i) {
            auto w = std::make_unique<Watcher>();
            w->kind = streaming ? Watcher::Kind::Stream : Watcher::Kind::Poll;
            // Pollers spread over one interval, as independent pages would be.
            w->due = start + PollInterval * i / std::max(1, watchers);
            if (streaming)
                open(*w, "DORIX-EVENTS/CARD0");
            m_watchers.push_back(std::move(w));
        }
    }

    void run(std::chrono::seconds length)
    {
        const auto start = Clock::now();
        const auto end = start + length;
        auto nextWrite = start + WriteInterval;
        while (Clock::now() < end) {
            const auto now = Clock::now();
            if (now >= nextWrite) {
                write();
                nextWrite += WriteInterval + std::chrono::microseconds(m_jitter(m_random));
            }
            auto wake = std::min(nextWrite, end);
            if (!m_streaming)
                for (auto &w : m_watchers) {
                    if (w->fd < 0 && w->due <= now) {
                        open(*w, "DORIX-COMMAND/CARD0/jsonstatus()");
                        ++m_results.requests;
                        w->due += PollInterval;
                        if (w->due < now)
                            w->due = now; // late: ask again at once after the answer
                    }
                    if (w->fd < 0)
                        wake = std::min(wake, w->due);
                }
            const int timeout = std::max(
                0, int(std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count()));
            epoll_event ready[256];
            const int n = ::epoll_wait(m_epoll, ready, 256, timeout);
            const auto arrived = Clock::now();
            for (int i = 0; i < n; ++i)
                receive(*static_cast<Watcher *>(ready[i].data.ptr), arrived);
        }
        const long seen = long(m_results.delaysMs.size());
        const long expected = long(m_writes.size() - (m_writes.empty() ? 0 : 1)) *
                              long(m_watchers.size()); // the last write may be in flight
        std::vector<double> d = m_results.delaysMs;
        std::sort(d.begin(), d.end());
        auto pct = [&d](double p) { return d.empty() ? 0.0 : d[size_t(p * double(d.size() - 1))]; };
        std::printf(
            "watchers=%zu mode=%s seconds=%lld writes=%zu seen=%ld missed=%ld p50_ms=%.1f "
            "p99_ms=%.1f max_ms=%.1f requests=%ld request_rate=%.0f events=%ld failed=%ld\n",
            m_watchers.size(), m_streaming ? "stream" : "poll", (long long)length.count(),
            m_writes.size(), seen, std::max(0L, expected - seen), pct(0.5), pct(0.99),
            d.empty() ? 0.0 : d.back(), m_results.requests,
            double(m_results.requests) / double(length.count()), m_results.events,
            m_results.failed);
        for (auto &w : m_watchers)
            if (w->fd >= 0)
                ::close(w->fd);
    }

private:
    void open(Watcher &w, const std::string &path)
    {
        w.received.clear();
        w.fd = openRequest(path);
        if (w.fd < 0) {
            ++m_results.failed;
            return;
        }
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.ptr = &w;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, w.fd, &e);
    }

    void write()
    {
        const int value = 1 + int(m_writes.size() % 250);
        auto writer = std::make_unique<Watcher>();
        writer->kind = Watcher::Kind::Writer;
        m_writes.push_back({value, Clock::now()});
        open(*writer, "DORIX-COMMAND/CARD0/outputanalogchannel(1," + std::to_string(value) + ")");
        m_writers.push_back(std::move(writer));
    }

    // A watcher saw analog input 1 at value: the first sight of the newest
    // write counts.
    void saw(Watcher &w, int value, Clock::time_point at)
    {
        if (m_writes.empty() || m_writes.back().value != value || w.lastSeen == value)
            return;
        w.lastSeen = value;
        m_results.delaysMs.push_back(msBetween(m_writes.back().sent, at));
    }

    void receive(Watcher &w, Clock::time_point at)
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(w.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                w.received.append(buffer, size_t(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            finish(w, at); // end of the stream
            return;
        }
        if (w.kind != Watcher::Kind::Stream)
            return;
        // Complete events only; the rest waits for more bytes.
        size_t end;
        while ((end = w.received.find("\n\n")) != std::string::npos) {
            const std::string event = w.received.substr(0, end);
            w.received.erase(0, end + 2);
            if (event.find("event: state\n") == std::string::npos)
                continue;
            ++m_results.events;
            saw(w, inputA(event), at);
        }
    }

    void finish(Watcher &w, Clock::time_point at)
    {
        ::close(w.fd);
        w.fd = -1;
        switch (w.kind) {
        case Watcher::Kind::Poll:
            if (w.received.rfind("HTTP/1.1 200 OK\r\n", 0) == 0)
                saw(w, inputA(w.received), at);
            else
                ++m_results.failed;
            break;
        case Watcher::Kind::Stream:
            ++m_results.failed; // a stream must not end during the run
            break;
        case Watcher::Kind::Writer:
            if (w.received.find("\r\n\r\nOK") == std::string::npos)
                ++m_results.failed;
            break;
        }
    }

    bool m_streaming;
    int m_epoll;
    std::mt19937 m_random{20261215};
    std::uniform_int_distribution<int> m_jitter{0, 49999};
    std::vector<std::unique_ptr<Watcher>> m_watchers;
    std::vector<std::unique_ptr<Watcher>> m_writers;
    std::vector<Write> m_writes;
    Results m_results;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: watchclient PORT stream|poll WATCHERS SECONDS\n");
        return 2;
    }
    g_server.sin_family = AF_INET;
    g_server.sin_port = htons(uint16_t(std::atoi(argv[1])));
    g_server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool streaming = std::strcmp(argv[2], "stream") == 0;
    Bench bench(streaming, std::atoi(argv[3]));
    bench.run(std::chrono::seconds(std::atoi(argv[4])));
    return 0;
}
