#pragma once

#include "support/Waits.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// The real program (DORIX_BINARY) running headless on simulated boards, with
// its server listening on a free port; stopped with SIGTERM when the fixture
// ends. For end-to-end checks over loopback:
//
//     ProgramProcess program;                  // --simulate=0 --open=0 --origin=*
//     QVERIFY2(program.start(), qPrintable(program.output()));
//     LoopbackClient client(program.port());   // or exchange(program.port(), ...)
//
// start() adds --headless, --port=<free port>, --start and a settings file of
// its own (so runs neither share nor leave settings) to the arguments and waits until the protocol
// log says the server is waiting for connections.
class ProgramProcess
{
public:
    explicit ProgramProcess(const QStringList &arguments = {QStringLiteral("--simulate=0"),
                                                            QStringLiteral("--open=0"),
                                                            QStringLiteral("--origin=*")});
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess &) = delete;
    ProgramProcess &operator=(const ProgramProcess &) = delete;

    // Variables (NAME=value) added to the program's environment.
    void addEnvironment(const QStringList &variables);
    // Runs the program through this command (e.g. setpriv to drop privileges).
    void setLauncher(const QStringList &command) { m_launcher = command; }
    // The program's own folder for its settings.
    QString settingsDir() const { return m_settingsDir.path(); }

    // False when the program did not start listening within the deadline.
    bool start(int timeoutMs = WaitMs);
    quint16 port() const { return m_port; }

    // Waits until a protocol log line (standard output) contains text.
    bool waitForLogLine(const QString &text, int timeoutMs = WaitMs);
    // Protocol log lines so far.
    QStringList logLines();
    // Everything the program printed so far, both streams (for messages).
    QString output();

    // SIGTERM, then waits for the end; the exit code, or -1 when it had to be
    // killed.
    int stop(int timeoutMs = WaitMs);
    // SIGKILL: the program gets no chance to say goodbye to anyone.
    void kill();

private:
    void collect();

    QStringList m_arguments;
    QStringList m_launcher;
    QTemporaryDir m_settingsDir;
    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_stdout;
    QByteArray m_stderr;
};
