#include "server/CommandServer.h"
#include "support/FileLoggedProgram.h"
#include "support/IdleConnections.h"
#include "support/LoopbackClient.h"
#include "support/RequestMix.h"
#include "support/RunningServer.h"
#include "support/Suites.h"
#include "support/Waits.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{

// The soft limit a desktop session starts programs with, as the hard limit
// too, so the program cannot raise it.
constexpr int ProgramFileLimit = 1024;
constexpr int BurstSize = 3000;
constexpr int WaitingCap = std::min(CommandServer::MaxWaitingConnections, ProgramFileLimit / 2);
// Descriptors the program has besides its connections (standard streams,
// the listener, the event loop's), with room to spare.
constexpr int OtherDescriptors = 64;

const QByteArray Request = RequestMix::get("DORIX-COMMAND/CARD0/readdigitalchannel(1)");
const QByteArray Answer = RequestMix::okHead() + "false";

int openDescriptors(qint64 pid)
{
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    auto entries = std::filesystem::directory_iterator(folder, error);
    return error ? -1 : int(std::distance(begin(entries), end(entries)));
}

} // namespace

// Floods of clients that hold connections without finishing a request, or
// without reading their answer and closing, must not lock others out; and a
// connection is closed at once only where that cannot cost a client its
// answer.
class ConnectionFloodsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // This process holds every client end.
        if (!raiseOwnFileLimit(BurstSize + 256))
            QSKIP("the hard limit of open files is too low for this test");
    }

    // Start-up takes what the hard limit allows, and says so.
    void startUpRaisesTheOpenFileLimit()
    {
        FileLoggedProgram program;
        program.setOpenFileLimit(512, 2048);
        QVERIFY2(program.start(), qPrintable(program.errorOutput()));
        QCOMPARE(program.errorOutput().section(u'\n', 0, 0),
                 QStringLiteral("k8055-dorix: open files: up to 2048 (raised from 512)"));
        QFile limits(QStringLiteral("/proc/%1/limits").arg(program.pid()));
        QVERIFY(limits.open(QIODevice::ReadOnly));
        const QByteArray text = limits.readAll();
        const qsizetype at = text.indexOf("Max open files");
        QVERIFY(at >= 0);
        const QList<QByteArray> figures =
            text.mid(at, text.indexOf('\n', at) - at).simplified().split(' ');
        QCOMPARE(figures.mid(3, 2), (QList<QByteArray>{"2048", "2048"}));
        QCOMPARE(program.stop(), 0);
    }

    void newcomerIsAnsweredAfterABurst_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("answered");
        QTest::newRow("half of the request line") << Request.left(30) << false;
        // The request line is enough for an answer; the rest never comes.
        QTest::newRow("the request line and half the header")
            << Request.left(Request.indexOf("Origin")) << true;
        QTest::newRow("whole requests, the answers never read") << Request << true;
    }
    void newcomerIsAnsweredAfterABurst()
    {
        QFETCH(QByteArray, sent);
        QFETCH(bool, answered);
        FileLoggedProgram program;
        program.setOpenFileLimit(ProgramFileLimit);
        QVERIFY2(program.start(), qPrintable(program.errorOutput()));

        // Clients that neither read nor close while the burst goes on.
        std::vector<std::unique_ptr<LoopbackClient>> burst;
        for (int i = 0; i < BurstSize; ++i) {
            burst.push_back(std::make_unique<LoopbackClient>(program.port()));
            QVERIFY(burst.back()->isConnected());
            // A connection already closed to make room may refuse the bytes.
            burst.back()->send(sent);
        }

        // The newcomer queues behind the whole burst. How soon it is answered
        // is measured by bench/faults.sh; the bound here only ends the test.
        QCOMPARE(exchange(program.port(), Request), Answer);
        // What kept it waiting was a program sitting at its file limit with
        // connections it had finished with.
        const int descriptors = openDescriptors(program.pid());
        QVERIFY2(descriptors >= 0 && descriptors <= WaitingCap + OtherDescriptors,
                 qPrintable(QString::number(descriptors)));

        // Each burst client got the whole answer or nothing (closed to make
        // room), and a connection that carried an answer ended normally.
        int answers = 0;
        for (const auto &client : burst) {
            const QByteArray got = client->readToEnd();
            QVERIFY(client->endOfStream());
            if (got.isEmpty())
                continue;
            QCOMPARE(got, Answer);
            QVERIFY(!client->wasReset());
            ++answers;
        }
        QCOMPARE(answers > 0, answered);
        burst.clear();
        QCOMPARE(program.stop(), 0);
    }

    // Input that is still coming when the answer is out: closing then would
    // reset the connection and could destroy the answer, so the server waits
    // for the client's close, dropping what it sends.
    void answerSurvivesInputBehindTheRequest_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("afterTheAnswer");
        const qsizetype headerEnd = Request.indexOf("Accept: ");
        QTest::newRow("the end of the header") << Request.left(headerEnd) << Request.mid(headerEnd);
        QTest::newRow("bytes behind the request, and more")
            << Request + "extra" << QByteArray("more");
    }
    void answerSurvivesInputBehindTheRequest()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, afterTheAnswer);
        RunningServer server;
        LoopbackClient client(server.port);
        QVERIFY(client.send(first));
        QVERIFY(client.waitForData());
        QVERIFY(client.send(afterTheAnswer));
        QCOMPARE(client.readToEnd(), Answer);
        QVERIFY(client.endOfStream());
        QVERIFY(!client.wasReset());
        QCOMPARE(server.program().commandServer().lingeringConnectionCount(), 1);
    }

    // A whole request and nothing behind it: the connection is released with
    // the answer, not held until the client closes.
    void wholeRequestIsNotHeld()
    {
        RunningServer server;
        LoopbackClient client(server.port);
        QVERIFY(client.send(Request));
        QVERIFY(client.waitForData());
        QCOMPARE(server.program().commandServer().lingeringConnectionCount(), 0);
        QCOMPARE(server.program().commandServer().openConnectionCount(), 0);
        QCOMPARE(client.readToEnd(), Answer);
        QVERIFY(!client.wasReset());
    }

    // Connections waiting for their client's close count toward the cap and
    // are the first to go; those still waiting for a request are kept.
    void lingeringConnectionsMakeRoomFirst()
    {
        // Room for 32 waiting connections.
        constexpr int SmallFileLimit = 64;
        constexpr int SmallCap = SmallFileLimit / 2;
        FileLoggedProgram program;
        program.setOpenFileLimit(SmallFileLimit);
        QVERIFY2(program.start(), qPrintable(program.errorOutput()));

        // Half of them wait for a request, half linger after their answer.
        std::vector<std::unique_ptr<LoopbackClient>> waiting, lingering;
        for (int i = 0; i < SmallCap / 2; ++i) {
            waiting.push_back(std::make_unique<LoopbackClient>(program.port()));
            lingering.push_back(std::make_unique<LoopbackClient>(program.port()));
            QVERIFY(lingering.back()->send(Request + "extra"));
            QVERIFY(lingering.back()->waitForData()); // answered in this order
        }
        // Ten more waiting ones than there is room for; once a later request
        // is answered, the program has taken them all.
        std::vector<std::unique_ptr<LoopbackClient>> newer;
        for (int i = 0; i < 10; ++i)
            newer.push_back(std::make_unique<LoopbackClient>(program.port()));
        QCOMPARE(exchange(program.port(), Request), Answer);

        // Each lingering client has its whole answer. The ten that lingered
        // longest were closed to make room: more input meets a closed
        // connection and is refused with a reset. The others still drop it.
        for (const auto &client : lingering) {
            QCOMPARE(client->readToEnd(), Answer);
            QVERIFY(client->send("more"));
        }
        for (size_t i = 0; i < 10; ++i)
            QTRY_VERIFY2_WITH_TIMEOUT(lingering[i]->wasReset(), qPrintable(QString::number(i)),
                                      WaitMs);
        for (size_t i = 10; i < lingering.size(); ++i)
            QVERIFY2(!lingering[i]->wasReset(), qPrintable(QString::number(i)));
        // No connection that waits for its request was closed.
        for (const auto *clients : {&waiting, &newer})
            for (const auto &client : *clients) {
                QCOMPARE(client->readToEnd(10), QByteArray());
                QVERIFY(!client->endOfStream());
            }
        QCOMPARE(program.stop(), 0);
    }
};

DORIX_TEST_SUITE(ConnectionFloodsTest, "connection_floods_test")
#include "connection_floods_test.moc"
