#include "support/FileLoggedProgram.h"
#include "support/LoopbackClient.h"
#include "support/RequestMix.h"
#include "support/Suites.h"
#include "support/Waits.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>

namespace
{

const QByteArray ReadInput = RequestMix::get("DORIX-COMMAND/CARD0/readdigitalchannel(1)");
const QByteArray ReadInputAnswer = RequestMix::okHead() + "false";

qsizetype requestLines(const QStringList &log)
{
    return std::count_if(log.begin(), log.end(), [](const QString &line) {
        return line.contains(QStringLiteral(" - COM: "));
    });
}

} // namespace

// Faults from outside, against the real program over loopback: the port in
// use by another program, requests far beyond one read, binary garbage. The
// program reports what it must, keeps serving, and ends cleanly.
class FaultsTest : public QObject
{
    Q_OBJECT
private slots:
    // Without a window a program that cannot listen serves nobody: it says
    // why and ends with status 1, for the service manager to try again.
    void portTakenByAnotherProgram()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::Any));
        FileLoggedProgram program;
        QVERIFY2(program.startOnPort(other.serverPort()), qPrintable(program.errorOutput()));
        QCOMPARE(program.waitForExit(), 1);
        QVERIFY(program.logLines().contains(QStringLiteral("Problem with the start of server")));
        QVERIFY(!program.logLines().contains(
            QStringLiteral("The server is running. Waiting for connection...")));
        QVERIFY2(program.errorOutput().contains(
                     QStringLiteral("k8055-dorix: ending with exit status 1: the server cannot "
                                    "listen (cannot listen on 0.0.0.0:%1: Address already in use)")
                         .arg(other.serverPort())),
                 qPrintable(program.errorOutput()));

        // The other program keeps its port and its connections.
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, other.serverPort());
        QVERIFY(other.waitForNewConnection(WaitMs));
    }

    // A request line at the front and then far more than one read takes: the
    // request is served from the first read, the rest is dropped unread, and
    // the connection ends normally.
    void requestsOfOneReadAndMore_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("262144 bytes") << 262144;
        QTest::newRow("262145 bytes") << 262145;
        QTest::newRow("1 MiB") << (1 << 20);
        QTest::newRow("16 MiB") << (16 << 20);
    }
    void requestsOfOneReadAndMore()
    {
        QFETCH(int, size);
        FileLoggedProgram program;
        QVERIFY2(program.start(), qPrintable(program.errorOutput()));

        QByteArray request = ReadInput;
        request.chop(2); // the empty line comes last
        request += "X-Padding: ";
        request += QByteArray(size - request.size() - 4, 'p') + "\r\n\r\n";
        QCOMPARE(request.size(), size);

        LoopbackClient client(program.port());
        QVERIFY(client.send(request));
        QCOMPARE(client.readToEnd(), ReadInputAnswer);
        QVERIFY(client.endOfStream());
        QVERIFY(!client.wasReset()); // a reset could have destroyed the answer

        QCOMPARE(exchange(program.port(), ReadInput), ReadInputAnswer);
        QCOMPARE(program.stop(), 0); // the log is complete once the program has ended
        QCOMPARE(requestLines(program.logLines()), 2);
    }

    void binaryGarbageGetsNoAnswer()
    {
        FileLoggedProgram program;
        QVERIFY2(program.start(), qPrintable(program.errorOutput()));
        const QList<QByteArray> garbage = {
            RequestMix::randomBytes(1, 1),
            RequestMix::randomBytes(65536, 2),
            QByteArray(262144, '\0'),
            QByteArray(1 << 20, '\xff'),
            "GET /" + RequestMix::randomBytes(100000, 3).replace(' ', '_') + " HTTP/1.1\r\n\r\n",
            "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03" +
                RequestMix::randomBytes(500, 4), // a TLS hello
        };
        for (const QByteArray &bytes : garbage) {
            LoopbackClient client(program.port());
            client.send(bytes);
            QCOMPARE(client.readToEnd(), QByteArray());
            QVERIFY(client.endOfStream());
        }
        // Nothing of it reached a command; the server goes on.
        QCOMPARE(exchange(program.port(), ReadInput), ReadInputAnswer);
        QVERIFY(program.isRunning());
        QCOMPARE(program.stop(), 0);
        QCOMPARE(requestLines(program.logLines()), 1);
    }
};

DORIX_TEST_SUITE(FaultsTest, "faults_test")
#include "faults_test.moc"
