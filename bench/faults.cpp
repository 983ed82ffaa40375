// Fault soak: the real program, headless on a simulated board with the
// open-file limit a desktop session gets (1024), taken through rounds of
// hostile traffic over loopback. After each round a plain request must still
// be answered; each round prints its requests, connections, duration, the
// program's resident memory before and after, and what came back. Exits 1
// when a round went wrong or the program did not end cleanly.
//
// Usage: faults [SCALE]   (default 1: 20000 garbage requests, 2000 oversized,
// 3000 idle connections with 20000 requests beside them, 20 resets, 100000
// event streams opened and closed; the connection floods and the stream
// hoard keep their sizes: bursts of 3000 clients, 300 clients a second for
// 30 s, 300 streams held by one address)

#include "ConnectionFloods.h"
#include "StreamFaults.h"
#include "support/FileLoggedProgram.h"
#include "support/IdleConnections.h"
#include "support/LoadGenerator.h"
#include "support/LoopbackClient.h"
#include "support/RequestMix.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMap>
#include <QTextStream>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace
{

constexpr int ProgramFileLimit = 1024;
const QByteArray Probe = RequestMix::get("DORIX-COMMAND/CARD0/readdigitalchannel(1)");

LoadRequest unanswered(const QByteArray &bytes)
{
    LoadRequest request;
    request.bytes = bytes;
    request.expect = LoadRequest::Expect::NoAnswer;
    return request;
}

// Random bytes of many sizes, a TLS hello, runs of zero and 0xFF bytes, and a
// request line whose path is garbage: none of it names a command.
QList<LoadRequest> garbage()
{
    QList<LoadRequest> mix;
    quint32 seed = 0;
    for (qsizetype size : {1, 7, 100, 1000, 4096, 16384, 65536, 262144})
        mix << unanswered(RequestMix::randomBytes(size, ++seed));
    mix << unanswered(QByteArray(262144, '\0')) << unanswered(QByteArray(100000, '\xff'));
    mix << unanswered("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03" +
                      RequestMix::randomBytes(500, ++seed));
    mix << unanswered("GET /" + RequestMix::randomBytes(20000, ++seed).replace(' ', '_') +
                      " HTTP/1.1\r\n\r\n");
    return mix;
}

// A read request padded with a header line to the given size.
LoadRequest padded(int size)
{
    LoadRequest request;
    request.bytes = Probe;
    request.bytes.chop(2); // the empty line comes last
    request.bytes += "X-Padding: ";
    request.bytes += QByteArray(size - request.bytes.size() - 4, 'p') + "\r\n\r\n";
    request.head = RequestMix::okHead();
    request.body = QByteArray("false");
    return request;
}

struct Round {
    QString name;
    qint64 requests = 0;
    int connections = 0;
    qint64 elapsedMs = 0;
    qint64 rssBefore = 0;
    qint64 rssAfter = 0;
    bool ok = false;
    QString result;
};

qint64 commandLines(const FileLoggedProgram &program)
{
    const QStringList log = program.logLines();
    return std::count_if(log.begin(), log.end(), [](const QString &line) {
        return line.contains(QStringLiteral(" - COM: "));
    });
}

// The program answers a plain request again within a few seconds (a restart
// takes one). The input's value follows the outputs on the simulated board.
bool answersAgain(const FileLoggedProgram &program)
{
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        if (exchange(program.port(), Probe, 2000).startsWith(RequestMix::okHead()))
            return true;
        QThread::msleep(50);
    }
    return false;
}

class FaultSoak
{
public:
    explicit FaultSoak(FileLoggedProgram &program) : m_program(program) {}

    // Runs body, then the probe; body fills in requests, connections and the
    // result and says whether the round went as it must.
    void round(const QString &name, const std::function<bool(Round &)> &body)
    {
        Round round;
        round.name = name;
        round.rssBefore = residentKiB(m_program.pid());
        QElapsedTimer clock;
        clock.start();
        round.ok = body(round);
        round.elapsedMs = clock.elapsed();
        if (!answersAgain(m_program)) {
            round.ok = false;
            round.result += QStringLiteral("; no answer to a plain request afterwards");
        }
        round.rssAfter = residentKiB(m_program.pid());
        m_rounds << round;
    }

    bool report(QTextStream &out) const
    {
        bool allOk = true;
        for (const Round &round : m_rounds) {
            out << "== " << round.name << (round.ok ? "" : "  FAILED") << "\n"
                << "   requests " << round.requests << " at " << round.connections
                << " connections, " << round.elapsedMs << " ms, RSS " << round.rssBefore << " -> "
                << round.rssAfter << " KiB\n"
                << "   " << round.result << "\n";
            allOk = allOk && round.ok;
        }
        return allOk;
    }

private:
    FileLoggedProgram &m_program;
    QList<Round> m_rounds;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 scale = std::max<qint64>(1, app.arguments().value(1).toLongLong());
    QTextStream out(stdout);

    const int idleCount = 3000;
    const int burstSize = 3000;
    const int tricklePerSecond = 300;
    const int trickleSeconds = 30;
    // This process holds every client end.
    const int ownFiles = std::max(idleCount, tricklePerSecond * trickleSeconds) + 512;
    if (!raiseOwnFileLimit(ownFiles)) {
        out << "the hard limit of open files is below " << ownFiles << "\n";
        return 1;
    }
    FileLoggedProgram program;
    program.setOpenFileLimit(ProgramFileLimit);
    if (!program.start()) {
        out << "the program did not start listening\n" << program.errorOutput();
        return 1;
    }
    FaultSoak soak(program);

    // A load round: the mix at the given concurrency, every answer checked.
    auto load = [&](const QList<LoadRequest> &mix, qint64 requests, int connections) {
        return [&program, mix, requests, connections](Round &round) {
            LoadGenerator generator(program.port(), mix, connections);
            generator.perRequestTimeoutMs = 15000;
            const LoadResult result = generator.run(requests);
            round.requests = result.requests;
            round.connections = connections;
            round.result = result.summary();
            return result.allAsExpected();
        };
    };

    // First, on the fresh program: every stream logs a line when it opens and
    // one when it ends, so the memory grows until the protocol log holds its
    // 32000 lines and must stay flat from then on.
    const int churnCount = int(100000 * scale);
    soak.round(
        QStringLiteral("event streams: %1 opened and closed one after another").arg(churnCount),
        [&](Round &round) {
            const StreamChurnResult churn =
                churnStreams(program, churnCount, {churnCount / 5, churnCount / 2, churnCount});
            round.requests = churnCount;
            round.connections = 1;
            round.result = churn.summary();
            return churn.notOpened == 0;
        });

    const qint64 linesBeforeGarbage = commandLines(program);
    soak.round(QStringLiteral("binary garbage, 1 byte to 256 KiB"), [&](Round &round) {
        const bool ok = load(garbage(), 20000 * scale, 16)(round);
        // Flushed once the program waits again.
        QThread::msleep(200);
        const qint64 written = commandLines(program) - linesBeforeGarbage;
        round.result += QStringLiteral("; request log lines written: %1").arg(written);
        return ok && written == 0;
    });

    soak.round(QStringLiteral("requests of 262144 bytes, 262145 bytes and 1 MiB"),
               load({padded(262144), padded(262145), padded(1 << 20)}, 2000 * scale, 8));

    soak.round(
        QStringLiteral("3000 idle connections (1000 of them with an abandoned "
                       "request), plain traffic beside them"),
        [&](Round &round) {
            const std::vector<int> idle = openIdleConnections(program.port(), idleCount, 30000);
            const QByteArray abandoned = RequestMix::get("DORIX-COMMAND/CARDx/readallinputs()");
            for (size_t i = 0; i < idle.size(); i += 3)
                ::send(idle[i], abandoned.constData(), size_t(abandoned.size()), MSG_NOSIGNAL);
            const bool ok =
                load(RequestMix::interleave({RequestMix::reads(), RequestMix::writes()}),
                     20000 * scale, 16)(round);
            const auto closed = std::count_if(idle.begin(), idle.end(), closedByServer);
            round.connections += int(idle.size());
            round.result += QStringLiteral("; idle connections opened %1, closed by "
                                           "the program to make room %2")
                                .arg(idle.size())
                                .arg(closed);
            for (int fd : idle)
                ::close(fd);
            return ok && int(idle.size()) == idleCount;
        });

    // Clients that hold connections they have finished with, or never finish:
    // half a request (the request line is enough for an answer, the rest
    // never comes), or a whole request whose answer they neither read nor
    // close. A newcomer must not wait behind them.
    const QByteArray halfRequest = Probe.left(Probe.size() / 2);
    const QList<std::pair<QString, QByteArray>> floods = {
        {QStringLiteral("half a request, then nothing"), halfRequest},
        {QStringLiteral("a whole request, the answer never read nor the connection closed"), Probe},
    };
    for (const auto &[what, sent] : floods)
        soak.round(QStringLiteral("burst of %1 clients: %2").arg(burstSize).arg(what),
                   [&, sent = sent](Round &round) {
                       const BurstResult burst =
                           burstThenNewcomer(program.port(), sent, burstSize, Probe);
                       round.requests = burst.held + 1;
                       round.connections = burst.held + 1;
                       round.result = burst.summary() + QStringLiteral(" (must be under 1000)");
                       return burst.held == burstSize && burst.answered && burst.newcomerMs < 1000;
                   });
    for (const auto &[what, sent] : floods)
        soak.round(QStringLiteral("%1 clients a second for %2 s: %3")
                       .arg(tricklePerSecond)
                       .arg(trickleSeconds)
                       .arg(what),
                   [&, sent = sent](Round &round) {
                       const TrickleResult trickle = trickleWithNewcomers(
                           program, sent, tricklePerSecond, trickleSeconds, Probe);
                       round.requests = trickle.held + trickle.newcomers;
                       round.connections = trickle.held + trickle.newcomers;
                       round.result =
                           trickle.summary() + QStringLiteral(" (p99 must be under 100 ms, the CPU "
                                                              "under 5 %)");
                       return trickle.held == tricklePerSecond * trickleSeconds &&
                              trickle.answered == trickle.newcomers && trickle.p99Ms < 100 &&
                              trickle.idleCpuPercent < 5;
                   });

    soak.round(
        QStringLiteral("client resets before the answer, a stream beside them"), [&](Round &round) {
            const QString restart =
                QStringLiteral("An unexpected error occurred - the server will be restarted!");
            const QString notDelivered =
                QStringLiteral("answer not delivered: the client reset the connection");
            const qint64 restartsBefore = program.logLines().count(restart);
            const auto notDeliveredLines = [&program, &notDelivered] {
                const QStringList lines = program.logLines();
                return std::count_if(lines.cbegin(), lines.cend(), [&](const QString &line) {
                    return line.endsWith(notDelivered);
                });
            };
            const qint64 notDeliveredBefore = notDeliveredLines();
            LoopbackClient stream(program.port());
            stream.send(RequestMix::get("DORIX-EVENTS/CARD0"));
            stream.waitForData();
            const int resets = int(20 * scale);
            int answeredAgain = 0;
            for (int i = 0; i < resets; ++i) {
                LoopbackClient client(program.port());
                client.send(RequestMix::get("DORIX-COMMAND/CARD0/setalldigital()"));
                client.reset();
                if (answersAgain(program))
                    ++answeredAgain;
            }
            QThread::msleep(200);
            stream.readToEnd(100);
            const bool streamOpen = stream.isConnected() && !stream.endOfStream();
            const qint64 restarts = program.logLines().count(restart) - restartsBefore;
            round.requests = resets;
            round.connections = 2;
            round.result =
                QStringLiteral("%1 resets: %2 server restarts, %3 \"answer not "
                               "delivered\" lines (the others were answered before "
                               "the reset), answered again after %4, the stream %5")
                    .arg(resets)
                    .arg(restarts)
                    .arg(notDeliveredLines() - notDeliveredBefore)
                    .arg(answeredAgain)
                    .arg(streamOpen ? QStringLiteral("still open") : QStringLiteral("ended"));
            return answeredAgain == resets && restarts == 0 && streamOpen;
        });

    // One address holds as many event streams as it can get and reads none;
    // another address must still get one, and requests be answered.
    const int hoardCount = 300;
    soak.round(QStringLiteral("event streams: %1 opened from one address and never read, "
                              "another address beside them")
                   .arg(hoardCount),
               [&](Round &round) {
                   const StreamHoardResult hoard = hoardStreams(program.port(), hoardCount, 1000);
                   round.requests = hoard.requests + hoardCount + 1;
                   round.connections = hoardCount + 2;
                   round.result = hoard.summary();
                   return hoard.otherServed && hoard.answered == hoard.requests;
               });

    soak.round(QStringLiteral("mixed reads, writes and generators after it all"),
               load(RequestMix::interleave(
                        {RequestMix::reads(), RequestMix::writes(), RequestMix::generators()}),
                    20000 * scale, 64));

    const bool allOk = soak.report(out);
    const int exitCode = program.stop();
    out << "exit code: " << exitCode << "\n";
    // Abandoned requests report their conversion failure once a minute per
    // address; shown by kind.
    QMap<QString, int> reports;
    for (const QString &line : program.errorOutput().split(u'\n', Qt::SkipEmptyParts))
        ++reports[line];
    for (auto it = reports.cbegin(); it != reports.cend(); ++it)
        out << "standard error, " << it.value() << " times: " << it.key() << "\n";
    return allOk && exitCode == 0 ? 0 : 1;
}
