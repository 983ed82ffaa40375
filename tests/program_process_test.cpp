#include "support/LoopbackClient.h"
#include "support/ProgramProcess.h"

#include <QTest>

namespace
{

QByteArray get(const QByteArray &path, const QByteArray &headers = {})
{
    return "GET /" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

} // namespace

// The real program, headless on simulated boards, over loopback.
class ProgramProcessTest : public QObject
{
    Q_OBJECT
private slots:
    void servesRequestsAndLogsThem()
    {
        ProgramProcess program({QStringLiteral("--simulate=0,1"), QStringLiteral("--open=0,1"),
                                QStringLiteral("--origin=http://Pages.example")});
        QVERIFY2(program.start(), qPrintable(program.output()));

        QCOMPARE(exchange(program.port(), get("DORIX-COMMAND/CARD1/searchdevices()",
                                              "Origin: http://pages.example\r\n")),
                 QByteArray("HTTP/1.1 200 OK\r\n"
                            "Access-Control-Allow-Origin: http://Pages.example\r\n"
                            "Server: K8055-DORIX/2.72b-KRT3.0\r\n"
                            "Content-Type: text/plain\r\n"
                            "\r\n"
                            "0|1"));
        QVERIFY(program.waitForLogLine(
            QStringLiteral(" - IP: 127.0.0.1 - CARD: 1 - COM: searchdevices()")));

        // Refused origin: no answer, closed.
        LoopbackClient refused(program.port());
        refused.send(
            get("DORIX-COMMAND/CARD0/readallinputs()", "Origin: http://other.example\r\n"));
        QCOMPARE(refused.readToEnd(), QByteArray());
        QVERIFY(refused.endOfStream());
        // The operator learns why on standard error, once for a retrying page;
        // the protocol log stays as specified.
        QTRY_VERIFY_WITH_TIMEOUT(program.output().contains("origin \"http://other.example\""),
                                 5000);
        QVERIFY(program.output().contains("only \"http://Pages.example\" is allowed"));
        QCOMPARE(exchange(program.port(), get("DORIX-COMMAND/CARD0/readallinputs()",
                                              "Origin: http://other.example\r\n")),
                 QByteArray());
        // The notice is written before the connection closes; give the pipe a moment.
        QTest::qWait(300);
        QCOMPARE(program.output().count("\"http://other.example\""), 1);
        for (const QString &line : program.logLines())
            QVERIFY2(!line.contains("other.example"), qPrintable(line));

        // A bad number is reported on standard error, the connection stays
        // open and the program goes on serving.
        LoopbackClient abandoned(program.port());
        abandoned.send(
            get("DORIX-COMMAND/CARDx/readallinputs()", "Origin: http://pages.example\r\n"));
        QTRY_VERIFY_WITH_TIMEOUT(program.output().contains("\"x\" is an invalid integer"), 5000);
        QVERIFY(!abandoned.endOfStream());
        abandoned.send(
            get("DORIX-COMMAND/CARD0/readallinputs()", "Origin: http://pages.example\r\n"));
        QVERIFY(abandoned.readToEnd().endsWith("\r\n\r\n0|0|0|0|0"));

        QCOMPARE(program.stop(), 0);
    }

    void startsWithoutAnOpenCardOnlyLogsWhy()
    {
        ProgramProcess program({QStringLiteral("--simulate=0")});
        QVERIFY(!program.start());
        QVERIFY2(program.logLines().contains(QStringLiteral("Server can not start!")),
                 qPrintable(program.output()));
        QVERIFY(program.waitForLogLine(QStringLiteral("First connect the K8055 board...")));
        // And says on standard error how to serve.
        QTRY_VERIFY_WITH_TIMEOUT(program.output().contains("--open=0 --start"), 5000);
    }
};

QTEST_GUILESS_MAIN(ProgramProcessTest)
#include "program_process_test.moc"
