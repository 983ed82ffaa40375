// tools/run.sh's arguments (tools/run-arguments.sh): what is given replaces
// the default it names, every other default stays, and the program started
// with them serves and says where.
#include "support/LoopbackClient.h"
#include "support/RequestMix.h"
#include "support/Suites.h"
#include "support/Waits.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// On failure, arguments holds the single item "script failed" and note holds the script's error
// output, so a broken run shows up as a mismatch in the argument list.
struct Result {
    QStringList arguments;
    QString note; // standard error
};

// Runs the script under bash and waits at most WaitMs for it. A timeout and a nonzero exit code
// are treated alike.
Result runArguments(const QStringList &given, bool display)
{
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both display variables go first, so that the outcome depends on the parameter alone and not
    // on the session the tests are started from.
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    if (display)
        environment.insert("DISPLAY", ":7");
    script.setProcessEnvironment(environment);
    script.start("bash", QStringList{DORIX_SOURCE_DIR "/tools/run-arguments.sh"} + given);
    if (!script.waitForFinished(WaitMs) || script.exitCode() != 0)
        return {{"script failed"}, QString::fromUtf8(script.readAllStandardError())};
    Result result;
    // Splitting at NUL instead of at blanks or line ends keeps an argument such as
    // "--settings=/tmp/a b.ini" in one piece. Empty output splits into one empty item, which the
    // removal below turns into an empty list. Only one item is removed, so an argument that is
    // itself empty survives.
    for (const QByteArray &argument : script.readAllStandardOutput().split('\0'))
        result.arguments << QString::fromUtf8(argument);
    // Every argument ends with a NUL, so the split leaves an empty last item.
    if (!result.arguments.isEmpty() && result.arguments.last().isEmpty())
        result.arguments.removeLast();
    result.note = QString::fromUtf8(script.readAllStandardError());
    return result;
}

} // namespace

class RunArgumentsTest : public QObject
{
    Q_OBJECT
private slots:
    void defaultsStayUnlessReplaced_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<bool>("display");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("note");

        // The order counts, because the lists are compared item by item: given arguments come
        // first, then the unused defaults in this order.
        const QStringList all{"--simulate=0", "--open=0", "--start", "--port=8080", "--origin=*"};
        QTest::newRow("nothing given")
            << QStringList() << true << all << "defaults used: " + all.join(' ');
        // Without a display --headless is appended after the defaults, and the note gives the
        // reason.
        QTest::newRow("no display: headless")
            << QStringList() << false << all + QStringList{"--headless"} << "no display";
        // --headless is already given here, so the missing display must not add it a second time.
        QTest::newRow("headless and a port keep the rest")
            << QStringList{"--headless", "--port=8081"} << false
            << QStringList{"--headless", "--port=8081", "--simulate=0",
                           "--open=0",   "--start",     "--origin=*"}
            << "defaults used: --simulate=0 --open=0 --start --origin=*";
        // The default of --open follows the value of --simulate: 1,3 gives --open=1,3 and not
        // --open=0.
        QTest::newRow("simulated cards are the ones opened")
            << QStringList{"--simulate=1,3"} << true
            << QStringList{"--simulate=1,3", "--open=1,3", "--start", "--port=8080", "--origin=*"}
            << "--open=1,3";
        // The form without a value counts as given too, so --simulate=0 is not added beside it.
        QTest::newRow("--simulate alone means card 0")
            << QStringList{"--simulate", "--open=0"} << true
            << QStringList{"--simulate", "--open=0", "--start", "--port=8080", "--origin=*"}
            << "--start";
        // --usb is used up by the script: it keeps --simulate=0 out and does not itself appear
        // among the merged arguments.
        QTest::newRow("--usb: real boards, card 0 opened")
            << QStringList{"--usb", "--origin=http://lab.example"} << true
            << QStringList{"--origin=http://lab.example", "--open=0", "--start", "--port=8080"}
            << "--open=0 --start --port=8080";
        // What counts is that --origin= is present, not that it has a value, so the default * must
        // not come back.
        QTest::newRow("an empty origin is a given origin")
            << QStringList{"--origin="} << true
            << QStringList{"--origin=", "--simulate=0", "--open=0", "--start", "--port=8080"}
            << "--port=8080";
        QTest::newRow("all given: nothing added")
            << QStringList{"--simulate=2", "--open=2", "--start", "--port=9000", "--origin=*"}
            << true
            << QStringList{"--simulate=2", "--open=2", "--start", "--port=9000", "--origin=*"}
            << "";
        // There is no display here either, yet with --help not even --headless is added and
        // nothing is noted.
        QTest::newRow("help gets no defaults") << QStringList{"--port=1", "--help"} << false
                                               << QStringList{"--port=1", "--help"} << "";
        QTest::newRow("arguments with blanks stay whole")
            << QStringList{"--settings=/tmp/a b.ini", "--headless"} << true
            << QStringList{"--settings=/tmp/a b.ini",
                           "--headless",
                           "--simulate=0",
                           "--open=0",
                           "--start",
                           "--port=8080",
                           "--origin=*"}
            << "--simulate=0";
    }
    void defaultsStayUnlessReplaced()
    {
        QFETCH(QStringList, given);
        QFETCH(bool, display);
        QFETCH(QStringList, expected);
        QFETCH(QString, note);
        const Result result = runArguments(given, display);
        QCOMPARE(result.arguments, expected);
        // contains() is true for an empty text whatever the note says, so rows that expect silence
        // need the exact comparison. The other rows name only a telling part of the note.
        if (note.isEmpty())
            QCOMPARE(result.note, QString());
        else
            QVERIFY2(result.note.contains(note), qPrintable(result.note));
    }

    // "tools/run.sh --headless --port=N" on the real program: it serves card
    // 0 and says on standard error where.
    void theProgramServesWithTheMergedArguments()
    {
        // A settings path of its own keeps the run apart from the settings of the user. The
        // directory is declared before the process, so it is removed only after the process object
        // is gone.
        QTemporaryDir settings;
        const quint16 port = freeLoopbackPort();
        const Result merged = runArguments({"--headless", QStringLiteral("--port=%1").arg(port),
                                            "--settings=" + settings.filePath("settings.ini")},
                                           false);
        // Each failed check below returns at once; the destructor of QProcess then ends a program
        // that is still running.
        QProcess program;
        program.start(DORIX_BINARY, merged.arguments);
        QVERIFY(program.waitForStarted(WaitMs));
        QByteArray errors;
        const QByteArray expected = QStringLiteral("http://127.0.0.1:%1/DORIX-COMMAND/CARD0/"
                                                   "readallinputs()")
                                        .arg(port)
                                        .toUtf8();
        const QDeadlineTimer deadline(WaitMs);
        // Ends when the address has been seen, when the time is up or when the program has ended,
        // so an early exit fails without waiting out the deadline.
        while (!errors.contains(expected) && !deadline.hasExpired() &&
               program.state() == QProcess::Running) {
            // The wait watches standard output, the default read channel, while the text looked
            // for comes on standard error. The limit of 50 ms makes the loop look there regularly.
            // The pieces are collected because the address may arrive in parts.
            program.waitForReadyRead(50);
            errors += program.readAllStandardError();
        }
        QVERIFY2(errors.contains(expected), errors.constData());
        // Nothing more is read from standard error after the loop, so this text and the next must
        // arrive no later than the address.
        QVERIFY2(errors.contains("Allowed origin: * (any page)"), errors.constData());
        QVERIFY2(errors.contains("web/index.html"), errors.constData());
        // The line comes after the banner, which ends with the server's start.
        QVERIFY(program.readAllStandardOutput().contains("Waiting for connection"));
        // The merged defaults are at work here: the answer must end with the blank line after the
        // headers and five zero values for card 0.
        QVERIFY(exchange(port, RequestMix::plainGet("DORIX-COMMAND/CARD0/readallinputs()", {}))
                    .endsWith("\r\n\r\n0|0|0|0|0"));
        // terminate() only asks the program to end; it has to do so by itself within WaitMs and
        // with exit code 0.
        program.terminate();
        QVERIFY(program.waitForFinished(WaitMs));
        QCOMPARE(program.exitCode(), 0);
    }
};

DORIX_TEST_SUITE(RunArgumentsTest, "run_arguments_test")
#include "run_arguments_test.moc"
