/*
 * Starts the program on a free port and follows it through its standard output. start() and
 * waitForLogLine() wait in short steps for new output and search all lines gathered so far.
 * Reading empties the process's own buffers, so collect() adds both streams to members, which the
 * other methods work from.
 */
#include "support/ProgramProcess.h"

#include "support/LoopbackClient.h"

#include <QDeadlineTimer>

ProgramProcess::ProgramProcess(const QStringList &arguments) : m_arguments(arguments) {}

ProgramProcess::~ProgramProcess()
{
    stop();
}

bool ProgramProcess::start(int timeoutMs)
{
    // The free port may be taken between choosing and listening: try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        stop();
        // Otherwise the success line of an earlier run would pass for this one's.
        m_stdout.clear();
        m_stderr.clear();
        m_port = freeLoopbackPort();
        const QStringList arguments =
            m_arguments +
            QStringList{QStringLiteral("--headless"), QStringLiteral("--port=%1").arg(m_port),
                        QStringLiteral("--start"),
                        QStringLiteral("--settings=") + m_settingsDir.filePath("settings.ini")};
        // With a launcher, its first word becomes the process and the program an argument:
        // "setpriv X" runs setpriv with X, the binary, then the arguments.
        if (m_launcher.isEmpty())
            m_process.start(QStringLiteral(DORIX_BINARY), arguments);
        else
            m_process.start(m_launcher.first(), m_launcher.mid(1) +
                                                    QStringList{QStringLiteral(DORIX_BINARY)} +
                                                    arguments);
        if (!m_process.waitForStarted(timeoutMs))
            return false;
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            const QStringList lines = logLines();
            if (lines.contains(QStringLiteral("The server is running. Waiting for connection...")))
                return true;
            // Leaves only the waiting loop, so the next attempt picks another port; the message
            // below gives up altogether.
            if (lines.contains(QStringLiteral("Problem with the start of server")))
                break;
            if (lines.contains(QStringLiteral("Server can not start!")))
                return false;
            // Takes in output without an event loop, and wakes early when some arrives.
            m_process.waitForReadyRead(50);
        }
    }
    return false;
}

void ProgramProcess::addEnvironment(const QStringList &variables)
{
    QProcessEnvironment environment = m_process.processEnvironment();
    // An empty environment stands for inheriting ours. Inserting into it directly would leave the
    // program with nothing but the added variables.
    if (environment.isEmpty())
        environment = QProcessEnvironment::systemEnvironment();
    for (const QString &variable : variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    m_process.setProcessEnvironment(environment);
}

bool ProgramProcess::waitForLogLine(const QString &text, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (const QString &line : logLines())
            if (line.contains(text))
                return true;
        // Checked after the search, so a line printed just before the program ended is still
        // found.
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return false;
        m_process.waitForReadyRead(50);
    }
}

QStringList ProgramProcess::logLines()
{
    collect();
    return QString::fromUtf8(m_stdout).split(u'\n', Qt::SkipEmptyParts);
}

QString ProgramProcess::output()
{
    collect();
    // Standard error follows all of standard output; the order between the two streams is not
    // kept.
    return QString::fromUtf8(m_stdout + m_stderr);
}

int ProgramProcess::stop(int timeoutMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitCode();
    m_process.terminate();
    if (!m_process.waitForFinished(timeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(timeoutMs);
        collect();
        return -1;
    }
    collect();
    // An end by a signal has no exit code of its own and also gives -1.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void ProgramProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(5000);
    // Fetches what was printed before the end, for output() and logLines().
    collect();
}

void ProgramProcess::collect()
{
    m_stdout += m_process.readAllStandardOutput();
    m_stderr += m_process.readAllStandardError();
}
