#include "support/FileLoggedProgram.h"
#include "support/LoadGenerator.h"
#include "support/RequestMix.h"
#include "support/Suites.h"

#include <QTest>

#include <algorithm>

namespace
{

#if defined(DORIX_SANITIZED)
// AddressSanitizer keeps freed memory in quarantine and runs several times
// slower: a shorter run, and resident memory says nothing there.
constexpr bool MemoryMeaningful = false;
constexpr qint64 Requests = 12000;
#else
constexpr bool MemoryMeaningful = true;
// Enough for the protocol log to pass its 32000-line limit twice.
constexpr qint64 Requests = 80000;
#endif
constexpr int Connections = 64;
constexpr qint64 WarmUp = 2000;

} // namespace

// A bounded soak of the real program over loopback (bench/soak.sh runs the
// long one): many concurrent connections, a mix of reads, writes, generator
// commands, unknown commands and requests without a command path.
class SoakTest : public QObject
{
    Q_OBJECT
private slots:
    void everyRequestIsAnsweredAndMemoryStaysBounded()
    {
        FileLoggedProgram program;
        QVERIFY2(program.start(), qPrintable(program.errorOutput()));
        const QList<LoadRequest> mix = RequestMix::interleave(
            {RequestMix::reads(), RequestMix::writes(), RequestMix::generators()});

        LoadGenerator warmUp(program.port(), mix, Connections);
        const LoadResult warm = warmUp.run(WarmUp);
        QVERIFY2(warm.allAsExpected(), qPrintable(warm.summary()));
        const qint64 before = residentKiB(program.pid());

        LoadGenerator load(program.port(), mix, Connections);
        load.progressStep = 8000;
        QList<qint64> samples;
        load.progress = [&](qint64) { samples << residentKiB(program.pid()); };
        const LoadResult result = load.run(Requests);
        const qint64 after = residentKiB(program.pid());
        QVERIFY2(result.allAsExpected(), qPrintable(result.summary()));

        QCOMPARE(program.stop(), 0);
        const QStringList log = program.logLines();
        // Every request with a command path left exactly one request log line.
        auto commandRequests = [&mix](qint64 count) {
            qint64 n = 0;
            for (qint64 i = 0; i < count; ++i)
                n += mix[i % mix.size()].bytes.contains("DORIX-COMMAND/CARD") ? 1 : 0;
            return n;
        };
        const qint64 requestLines = std::count_if(log.begin(), log.end(), [](const QString &line) {
            return line.contains(QStringLiteral(" - COM: "));
        });
        QCOMPARE(requestLines, commandRequests(WarmUp) + commandRequests(Requests));
        QVERIFY(!log.contains(
            QStringLiteral("An unexpected error occurred - the server will be restarted!")));

        if (!MemoryMeaningful)
            return;
        // The log holds at most 32001 lines: once it has been emptied, memory
        // comes back to what it was while the first 32000 lines were in it.
        // Were it never emptied, the last 48000 lines alone would add more
        // than 10 MiB.
        const qint64 firstCyclePeak = *std::max_element(samples.begin(), samples.begin() + 4);
        const QString figures = QStringLiteral("resident KiB: before %1, samples %2, after %3")
                                    .arg(before)
                                    .arg([&] {
                                        QStringList texts;
                                        for (qint64 s : samples)
                                            texts << QString::number(s);
                                        return texts.join(u' ');
                                    }())
                                    .arg(after);
        qInfo().noquote() << figures;
        QVERIFY2(after <= firstCyclePeak + 4096, qPrintable(figures));
    }
};

DORIX_TEST_SUITE(SoakTest, "soak_test")
#include "soak_test.moc"
