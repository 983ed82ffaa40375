/*
 * Sends whole HTTP requests over loopback to a running server and compares the reply byte for
 * byte, then checks what reached the simulated board and the program's own controls. The answers
 * table covers single requests, each on a server of its own. The other tests cover what one reply
 * cannot show: a request dropped without an answer, the time-out that requests push back, and a
 * generator that runs on after its start. The last two advance a manual clock, so their timings
 * are exact.
 */
#include "server/CommandTable.h"
#include "supervision/Generators.h"
#include "supervision/TimeOutWatchdog.h"
#include "support/LoopbackClient.h"
#include "support/RunningServer.h"
#include "support/Suites.h"

#include <QTest>

namespace
{

// Rows that expect "Error" use this same 200 header, so a client learns of a refusal only from the
// body.
const QByteArray Ok = "HTTP/1.1 200 OK\r\n"
                      "Access-Control-Allow-Origin: *\r\n"
                      "Server: K8055-DORIX/2.72b-KRT3.0\r\n"
                      "Content-Type: text/plain\r\n"
                      "\r\n";

QByteArray get(const QByteArray &path)
{
    return "GET /DORIX-COMMAND/" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// The outputs of card 0 as "analog1 analog2 digital".
QString outputs(RunningServer &server)
{
    // Reads the driver directly, past the server. The read-back calls act on the selected card, so
    // card 0 is selected first, and it stays selected afterwards.
    SimulatedBoardDriver &board = *server.test.board;
    board.SetCurrentDevice(0);
    qint32 analog[2];
    board.ReadBackAnalogOut(analog);
    return QStringLiteral("%1 %2 %3").arg(analog[0]).arg(analog[1]).arg(board.ReadBackDigitalOut());
}

} // namespace

// The output, counter and generator words through the real request path.
class OutputRequestsTest : public QObject
{
    Q_OBJECT
private slots:
    void everyWordIsServed()
    {
        // A word listed in the table without a handler fails here by name, even if no row below
        // requests it.
        TestProgram test;
        for (const CommandRow &row : test.program->commandTable().rows())
            QVERIFY2(row.run, qPrintable(row.word));
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("outputs");
        QTest::newRow("outputanalogchannel")
            << QByteArray("CARD0/outputanalogchannel(1,200)") << QByteArray("OK") << "200 0 0";
        // A value above 255 is refused, neither clamped to 255 nor wrapped to 300 - 256 = 44, and
        // the output keeps its 0.
        QTest::newRow("outputanalogchannel 300")
            << QByteArray("CARD0/outputanalogchannel(1,300)") << QByteArray("Error") << "0 0 0";
        // This empty text is answered with "Error", while writealldigital() with the same empty
        // text gets no answer at all (see conversionFailureIsAbandonedAfterTheLogLine).
        QTest::newRow("empty argument text: two empty items")
            << QByteArray("CARD0/outputanalogchannel()") << QByteArray("Error") << "0 0 0";
        QTest::newRow("outputallanalog, blank kept")
            << QByteArray("CARD0/outputallanalog(10, 20)") << QByteArray("OK") << "10 20 0";
        QTest::newRow("setanalogchannel")
            << QByteArray("CARD0/setanalogchannel(2)") << QByteArray("OK") << "0 255 0";
        QTest::newRow("setallanalog")
            << QByteArray("CARD0/setallanalog()") << QByteArray("OK") << "255 255 0";
        QTest::newRow("clearanalogchannel")
            << QByteArray("CARD0/clearanalogchannel(1)") << QByteArray("OK") << "0 0 0";
        QTest::newRow("clearallanalog")
            << QByteArray("CARD0/clearallanalog()") << QByteArray("OK") << "0 0 0";
        QTest::newRow("writealldigital")
            << QByteArray("CARD0/writealldigital(5)") << QByteArray("OK") << "0 0 5";
        // Channels count from 1, so channel 8 is bit 7: 1 << 7 = 128.
        QTest::newRow("setdigitalchannel")
            << QByteArray("CARD0/setdigitalchannel(8)") << QByteArray("OK") << "0 0 128";
        QTest::newRow("setdigitalchannel 9")
            << QByteArray("CARD0/setdigitalchannel(9)") << QByteArray("Error") << "0 0 0";
        QTest::newRow("setalldigital")
            << QByteArray("CARD0/setalldigital()") << QByteArray("OK") << "0 0 255";
        QTest::newRow("cleardigitalchannel")
            << QByteArray("CARD0/cleardigitalchannel(1)") << QByteArray("OK") << "0 0 0";
        QTest::newRow("clearalldigital")
            << QByteArray("CARD0/clearalldigital()") << QByteArray("OK") << "0 0 0";
        QTest::newRow("resetcounter")
            << QByteArray("CARD0/resetcounter(2)") << QByteArray("OK") << "0 0 0";
        // An unknown counter number is answered "Counter Busy", not "Error" as for a bad channel.
        QTest::newRow("resetcounter 3")
            << QByteArray("CARD0/resetcounter(3)") << QByteArray("Counter Busy") << "0 0 0";
        QTest::newRow("setcounterdebouncetime")
            << QByteArray("CARD0/setcounterdebouncetime(2,77)") << QByteArray("OK") << "0 0 0";
        QTest::newRow("generatortype 6")
            << QByteArray("CARD0/generatortype(1,6)") << QByteArray("Error") << "0 0 0";
        QTest::newRow("generatorfrequency with a point")
            << QByteArray("CARD0/generatorfrequency(1,0.5)") << QByteArray("OK") << "0 0 0";
        // The comma splits the arguments: the frequency item is "0".
        QTest::newRow("generatorfrequency with a comma")
            << QByteArray("CARD0/generatorfrequency(1,0,5)") << QByteArray("Error") << "0 0 0";
        QTest::newRow("generatortimeinterval")
            << QByteArray("CARD0/generatortimeinterval(2,300)") << QByteArray("OK") << "0 0 0";
        QTest::newRow("generatorstop")
            << QByteArray("CARD0/generatorstop(1)") << QByteArray("OK") << "0 0 0";
        // The refused request must not fall through to card 0, whose outputs are the ones read
        // back.
        QTest::newRow("card without a board")
            << QByteArray("CARD2/setalldigital()") << QByteArray("Error") << "0 0 0";
    }
    void answers()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, answer);
        QFETCH(QString, outputs);
        RunningServer server;
        QVERIFY(server.listening());
        QCOMPARE(exchange(server.port, get(path)), Ok + answer);
        // The :: is needed: QFETCH declares a local variable called outputs that hides the
        // function.
        QCOMPARE(::outputs(server), outputs);
        QVERIFY(server.program().manualWrite().isOn());
        // The on-screen scroll bar must follow the board: for "200 0 0" the first section gives
        // 200.
        QCOMPARE(server.program().card(0).manualOutputs.scrollBar(1).value(),
                 outputs.section(u' ', 0, 0).toInt());
    }

    void conversionFailureIsAbandonedAfterTheLogLine()
    {
        RunningServer server;
        QVERIFY(server.listening());
        // With the time-out enabled, isArmed below can show that even a request that fails to
        // convert restarts it.
        server.program().card(0).timeOut.enableBox.setChecked(true);
        for (const QByteArray &path :
             {QByteArray("CARD0/outputanalogchannel(1,x)"), QByteArray("CARD0/writealldigital()"),
              QByteArray("CARD0/generatorfrequency(1,fast)"),
              QByteArray("CARD0/outputanalogchannel(1)")}) {
            LoopbackClient client(server.port);
            QVERIFY(client.send(get(path)));
            // Once the request is logged, it gets no answer.
            QVERIFY2(waitUntil([&] {
                         // The log line is the sign that the server has handled the request, so
                         // the silence checked next is not just slowness. For the first path the
                         // line must end with "outputanalogchannel(1,x)".
                         return server.program().log().lines().last().endsWith(
                             QString::fromLatin1(path.mid(path.indexOf('/') + 1)));
                     }),
                     path.constData());
            // Reading nothing would also fit a connection closed without an answer, so endOfStream
            // is checked as well: the connection stays open.
            QCOMPARE(client.readToEnd(200), QByteArray());
            QVERIFY2(!client.endOfStream(), path.constData());
            QVERIFY(server.program().watchdog().isArmed(0));
            // Stopped so that the next path has to arm it again by itself.
            server.program().watchdog().timer(0).stop();
        }
        QCOMPARE(::outputs(server), QStringLiteral("0 0 0"));
        QVERIFY(server.program().manualWrite().isOn());
    }

    void requestsRestartTheTimeOut()
    {
        RunningServer server;
        QVERIFY(server.listening());
        TimeOutModel &timeOut = server.program().card(0).timeOut;
        timeOut.enableBox.setChecked(true);
        timeOut.action(TimeOutModel::Digital).enabled->setChecked(true);
        timeOut.action(TimeOutModel::Digital).value->setValue(0);
        ManualClock &clock = *server.test.clock;

        // The limit here is 30000 ms. The read request at 29000 ms restarts it, so the outputs
        // still hold at 29000 + 29999 = 58999 ms and are cleared 1 ms later. Without that restart
        // they would already be 0 at the first check.
        QCOMPARE(exchange(server.port, get("CARD0/setalldigital()")), Ok + "OK");
        clock.advance(29000);
        QCOMPARE(exchange(server.port, get("CARD0/readalldigital()")), Ok + "31");
        clock.advance(29999);
        QCOMPARE(::outputs(server), QStringLiteral("0 0 255"));
        clock.advance(1);
        QCOMPARE(::outputs(server), QStringLiteral("0 0 0"));
        QCOMPARE(server.program().log().lines().last(), QStringLiteral("...TimeOUT 0..."));
        QCOMPARE(server.program().card(0).manualOutputs.digitalValue(), 0);
    }

    void generatorStartedByRequests()
    {
        RunningServer server;
        QVERIFY(server.listening());
        for (const char *path : {"CARD0/generatortype(2,3)", "CARD0/generatorfrequency(2,10)",
                                 "CARD0/generatortimeinterval(2,1)", "CARD0/generatorstart(2)"})
            QCOMPARE(exchange(server.port, get(path)), Ok + "OK");
        // The arguments are card 0 and channel 2, as in the requests.
        QVERIFY(server.program().generators().isRunning(0, 2));
        server.test.clock->advance(99); // steps 0..98 of a rising ramp
        QCOMPARE(::outputs(server), QStringLiteral("0 252 0"));
        QCOMPARE(server.program().card(0).manualOutputs.valueBox(2).text(), QStringLiteral("252"));
        // No generatorstop is sent: the generator ends by itself once its time interval is over,
        // and its channel goes back to 0.
        server.test.clock->advance(2000);
        QVERIFY(!server.program().generators().isRunning(0, 2));
        QCOMPARE(::outputs(server), QStringLiteral("0 0 0"));
    }
};

// The moc output is included below because the Q_OBJECT class is declared in a .cpp file, not in a
// header.
DORIX_TEST_SUITE(OutputRequestsTest, "output_requests_test")
#include "output_requests_test.moc"
