/*
 * Starts the built program as a child process with simulated boards and checks how it closes. A
 * test picks a port and a settings file in a temporary folder, waits until standard output says
 * that the server is waiting, and only then sends a signal. Afterwards it reads the exit status,
 * the board calls traced on standard error and the settings file. Waiting for the text matters,
 * because a signal sent earlier could arrive before the program is ready to handle it.
 */
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

// The real program in headless mode, ended by a signal as a service stop or
// Ctrl+C would end it.
namespace
{

// Port 0 lets the system choose a free port. The probe closes when the function returns, which
// frees the number for the program; 0 means that listening failed.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// A file that is missing or cannot be opened reads as empty, so a later search for its text fails
// the test.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content. The file is closed on return, so the bytes are in place before a
// program is started on it.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Waits (generously) until standard output holds the text.
bool waitForOutput(QProcess &process, const QByteArray &text, QByteArray &output)
{
    // The text is collected over several reads, as it may arrive in pieces. The short wait of 200
    // ms lets the loop notice an ended process or the deadline. The caller's buffer keeps what did
    // arrive, for the failure message.
    QDeadlineTimer deadline(30000);
    while (!output.contains(text)) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(200);
        output += process.readAllStandardOutput();
    }
    return true;
}

// Two boards are simulated but just card 0 is opened, so the saved file must show one card enabled
// and one not. The trace sends the board calls to standard error, where the tests read them.
QStringList programArguments(const QString &settings, quint16 port)
{
    return {"--headless",
            "--simulate=0,2",
            "--open=0",
            "--start",
            "--trace-board",
            "--port=" + QString::number(port),
            "--settings=" + settings};
}

} // namespace

class HeadlessCloseTest : public QObject
{
    Q_OBJECT
private slots:
    void signalSavesAndClearsOutputs_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void signalSavesAndClearsOutputs()
    {
        QFETCH(int, signalNumber);
        QTemporaryDir dir;
        const QString settings = dir.filePath("k8055-dorix.ini");
        const quint16 port = freePort();
        QProcess program;
        program.start(DORIX_BINARY, programArguments(settings, port));
        QVERIFY(program.waitForStarted());
        QByteArray output;
        QVERIFY2(waitForOutput(program, "Waiting for connection", output), output.constData());
        // Nothing has been saved by the start, so the file read below was written while closing.
        QVERIFY(!QFile::exists(settings));

        program.readAllStandardError(); // the start-up's board calls
        ::kill(pid_t(program.processId()), signalNumber);
        QVERIFY(program.waitForFinished(30000));
        // A process killed by the signal would be reported as a crash; a normal exit with code 0
        // shows that the program caught it and closed in order.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        QStringList calls;
        // Keeps the call and drops the rest: the prefix "board: " has 7 characters, and the result
        // after " = " is cut off.
        for (const QByteArray &line : program.readAllStandardError().split('\n'))
            if (line.startsWith("board: "))
                calls << QString::fromUtf8(line.mid(7)).section(" = ", 0, 0);
        // The exact order counts: a board is selected, its outputs are cleared, and then it is
        // closed. Card 2 is cleared too, although it was not asked to open.
        QCOMPARE(calls, (QStringList{"SetCurrentDevice(0)", "ClearAllAnalog()", "ClearAllDigital()",
                                     "CloseDevice()", "SetCurrentDevice(2)", "ClearAllAnalog()",
                                     "ClearAllDigital()", "CloseDevice()"}));
        const QByteArray saved = readAll(settings);
        // In this file -1 means on and 0 means off.
        QVERIFY(saved.contains("HostPort=" + QByteArray::number(port)));
        QVERIFY(saved.contains("\nAutoStart=-1\nOrigin=")); // the server was running
        QVERIFY(saved.contains("EnableCard0=-1"));
        QVERIFY(saved.contains("EnableCard2=0"));
    }

    // Killed at some moment of a save, the file is the old one or the new
    // one, never a mix or a stub. A large foreign section makes the save last.
    void aSaveKilledMidwayLeavesAWholeFile()
    {
        // The old file says EnableCard0=0 while the program opens card 0, so old and new can be
        // told apart. The notes make over 20 MB, and the last line shows whether the end is there.
        QTemporaryDir dir;
        const QString settings = dir.filePath("k8055-dorix.ini");
        QByteArray old = "[USB]\nEnableCard0=0\n\n[Notes]\n";
        for (int i = 0; i < 400000; ++i)
            old += "; a note the operator keeps in the settings file, line " +
                   QByteArray::number(i) + "\n";
        old += "End=here\n";
        // The delays are spread so that the kill can fall before, during or after the save. The
        // old file is put back for each round.
        for (int delay : {0, 5, 20, 50, 100, 200, 400, 800}) {
            writeAll(settings, old);
            QProcess program;
            program.start(DORIX_BINARY, programArguments(settings, freePort()));
            QVERIFY(program.waitForStarted());
            QByteArray output;
            QVERIFY2(waitForOutput(program, "Waiting for connection", output), output.constData());
            ::kill(pid_t(program.processId()), SIGTERM);
            QTest::qSleep(delay);
            ::kill(pid_t(program.processId()), SIGKILL);
            QVERIFY(program.waitForFinished(30000));

            const QByteArray now = readAll(settings);
            // An unchanged file is one of the two good outcomes: the kill came before the new one
            // took its place.
            if (now == old)
                continue;
            // Otherwise it must be the whole new file: the foreign section to its last line, the
            // changed card setting and a filter entry.
            QVERIFY2(now.endsWith("End=here\n") && now.contains("EnableCard0=-1") &&
                         now.contains("DFilter8Enabled3=0\n"),
                     qPrintable(QString("after %1 ms: %2 of %3 bytes")
                                    .arg(delay)
                                    .arg(now.size())
                                    .arg(old.size())));
        }
    }

    // The program's folder may be read-only for the user running it: the
    // failure is reported and the old file is left as it was.
    void aReadOnlyFolderIsReportedAndTheOldFileKept()
    {
        QTemporaryDir dir;
        const QString settings = dir.filePath("k8055-dorix.ini");
        const QByteArray old = "[Server]\nHostPort=1234\n";
        writeAll(settings, old);
        QStringList arguments = programArguments(settings, freePort());
        QString command = DORIX_BINARY;
        // The permission bits do not hold root back, so a test run as root needs another user to
        // see the failure.
        if (::geteuid() == 0) {
            // Root may write anywhere; run as nobody in a folder that root owns.
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ExeOwner | QFile::ReadOther |
                                                          QFile::ExeOther | QFile::ReadGroup |
                                                          QFile::ExeGroup));
            // The program becomes the first argument after the options of setpriv, followed by its
            // own arguments.
            arguments.prepend(command);
            arguments = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + arguments;
            command = "setpriv";
        } else {
            // Without the write bit no file can be created or renamed in the folder.
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        }
        QProcess program;
        program.start(command, arguments);
        QVERIFY(program.waitForStarted());
        QByteArray output;
        QVERIFY2(waitForOutput(program, "Waiting for connection", output), output.constData());
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(30000));
        const QByteArray errors = program.readAllStandardError();
        // Gives the write permission back, which the temporary folder needs to remove its content
        // at the end.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY2(errors.contains("The settings cannot be saved to \"" + settings.toUtf8()),
                 errors.constData());
        QVERIFY(errors.contains("CloseDevice()")); // the boards are still cleared
        QCOMPARE(readAll(settings), old);
    }
};

QTEST_GUILESS_MAIN(HeadlessCloseTest)
#include "headless_close_test.moc"
