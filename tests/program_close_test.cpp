#include "support/LoopbackClient.h"
#include "support/Suites.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/inotify.h>
#include <unistd.h>

// The real program, ended by a signal as a service stop, a logout or Ctrl+C
// would end it, and saving its settings.
namespace
{

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Waits (generously) until standard output holds the text.
bool waitForOutput(QProcess &process, const QByteArray &text, QByteArray &output)
{
    QDeadlineTimer deadline(30000);
    while (!output.contains(text)) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(200);
        output += process.readAllStandardOutput();
    }
    return true;
}

QStringList programArguments(const QString &settings, quint16 port, bool window = false)
{
    QStringList arguments = {"--simulate=0,2",
                             "--open=0",
                             "--start",
                             "--trace-board",
                             "--port=" + QString::number(port),
                             "--settings=" + settings};
    if (!window)
        arguments.prepend("--headless");
    return arguments;
}

// Waits (generously) until standard error holds the text.
bool waitForErrorOutput(QProcess &process, const QByteArray &text, QByteArray &output)
{
    QDeadlineTimer deadline(30000);
    while (!output.contains(text)) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(200);
        output += process.readAllStandardError();
    }
    return true;
}

} // namespace

class ProgramCloseTest : public QObject
{
    Q_OBJECT
private slots:
    void signalSavesAndClearsOutputs_data()
    {
        QTest::addColumn<bool>("window");
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("headless, SIGTERM") << false << int(SIGTERM);
        QTest::newRow("headless, SIGINT") << false << int(SIGINT);
        // The window on Qt's offscreen screen (QT_QPA_PLATFORM=offscreen).
        QTest::newRow("window, SIGTERM") << true << int(SIGTERM);
        QTest::newRow("window, SIGINT") << true << int(SIGINT);
    }
    void signalSavesAndClearsOutputs()
    {
        QFETCH(bool, window);
        QFETCH(int, signalNumber);
        QTemporaryDir dir;
        const QString settings = dir.filePath("k8055-dorix.ini");
        const quint16 port = freeLoopbackPort();
        QProcess program;
        program.start(DORIX_BINARY, programArguments(settings, port, window));
        QVERIFY(program.waitForStarted());
        QByteArray output, errors;
        if (window) // the window logs on screen only; its board calls show the start-up
            QVERIFY2(waitForErrorOutput(program, "board: SearchDevices", errors),
                     errors.constData());
        else
            QVERIFY2(waitForOutput(program, "Waiting for connection", output), output.constData());
        QVERIFY(!QFile::exists(settings));

        ::kill(pid_t(program.processId()), signalNumber);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        // The board calls after the start-up's: its last one opened card 0.
        errors += program.readAllStandardError();
        QStringList calls;
        for (const QByteArray &line : errors.split('\n'))
            if (line.startsWith("board: "))
                calls << QString::fromUtf8(line.mid(7)).section(" = ", 0, 0);
        const qsizetype closing = calls.lastIndexOf("SetCurrentDevice(0)");
        QVERIFY(closing > 0);
        calls = calls.mid(closing);
        QCOMPARE(calls, (QStringList{"SetCurrentDevice(0)", "ClearAllAnalog()", "ClearAllDigital()",
                                     "CloseDevice()", "SetCurrentDevice(2)", "ClearAllAnalog()",
                                     "ClearAllDigital()", "CloseDevice()"}));
        const QByteArray saved = readAll(settings);
        QVERIFY(saved.contains("HostPort=" + QByteArray::number(port)));
        QVERIFY(saved.contains("\nAutoStart=-1\nOrigin=")); // the server was running
        QVERIFY(saved.contains("EnableCard0=-1"));
        QVERIFY(saved.contains("EnableCard2=0"));
    }

    // A save never writes the old file in place: the new one is written
    // beside it and renamed over it. So a save killed at any moment leaves
    // the old file or the new one, never a mix or a stub. A large foreign
    // section makes the save last long enough to be killed in its midst.
    void aSaveKilledMidwayLeavesAWholeFile()
    {
        QTemporaryDir dir;
        const QString settings = dir.filePath("k8055-dorix.ini");
        QByteArray old = "[USB]\nEnableCard0=0\n\n[Notes]\n";
        for (int i = 0; i < 100000; ++i)
            old += "; a note the operator keeps in the settings file, line " +
                   QByteArray::number(i) + "\n";
        old += "End=here\n";
        const auto isNewAndWhole = [](const QByteArray &file) {
            // New sections follow the foreign one; the last key written ends the file.
            return file.contains("\nEnd=here\n") && file.contains("EnableCard0=-1") &&
                   file.endsWith("DFilter8Enabled3=0\n");
        };

        // An undisturbed close, watched on the old file's inode.
        writeAll(settings, old);
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(settings).constData(),
                                  IN_MODIFY | IN_CLOSE_WRITE) >= 0);
        QProcess program;
        program.start(DORIX_BINARY, programArguments(settings, freeLoopbackPort()));
        QVERIFY(program.waitForStarted());
        QByteArray output;
        QVERIFY2(waitForOutput(program, "Waiting for connection", output), output.constData());
        QElapsedTimer saving;
        saving.start();
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(30000));
        const qint64 saveTime = saving.elapsed();
        // Nothing wrote to the old file (its watch only ends, IN_IGNORED, as
        // the rename unlinks it).
        alignas(inotify_event) char events[4096];
        const auto eventBytes = ::read(watch, events, sizeof events);
        ::close(watch);
        for (qsizetype at = 0; at < eventBytes;) {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            QVERIFY2(!(event->mask & (IN_MODIFY | IN_CLOSE_WRITE)),
                     qPrintable(QString::number(event->mask, 16)));
            at += qsizetype(sizeof(inotify_event)) + event->len;
        }
        QVERIFY(isNewAndWhole(readAll(settings)));

        // Killed at points spread over that time.
        for (int step = 0; step < 8; ++step) {
            const int delay = int(saveTime * step / 8);
            writeAll(settings, old);
            QProcess killed;
            QByteArray log;
            // A port found free may be taken by another test's client
            // before the program listens on it: then another port.
            for (int attempt = 0; attempt < 3; ++attempt) {
                log.clear();
                killed.start(DORIX_BINARY, programArguments(settings, freeLoopbackPort()));
                QVERIFY(killed.waitForStarted());
                if (waitForOutput(killed, "Waiting for connection", log) ||
                    !log.contains("Problem with the start of server"))
                    break;
                killed.kill();
                killed.waitForFinished(30000);
                writeAll(settings, old);
            }
            QVERIFY2(log.contains("Waiting for connection"), log.constData());
            ::kill(pid_t(killed.processId()), SIGTERM);
            QTest::qSleep(delay);
            ::kill(pid_t(killed.processId()), SIGKILL);
            QVERIFY(killed.waitForFinished(30000));
            const QByteArray now = readAll(settings);
            QVERIFY2(now == old || isNewAndWhole(now),
                     qPrintable(QString("killed %1 ms into the save: %2 of %3 bytes")
                                    .arg(delay)
                                    .arg(now.size())
                                    .arg(old.size())));
        }
    }

    // The program's folder, or the settings file itself, may be read-only for
    // the user running it: the failure is reported and the old file is left
    // as it was (an atomic save would otherwise replace a read-only file).
    void readOnlySettingsAreReportedAndTheOldFileKept_data()
    {
        QTest::addColumn<bool>("folderReadOnly");
        QTest::newRow("read-only folder") << true;
        QTest::newRow("read-only file in a writable folder") << false;
    }
    void readOnlySettingsAreReportedAndTheOldFileKept()
    {
        QFETCH(bool, folderReadOnly);
        QTemporaryDir dir;
        const QString settings = dir.filePath("k8055-dorix.ini");
        const QByteArray old = "[Server]\nHostPort=1234\n";
        writeAll(settings, old);
        const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                              QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                              QFile::ExeOther;
        QStringList arguments = programArguments(settings, freeLoopbackPort());
        QString command = DORIX_BINARY;
        if (::geteuid() == 0) {
            // Root may write anywhere; run as nobody on files that root owns.
            QVERIFY(QFile::setPermissions(
                dir.path(),
                folderReadOnly ? everyone : everyone | QFile::WriteGroup | QFile::WriteOther));
            arguments.prepend(command);
            arguments = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + arguments;
            command = "setpriv";
        } else if (folderReadOnly) {
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        }
        QVERIFY(QFile::setPermissions(settings, readOnly));
        QProcess program;
        program.start(command, arguments);
        QVERIFY(program.waitForStarted());
        QByteArray output;
        QVERIFY2(waitForOutput(program, "Waiting for connection", output), output.constData());
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(30000));
        const QByteArray errors = program.readAllStandardError();
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Once at the start, once at the close.
        QVERIFY2(errors.count("The settings cannot be saved to \"" + settings.toUtf8()) == 2,
                 errors.constData());
        QVERIFY(errors.contains(folderReadOnly ? "is read-only" : "the file is read-only"));
        QVERIFY(errors.contains("CloseDevice()")); // the boards are still cleared
        QCOMPARE(readAll(settings), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"k8055-dorix.ini"});
    }
};

DORIX_TEST_SUITE(ProgramCloseTest, "program_close_test")
#include "program_close_test.moc"
