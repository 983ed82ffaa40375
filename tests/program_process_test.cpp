/*
 * Runs the built program as a child process and checks it from outside: answers over real sockets,
 * log lines and notices in its output, exit status and saved settings. Tests that need a serving
 * program go through ProgramProcess, connect to the port it reports and finish by expecting 0 from
 * stop(). Tests in which the program must end by itself drive QProcess directly. Output comes
 * through a pipe and may arrive after the answer that belongs to it, so a check on it mostly
 * waits, or follows a check that has waited.
 */
#include "support/LoopbackClient.h"
#include "support/ProgramProcess.h"
#include "support/RequestMix.h"
#include "support/Suites.h"
#include "support/Waits.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// The path is given without its leading slash. Each header passed in must bring its own CRLF,
// because the last CRLF here is the blank line that ends the request head; without it the header
// line would run into that blank line.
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
    // One program serves the whole sequence, so each step also shows that the refused or faulty
    // request before it did no lasting harm.
    void servesRequestsAndLogsThem()
    {
        // The capital P matters: the requests below send the origin in lower case and are still
        // accepted, so the host is compared without regard to case.
        ProgramProcess program({QStringLiteral("--simulate=0,1"), QStringLiteral("--open=0,1"),
                                QStringLiteral("--origin=http://Pages.example")});
        QVERIFY2(program.start(), qPrintable(program.output()));

        // The whole answer is compared byte for byte. The allowed origin comes back in the
        // configured spelling, not the one the request sent, and there is no Content-Length, so
        // the body ends where the connection does.
        QCOMPARE(exchange(program.port(), get("DORIX-COMMAND/CARD1/searchdevices()",
                                              "Origin: http://pages.example\r\n")),
                 QByteArray("HTTP/1.1 200 OK\r\n"
                            "Access-Control-Allow-Origin: http://Pages.example\r\n"
                            "Server: K8055-DORIX/2.72b-KRT3.0\r\n"
                            "Content-Type: text/plain\r\n"
                            "\r\n"
                            "0|1"));
        // The answer can reach the client before the log line has come through the pipe, hence a
        // wait and not a single look.
        QVERIFY(program.waitForLogLine(
            QStringLiteral(" - IP: 127.0.0.1 - CARD: 1 - COM: searchdevices()")));

        // Refused origin: no answer, closed.
        LoopbackClient refused(program.port());
        // The origin is well formed but not the configured one; card and command are good, so
        // nothing else can be the cause of the refusal.
        refused.send(
            get("DORIX-COMMAND/CARD0/readallinputs()", "Origin: http://other.example\r\n"));
        // No bytes at all, not even a status line. Emptiness alone could also mean a server that
        // is merely silent, which is why the end of the stream is checked as well.
        QCOMPARE(refused.readToEnd(), QByteArray());
        QVERIFY(refused.endOfStream());
        // The operator learns why on standard error, once for a retrying page;
        // the protocol log stays as specified.
        QTRY_VERIFY_WITH_TIMEOUT(program.output().contains("origin \"http://other.example\""),
                                 WaitMs);
        // Needs no wait of its own, as it looks at the notice that has just been waited for. The
        // notice quotes the allowed origin as configured.
        QVERIFY(program.output().contains("only \"http://Pages.example\" is allowed"));
        QCOMPARE(exchange(program.port(), get("DORIX-COMMAND/CARD0/readallinputs()",
                                              "Origin: http://other.example\r\n")),
                 QByteArray());
        // The notice is written before the connection closes; give the pipe a moment.
        QTest::qWait(300);
        // Two requests from this origin have been refused by now, so a count of 1 shows that the
        // second added no notice. An absence cannot be waited for, so the pause above has to come
        // before the count.
        QCOMPARE(program.output().count("\"http://other.example\""), 1);
        for (const QString &line : program.logLines())
            QVERIFY2(!line.contains("other.example"), qPrintable(line));

        // A bad number is reported on standard error, the connection stays
        // open and the program goes on serving.
        LoopbackClient abandoned(program.port());
        // The x stands where the card number belongs, so converting it fails before any card is
        // addressed.
        abandoned.send(
            get("DORIX-COMMAND/CARDx/readallinputs()", "Origin: http://pages.example\r\n"));
        QTRY_VERIFY_WITH_TIMEOUT(program.output().contains("\"x\" is an invalid integer"), WaitMs);
        QVERIFY(!abandoned.endOfStream());
        // Sent on the connection that carried the bad request, which proves that it is still
        // usable and not just still open.
        abandoned.send(
            get("DORIX-COMMAND/CARD0/readallinputs()", "Origin: http://pages.example\r\n"));
        // The blank line in the expected ending pins down the whole body: two analog inputs, the
        // digital inputs as one number and two counters, all 0 on a board nobody has written to.
        QVERIFY(abandoned.readToEnd().endsWith("\r\n\r\n0|0|0|0|0"));

        QCOMPARE(program.stop(), 0);
    }

    // A page watching a card sees a write at the next sample, and learns
    // when the program ends.
    void streamsCardStateUntilTheProgramEnds()
    {
        // The short sample period keeps the wait for a changed state brief. It has to stay within
        // the accepted range; 5 is refused, as a test below shows.
        ProgramProcess program({QStringLiteral("--simulate=0"), QStringLiteral("--open=0"),
                                QStringLiteral("--origin=*"),
                                QStringLiteral("--sample-period=20")});
        QVERIFY2(program.start(), qPrintable(program.output()));
        LoopbackClient watcher(program.port());
        QVERIFY(watcher.send(get("DORIX-EVENTS/CARD0", "Origin: http://a.example\r\n")));
        // A blank line ends an event in an event stream. Asking for the start of a state event and
        // for that ending keeps the checks below from running on half an event.
        const QByteArray first = watcher.readUntil([](const QByteArray &received) {
            return received.contains("\r\n\r\nevent: state\n") && received.endsWith("\n\n");
        });
        QVERIFY2(first.startsWith("HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: *\r\n"),
                 first.constData());
        QVERIFY(first.contains("\r\n\r\nevent: state\ndata: {\"OUT\":{\"ANALOG\":{\"A\":0,"));
        QVERIFY(program.waitForLogLine(QStringLiteral("CARD: 0 - EVENTS: stream opened")));

        // Written over a second connection while the stream stays open. Channel 2 shows up as B in
        // the events, and under --origin=* a request without an Origin header is answered too.
        QCOMPARE(exchange(program.port(), get("DORIX-COMMAND/CARD0/outputanalogchannel(2,42)")),
                 RequestMix::okHead() + "OK");
        // Waits for the input side, since the simulated board feeds analog output 2 back to analog
        // input 2; the 42 must therefore turn up under IN as well as under OUT.
        QByteArray change = watcher.readUntil([](const QByteArray &received) {
            return received.contains(R"("IN":{"ANALOG":{"A":0,"B":42})") &&
                   received.endsWith("\n\n");
        });
        // After the sampling notes that came every second meanwhile.
        change = change.mid(change.lastIndexOf("event: state\n"));
        // The text now begins at the last state event, so both conditions look at the same event:
        // output B and input B are 42 together.
        QVERIFY2(change.startsWith("event: state\ndata: {\"OUT\":{\"ANALOG\":{\"A\":0,\"B\":42}") &&
                     change.contains(R"("IN":{"ANALOG":{"A":0,"B":42})"),
                 change.constData());

        // The watcher is still connected here; an open stream must not keep the program from
        // ending with status 0.
        QCOMPARE(program.stop(), 0);
        // The process is gone by now, but what it sent before closing can still be read from the
        // watcher's socket.
        const QByteArray last = watcher.readToEnd();
        QVERIFY2(last.endsWith("event: closed\ndata: server stopped\n\n"), last.constData());
        // 36 is the length of the closing event: 14 characters for its first line, 21 for the
        // second and 1 for the blank line, newlines included. Change it together with that text.
        // Nothing was written after the 42, so no further state event may precede the closing one.
        QVERIFY2(!last.chopped(36).contains("event: state"), last.constData());
        QVERIFY(watcher.endOfStream());
    }

    void rejectsABadArgument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("message");
        QTest::newRow("sample period out of range") << "--sample-period=5"
                                                    << "--sample-period: '5'";
        // Just a comma and blanks: an option that is present but names no address is an error, not
        // a request for the default.
        QTest::newRow("no listen address") << "--listen= , "
                                           << "--listen needs an address";
    }
    void rejectsABadArgument()
    {
        QFETCH(QString, argument);
        QFETCH(QString, message);
        QProcess program;
        // QStringLiteral accepts nothing but a string literal, so the build has to define
        // DORIX_BINARY with its quotes.
        program.start(QStringLiteral(DORIX_BINARY), {QStringLiteral("--headless"), argument});
        QVERIFY(program.waitForFinished(WaitMs));
        // Status 2 means a bad argument, as opposed to 1 for a server that cannot listen, so a
        // caller can tell a wrong command line from a failed start.
        QCOMPARE(program.exitCode(), 2);
        QVERIFY(program.readAllStandardError().contains(message.toUtf8()));
    }

    // Only where it is told: over IPv6 here, named in the start-up line, and
    // a client is logged by its IPv6 address.
    void listensWhereTold()
    {
        if (!hasIPv6Loopback())
            QSKIP("this machine has no IPv6 loopback address (::1)");
        ProgramProcess program({QStringLiteral("--simulate=0"), QStringLiteral("--open=0"),
                                QStringLiteral("--origin=*"), QStringLiteral("--listen=::1")});
        QVERIFY2(program.start(), qPrintable(program.output()));
        const QString port = QString::number(program.port());
        // In a URL an IPv6 address needs brackets, or its colons could not be told from the one
        // before the port. The log line checked below has the bare address.
        QTRY_VERIFY_WITH_TIMEOUT(program.output().contains("listening on [::1]:" + port +
                                                           ", e.g. http://[::1]:" + port + "/"),
                                 WaitMs);
        QVERIFY(exchange("::1", program.port(), get("DORIX-COMMAND/CARD0/readallinputs()"))
                    .startsWith(RequestMix::okHead()));
        QVERIFY(
            program.waitForLogLine(QStringLiteral(" - IP: ::1 - CARD: 0 - COM: readallinputs")));
        // The same port must be closed over IPv4: --listen replaces the default address and does
        // not add to it.
        QVERIFY(!LoopbackClient(program.port()).isConnected());
        QCOMPARE(program.stop(), 0);
    }

    // Without a window nobody would see that the server does not listen: the
    // program says why on standard error and ends with status 1, so that a
    // service manager's restart on failure acts. An address of another
    // machine fails at once, a name that does not resolve after its look-up.
    void headlessStartThatCannotListenEnds_data()
    {
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QString>("why");
        // The address belongs to a block reserved for documentation, so no real machine should own
        // it. The %1 is filled in later, because the port is chosen at run time.
        QTest::newRow("address of another machine")
            << "192.0.2.1"
            << "the server cannot listen (cannot listen on 192.0.2.1:%1: the address is not one "
               "of this machine's)";
        // Names under .invalid are reserved never to resolve. The text stops before the end of the
        // message, so what follows it is left open.
        QTest::newRow("name that does not resolve")
            << "no-such-host.invalid"
            << "the server cannot listen (the listen address \"no-such-host.invalid\" is neither "
               "an IP address nor a name that resolves";
    }
    void headlessStartThatCannotListenEnds()
    {
        QFETCH(QString, listen);
        QFETCH(QString, why);
        const quint16 port = freeLoopbackPort();
        // Declared before the process and so destroyed after it: the directory exists for as long
        // as the program may write its settings there.
        QTemporaryDir settings;
        QProcess program;
        program.start(QStringLiteral(DORIX_BINARY),
                      {QStringLiteral("--headless"), QStringLiteral("--simulate=0"),
                       QStringLiteral("--open=0"), QStringLiteral("--start"),
                       QStringLiteral("--port=%1").arg(port), QStringLiteral("--listen=") + listen,
                       QStringLiteral("--settings=") + settings.filePath("settings.ini")});
        QVERIFY(program.waitForFinished(WaitMs));
        // Checked before the exit code, which means nothing if the process crashed.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitCode(), 1);
        // Uses replace() and not arg(), which would print a warning for the row that has no %1.
        why.replace(QStringLiteral("%1"), QString::number(port));
        QVERIFY2(errors.contains("k8055-dorix: ending with exit status 1: " + why),
                 qPrintable(errors));
        QVERIFY(QString::fromUtf8(program.readAllStandardOutput())
                    .contains("Problem with the start of server"));
        // It ended through the close sequence: the settings are saved.
        QVERIFY(QFile::exists(settings.filePath("settings.ini")));
    }

    void startsWithoutAnOpenCardOnlyLogsWhy()
    {
        // Simulates a board but leaves out --open, so the card is found and not opened; start()
        // then has to report failure.
        ProgramProcess program({QStringLiteral("--simulate=0")});
        QVERIFY(!program.start());
        QVERIFY2(program.logLines().contains(QStringLiteral("Server can not start!")),
                 qPrintable(program.output()));
        QVERIFY(program.waitForLogLine(QStringLiteral("First connect the K8055 board...")));
        // And says on standard error how to serve.
        QTRY_VERIFY_WITH_TIMEOUT(program.output().contains("--open=0 --start"), WaitMs);
    }
};

// The class has Q_OBJECT in a .cpp file, so the generated .moc file must be included here, after
// the class definition.
DORIX_TEST_SUITE(ProgramProcessTest, "program_process_test")
#include "program_process_test.moc"
