#include "board/CardStateSampler.h"
#include "board/InputOutages.h"
#include "board/ReadCommands.h"
#include "core/ProtocolLog.h"
#include "server/ClientConnection.h"
#include "server/ClientShare.h"
#include "server/CommandServer.h"
#include "server/EventStream.h"
#include "server/EventStreams.h"
#include "server/Responses.h"
#include "server/ServerLifecycle.h"
#include "server/StateEvent.h"
#include "supervision/TimeOutWatchdog.h"
#include "support/LoopbackClient.h"
#include "support/ManualClock.h"
#include "support/RequestMix.h"
#include "support/RunningServer.h"
#include "support/Suites.h"
#include "support/Waits.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace
{

#if defined(DORIX_SANITIZED)
// AddressSanitizer keeps freed memory in quarantine: resident memory says
// nothing there (the backlog of each stream still does).
constexpr bool MemoryMeaningful = false;
#else
constexpr bool MemoryMeaningful = true;
#endif

QByteArray get(const QByteArray &path, const QByteArray &headers = {})
{
    return RequestMix::plainGet(path, headers);
}

const QByteArray StreamHead = "HTTP/1.1 200 OK\r\n"
                              "Access-Control-Allow-Origin: *\r\n"
                              "Server: K8055-DORIX/2.72b-KRT3.0\r\n"
                              "Content-Type: text/event-stream\r\n"
                              "Cache-Control: no-cache\r\n"
                              "\r\n";

// The bytes without the "sampling" events, which come every second
// whatever the card does (samplingNotesSayThePeriodAndTheLatestRead reads
// them).
QByteArray withoutSampling(const QByteArray &bytes)
{
    static const QRegularExpression sampling(QStringLiteral("event: sampling\ndata: [^\n]*\n\n"));
    return QString::fromLatin1(bytes).remove(sampling).toLatin1();
}

// What arrives until head and one whole event after it, sampling events
// left out.
QByteArray readEvent(LoopbackClient &client, const QByteArray &head = {})
{
    return withoutSampling(client.readUntil([&](const QByteArray &received) {
        const QByteArray events = withoutSampling(received);
        return events.size() > head.size() && received.endsWith("\n\n");
    }));
}

// A server whose cards 0 and 1 are open (so closing one does not stop it).
struct Fixture : RunningServer {
    Fixture() : RunningServer({0, 1}) {}

    EventStreams &streams() { return program().commandServer().eventStreams(); }
    CardStateSampler &sampler() { return program().stateSampler(); }
    QString json(int card) { return program().readCommands().JsonStatusCmd(quint8(card)); }
    // Whether what reaches the client is head and the card's state event,
    // read first: the state's times are known once the server has sent it.
    bool receives(LoopbackClient &client, int card, const QByteArray &head = {})
    {
        const QByteArray received = readEvent(client, head);
        const QByteArray expected = head + stateEvent(card);
        if (received == expected)
            return true;
        qWarning() << "received" << received << "expected" << expected;
        return false;
    }
    // The card's state read now as its stream sends it, with the times of the
    // sampler's last state of the card (checked on their own elsewhere).
    QByteArray stateEvent(int card)
    {
        const CardStateSampler::ReadTimes times = sampler().lastStateTimes(card);
        return ::stateEvent(json(card).toUtf8(), times.readMs, times.previousReadMs);
    }
    QStringList logLinesWith(const QString &text) { return program().log().lines().filter(text); }
    EventStream *streamFrom(const QString &peer)
    {
        for (QObject *child : streams().children())
            if (auto *stream = qobject_cast<EventStream *>(child))
                if (stream->peer() == peer && !stream->isEnded())
                    return stream;
        return nullptr;
    }
    // Bytes the system holds for the stream's client (SIOCOUTQ: sent and not
    // acknowledged, or not sent yet; SIOCOUTQNSD: not sent yet), -1 when the
    // stream has no connection.
    static int systemQueue(EventStream *stream, unsigned long which = SIOCOUTQ)
    {
        auto *connection = stream ? stream->findChild<ClientConnection *>() : nullptr;
        int bytes = -1;
        if (!connection || ::ioctl(connection->descriptor(), which, &bytes) != 0)
            return -1;
        return bytes;
    }
    // The room the system of the stream's client advertises, -1 when the
    // stream has no connection: 0 once its receive buffer is full.
    static int peerWindow(EventStream *stream)
    {
        const std::optional<tcp_info> info = tcpInfo(stream);
        return info ? int(info->tcpi_snd_wnd) : -1;
    }
    // What the system of the stream's client has acknowledged so far, -1
    // when the stream has no connection.
    static qint64 acknowledgedBytes(EventStream *stream)
    {
        const std::optional<tcp_info> info = tcpInfo(stream);
        return info ? qint64(info->tcpi_bytes_acked) : -1;
    }
    static std::optional<tcp_info> tcpInfo(EventStream *stream)
    {
        auto *connection = stream ? stream->findChild<ClientConnection *>() : nullptr;
        tcp_info info{};
        socklen_t size = sizeof info;
        if (!connection ||
            ::getsockopt(connection->descriptor(), IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
            return std::nullopt;
        return info;
    }
    // Whether the stream's client takes no more: all that was sent is
    // acknowledged and its system has no room for the rest.
    static bool takesNoMore(EventStream *stream)
    {
        return acknowledged(stream) && peerWindow(stream) == 0;
    }
    // Waits until done() holds without turning the event loop: for what the
    // system does on its own, with the program kept from acting meanwhile.
    static bool waitForSystem(const std::function<bool()> &done)
    {
        const QDeadlineTimer deadline(WaitMs);
        while (!done() && !deadline.hasExpired())
            ::poll(nullptr, 0, 1);
        return done();
    }
    // Whether all the system sent to the stream's client was acknowledged:
    // until the client reads again, nothing it takes can show up later.
    static bool acknowledged(EventStream *stream)
    {
        return systemQueue(stream) == systemQueue(stream, SIOCOUTQNSD);
    }
    // What the client of the stream from peer reads until the server holds
    // nothing more for it: nothing in the stream, nothing in the system that
    // the client has not acknowledged (so all of it has arrived).
    QByteArray drain(LoopbackClient &client, const QString &peer)
    {
        const QByteArray taken = client.readUntil([&](const QByteArray &) {
            EventStream *stream = streamFrom(peer);
            return !stream || (stream->backlog() == 0 && systemQueue(stream) == 0);
        });
        return taken + client.readToEnd(0);
    }
    // Advances the clock in steps of a second, the reader (from 127.0.0.1)
    // taking all it gets.
    void advanceReading(qint64 ms, LoopbackClient &reader)
    {
        for (qint64 done = 0; done < ms; done += 1000) {
            test.clock->advance(std::min<qint64>(1000, ms - done));
            drain(reader, QStringLiteral("127.0.0.1"));
        }
    }
};

// Streams opened straight on the stream set from any address the test names,
// each on a socket pair whose other end the test holds.
struct PairedStreams {
    explicit PairedStreams(EventStreams &streams) : streams(streams) {}

    EventStreams &streams;
    std::vector<int> clientEnds;

    // Whether the stream set took a stream from peer.
    bool open(const QString &peer)
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
            return false;
        auto *connection = new ClientConnection(ends[1], peer);
        if (!streams.open(connection, 0, "HTTP/1.1 200 OK\r\n\r\n")) {
            delete connection;
            ::close(ends[0]);
            return false;
        }
        clientEnds.push_back(ends[0]);
        return true;
    }
    // The clients go; true once every stream has ended.
    bool closeAll()
    {
        for (int fd : std::exchange(clientEnds, {}))
            ::close(fd);
        return waitUntil([&] { return streams.count() == 0; });
    }
};

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot).size());
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

} // namespace

// The event stream endpoint over real loopback connections, in this process.
// The sampler and the keep-alive run on the test's clock.
class EventStreamTest : public QObject
{
    Q_OBJECT
private slots:
    void streamsStatesByteForByte()
    {
        Fixture f;
        LoopbackClient client(f.port);
        QVERIFY(client.send(get("DORIX-EVENTS/CARD0", "Origin: http://a.example\r\n")));
        QVERIFY(f.receives(client, 0, StreamHead));
        QCOMPARE(f.logLinesWith("CARD: 0 - EVENTS: stream opened").size(), 1);

        // Nothing changes: nothing is sent.
        f.test.clock->advance(500);
        QCOMPARE(client.readToEnd(100), QByteArray());

        // An output written by a command shows at the next sample.
        QCOMPARE(exchange(f.port, get("DORIX-COMMAND/CARD0/outputanalogchannel(1,99)")),
                 RequestMix::okHead() + "OK");
        const QString changed = f.json(0);
        QVERIFY(changed.contains(R"("IN":{"ANALOG":{"A":99,)"));
        f.test.clock->advance(50);
        QVERIFY(f.receives(client, 0));

        // A quiet stream gets a comment line every 15 s.
        f.test.clock->advance(15000);
        QCOMPARE(readEvent(client), QByteArray(": keep-alive\n\n"));

        // Closing the card ends the stream.
        f.program().card(0).openBox.setChecked(false);
        QCOMPARE(client.readToEnd(), QByteArray("event: closed\ndata: card closed\n\n"));
        QVERIFY(client.endOfStream());
        QVERIFY(waitUntil([&] { return f.streams().count() == 0; }));
        QCOMPARE(f.logLinesWith("CARD: 0 - EVENTS: stream ended after ").size(), 1);
        QCOMPARE(f.sampler().watcherCount(0), 0);
        // One line when the stream opened and one when it ended, none per event.
        QCOMPARE(f.logLinesWith(" - EVENTS: ").size(), 2);
    }

    // Each state says when it was read and when the read before was: the
    // answer's fields stay as they are, the two times come after them.
    void statesCarryTheTimesTheyWereRead()
    {
        Fixture f;
        const qint64 openedMs = ManualClock::StartEpochMs + f.test.clock->now();
        LoopbackClient client(f.port);
        QVERIFY(client.send(get("DORIX-EVENTS/CARD0")));
        QByteArray first = readEvent(client, StreamHead);
        QVERIFY(first.startsWith(StreamHead));
        first = first.mid(StreamHead.size());
        const QByteArray answer = f.json(0).toUtf8();
        // The first read of a card has no read before it.
        QCOMPARE(first, "event: state\ndata: " + answer.chopped(1) +
                            ",\"TIME\":" + QByteArray::number(openedMs) + "}\n\n");

        // Held for a second, then changed: the change was read one period
        // after the read before it, which still showed the old state.
        f.test.clock->advance(1000);
        QCOMPARE(exchange(f.port, get("DORIX-COMMAND/CARD0/outputanalogchannel(2,42)")),
                 RequestMix::okHead() + "OK");
        f.test.clock->advance(SamplePeriod::DefaultMs);
        const qint64 changedMs = ManualClock::StartEpochMs + f.test.clock->now();
        const QByteArray event = readEvent(client);
        QVERIFY2(event.startsWith("event: state\ndata: {") && event.endsWith("}\n\n"),
                 event.constData());
        const QJsonObject state = QJsonDocument::fromJson(event.sliced(19).chopped(2)).object();
        QCOMPARE(state["IN"].toObject()["ANALOG"].toObject()["B"].toInt(), 42);
        QCOMPARE(state["TIME"].toInteger(), changedMs);
        QCOMPARE(state["PREVIOUS_TIME"].toInteger(), changedMs - SamplePeriod::DefaultMs);
        QVERIFY(event.contains(f.json(0).toUtf8().chopped(1) + ",\"TIME\":"));

        // A stream opened later begins with that state and its own times.
        f.test.clock->advance(3000);
        LoopbackClient late(f.port);
        QVERIFY(late.send(get("DORIX-EVENTS/CARD0")));
        QCOMPARE(readEvent(late, StreamHead), StreamHead + event);
    }

    // While the card's inputs do not come its reads answer 0: the stream
    // says since when instead of sending them as a state, a stream opened
    // meanwhile begins with that, and the first state after the outage goes
    // out though unchanged, with no read before it (a gap, not a held value).
    void anInputOutageIsToldNotSentAsAState()
    {
        Fixture f;
        LoopbackClient client(f.port);
        QVERIFY(client.send(get("DORIX-EVENTS/CARD0")));
        QVERIFY(f.receives(client, 0, StreamHead));
        const QByteArray before = f.stateEvent(0);

        f.test.clock->advance(20);
        const qint64 stoppedMs = ManualClock::StartEpochMs + f.test.clock->now();
        f.test.board->setInputsStopped(0, true);
        const QByteArray outage =
            "event: outage\ndata: {\"SINCE\":" + QByteArray::number(stoppedMs) + "}\n\n";
        QCOMPARE(readEvent(client), outage);
        LoopbackClient late(f.port);
        QVERIFY(late.send(get("DORIX-EVENTS/CARD0")));
        QCOMPARE(readEvent(late, StreamHead), StreamHead + outage);

        f.test.board->setInputsStopped(0, false);
        f.test.clock->advance(InputOutages::SettleMs + SamplePeriod::DefaultMs);
        const QByteArray back = f.stateEvent(0);
        QVERIFY(!back.contains("PREVIOUS_TIME"));
        QCOMPARE(back.left(back.indexOf(",\"TIME\"")), before.left(before.indexOf(",\"TIME\"")));
        // Nothing came in between: the outage's zeros were never sent.
        QCOMPARE(readEvent(client), back);
        QCOMPARE(readEvent(late), back);
    }

    // At once and then every second, whatever the card does, the stream says
    // the sampling period and when the card was last read: by it a page
    // tells a quiet card from a stream that stopped flowing.
    void samplingNotesSayThePeriodAndTheLatestRead()
    {
        Fixture f;
        LoopbackClient client(f.port);
        QVERIFY(client.send(get("DORIX-EVENTS/CARD0")));
        const auto nextNote = [&client] {
            const QByteArray received = client.readUntil([](const QByteArray &bytes) {
                return bytes.contains("event: sampling\n") && bytes.endsWith("\n\n");
            });
            return received.mid(received.lastIndexOf("event: sampling\n"));
        };
        const auto now = [&f] { return ManualClock::StartEpochMs + f.test.clock->now(); };
        QCOMPARE(nextNote(), "event: sampling\ndata: {\"TIME\":" + QByteArray::number(now()) +
                                 ",\"PERIOD\":" + QByteArray::number(SamplePeriod::DefaultMs) +
                                 "}\n\n");
        f.program().server().samplePeriod.setValue(200);
        for (int second = 1; second <= 3; ++second) {
            f.test.clock->advance(1000);
            const QByteArray note = nextNote();
            const QJsonObject data = QJsonDocument::fromJson(note.sliced(22).chopped(2)).object();
            QCOMPARE(data["PERIOD"].toInt(), 200);
            // The latest read of a quiet card: at most a period ago.
            QVERIFY2(data["TIME"].toInteger() >= now() - 200 && data["TIME"].toInteger() <= now(),
                     note.constData());
        }
    }

    void theOriginAnswersAsForCommands()
    {
        Fixture f;
        f.program().server().allowOriginEdit.setText(QStringLiteral("http://Lab.example"));
        QByteArray head = StreamHead;
        head.replace("Origin: *", "Origin: http://Lab.example");
        LoopbackClient client(f.port);
        QVERIFY(client.send(get("DORIX-EVENTS/CARD1", "Origin: http://lab.EXAMPLE\r\n")));
        QVERIFY(f.receives(client, 1, head));
    }

    void requestsThatGetNoStream_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("logged");
        const QByteArray other = "Origin: http://other.example\r\n";
        QTest::newRow("origin refused")
            << get("DORIX-EVENTS/CARD0", other) << QByteArray() << true << QString();
        QTest::newRow("no origin")
            << get("DORIX-EVENTS/CARD0") << QByteArray() << true << QString();
        QTest::newRow("card outside 0..3")
            << get("DORIX-EVENTS/CARD4", "Origin: http://lab.example\r\n") << ForbiddenAnswer()
            << true << "CARD: 4 - EVENTS: no such card";
        QTest::newRow("card not open")
            << get("DORIX-EVENTS/CARD2", "Origin: http://lab.example\r\n")
            << okHeader("http://lab.example") + "Error" << true
            << "CARD: 2 - EVENTS: card not open";
        // As with a command, a card text that is no number abandons the
        // request: no answer, the connection stays open.
        QTest::newRow("card text no number")
            << get("DORIX-EVENTS/CARDx", "Origin: http://lab.example\r\n") << QByteArray() << false
            << QString();
    }
    void requestsThatGetNoStream()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, response);
        QFETCH(bool, closed);
        QFETCH(QString, logged);
        RunningServer server({0, 1, 2});
        server.program().card(2).openBox.setChecked(false);
        server.program().server().allowOriginEdit.setText(QStringLiteral("http://lab.example"));
        server.program().log().clear();
        LoopbackClient client(server.port);
        QVERIFY(client.send(request));
        // Either the answer and the end, or no answer within a while.
        QCOMPARE(client.readToEnd(closed ? WaitMs : 300), response);
        QCOMPARE(client.endOfStream(), closed);
        QCOMPARE(server.program().log().lines().size(), logged.isEmpty() ? 0 : 1);
        if (!logged.isEmpty())
            QVERIFY(server.program().log().lines().first().endsWith(logged));
        QCOMPARE(server.program().commandServer().eventStreams().count(), 0);
    }

    void serverStopEndsEveryStream()
    {
        Fixture f;
        LoopbackClient card0(f.port), card1(f.port);
        QVERIFY(card0.send(get("DORIX-EVENTS/CARD0")));
        QVERIFY(card1.send(get("x/DORIX-EVENTS/CARD1?t=1")));
        QVERIFY(f.receives(card0, 0, StreamHead));
        QVERIFY(f.receives(card1, 1, StreamHead));
        f.program().lifecycle().WEBServerBTClick();
        QVERIFY(!f.listening());
        const QByteArray closed = "event: closed\ndata: server stopped\n\n";
        QCOMPARE(card0.readToEnd(), closed);
        QCOMPARE(card1.readToEnd(), closed);
        QVERIFY(card0.endOfStream() && card1.endOfStream());
        QVERIFY(waitUntil([&] { return f.streams().count() == 0; }));
        QCOMPARE(f.sampler().watcherCount(0) + f.sampler().watcherCount(1), 0);
    }

    // Only commands show that a remote user is still there.
    void watchingDoesNotRestartTheTimeOut()
    {
        Fixture f;
        f.program().card(0).timeOut.enableBox.setChecked(true);
        const TimeOutWatchdog &watchdog = f.program().watchdog();
        LoopbackClient client(f.port);
        QVERIFY(client.send(get("DORIX-EVENTS/CARD0")));
        QVERIFY(client.readAtLeast(StreamHead.size()).startsWith(StreamHead));
        f.test.clock->advance(1000);
        QVERIFY(!watchdog.isArmed(0));
        exchange(f.port, get("DORIX-COMMAND/CARD0/readallinputs()"));
        QVERIFY(watchdog.isArmed(0));
    }

    void clientClosingFreesItsStream()
    {
        Fixture f;
        const int descriptors = openDescriptors();
        {
            LoopbackClient client(f.port);
            QVERIFY(client.send(get("DORIX-EVENTS/CARD0")));
            QVERIFY(client.readAtLeast(StreamHead.size()).startsWith(StreamHead));
            QCOMPARE(f.streams().count(), 1);
            QCOMPARE(f.sampler().watcherCount(0), 1);
            // A stream is not a connection waiting for a request.
            QCOMPARE(f.program().commandServer().openConnectionCount(), 0);
        }
        QVERIFY(waitUntil([&] { return f.streams().count() == 0; }));
        QCOMPARE(f.sampler().watcherCount(0), 0);
        QCOMPARE(f.logLinesWith("EVENTS: stream ended after").size(), 1);
        QVERIFY(waitUntil([&] { return openDescriptors() == descriptors; }));
        // No more reads once the last watcher has gone.
        f.test.clock->advance(100);
        f.test.recorder->calls.clear();
        f.test.clock->advance(1000);
        QCOMPARE(f.test.recorder->calls, QStringList());
    }

    void streamsBeyondTheCapAreRefused()
    {
        Fixture f;
        std::list<LoopbackClient> clients;
        // From several addresses, each within its share: seven hold the
        // shared slots, the reserved ones go to an address each.
        const int shared = EventStreams::MaxStreams - f.streams().reserved();
        for (int i = 0; i < EventStreams::MaxStreams; ++i) {
            const int host = i < shared
                                 ? 2 + i / EventStreams::MaxStreamsPerAddress
                                 : 2 + shared / EventStreams::MaxStreamsPerAddress + i - shared;
            clients.emplace_back(f.port, 0, quint8(host));
            QVERIFY(clients.back().send(get("DORIX-EVENTS/CARD0")));
        }
        QVERIFY(waitUntil([&] { return f.streams().count() == EventStreams::MaxStreams; }));
        QCOMPARE(f.sampler().watcherCount(0), EventStreams::MaxStreams);
        QCOMPARE(f.program().commandServer().openConnectionCount(), 0);

        const QByteArray refusal = tooManyStreamsAnswer("*");
        QCOMPARE(exchange(f.port, get("DORIX-EVENTS/CARD0")), refusal);
        QCOMPARE(exchange(f.port, get("DORIX-EVENTS/CARD1")), refusal);
        QCOMPARE(f.logLinesWith("event streams are open").size(), 1);
        QCOMPARE(f.logLinesWith("event streams from").size(), 0);
        // Commands are served as before.
        QVERIFY(exchange(f.port, get("DORIX-COMMAND/CARD0/readallinputs()"))
                    .startsWith(RequestMix::okHead()));

        // One ends: the next may open, and a later refusal is said again.
        clients.pop_front();
        QVERIFY(waitUntil([&] { return f.streams().count() < EventStreams::MaxStreams; }));
        LoopbackClient late(f.port);
        QVERIFY(late.send(get("DORIX-EVENTS/CARD1")));
        QVERIFY(f.receives(late, 1, StreamHead));
        QCOMPARE(exchange(f.port, get("DORIX-EVENTS/CARD0")), refusal);
        QCOMPARE(f.logLinesWith("event streams are open").size(), 2);
    }

    // One address that opens streams and never lets go holds at most its
    // share; another address still gets a stream, and commands are served.
    void oneAddressHoldsAtMostItsShare()
    {
        Fixture f;
        std::list<LoopbackClient> hoarder;
        for (int i = 0; i < EventStreams::MaxStreamsPerAddress; ++i) {
            hoarder.emplace_back(f.port);
            QVERIFY(hoarder.back().send(get("DORIX-EVENTS/CARD0")));
        }
        QVERIFY(
            waitUntil([&] { return f.streams().count() == EventStreams::MaxStreamsPerAddress; }));
        const QByteArray refusal = tooManyStreamsAnswer("*");
        QCOMPARE(exchange(f.port, get("DORIX-EVENTS/CARD0")), refusal);
        QCOMPARE(exchange(f.port, get("DORIX-EVENTS/CARD1")), refusal);
        const QString shareLine = QStringLiteral("32 event streams from 127.0.0.1 are open");
        QCOMPARE(f.logLinesWith(shareLine).size(), 1);
        QVERIFY(exchange(f.port, get("DORIX-COMMAND/CARD0/readallinputs()"))
                    .startsWith(RequestMix::okHead()));

        LoopbackClient other(f.port, 0, 2);
        QVERIFY(other.send(get("DORIX-EVENTS/CARD1")));
        QVERIFY(f.receives(other, 1, StreamHead));

        // One of its streams ends: it may open one again, and a later refusal
        // is said again.
        hoarder.pop_front();
        QVERIFY(
            waitUntil([&] { return f.streams().count() == EventStreams::MaxStreamsPerAddress; }));
        LoopbackClient again(f.port);
        QVERIFY(again.send(get("DORIX-EVENTS/CARD0")));
        QVERIFY(f.receives(again, 0, StreamHead));
        QCOMPARE(exchange(f.port, get("DORIX-EVENTS/CARD0")), refusal);
        QCOMPARE(f.logLinesWith(shareLine).size(), 2);
    }

    // Eight addresses that open streams without end cannot shut out a ninth:
    // addresses that hold a stream share all slots but the last eighth, which
    // only an address that holds none may take.
    void ninthAddressGetsItsStreamWhileEightHoard()
    {
        Fixture f;
        f.streams().setCap(EventStreams::MaxStreams);
        QCOMPARE(f.streams().reserved(), 32);
        PairedStreams paired(f.streams());
        QList<int> held;
        for (int host = 1; host <= 8; ++host) {
            int opened = 0;
            for (int i = 0; i < EventStreams::MaxStreamsPerAddress + 1; ++i)
                opened += paired.open(QStringLiteral("192.0.2.%1").arg(host));
            held << opened;
        }
        // Seven full shares fill the 224 shared slots; the eighth address
        // gets one reserved slot, as any address that holds none.
        QCOMPARE(held, (QList<int>{32, 32, 32, 32, 32, 32, 32, 1}));
        QCOMPARE(f.streams().count(), 225);
        QCOMPARE(f.logLinesWith("are kept for addresses that hold none").size(), 1);

        // The lab page from a ninth address gets its stream, as do newcomers
        // until every slot is taken.
        QVERIFY(paired.open(QStringLiteral("192.0.2.9")));
        for (int host = 1; host <= 30; ++host)
            QVERIFY(paired.open(QStringLiteral("198.51.100.%1").arg(host)));
        QCOMPARE(f.streams().count(), EventStreams::MaxStreams);
        QVERIFY(!paired.open(QStringLiteral("198.51.100.31")));
        QCOMPARE(f.logLinesWith("256 event streams are open: more are refused").size(), 1);
        QVERIFY(paired.closeAll());
    }

    // Whose share a client's stream counts against.
    void streamSharesOfAddresses_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("share");
        QTest::newRow("IPv4: the address") << "192.0.2.7"
                                           << "192.0.2.7";
        QTest::newRow("IPv4 next door: another share") << "192.0.2.8"
                                                       << "192.0.2.8";
        QTest::newRow("IPv6: its /64") << "2001:db8:1:2:3:4:5:6"
                                       << "2001:db8:1:2::/64";
        QTest::newRow("IPv6: another address of the same /64") << "2001:db8:1:2:ffff:ffff:ffff:ffff"
                                                               << "2001:db8:1:2::/64";
        QTest::newRow("IPv6: leading zeros and capitals") << "2001:DB8:0001:0002:0:0:0:1"
                                                          << "2001:db8:1:2::/64";
        QTest::newRow("IPv6: the next /64") << "2001:db8:1:3::1"
                                            << "2001:db8:1:3::/64";
        QTest::newRow("IPv6: the /64 differs in its last bit") << "2001:db8:0:1::1"
                                                               << "2001:db8:0:1::/64";
        QTest::newRow("IPv6 loopback") << "::1"
                                       << "::/64";
        QTest::newRow("IPv6 link-local") << "fe80::1234:5678:9abc:def0"
                                         << "fe80::/64";
        QTest::newRow("IPv4-mapped IPv6: the IPv4 address") << "::ffff:192.0.2.7"
                                                            << "192.0.2.7";
        QTest::newRow("IPv4-mapped in hexadecimal") << "::ffff:c000:207"
                                                    << "192.0.2.7";
        QTest::newRow("not mapped: ::fffe: is IPv6") << "::fffe:c000:207"
                                                     << "::/64";
        QTest::newRow("no address: itself") << "not an address"
                                            << "not an address";
    }
    void streamSharesOfAddresses()
    {
        QFETCH(QString, peer);
        QFETCH(QString, share);
        QCOMPARE(clientShareOf(peer), share);
    }

    // Addresses of one /64 share one share, in the stream set itself.
    void oneIPv6NetworkHoldsOneShare()
    {
        Fixture f;
        PairedStreams paired(f.streams());
        for (int i = 1; i <= EventStreams::MaxStreamsPerAddress; ++i)
            QVERIFY(paired.open(QStringLiteral("2001:db8:1:2::%1").arg(i, 0, 16)));
        QVERIFY(!paired.open(QStringLiteral("2001:db8:1:2:ffff:ffff:ffff:ffff")));
        QCOMPARE(f.logLinesWith("32 event streams from 2001:db8:1:2::/64 are open: more from "
                                "that network are refused")
                     .size(),
                 1);
        QVERIFY(paired.open(QStringLiteral("2001:db8:1:3::1")));
        // An IPv4 client that reaches an IPv6 socket is its IPv4 address.
        for (int i = 1; i <= EventStreams::MaxStreamsPerAddress; ++i)
            QVERIFY(paired.open(QStringLiteral("192.0.2.1")));
        QVERIFY(!paired.open(QStringLiteral("::ffff:192.0.2.1")));
        QCOMPARE(f.logLinesWith("32 event streams from 192.0.2.1 are open: more from that "
                                "address are refused")
                     .size(),
                 1);
        QVERIFY(paired.closeAll());
    }

    // Streams hold a descriptor each: with few descriptors there are fewer
    // streams, so that they and the connections waiting for a request cannot
    // use up the descriptors between them.
    void streamCapFollowsTheOpenFileLimit()
    {
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit low = saved;
        low.rlim_cur = 200;
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        int streamCap = 0;
        int waitingCap = 0;
        {
            Fixture f;
            streamCap = f.streams().cap();
            waitingCap = f.program().commandServer().waitingConnectionCap();
        }
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        QCOMPARE(streamCap, 50);
        QCOMPARE(waitingCap, 100);
        QVERIFY(streamCap + waitingCap <= 200 * 3 / 4);
    }

    // A client that takes nothing of what waits for it loses its stream after
    // a minute; a client that reads all keeps its quiet stream however long.
    void streamNotReadForAMinuteIsEnded()
    {
        Fixture f;
        f.program().server().samplePeriod.setValue(SamplePeriod::MinMs);
        LoopbackClient reader(f.port);
        LoopbackClient stalled(f.port, 4096, 2);
        QVERIFY(reader.send(get("DORIX-EVENTS/CARD0")));
        QVERIFY(stalled.send(get("DORIX-EVENTS/CARD0")));
        QVERIFY(waitUntil([&] { return f.streams().count() == 2; }));
        QVERIFY(f.streamFrom("127.0.0.2"));

        // Changes until the stalled client's system holds back part of what
        // waits (its room is short of an event); the system's window probe
        // then fills the rest of the room in real time, without the clock.
        // From then on nothing more is taken.
        BoardDriver &board = *f.test.board;
        EventStream *stalledStream = f.streamFrom("127.0.0.2");
        for (int i = 1; !(Fixture::acknowledged(stalledStream) &&
                          Fixture::systemQueue(stalledStream, SIOCOUTQNSD) > 0);
             ++i) {
            QVERIFY(i < 200000);
            board.SetCurrentDevice(0);
            board.OutputAllAnalog(i % 256, (i / 256) % 256);
            f.test.clock->advance(SamplePeriod::MinMs);
            QCOMPARE(f.streamFrom("127.0.0.2"), stalledStream);
            if (i % 64 == 0) {
                turnEventLoop();
                reader.readToEnd(1);
                f.test.recorder->calls.clear();
            }
        }
        // What the system sent the stalled client before its buffer was full
        // is acknowledged in real time: that must not count as taken after
        // the clock went on.
        QVERIFY(waitUntil([&] { return Fixture::takesNoMore(stalledStream); }));
        f.advanceReading(59000, reader);
        QVERIFY(f.streamFrom("127.0.0.2"));
        QCOMPARE(f.logLinesWith("took nothing").size(), 0);

        // Within the next keep-alive interval after the minute.
        f.advanceReading(21000, reader);
        QVERIFY(waitUntil([&] { return f.streams().count() == 1; }));
        QVERIFY(!f.streamFrom("127.0.0.2"));
        const QStringList ended = f.logLinesWith("the client took nothing for 60 s");
        QCOMPARE(ended.size(), 1);
        QVERIFY(ended.first().contains("IP: 127.0.0.2 - CARD: 0 - EVENTS: stream ended after"));

        f.advanceReading(5 * 60 * 1000, reader);
        QCOMPARE(f.streams().count(), 1);
        QVERIFY(!reader.endOfStream());
        QCOMPARE(reader.readToEnd(100), QByteArray());
        f.test.clock->advance(EventStreams::KeepAliveMs);
        QCOMPARE(readEvent(reader), QByteArray(": keep-alive\n\n"));
    }

    // A client that never reads a card that never changes gets keep-alives
    // and sampling notes only, and they fit into the server's buffer for as
    // long as it runs. Its system takes them until its own buffer is full
    // (a few KB: small events fill it sooner); from then on nothing is
    // taken, and within the minute after that the stream ends. A client that
    // reads keeps its own.
    void neverReadingClientOfAQuietCardIsEnded()
    {
        Fixture f;
        f.program().server().samplePeriod.setValue(SamplePeriod::MaxMs);
        LoopbackClient reader(f.port);
        LoopbackClient silent(f.port, 1, 2);
        QVERIFY(reader.send(get("DORIX-EVENTS/CARD0")));
        QVERIFY(silent.send(get("DORIX-EVENTS/CARD0")));
        QVERIFY(f.receives(reader, 0, StreamHead));
        QVERIFY(waitUntil([&] { return f.streams().count() == 2; }));
        const QString silentPeer = QStringLiteral("127.0.0.2");
        const qint64 beginning =
            StreamHead.size() + f.stateEvent(0).size() +
            samplingEvent(f.sampler().lastSampleMs(0), f.sampler().period()).size();

        const int unreadIntervals = EventStreams::UnreadEndMs / EventStreams::KeepAliveMs;
        const int bound = 2304 / 14 + unreadIntervals + 1;
        // What the silent client's system had acknowledged after each
        // interval, once nothing sent to it was left unacknowledged.
        QList<qint64> acknowledged;
        int endedAt = -1; // the interval whose keep-alive tick ended its stream
        for (int interval = 0; interval < bound && endedAt < 0; ++interval) {
            f.test.clock->advance(EventStreams::KeepAliveMs);
            f.test.recorder->calls.clear();
            QCOMPARE(readEvent(reader), QByteArray(": keep-alive\n\n"));
            EventStream *stream = f.streamFrom(silentPeer);
            if (!stream) {
                endedAt = interval;
                break;
            }
            // The client's system acknowledges in real time, the intervals
            // pass on the test's clock: whatever it takes of this keep-alive
            // is taken before the next interval is judged.
            QVERIFY(waitUntil([&] { return Fixture::acknowledged(stream); }));
            acknowledged << Fixture::acknowledgedBytes(stream);
        }
        QVERIFY2(endedAt >= 0, "the silent client's stream was never ended");
        QVERIFY(!acknowledged.isEmpty());
        // Ended a minute after its system last took something: the fourth or
        // fifth interval after the first one that ended with what it holds
        // at the end (the keep-alive of that one may have been taken in part
        // after the tick). The system takes a few bytes more at times, in
        // real time, into room it has left.
        const int tookLastIn = int(acknowledged.indexOf(acknowledged.last()));
        QVERIFY2(endedAt - tookLastIn >= unreadIntervals &&
                     endedAt - tookLastIn <= unreadIntervals + 1,
                 qPrintable(QStringLiteral("last taken in interval %1, ended at %2")
                                .arg(tookLastIn)
                                .arg(endedAt)));
        // Its system had taken more than the stream's beginning: what was
        // sent was taken until its buffer was full.
        QVERIFY2(acknowledged.last() > beginning,
                 qPrintable(QStringLiteral("%1 of %2").arg(acknowledged.last()).arg(beginning)));
        QVERIFY(waitUntil([&] { return f.streams().count() == 1; }));
        const QStringList ended = f.logLinesWith("the client took nothing for 60 s");
        QCOMPARE(ended.size(), 1);
        QVERIFY(ended.first().contains("IP: 127.0.0.2 - CARD: 0 - EVENTS: stream ended after"));

        // The reader of the same quiet card keeps its stream.
        for (int interval = 0; interval < 2 * unreadIntervals; ++interval) {
            f.test.clock->advance(EventStreams::KeepAliveMs);
            QCOMPARE(readEvent(reader), QByteArray(": keep-alive\n\n"));
        }
        QVERIFY(f.streamFrom(QStringLiteral("127.0.0.1")));
    }

    // Input the client sent is still unread when the server ends the stream:
    // the last event must arrive all the same, without a reset that could
    // destroy it.
    void lastEventArrivesThoughTheClientSentBytes_data()
    {
        QTest::addColumn<bool>("serverStops");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("card closed") << false << QByteArray("card closed");
        QTest::newRow("server stopped") << true << QByteArray("server stopped");
    }
    void lastEventArrivesThoughTheClientSentBytes()
    {
        QFETCH(bool, serverStops);
        QFETCH(QByteArray, reason);
        Fixture f;
        const int descriptors = openDescriptors();
        {
            LoopbackClient client(f.port);
            QVERIFY(client.send(get("DORIX-EVENTS/CARD0")));
            QVERIFY(f.receives(client, 0, StreamHead));
            QVERIFY(client.send(get("DORIX-COMMAND/CARD0/readallinputs()")));
            if (serverStops)
                f.program().lifecycle().WEBServerBTClick();
            else
                f.program().card(0).openBox.setChecked(false);
            QCOMPARE(client.readToEnd(), "event: closed\ndata: " + reason + "\n\n");
            QVERIFY(client.endOfStream());
            QVERIFY(!client.wasReset());
            QCOMPARE(f.streams().count(), 0);
        }
        // The client's close ends the wait; the listener is gone after a stop.
        QVERIFY(waitUntil([&] { return openDescriptors() == descriptors - int(serverStops); }));
    }

    // Each stream writes a line when it opens and one when it ends; the log
    // is emptied above its limit whoever writes, and each stream's objects
    // go when it ends. Through the streams directly, to be quick.
    void logAndObjectsStayBoundedOverManyStreams()
    {
        Fixture f;
        const ProtocolLog &log = f.program().log();
        const qsizetype objectsBefore = f.streams().children().size();
        const int descriptors = openDescriptors();
        qsizetype mostLines = 0;
        for (int batch = 0; batch < 1100; ++batch) {
            std::vector<int> clientEnds;
            for (int i = 0; i < 30; ++i) {
                int ends[2];
                QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends),
                         0);
                clientEnds.push_back(ends[0]);
                auto *connection =
                    new ClientConnection(ends[1], QStringLiteral("192.0.2.%1").arg(i));
                QVERIFY(f.streams().open(connection, 0, "HTTP/1.1 200 OK\r\n\r\n"));
                mostLines = std::max(mostLines, log.lineCount());
            }
            for (int fd : clientEnds)
                ::close(fd);
            QVERIFY(waitUntil([&] { return f.streams().count() == 0; }));
            mostLines = std::max(mostLines, log.lineCount());
        }
        QVERIFY2(mostLines <= ProtocolLog::MaxLines + 1, qPrintable(QString::number(mostLines)));
        turnEventLoop();
        QCOMPARE(f.streams().children().size(), objectsBefore);
        QCOMPARE(openDescriptors(), descriptors);
        QCOMPARE(f.sampler().watcherCount(0), 0);
    }

    // Clients that open a stream and go, many at a time, in every manner:
    // everything is freed and the server goes on answering.
    void thousandStreamsOpenedAndDropped()
    {
        Fixture f;
        const int descriptors = openDescriptors();
        for (int round = 0; round < 10; ++round) {
            std::list<LoopbackClient> clients;
            for (int i = 0; i < 100; ++i) {
                // Four addresses, each within its share.
                clients.emplace_back(f.port, 0, quint8(2 + i / EventStreams::MaxStreamsPerAddress));
                clients.back().send(get("DORIX-EVENTS/CARD" + QByteArray::number(i % 2)));
                if (i % 3 == 0)
                    clients.back().reset(); // before the server even read it
            }
            turnEventLoop();
            f.test.clock->advance(50);
            int i = 0;
            for (LoopbackClient &client : clients)
                if (i++ % 3 == 1)
                    client.readToEnd(1); // some read a little, the rest never
            // Half of them reset, the others close normally.
            i = 0;
            for (LoopbackClient &client : clients)
                if (i++ % 2)
                    client.reset();
            clients.clear();
            QVERIFY(exchange(f.port, get("DORIX-COMMAND/CARD0/readallinputs()"))
                        .startsWith(RequestMix::okHead()));
        }
        QVERIFY(waitUntil([&] { return f.streams().count() == 0; }));
        QCOMPARE(f.sampler().watcherCount(0) + f.sampler().watcherCount(1), 0);
        QCOMPARE(f.program().commandServer().openConnectionCount(), 0);
        QVERIFY(waitUntil([&] { return openDescriptors() == descriptors; }));
        QCOMPARE(f.logLinesWith("EVENTS: stream opened").size(),
                 f.logLinesWith("EVENTS: stream ended after").size());
    }

    // Clients that read far too little while far more changes are produced
    // than any buffer holds: each stream keeps at most one message begun and
    // the newest state, other requests are answered, and a reading client
    // still gets every state it reads in time. (The slow ones take a buffer's
    // worth every 41 s: a stream of which nothing is taken for a minute ends.)
    void clientsThatNeverReadCannotHoldMemory()
    {
        Fixture f;
        f.program().server().samplePeriod.setValue(SamplePeriod::MinMs);
        std::list<LoopbackClient> stalled;
        QByteArray takenByFirst;
        for (int i = 0; i < 4; ++i) {
            stalled.emplace_back(f.port, 4096, quint8(2 + i));
            QVERIFY(stalled.back().send(get("DORIX-EVENTS/CARD0")));
        }
        LoopbackClient reader(f.port);
        QVERIFY(reader.send(get("DORIX-EVENTS/CARD0")));
        QVERIFY(waitUntil([&] { return f.streams().count() == 5; }));
        QVERIFY(reader.readAtLeast(StreamHead.size()).startsWith(StreamHead));

        const qint64 residentBefore = residentKiB();
        BoardDriver &board = *f.test.board;
        board.SetCurrentDevice(0);
        board.OutputAllAnalog(255, 255);
        // The longest below: both times are there once the card was read twice.
        const qsizetype eventSize =
            ::stateEvent(f.json(0).toUtf8(), ManualClock::StartEpochMs, ManualClock::StartEpochMs,
                         ManualClock::StartEpochMs)
                .size();
        qint64 produced = 0; // per stream
        qsizetype largestBacklog = 0;
        for (int i = 1; produced < 10 * 1024 * 1024; ++i) {
            board.SetCurrentDevice(0);
            board.OutputAllAnalog(i % 256, (i / 256) % 256);
            f.test.clock->advance(SamplePeriod::MinMs);
            produced += eventSize;
            if (i % 64 == 0) {
                turnEventLoop();
                f.test.recorder->calls.clear();
                for (QObject *child : f.streams().children())
                    if (auto *stream = qobject_cast<EventStream *>(child))
                        largestBacklog = std::max(largestBacklog, stream->backlog());
            }
            if (i % 4096 == 0) {
                QVERIFY(exchange(f.port, get("DORIX-COMMAND/CARD0/readallinputs()"))
                            .startsWith(RequestMix::okHead()));
                f.drain(reader, QStringLiteral("127.0.0.1"));
                int host = 2;
                for (LoopbackClient &slow : stalled) {
                    EventStream *stream = f.streamFrom(QStringLiteral("127.0.0.%1").arg(host++));
                    const int held = Fixture::systemQueue(stream);
                    const QByteArray taken = slow.readSome(65536);
                    if (&slow == &stalled.front())
                        takenByFirst += taken;
                    // The system passes on what the client took in real time,
                    // the keep-alive intervals pass on the test's clock: the
                    // take must be visible to the server before the clock
                    // goes on (there is no event loop turn meanwhile, so the
                    // server writes nothing that would hide it).
                    QVERIFY(taken.isEmpty() || held <= 0 || Fixture::waitForSystem([&] {
                                return Fixture::systemQueue(stream) < held;
                            }));
                }
            }
        }
        QVERIFY2(largestBacklog <= 2 * eventSize, qPrintable(QString::number(largestBacklog)));
        if (MemoryMeaningful)
            QVERIFY2(residentKiB() - residentBefore < 8 * 1024,
                     qPrintable(QString::number(residentKiB() - residentBefore)));
        QCOMPARE(f.streams().count(), 5);

        // The reader sees the next state at once; a stalled client reading at
        // last gets whole events only, ending with the newest state.
        f.drain(reader, QStringLiteral("127.0.0.1"));
        board.SetCurrentDevice(0);
        board.OutputAllAnalog(7, 7);
        f.test.clock->advance(SamplePeriod::MinMs);
        const QByteArray newest = f.stateEvent(0);
        QCOMPARE(withoutSampling(reader.readUntil(
                     [&](const QByteArray &received) { return received.endsWith(newest); })),
                 newest);
        // The newest state came after the first's last read.
        // It missed states: the newest says until when its last one held.
        const QByteArray newestDropped = newest.chopped(3) + ",\"DROPPED_AFTER\":";
        const QByteArray caughtUp =
            takenByFirst + stalled.front().readUntil([&](const QByteArray &received) {
                return received.endsWith("\n\n") &&
                       received.lastIndexOf(newestDropped) > received.lastIndexOf("event: ");
            });
        QVERIFY(caughtUp.startsWith(StreamHead));
        QVERIFY(caughtUp.size() < 10 * 1024 * 1024);
        const QList<QByteArray> events = caughtUp.mid(StreamHead.size()).split('\n');
        // Each state with DROPPED_AFTER: the client's state before it held
        // at least until its own read, and nothing is claimed of the time
        // after its last read before this one.
        qint64 lastTime = 0;
        int dropsSaid = 0;
        for (const QByteArray &line : events) {
            if (!line.startsWith("data: {\"OUT\""))
                continue;
            const QJsonObject state = QJsonDocument::fromJson(line.sliced(6)).object();
            if (state.contains("DROPPED_AFTER")) {
                ++dropsSaid;
                QVERIFY2(state["DROPPED_AFTER"].toInteger() >= lastTime &&
                             state["DROPPED_AFTER"].toInteger() <
                                 state["PREVIOUS_TIME"].toInteger(),
                         line.constData());
            }
            lastTime = state["TIME"].toInteger();
        }
        QVERIFY(dropsSaid > 0);
        QVERIFY2(!reader.readToEnd(0).contains("DROPPED_AFTER"), "the reader missed nothing");
        for (qsizetype i = 0; i + 1 < events.size(); i += 3) {
            QVERIFY2(events[i] == "event: state" || events[i] == "event: sampling" ||
                         events[i] == ": keep-alive",
                     events[i].constData());
            if (events[i] == ": keep-alive") {
                i -= 1; // a comment is one line and the empty one
                continue;
            }
            QVERIFY(events[i + 1].startsWith("data: {") && events[i + 1].endsWith("}"));
            QCOMPARE(events[i + 2], QByteArray());
        }
    }
};

DORIX_TEST_SUITE(EventStreamTest, "event_stream_test")
#include "event_stream_test.moc"
