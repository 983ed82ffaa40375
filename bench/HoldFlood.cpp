/*
 * Runs a Program inside this process and times one client's request while another client's flood
 * is waiting on the same card. The clients use blocking sockets on a thread of their own, while
 * the calling thread, on which the Program was made, keeps an event loop turning. One Program
 * serves all rounds, so what a round leaves on the board or in the server carries into the next.
 * The open-file limit has to be raised before the rounds start, since both ends of each connection
 * count against it.
 */
#include "HoldFlood.h"

#include "board/DeviceSearch.h"
#include "program/Program.h"
#include "server/ServerLifecycle.h"
#include "support/IdleConnections.h"
#include "support/LoadGenerator.h"
#include "support/LoopbackClient.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

QByteArray commandRequest(const QByteArray &command)
{
    return "GET /DORIX-COMMAND/CARD0/" + command + " HTTP/1.1\r\n\r\n";
}

// A connection from 127.0.0.host with request sent; -1 when that failed.
int sendFrom(quint8 host, quint16 port, const QByteArray &request)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7f000000u | host);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The source address has to be bound before connecting, or the kernel would choose it. A short
    // write counts as a failure too, so a returned socket has the whole request sent.
    if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) != 0 ||
        ::write(fd, request.constData(), request.size()) != request.size()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything until the server ends the stream, or what came within limitMs.
QByteArray readAnswer(int fd, int limitMs)
{
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    char buffer[4096];
    while (clock.elapsed() < limitMs) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, int(limitMs - clock.elapsed())) <= 0)
            break;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // End of stream and a read error both end the answer; what came before is still returned.
        if (n <= 0)
            break;
        answer.append(buffer, n);
    }
    return answer;
}

constexpr int AnswerLimitMs = 30000;

FloodRound floodRound(quint16 port, int pairs)
{
    FloodRound round;
    std::vector<int> flood;
    std::atomic<bool> done{false};
    std::thread clients([&] {
        for (int i = 0; i < pairs; ++i) {
            // The value wraps to stay within 0 to 255: pair 256 writes 0 again.
            const QByteArray write = "writealldigital(" + QByteArray::number(i % 256) + ")";
            for (const QByteArray &command : {write, QByteArray("readalldigital()")})
                flood.push_back(sendFrom(1, port, commandRequest(command)));
        }
        // Starts once the whole flood is sent but before the other client connects, so its connect
        // is part of otherMs.
        QElapsedTimer clock;
        clock.start();
        const int other = sendFrom(2, port, commandRequest("readanalogchannel(1)"));
        round.otherAnswer = other < 0 ? QByteArray() : readAnswer(other, AnswerLimitMs);
        if (round.otherAnswer.startsWith("HTTP/1.1 "))
            round.otherMs = clock.nsecsElapsed() / 1e6;
        ::close(other);
        // What the flood got by now; a held one still due gets a moment.
        for (int fd : flood) {
            // The wait is up to 100 ms for each connection, one after another, so 200 silent ones
            // take about 20 s. A connection that was never made gives an empty answer and counts
            // as unanswered.
            const QByteArray answer = fd < 0 ? QByteArray() : readAnswer(fd, 100);
            if (answer.startsWith("HTTP/1.1 200"))
                ++round.answered;
            else if (answer.startsWith("HTTP/1.1 503"))
                ++round.busy;
            else
                ++round.unanswered;
            ::close(fd);
        }
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    // The client thread only sets a flag; this timer looks at it every 5 ms, so the loop is ended
    // from its own thread.
    poll.start(5);
    loop.exec();
    // The thread writes into round and flood by reference, so it must have ended before round is
    // returned.
    clients.join();
    // Let the server see the closes before the next round.
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    return round;
}

} // namespace

std::vector<FloodRound> floodRounds(std::unique_ptr<BoardDriver> driver, int pairs, int rounds)
{
    Program program(std::move(driver));
    program.deviceSearch().SearchDevBTClick();
    program.card(0).openBox.setChecked(true);
    const quint16 port = freeLoopbackPort();
    program.server().portEdit.setText(QString::number(port));
    program.server().allowOriginEdit.setText(QStringLiteral("*"));
    program.lifecycle().WEBServerBTClick();
    std::vector<FloodRound> results;
    for (int r = 0; r < rounds; ++r)
        results.push_back(floodRound(port, pairs));
    return results;
}

void printFloodRounds(const char *board, const std::vector<FloodRound> &rounds)
{
    std::vector<double> times;
    for (const FloodRound &round : rounds) {
        // Rounds without an answer stay out of the median and maximum; the last figures printed
        // show how many are missing, such as 2 of 3.
        if (round.otherMs >= 0)
            times.push_back(round.otherMs);
        std::printf("%-10s other client answered in %8.1f ms (%s); flood: %d answered, %d busy, "
                    "%d unanswered\n",
                    board, round.otherMs,
                    round.otherAnswer.isEmpty() ? "no answer"
                                                : round.otherAnswer.left(15).constData(),
                    round.answered, round.busy, round.unanswered);
    }
    std::printf("%-10s other client: median %.1f ms, max %.1f ms, %zu of %zu answered\n", board,
                percentile(times, 0.5, -1), percentile(times, 1.0, -1), times.size(),
                rounds.size());
}

void makeRoomForFlood(int pairs)
{
    // Each pair makes two connections with two ends each, so four descriptors; 256 are spare for
    // everything else. For 100 pairs that is 656. A failure is only reported, and the caller goes
    // on.
    if (!raiseOwnFileLimit(4 * pairs + 256))
        std::fprintf(stderr, "could not raise the open-file limit for %d pairs\n", pairs);
}
