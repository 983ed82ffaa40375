// Load soak: the real program, headless on a simulated board, driven over
// loopback by many concurrent connections with a mix of reads, writes and
// generator commands. Prints what came back, the rate, and the program's
// resident memory before, during and after. Exits 1 when a request was not
// answered as expected or the program did not end cleanly.
//
// Usage: soak [REQUESTS] [CONNECTIONS] [MIX]   (default 200000 64 all)
// MIX "reads" leaves out the output and generator commands.

#include "support/FileLoggedProgram.h"
#include "support/LoadGenerator.h"
#include "support/RequestMix.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 requests = args.size() > 1 ? args[1].toLongLong() : 200000;
    const int connections = args.size() > 2 ? args[2].toInt() : 64;
    const bool readsOnly = args.size() > 3 && args[3] == QLatin1String("reads");
    QTextStream out(stdout);

    FileLoggedProgram program;
    if (!program.start()) {
        out << "the program did not start listening\n" << program.errorOutput();
        return 1;
    }
    const QList<LoadRequest> mix =
        readsOnly ? RequestMix::reads()
                  : RequestMix::interleave(
                        {RequestMix::reads(), RequestMix::writes(), RequestMix::generators()});

    const qint64 atStart = residentKiB(program.pid());
    LoadGenerator warmUp(program.port(), mix, connections);
    warmUp.run(2000);
    const qint64 afterWarmUp = residentKiB(program.pid());

    LoadGenerator load(program.port(), mix, connections);
    load.progressStep = std::max<qint64>(1, requests / 20);
    QList<qint64> samples;
    load.progress = [&](qint64) { samples << residentKiB(program.pid()); };
    const LoadResult result = load.run(requests);
    const qint64 after = residentKiB(program.pid());

    const int exitCode = program.stop();
    const QStringList log = program.logLines();
    const qint64 requestLines = std::count_if(log.begin(), log.end(), [](const QString &line) {
        return line.contains(QStringLiteral(" - COM: "));
    });
    const qint64 restarts =
        log.count(QStringLiteral("An unexpected error occurred - the server will be restarted!"));

    out << "requests:            " << result.requests << " at " << connections << " connections, "
        << mix.size() << " kinds\n"
        << "result:              " << result.summary() << "\n"
        << "duration:            " << result.elapsedMs << " ms ("
        << (result.elapsedMs > 0 ? result.requests * 1000 / result.elapsedMs : 0)
        << " requests/s)\n"
        << "request log lines:   " << requestLines << " (warm-up included)\n"
        << "server restarts:     " << restarts << "\n"
        << "RSS at start:        " << atStart << " KiB\n"
        << "RSS after warm-up:   " << afterWarmUp << " KiB\n"
        << "RSS during (every " << load.progressStep << "):";
    for (qint64 sample : samples)
        out << ' ' << sample;
    out << " KiB\n"
        << "RSS after:           " << after << " KiB\n"
        << "exit code:           " << exitCode << "\n";
    const QString errors = program.errorOutput();
    if (!errors.isEmpty())
        out << "standard error (first 2000 characters):\n" << errors.left(2000) << "\n";
    out.flush();
    return result.allAsExpected() && restarts == 0 && exitCode == 0 ? 0 : 1;
}
