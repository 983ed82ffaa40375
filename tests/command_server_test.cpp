/*
 * Sends raw HTTP requests to a server running inside the test process and compares the bytes that
 * come back, whether the connection then ends, and what the log, the notices and the connection
 * counts show. Each test starts its own RunningServer, so nothing carries over from one test to
 * the next. Where the real command does not matter, wireEcho puts in an executor whose answer
 * shows which card and arguments reached it. Client and server share one event loop, so a test
 * controls what the server sees by when it lets that loop turn.
 */
#include "server/CommandServer.h"
#include "server/CommandTable.h"
#include "server/EventStreams.h"
#include "server/Responses.h"
#include "server/ServerLifecycle.h"
#include "support/LoopbackClient.h"
#include "support/RequestMix.h"
#include "support/RunningServer.h"
#include "support/Suites.h"
#include "support/Waits.h"

#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

namespace
{

// The answer body follows this head directly, so an expected response is plain concatenation. The
// head carries a "*" that refusedOriginGetsNoAnswer replaces with the configured origin.
const QByteArray Ok = RequestMix::okHead();

// Callers give the path without its leading slash, and end each header line with its own CRLF.
QByteArray get(const QByteArray &path, const QByteArray &headers = {})
{
    return RequestMix::plainGet(path, headers);
}

// Wires a command to an executor that answers "answer <card> <arguments>".
void wireEcho(Program &program, const QString &word)
{
    // Joining with commas makes the argument split visible: "(7,8)" comes back as "7,8", and empty
    // parentheses come back as ",", which is what join makes of two empty strings.
    program.commandTable().setRun(word, [](quint8 card, const QStringList &args) {
        return QStringLiteral("answer %1 %2").arg(card).arg(args.join(u','));
    });
}

} // namespace

// The server over real loopback connections, in this process.
class CommandServerTest : public QObject
{
    Q_OBJECT
private slots:
    void answersByteForByte_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("response");
        QTest::newRow("command") << get("DORIX-COMMAND/CARD1/setalldigital(7,8)")
                                 << Ok + "answer 1 7,8";
        // A preflight is answered like a GET: the command runs and its answer follows the head. No
        // allowed origin is configured here, so the head stays the general one despite the Origin
        // header.
        QTest::newRow("preflight")
            << QByteArray("OPTIONS /DORIX-COMMAND/CARD1/setalldigital() HTTP/1.1\r\n"
                          "Origin: http://a.example\r\n\r\n")
            << Ok + "answer 1 ,";
        QTest::newRow("unknown word")
            << get("DORIX-COMMAND/CARD0/ReadAllAnalog()") << ForbiddenAnswer();
        QTest::newRow("card outside 0..3")
            << get("DORIX-COMMAND/CARD4/setalldigital()") << ForbiddenAnswer();
        // Both requests go out in a single send. Had the second been served too, "answer 2 2"
        // would show up behind the first answer.
        QTest::newRow("two requests in one read: the first only")
            << get("DORIX-COMMAND/CARD1/setalldigital(1)") +
                   get("DORIX-COMMAND/CARD2/setalldigital(2)")
            << Ok + "answer 1 1";
        // An empty response still has to come with an end of stream, so the server closes these
        // connections without writing a byte.
        QTest::newRow("no answer to favicon") << get("favicon.ico") << QByteArray();
        QTest::newRow("no answer without a path") << QByteArray("HELLO\r\n\r\n") << QByteArray();
    }
    void answersByteForByte()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, response);
        RunningServer server;
        QVERIFY(server.listening());
        wireEcho(server.program(), "setalldigital");
        LoopbackClient client(server.port);
        QVERIFY(client.send(request));
        QCOMPARE(client.readToEnd(), response);
        // readToEnd can also return because its time ran out; only this check proves that the
        // server closed the connection.
        QVERIFY(client.endOfStream());
    }

    void refusedOriginGetsNoAnswer()
    {
        RunningServer server;
        server.program().server().allowOriginEdit.setText(QStringLiteral("http://a.example"));
        wireEcho(server.program(), "setalldigital");
        LoopbackClient refused(server.port);
        refused.send(get("DORIX-COMMAND/CARD0/setalldigital()", "Origin: http://b.example\r\n"));
        QCOMPARE(refused.readToEnd(), QByteArray());
        QVERIFY(refused.endOfStream());
        QVERIFY(server.program().log().lines().last().startsWith(QStringLiteral("The server")));

        const QByteArray served = exchange(server.port, get("DORIX-COMMAND/CARD0/setalldigital()",
                                                            "Origin: http://A.example\r\n"));
        // replace() changes the array in place, hence the copy of the constant Ok.
        QCOMPARE(served, QByteArray(Ok).replace("*", "http://a.example") + "answer 0 ,");
    }

    void abandonedConnectionStaysOpenForTheNextRequest()
    {
        RunningServer server;
        wireEcho(server.program(), "setalldigital");
        // The spy has to exist before the request is sent, or the signal could be missed.
        QSignalSpy errors(&server.program().notices(), &OperatorNotices::errorReported);
        LoopbackClient client(server.port);
        client.send(get("DORIX-COMMAND/CARDx/setalldigital()"));
        // Waiting for the notice first proves that the request was handled, so the silence checked
        // next is not just a slow server.
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, WaitMs);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("\"x\" is an invalid integer"));
        QCOMPARE(client.readToEnd(100), QByteArray());
        QVERIFY(!client.endOfStream());

        // The server goes on serving, on this connection too.
        QCOMPARE(exchange(server.port, get("DORIX-COMMAND/CARD2/setalldigital()")),
                 Ok + "answer 2 ,");
        // The connection that got no answer takes a fresh request, is answered and only then
        // closed.
        client.send(get("DORIX-COMMAND/CARD3/setalldigital()"));
        QCOMPARE(client.readToEnd(), Ok + "answer 3 ,");
        QVERIFY(client.endOfStream());
    }

    void answerGoesOnlyToItsConnection()
    {
        RunningServer server;
        wireEcho(server.program(), "setalldigital");
        LoopbackClient first(server.port);
        LoopbackClient second(server.port);
        // The later connection asks first, so an answer sent to the oldest connection instead of
        // the asking one would be caught.
        second.send(get("DORIX-COMMAND/CARD2/setalldigital()"));
        QCOMPARE(second.readToEnd(), Ok + "answer 2 ,");
        QCOMPARE(first.readToEnd(100), QByteArray());
        QVERIFY(!first.endOfStream());
        first.send(get("DORIX-COMMAND/CARD1/setalldigital()"));
        QCOMPARE(first.readToEnd(), Ok + "answer 1 ,");
    }

    void nothingIsKeptFromOneReadToTheNext()
    {
        RunningServer server;
        server.program().server().allowOriginEdit.setText(QStringLiteral("http://a.example"));
        wireEcho(server.program(), "setalldigital");
        LoopbackClient client(server.port);
        // The request line alone: the Origin header is not in this read.
        client.send("GET /DORIX-COMMAND/CARD0/setalldigital() HTTP/1.1\r\n");
        // With an allowed origin set, a read without an Origin header is refused at once; the
        // server does not hold the connection for the rest of the header.
        QCOMPARE(client.readToEnd(), QByteArray());
        QVERIFY(client.endOfStream());
    }

    void stopClosesListenerAndConnections()
    {
        RunningServer server;
        QSignalSpy errors(&server.program().notices(), &OperatorNotices::errorReported);
        LoopbackClient abandoned(server.port);
        // A card without a number leaves the connection open and unanswered, which gives the stop
        // below something to close.
        abandoned.send(get("DORIX-COMMAND/CARD/setalldigital()"));
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, WaitMs);
        QCOMPARE(server.program().commandServer().openConnectionCount(), 1);

        server.program().lifecycle().WEBServerBTClick();
        QVERIFY(!server.program().commandServer().isListening());
        QCOMPARE(abandoned.readToEnd(), QByteArray());
        QVERIFY(abandoned.endOfStream());
        LoopbackClient late(server.port);
        QVERIFY(!late.isConnected());
    }

    // A client that resets its connection loses its own answer and nothing
    // else: the server keeps listening, a stream beside it goes on, the next
    // client is served.
    void clientResetEndsOnlyItsConnection_data()
    {
        QTest::addColumn<QString>("when");
        // The strings in this column select the branches in the test body, so both must be changed
        // together.
        QTest::newRow("reset before the accept") << "before accept";
        QTest::newRow("reset after the accept") << "after accept";
        QTest::newRow("reset while the answer is made") << "during answer";
    }
    void clientResetEndsOnlyItsConnection()
    {
        QFETCH(QString, when);
        RunningServer server;
        Program &program = server.program();
        wireEcho(program, "setalldigital");
        // The bystander: an event stream that has to survive the other client's reset.
        LoopbackClient stream(server.port);
        QVERIFY(stream.send(get("DORIX-EVENTS/CARD0")));
        QVERIFY(stream.waitForData());
        QTRY_COMPARE_WITH_TIMEOUT(program.commandServer().eventStreams().count(), 1, WaitMs);

        LoopbackClient client(server.port);
        // Resetting from inside the executor places the reset after the request was read and
        // before the answer is written.
        if (when == "during answer")
            program.commandTable().setRun(QStringLiteral("setalldigital"),
                                          [&client](quint8, const QStringList &) {
                                              client.reset();
                                              return QStringLiteral("made too late");
                                          });
        // This relies on the event stream being left out of the count; otherwise 1 could be
        // reached before the second client is accepted.
        if (when == "after accept")
            QTRY_COMPARE_WITH_TIMEOUT(program.commandServer().openConnectionCount(), 1, WaitMs);
        // The event loop does not turn in between: the server reads the
        // request only after the reset, and every write attempt fails.
        client.send(get("DORIX-COMMAND/CARD0/setalldigital()"));
        if (when != "during answer")
            client.reset();
        const QString notDelivered =
            QStringLiteral("answer not delivered: the client reset the connection");
        QTRY_VERIFY2_WITH_TIMEOUT(program.log().lines().last().endsWith(notDelivered),
                                  qPrintable(program.log().lines().join(u'\n')), WaitMs);

        const QStringList lines = program.log().lines();
        // The command is logged just before the failed delivery, so it was carried out even though
        // its client was gone.
        QVERIFY2(lines.at(lines.size() - 2).endsWith(QStringLiteral("COM: setalldigital()")),
                 qPrintable(lines.join(u'\n')));
        QVERIFY(lines.last().contains(QStringLiteral(" - IP: 127.0.0.1 - ")));
        // A restart would have stopped the server at once.
        QTest::qWait(100);
        QCOMPARE(program.log().lines().size(), lines.size());
        QVERIFY(program.server().isRunning());
        QVERIFY(!program.lifecycle().timer1().isActive());
        QCOMPARE(program.commandServer().eventStreams().count(), 1);
        stream.readToEnd(50);
        QVERIFY(!stream.endOfStream());
        // Replaces the executor that resets the client, which would otherwise answer the next
        // request with "made too late".
        wireEcho(program, "setalldigital");
        QCOMPARE(exchange(server.port, get("DORIX-COMMAND/CARD1/setalldigital()")),
                 Ok + "answer 1 ,");
    }

    void readCommandsEndToEnd_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("answer");
        // The 128 is the value put on analog channel 1 and the 5 is the digital pattern 0b101,
        // both written to card 0 in the test body.
        QTest::newRow("all inputs")
            << QByteArray("CARD0/readallinputs()") << QByteArray("128|0|5|1|0");
        QTest::newRow("other card")
            << QByteArray("CARD2/readallinputs()") << QByteArray("0|0|0|0|0");
        QTest::newRow("card not found")
            << QByteArray("CARD1/readallinputs()") << QByteArray("Error");
        QTest::newRow("second item ignored")
            << QByteArray("CARD0/readanalogchannel(1,2)") << QByteArray("128");
        // An empty argument is answered with "Error", unlike a word such as "one", which gets no
        // answer at all (see readArgumentNotANumberIsAbandoned).
        QTest::newRow("empty argument handed on")
            << QByteArray("CARD0/readanalogchannel()") << QByteArray("Error");
        QTest::newRow("open cards, whatever card is named")
            << QByteArray("CARD3/searchdevices()") << QByteArray("0|2");
    }
    void readCommandsEndToEnd()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, answer);
        // Only cards 0 and 2 are present, so card 1 gives the "not found" row.
        RunningServer server({0, 2});
        QVERIFY(server.listening());
        SimulatedBoardDriver &board = *server.test.board;
        // Selects the card that the next two writes go to; card 2 keeps its zeros, as the "other
        // card" row expects.
        board.SetCurrentDevice(0);
        board.OutputAnalogChannel(1, 128);
        board.WriteAllDigital(0b101);
        QCOMPARE(exchange(server.port, get("DORIX-COMMAND/" + path)), Ok + answer);
    }

    void cardOutsideTheTableTouchesNoBoard()
    {
        RunningServer server;
        QCOMPARE(exchange(server.port, get("DORIX-COMMAND/CARD4/readallinputs()")),
                 ForbiddenAnswer());
        QVERIFY(server.program().log().lines().last().endsWith(
            QStringLiteral("CARD: 4 - COM: readallinputs()")));
        // The request is logged and refused, yet no call reaches the board driver.
        QCOMPARE(server.test.recorder->calls, QStringList());
    }

    void readArgumentNotANumberIsAbandoned()
    {
        RunningServer server;
        QSignalSpy errors(&server.program().notices(), &OperatorNotices::errorReported);
        LoopbackClient client(server.port);
        client.send(get("DORIX-COMMAND/CARD0/readanalogchannel(one)"));
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, WaitMs);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("\"one\" is an invalid integer"));
        QVERIFY(server.program().log().lines().last().endsWith(
            QStringLiteral("COM: readanalogchannel(one)")));
        QCOMPARE(client.readToEnd(100), QByteArray());
        QVERIFY(!client.endOfStream());
        QVERIFY(server.program().server().isRunning());
    }

    void goesOnAcceptingAfterRunningOutOfDescriptors()
    {
        RunningServer server;
        wireEcho(server.program(), "setalldigital");
        // Connects before the limit drops, since the client's own socket takes a descriptor from
        // this same process.
        LoopbackClient client(server.port);
        client.send(get("DORIX-COMMAND/CARD1/setalldigital()"));

        // No descriptor left for the accept: the connection stays queued.
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        // dup returns the lowest free number. If that is 12, descriptors 0 to 11 are in use, and a
        // soft limit of 12 leaves no number for a new one.
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        // Only the soft limit changes; with the hard limit untouched, the process may raise it
        // again afterwards.
        rlimit none = saved;
        none.rlim_cur = rlim_t(lowestFree);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &none), 0);
        // Gives the server repeated chances to try the accept and fail.
        for (int i = 0; i < 20; ++i) {
            turnEventLoop();
            QTest::qSleep(5);
        }
        // Restored before the checks that follow, because a failing QCOMPARE returns at once and
        // would leave later tests without descriptors.
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        // The failed accepts must not fill the log: it still holds a single line.
        QCOMPARE(server.program().log().lineCount(), qsizetype(1));

        // The client does nothing new here, so the server has to come back to the queued
        // connection by itself.
        QCOMPARE(client.readToEnd(), Ok + "answer 1 ,");
    }
};

DORIX_TEST_SUITE(CommandServerTest, "command_server_test")
#include "command_server_test.moc"
