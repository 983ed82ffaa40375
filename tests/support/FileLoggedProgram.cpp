/*
 * Runs the program as a child process and learns its state by rereading the log file it writes.
 * start picks a port and calls startOnPort, which launches the child and polls until the log holds
 * one of two start-up lines. Both files and the settings live in the fixture's temporary
 * directory. The polling loops read the log before they check that the child still runs, so the
 * last words of a program that has just ended are not missed.
 */
#include "support/FileLoggedProgram.h"

#include "support/LoopbackClient.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <sys/resource.h>

namespace
{

// Compared with whole log lines, so any change in the program's wording makes start() time out or
// fail.
const QString Listening = QStringLiteral("The server is running. Waiting for connection...");
const QString StartProblem = QStringLiteral("Problem with the start of server");

// A file not created yet reads as empty, which the polling loops take as no lines so far.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

FileLoggedProgram::FileLoggedProgram(const QStringList &arguments) : m_arguments(arguments) {}

FileLoggedProgram::~FileLoggedProgram()
{
    stop();
}

// The old log has to go first: a Listening line left from an earlier run would make startOnPort
// succeed too early.
bool FileLoggedProgram::launch(quint16 port)
{
    stop();
    m_port = port;
    QFile::remove(m_dir.filePath(QStringLiteral("log")));
    QFile::remove(m_dir.filePath(QStringLiteral("errors")));
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("log")));
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("errors")));
    const int soft = m_openFileLimit;
    const int hard = m_hardOpenFileLimit;
    // Runs in the child between fork and exec, so the test's own limits stay as they are. The
    // limits are captured by value.
    m_process.setChildProcessModifier([soft, hard] {
        if (soft > 0) {
            const rlimit files{rlim_t(soft), rlim_t(hard)};
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
    });
    m_process.start(QStringLiteral(DORIX_BINARY),
                    m_arguments + QStringList{QStringLiteral("--headless"),
                                              QStringLiteral("--port=%1").arg(port),
                                              QStringLiteral("--start"),
                                              QStringLiteral("--settings=") +
                                                  m_dir.filePath(QStringLiteral("settings.ini"))});
    return m_process.waitForStarted(WaitMs);
}

bool FileLoggedProgram::start(int timeoutMs)
{
    // The free port may be taken between choosing and listening: try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!startOnPort(freeLoopbackPort(), timeoutMs))
            return false;
        // startOnPort also returns true when the server could not listen; that case moves on to
        // another port, up to three in all.
        if (logLines().contains(Listening))
            return true;
    }
    return false;
}

bool FileLoggedProgram::startOnPort(quint16 port, int timeoutMs)
{
    if (!launch(port))
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Read before asking whether it runs: a program that cannot listen
        // says so and ends.
        const QStringList lines = logLines();
        if (lines.contains(Listening) || lines.contains(StartProblem))
            return true;
        if (deadline.hasExpired() || !isRunning())
            return false;
        QThread::msleep(20);
    }
}

QStringList FileLoggedProgram::logLines() const
{
    return QString::fromUtf8(readFile(m_dir.filePath(QStringLiteral("log"))))
        .split(u'\n', Qt::SkipEmptyParts);
}

bool FileLoggedProgram::waitForLogLine(const QString &text, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (const QString &line : logLines())
            if (line.contains(text))
                return true;
        if (deadline.hasExpired() || !isRunning())
            return false;
        QThread::msleep(20);
    }
}

QString FileLoggedProgram::errorOutput() const
{
    return QString::fromUtf8(readFile(m_dir.filePath(QStringLiteral("errors"))));
}

int FileLoggedProgram::waitForExit(int timeoutMs)
{
    // waitForFinished() also returns false for a process that has already ended, so the state
    // decides whether it was really still running.
    if (!m_process.waitForFinished(timeoutMs) && m_process.state() != QProcess::NotRunning)
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

// For a program that has already ended this gives its exit result without a signal. Otherwise it
// may take twice the timeout, once after SIGTERM and once after the kill.
int FileLoggedProgram::stop(int timeoutMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    m_process.terminate();
    if (!m_process.waitForFinished(timeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(timeoutMs);
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}
