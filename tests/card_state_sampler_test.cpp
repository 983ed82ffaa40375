#include "board/CardStateSampler.h"
#include "board/InputOutages.h"
#include "board/ReadCommands.h"
#include "server/CommandTable.h"
#include "supervision/Generators.h"
#include "supervision/Waveform.h"
#include "support/ManualClock.h"
#include "support/Suites.h"
#include "support/TestProgram.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace
{

// Card 0 open on a simulated loopback board; the sampler runs on the test's clock.
struct Fixture : TestProgram {
    Fixture() : TestProgram({0, 1}) { open({0}); }

    CardStateSampler &sampler() { return program->stateSampler(); }
    // One status sample reads the digital inputs once.
    int statusReads() const
    {
        return int(recorder->calls.count(QStringLiteral("ReadAllDigital()")));
    }
    QString jsonstatus(int card) { return program->readCommands().JsonStatusCmd(quint8(card)); }
    QString command(const QString &word, const QStringList &arguments)
    {
        return program->commandTable().find(word)->run(0, arguments);
    }
};

int inputA(const QByteArray &json)
{
    return QJsonDocument::fromJson(json)
        .object()["IN"]
        .toObject()["ANALOG"]
        .toObject()["A"]
        .toInt();
}

} // namespace

class CardStateSamplerTest : public QObject
{
    Q_OBJECT
private slots:
    void oneReadPerPeriodWhateverTheWatchers_data()
    {
        QTest::addColumn<int>("watchers");
        QTest::addColumn<int>("period");
        QTest::newRow("1 watcher") << 1 << 50;
        QTest::newRow("10 watchers") << 10 << 50;
        QTest::newRow("250 watchers") << 250 << 50;
        QTest::newRow("250 watchers, 10 ms") << 250 << 10;
        QTest::newRow("3 watchers, 1000 ms") << 3 << 1000;
    }
    void oneReadPerPeriodWhateverTheWatchers()
    {
        QFETCH(int, watchers);
        QFETCH(int, period);
        Fixture f;
        f.sampler().setPeriod(period);
        for (int i = 0; i < watchers; ++i)
            f.sampler().addWatcher(0);
        f.clock->advance(10 * period);
        // One read at once for the first watcher, then one per period.
        QCOMPARE(f.statusReads(), 11);
        // Card 1 is found but closed; card 0 alone is read.
        QVERIFY(!f.recorder->calls.contains(QStringLiteral("SetCurrentDevice(1)")));
    }

    // Watchers that come and go (pages reloaded, streams dropped) never make
    // the board read more than once per period.
    void watchersComingAndGoingKeepTheRate()
    {
        Fixture f;
        for (int ms = 0; ms < 1000; ms += 5) {
            f.sampler().addWatcher(0);
            if (ms % 15 == 0)
                f.sampler().removeWatcher(0);
            else
                f.sampler().addWatcher(0), f.sampler().removeWatcher(0),
                    f.sampler().removeWatcher(0);
            f.clock->advance(5);
        }
        QVERIFY2(f.statusReads() <= 1000 / 50 + 1, qPrintable(QString::number(f.statusReads())));
        QCOMPARE(f.sampler().watcherCount(0), 0);
    }

    void noReadWithoutWatchers()
    {
        Fixture f;
        f.clock->advance(1000);
        QCOMPARE(f.recorder->calls, QStringList());

        f.sampler().addWatcher(0);
        f.sampler().addWatcher(0);
        f.clock->advance(100);
        f.sampler().removeWatcher(0);
        f.clock->advance(100);
        QVERIFY(f.sampler().isSampling(0));
        f.sampler().removeWatcher(0);
        f.sampler().removeWatcher(0); // unbalanced: ignored
        QVERIFY(!f.sampler().isSampling(0));
        f.recorder->calls.clear();
        f.clock->advance(1000);
        QCOMPARE(f.recorder->calls, QStringList());

        // A card that is not open is not read even when watched, until it opens.
        f.sampler().addWatcher(1);
        f.clock->advance(200);
        QCOMPARE(f.recorder->calls, QStringList());
        f.program->card(1).openBox.setChecked(true);
        f.clock->advance(100);
        QCOMPARE(f.recorder->calls.count(QStringLiteral("SetCurrentDevice(1)")) > 0, true);
        QCOMPARE(f.statusReads(), 3);
    }

    void emitsOnlyChangesAndTheJsonstatusAnswer()
    {
        Fixture f;
        QSignalSpy changed(&f.sampler(), &CardStateSampler::stateChanged);
        QVERIFY(f.sampler().lastState(0).isEmpty());
        f.sampler().addWatcher(0);
        QCOMPARE(changed.size(), 1); // the first sample, at once
        QCOMPARE(changed[0][0].toInt(), 0);
        const QByteArray first = changed[0][1].toByteArray();
        QCOMPARE(QString::fromUtf8(first), f.jsonstatus(0));
        QCOMPARE(f.sampler().lastState(0), first);

        f.clock->advance(500); // nothing changes on the board
        QCOMPARE(changed.size(), 1);

        f.board->SetCurrentDevice(0);
        f.board->OutputAnalogChannel(1, 77);
        f.clock->advance(50);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(inputA(changed[1][1].toByteArray()), 77);
        QCOMPARE(QString::fromUtf8(f.sampler().lastState(0)), f.jsonstatus(0));

        // Watching again after a pause emits the first sample even if unchanged.
        f.sampler().removeWatcher(0);
        f.clock->advance(500);
        f.sampler().addWatcher(0);
        QCOMPARE(changed.size(), 3);
        QCOMPARE(changed[2][1].toByteArray(), changed[1][1].toByteArray());
        // ... also when it comes back before the sampler went idle.
        f.sampler().removeWatcher(0);
        f.sampler().addWatcher(0);
        f.clock->advance(50);
        QCOMPARE(changed.size(), 4);
    }

    // Each state keeps when it was read and when the read before it was, so
    // a watcher can tell a held value (reads one period apart) from a time
    // without reads; a new sampling run has no read before it.
    void theLastStateKeepsItsReadTimes()
    {
        Fixture f;
        const auto epoch = [&f] { return ManualClock::StartEpochMs + f.clock->now(); };
        const auto times = [&f] {
            const CardStateSampler::ReadTimes t = f.sampler().lastStateTimes(0);
            return QList<qint64>{t.readMs, t.previousReadMs};
        };
        QCOMPARE(times(), (QList<qint64>{0, 0}));
        f.sampler().addWatcher(0);
        const qint64 firstRead = epoch();
        QCOMPARE(times(), (QList<qint64>{firstRead, 0}));

        f.clock->advance(1000); // held: the state and its times stay
        QCOMPARE(times(), (QList<qint64>{firstRead, 0}));
        f.board->SetCurrentDevice(0);
        f.board->OutputAnalogChannel(2, 9);
        f.clock->advance(50);
        QCOMPARE(times(), (QList<qint64>{epoch(), epoch() - 50}));

        f.sampler().setPeriod(200);
        f.board->OutputAnalogChannel(2, 10);
        f.clock->advance(200);
        QCOMPARE(times(), (QList<qint64>{epoch(), epoch() - 200}));

        f.sampler().removeWatcher(0);
        f.clock->advance(1000);
        f.sampler().addWatcher(0);
        QCOMPARE(times(), (QList<qint64>{epoch(), 0}));

        f.program->card(0).openBox.setChecked(false);
        QCOMPARE(times(), (QList<qint64>{0, 0}));
    }

    void readDisabledInputsAreNotReadNorShown()
    {
        Fixture f;
        f.board->SetCurrentDevice(0);
        f.board->OutputAnalogChannel(1, 200);
        f.board->WriteAllDigital(0x1F);
        CardModel &card = f.program->card(0);
        card.analogReadDisabled[0]->setChecked(true);
        card.digitalReadDisabled[1]->setChecked(true);
        f.recorder->calls.clear();

        f.sampler().addWatcher(0);
        const QByteArray state = f.sampler().lastState(0);
        QCOMPARE(state, QByteArray(R"({"OUT":{"ANALOG":{"A":200,"B":0},"DIGITAL":31},)"
                                   R"("IN":{"ANALOG":{"A":0,"B":0},"DIGITAL":29},)"
                                   R"("COUNTER":{"A":1,"B":1}})"));
        QVERIFY(!f.recorder->calls.contains(QStringLiteral("ReadAnalogChannel(1)")));
        QVERIFY(f.recorder->calls.contains(QStringLiteral("ReadAnalogChannel(2)")));

        // Un-ticking the box shows the input at the next sample.
        card.analogReadDisabled[0]->setChecked(false);
        f.clock->advance(50);
        QCOMPARE(inputA(f.sampler().lastState(0)), 200);
    }

    // Whatever changes the outputs through this program shows at the next
    // sample on the loopback board.
    void changesMadeHereShowAtTheNextSample_data()
    {
        QTest::addColumn<std::function<void(Fixture &)>>("change");
        QTest::addColumn<int>("expected"); // analog input 1 afterwards
        QTest::newRow("command") << std::function<void(Fixture &)>([](Fixture &f) {
            QCOMPARE(f.command("outputanalogchannel", {"1", "123"}), QString("OK"));
        }) << 123;
        QTest::newRow("manual control") << std::function<void(Fixture &)>([](Fixture &f) {
            f.program->card(0).manualOutputs.scrollBar(1).setValue(45);
        }) << 45;
        QTest::newRow("generator") << std::function<void(Fixture &)>([](Fixture &f) {
            // A square wave at 1 Hz: its first tick, 10 ms after the start.
            Generators &g = f.program->generators();
            QCOMPARE(g.GeneratorTypeCmd(0, "1", QString::number(Waveform::Square)), QString("OK"));
            QCOMPARE(g.GeneratorStartCmd(0, "1"), QString("OK"));
            f.clock->advance(10);
        }) << Waveform::value(Waveform::Square, 0);
    }
    void changesMadeHereShowAtTheNextSample()
    {
        QFETCH(std::function<void(Fixture &)>, change);
        QFETCH(int, expected);
        Fixture f;
        f.sampler().addWatcher(0);
        f.clock->advance(20); // somewhere inside a period
        change(f);
        QCOMPARE(inputA(f.sampler().lastState(0)) == expected, false);
        f.clock->advance(30);
        QCOMPARE(inputA(f.sampler().lastState(0)), expected);
    }

    void closingTheCardEndsSampling()
    {
        Fixture f;
        QSignalSpy closed(&f.sampler(), &CardStateSampler::cardClosed);
        QSignalSpy changed(&f.sampler(), &CardStateSampler::stateChanged);
        f.sampler().addWatcher(0);
        f.program->card(0).openBox.setChecked(false);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed[0][0].toInt(), 0);
        QVERIFY(f.sampler().lastState(0).isEmpty());
        f.recorder->calls.clear();
        f.clock->advance(500);
        QCOMPARE(f.recorder->calls, QStringList());

        // Opened again while still watched: sampling resumes, first state emitted.
        f.program->card(0).openBox.setChecked(true);
        f.clock->advance(100);
        QCOMPARE(changed.size(), 2);
        QVERIFY(!f.sampler().lastState(0).isEmpty());
        // A search closes every card.
        f.search();
        QCOMPARE(closed.size(), 2);
    }

    // While a card's inputs do not come its reads answer 0: no state is
    // emitted (a watcher would take the zeros for a measurement); the
    // outage is told instead, and the first state after it is emitted even
    // if unchanged, with no read before it (nothing is known of the time
    // in between).
    void anInputOutageIsToldNeverSampled()
    {
        Fixture f;
        QSignalSpy changed(&f.sampler(), &CardStateSampler::stateChanged);
        QSignalSpy out(&f.sampler(), &CardStateSampler::inputsOutChanged);
        f.board->SetCurrentDevice(0);
        f.board->OutputAnalogChannel(1, 120);
        f.sampler().addWatcher(0);
        QCOMPARE(inputA(f.sampler().lastState(0)), 120);

        f.clock->advance(20);
        const qint64 stoppedAt = ManualClock::StartEpochMs + f.clock->now();
        f.board->setInputsStopped(0, true);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0], (QList<QVariant>{0, true}));
        QCOMPARE(f.sampler().inputsOutSinceMs(0), stoppedAt);
        QVERIFY(f.sampler().lastState(0).isEmpty());
        QVERIFY(f.sampler().currentState(0).isEmpty());
        QCOMPARE(inputA(f.jsonstatus(0).toUtf8()), 0); // what a request answers
        f.clock->advance(2000);
        QCOMPARE(changed.size(), 1);

        // Back once inputs have come long enough; then the next sample.
        f.board->setInputsStopped(0, false);
        f.clock->advance(InputOutages::SettleMs - 1);
        QCOMPARE(out.size(), 1);
        f.clock->advance(1);
        QCOMPARE(out.size(), 2);
        QCOMPARE(out[1], (QList<QVariant>{0, false}));
        QCOMPARE(f.sampler().inputsOutSinceMs(0), 0);
        f.clock->advance(50);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(inputA(changed[1][1].toByteArray()), 120);
        QCOMPARE(f.sampler().lastStateTimes(0).previousReadMs, 0);
    }

    void periodIsClampedAndFollowsTheSetting()
    {
        Fixture f;
        QCOMPARE(f.sampler().period(), 50);
        f.sampler().setPeriod(1);
        QCOMPARE(f.sampler().period(), 10);
        f.sampler().setPeriod(5000);
        QCOMPARE(f.sampler().period(), 1000);
        f.program->server().samplePeriod.setValue(200);
        QCOMPARE(f.sampler().period(), 200);
        f.program->server().samplePeriod.setValue(3);
        QCOMPARE(f.sampler().period(), 10);

        // A change while sampling applies at once.
        f.program->server().samplePeriod.setValue(100);
        f.sampler().addWatcher(0);
        f.clock->advance(1000);
        QCOMPARE(f.statusReads(), 11);
        f.program->server().samplePeriod.setValue(250);
        f.recorder->calls.clear();
        f.clock->advance(1000);
        QCOMPARE(f.statusReads(), 4);
    }
};

DORIX_TEST_SUITE(CardStateSamplerTest, "card_state_sampler_test")
#include "card_state_sampler_test.moc"
