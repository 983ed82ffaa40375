#pragma once

#include "support/Waits.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// The real program (DORIX_BINARY) running headless on simulated boards, its
// protocol log (standard output) and error reports (standard error) going to
// files. Unlike a pipe, a file never fills up and stalls the program while a
// test drives it hard from a thread that does not read. Stopped with SIGTERM
// when the fixture ends.
class FileLoggedProgram
{
public:
    explicit FileLoggedProgram(const QStringList &arguments = {QStringLiteral("--simulate=0"),
                                                               QStringLiteral("--open=0"),
                                                               QStringLiteral("--origin=*")});
    ~FileLoggedProgram();
    FileLoggedProgram(const FileLoggedProgram &) = delete;
    FileLoggedProgram &operator=(const FileLoggedProgram &) = delete;

    // The program's limit of open files, set in the child before it starts:
    // soft, and hard (the same when 0); 0 leaves both as inherited.
    void setOpenFileLimit(int soft, int hard = 0)
    {
        m_openFileLimit = soft;
        m_hardOpenFileLimit = hard > 0 ? hard : soft;
    }

    // Starts with --headless --start on a free port and waits until the log
    // says the server listens. False when it did not within the deadline.
    bool start(int timeoutMs = WaitMs);
    // Starts on the given port and waits only until the start-up has logged
    // the server's first word on it (listening or not).
    bool startOnPort(quint16 port, int timeoutMs = WaitMs);

    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    QStringList logLines() const;
    // Waits until a log line contains text.
    bool waitForLogLine(const QString &text, int timeoutMs = WaitMs);
    QString errorOutput() const;

    // SIGTERM, then waits; the exit code, or -1 when it crashed or had to be
    // killed.
    int stop(int timeoutMs = WaitMs);
    // Waits for the program to end by itself; the exit code, or -1 when it
    // crashed or was still running at the deadline.
    int waitForExit(int timeoutMs = WaitMs);

private:
    bool launch(quint16 port);

    QStringList m_arguments;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    int m_openFileLimit = 0;
    int m_hardOpenFileLimit = 0;
};
