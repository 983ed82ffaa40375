// Load client for servers that end each response by closing the connection
// (no length field): one connection per request, N connections at a time.
// A response counts as completed when the stream ended and it starts with the
// expected status line. Prints one line:
//   completed=<n> failed=<n> seconds=<s> rate=<responses/s> p50_ms=<ms> p99_ms=<ms>
//
// Usage: loadclient PORT PATH CONNECTIONS SECONDS
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

struct Result {
    std::vector<double> latenciesMs;
    long failed = 0;
};

// One request on a new connection; true when a complete 200 response arrived.
bool requestOnce(const sockaddr_in &server, const std::string &request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&server), sizeof server) == 0 &&
              ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
    std::string response;
    char buffer[4096];
    while (ok) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            response.append(buffer, size_t(n));
        else if (n == 0)
            break;
        else
            ok = false;
    }
    ::close(fd);
    return ok && response.rfind("HTTP/1.1 200 OK\r\n", 0) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PORT PATH CONNECTIONS SECONDS\n", argv[0]);
        return 2;
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(uint16_t(std::atoi(argv[1])));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request = std::string("GET ") + argv[2] +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Origin: http://bench.example\r\nConnection: close\r\n\r\n";
    const int connections = std::max(1, std::atoi(argv[3]));
    const double seconds = std::atof(argv[4]);

    // A short warm-up that is not counted, then the measured run.
    for (int i = 0; i < 200; ++i)
        requestOnce(server, request);

    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    std::vector<Result> results(static_cast<size_t>(connections));
    std::vector<std::thread> threads;
    for (int t = 0; t < connections; ++t)
        threads.emplace_back([&, t] {
            Result &result = results[size_t(t)];
            while (Clock::now() < end) {
                const auto before = Clock::now();
                if (requestOnce(server, request))
                    result.latenciesMs.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - before).count());
                else
                    ++result.failed;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<double> all;
    long failed = 0;
    for (const Result &result : results) {
        all.insert(all.end(), result.latenciesMs.begin(), result.latenciesMs.end());
        failed += result.failed;
    }
    std::sort(all.begin(), all.end());
    const auto percentile = [&all](double p) {
        return all.empty() ? 0.0 : all[std::min(all.size() - 1, size_t(p * double(all.size())))];
    };
    std::printf("completed=%zu failed=%ld seconds=%.2f rate=%.0f p50_ms=%.3f p99_ms=%.3f\n",
                all.size(), failed, elapsed, double(all.size()) / elapsed, percentile(0.50),
                percentile(0.99));
    return all.empty() ? 1 : 0;
}
