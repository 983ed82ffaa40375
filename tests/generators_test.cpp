/*
 * Checks the two waveform generators of a card against a simulated board and a clock that the
 * tests advance by hand. Commands arrive as text and set type, frequency and running time, and a
 * start arms a timer. Advancing the clock then fires ticks, whose writes reach the recorder as
 * call texts. The tests compare those texts, the generator state and the manual page with values
 * worked out from the waveform. The recorder is cleared just before a measured stretch, so that
 * calls from setting up are not counted.
 */
#include "board/DeviceSearch.h"
#include "board/OutputCommands.h"
#include "core/IntegerConversion.h"
#include "supervision/ChannelConfiguration.h"
#include "supervision/Generators.h"
#include "supervision/ManualControl.h"
#include "supervision/TimeOutWatchdog.h"
#include "supervision/Waveform.h"
#include "support/BoardFixture.h"
#include "support/Suites.h"

#include <QTest>

namespace
{

// Card 0 is found by the search; card 1 has no board, so it is not available.
struct Fixture : BoardFixture {
    // Members are built from top to bottom, and later ones are given earlier ones: generators
    // needs outputCommands, and watchdog needs manualControl. Reordering them would hand over an
    // object that is not built yet.
    ChannelConfiguration channelConfiguration{cards()};
    ManualControl manualControl{cards(), driver(), manualWrite};
    OutputCommands outputCommands{cards(), driver(), manualWrite};
    Generators generators{cards(), outputCommands, driver(), clock};
    TimeOutWatchdog watchdog{cards(), driver(), manualControl, log, clock};

    // The search runs in the body, after the members above are built, so a test begins with its
    // result in place.
    Fixture() : BoardFixture({0}) { search(); }

    // Sets up and starts a generator; every command must be accepted.
    void start(int channel, int type, const QString &frequency, int seconds)
    {
        // Commands take their channel and values as text, so the numbers are converted here. The
        // frequency stays a string because some tests pass a decimal comma.
        const QString c = QString::number(channel);
        QCOMPARE(generators.GeneratorTypeCmd(0, c, QString::number(type)), ok());
        QCOMPARE(generators.GeneratorFrequencyCmd(0, c, frequency), ok());
        QCOMPARE(generators.GeneratorTimeIntervalCmd(0, c, QString::number(seconds)), ok());
        QCOMPARE(generators.GeneratorStartCmd(0, c), ok());
        // From here on the recorder holds what the ticks write, without anything the four commands
        // may have recorded.
        recorder->calls.clear();
    }
    static QString ok() { return QStringLiteral("OK"); }

    // The values written to an analog output, in order.
    QList<int> written(int channel)
    {
        // Takes the value out of the call text: for channel 1, "OutputAnalogChannel(1,255)" loses
        // the prefix up to the comma, then the closing bracket, and leaves 255. Calls for the
        // other channel do not match the prefix and are skipped.
        QList<int> values;
        const QString prefix = QStringLiteral("OutputAnalogChannel(%1,").arg(channel);
        for (const QString &call : recorder->calls)
            if (call.startsWith(prefix))
                values << call.mid(prefix.size()).chopped(1).toInt();
        return values;
    }

    void setFilter(int output, int low, int high)
    {
        // Uses filter 1 of the output. Both ends belong to the blocked range, so 100 and 150 block
        // 100 and 150 themselves too, and equal ends block a single value.
        const AnalogFilter &row = card(0).outputFilters.filter(output, 1);
        row.low->setValue(low);
        row.high->setValue(high);
        row.enabled->setChecked(true);
    }
};

// Stands in the answer column for a ConversionError. It is not a text the commands return;
// answers() puts it in place of the answer when it catches the exception.
const QString Throws = QStringLiteral("conversion fails");

// Puts the whole state into one text, so that a single comparison also catches a field that should
// not have changed. "0 1 10 0 1" means step 0, wave type 1, 10 seconds, nothing elapsed, 1 Hz,
// which is the state before any command.
QString stateText(const GeneratorState &s)
{
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(s.Step)
        .arg(s.WaveType)
        .arg(s.TimeInterval)
        .arg(s.Elapsed)
        .arg(s.Frequency);
}

} // namespace

class GeneratorsTest : public QObject
{
    Q_OBJECT
private slots:
    // Two kinds of refusal are kept apart: a number out of range answers "Error", while text that
    // is no number throws.
    void answers_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("card");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("state"); // of generator 0/1 afterwards, when "OK"
        auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
        // Compared with the starting state "0 1 10 0 1", just the wave type has moved, from 1 to
        // 3.
        row("type 3") << "type" << 0 << QStringList{"1", "3"} << "OK"
                      << "0 3 10 0 1";
        // The state column stays empty because the check reads channel 1, which this command does
        // not touch.
        row("type 5 on channel 2") << "type" << 0 << QStringList{"2", "5"} << "OK"
                                   << "";
        // Types run from 1 to 5; 0 and 6 are the nearest values outside.
        row("type 0") << "type" << 0 << QStringList{"1", "0"} << "Error"
                      << "";
        row("type 6") << "type" << 0 << QStringList{"1", "6"} << "Error"
                      << "";
        row("type on channel 3") << "type" << 0 << QStringList{"3", "1"} << "Error"
                                 << "";
        row("type empty") << "type" << 0 << QStringList{"1", ""} << Throws << "";
        row("type channel empty") << "type" << 0 << QStringList{"", "1"} << Throws << "";
        row("type unavailable") << "type" << 1 << QStringList{"1", "1"} << "Error"
                                << "";
        // The channel "x" would throw if it were converted. "Error" shows that the card's
        // availability is tested before any text is converted.
        row("type unavailable tests first") << "type" << 1 << QStringList{"x", "1"} << "Error"
                                            << "";
        row("frequency 10") << "frequency" << 0 << QStringList{"1", "10"} << "OK"
                            << "0 1 10 0 10";
        row("frequency 0.01") << "frequency" << 0 << QStringList{"1", "0.01"} << "OK"
                              << "0 1 10 0 0.01";
        // A decimal comma is read like a decimal point, so the state shows 0.01 for both
        // spellings.
        row("frequency 0,01") << "frequency" << 0 << QStringList{"1", "0,01"} << "OK"
                              << "0 1 10 0 0.01";
        row("frequency 0.5") << "frequency" << 0 << QStringList{"1", "0.5"} << "OK"
                             << "0 1 10 0 0.5";
        // The accepted range is 0.01 to 10 with both ends included, as the rows above show; 10.01
        // and 0.009 lie just outside.
        row("frequency 10.01") << "frequency" << 0 << QStringList{"1", "10.01"} << "Error"
                               << "";
        row("frequency 0.009") << "frequency" << 0 << QStringList{"1", "0.009"} << "Error"
                               << "";
        row("frequency negative") << "frequency" << 0 << QStringList{"1", "-1"} << "Error"
                                  << "";
        row("frequency two points")
            << "frequency" << 0 << QStringList{"1", "1.000.5"} << Throws << "";
        row("frequency not a number")
            << "frequency" << 0 << QStringList{"1", "fast"} << Throws << "";
        row("frequency empty") << "frequency" << 0 << QStringList{"1", ""} << Throws << "";
        row("frequency channel 0") << "frequency" << 0 << QStringList{"0", "1"} << "Error"
                                   << "";
        row("frequency unavailable") << "frequency" << 1 << QStringList{"1", "x"} << "Error"
                                     << "";
        // The running time goes from 1 to 300 whole seconds. A fraction such as "1,5" throws here,
        // although the frequency command takes a comma.
        row("seconds 300") << "seconds" << 0 << QStringList{"1", "300"} << "OK"
                           << "0 1 300 0 1";
        row("seconds 301") << "seconds" << 0 << QStringList{"1", "301"} << "Error"
                           << "";
        row("seconds 0") << "seconds" << 0 << QStringList{"1", "0"} << "Error"
                         << "";
        row("seconds not a number") << "seconds" << 0 << QStringList{"1", "1,5"} << Throws << "";
        // Starting does not move the state by itself: step and elapsed time stay 0 until the clock
        // is advanced and a tick comes.
        row("start") << "start" << 0 << QStringList{"1"} << "OK"
                     << "0 1 10 0 1";
        row("start channel 3") << "start" << 0 << QStringList{"3"} << "Error"
                               << "";
        row("start empty") << "start" << 0 << QStringList{""} << Throws << "";
        row("start unavailable") << "start" << 1 << QStringList{"1"} << "Error"
                                 << "";
        // Stopping a generator that never ran is accepted as well.
        row("stop") << "stop" << 0 << QStringList{"1"} << "OK"
                    << "0 1 10 0 1";
        row("stop channel 0") << "stop" << 0 << QStringList{"0"} << "Error"
                              << "";
        row("stop unavailable tests first") << "stop" << 1 << QStringList{"?"} << "Error"
                                            << "";
    }
    void answers()
    {
        QFETCH(QString, word);
        QFETCH(int, card);
        QFETCH(QStringList, args);
        QFETCH(QString, answer);
        QFETCH(QString, state);
        Fixture f;
        Generators &g = f.generators;
        // The states of both cards and both channels are kept, so that a refused command can be
        // shown to change none of them. Channels count from 1, array places from 0.
        QString before[2][2];
        for (int n : {0, 1})
            for (int c : {1, 2})
                before[n][c - 1] = stateText(g.state(n, c));
        QString got;
        // Turning the exception into a text lets one comparison below cover answers and throws
        // alike.
        try {
            if (word == "type")
                got = g.GeneratorTypeCmd(quint8(card), args[0], args[1]);
            else if (word == "frequency")
                got = g.GeneratorFrequencyCmd(quint8(card), args[0], args[1]);
            else if (word == "seconds")
                got = g.GeneratorTimeIntervalCmd(quint8(card), args[0], args[1]);
            else if (word == "start")
                got = g.GeneratorStartCmd(quint8(card), args[0]);
            else
                got = g.GeneratorStopCmd(quint8(card), args[0]);
        } catch (const ConversionError &) {
            got = Throws;
        }
        QCOMPARE(got, answer);
        if (!state.isEmpty())
            QCOMPARE(stateText(g.state(0, 1)), state);
        // A refused or failed command must leave no trace: the four states are as before, no
        // generator runs, and the board has received no call.
        if (answer != "OK") {
            for (int n : {0, 1})
                for (int c : {1, 2}) {
                    QCOMPARE(stateText(g.state(n, c)), before[n][c - 1]);
                    QVERIFY(!g.isRunning(n, c));
                }
            QVERIFY(f.recorder->calls.isEmpty());
        }
    }

    // One period has 100 steps, so the interval is about 10 ms divided by the frequency, in whole
    // milliseconds: 4 Hz gives 2.5, used as 2, and 0.03 Hz gives 333. The tick count is the
    // running time over that interval, rounded down, plus one: 1000 / 333 is 3, so 4 ticks.
    void writesFloorOfRunningTimeOverIntervalPlusOne_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("ticks");
        QTest::newRow("1 s at 1 Hz") << 1 << "1" << 10 << 101;
        QTest::newRow("10 s at 1 Hz") << 10 << "1" << 10 << 1001;
        QTest::newRow("1 s at 10 Hz") << 1 << "10" << 1 << 1001;
        QTest::newRow("2 s at 4 Hz") << 2 << "4" << 2 << 1001;
        QTest::newRow("1 s at 0,03 Hz") << 1 << "0,03" << 333 << 4;
        QTest::newRow("1 s at 0.01 Hz") << 1 << "0.01" << 1000 << 2;
    }
    void writesFloorOfRunningTimeOverIntervalPlusOne()
    {
        QFETCH(int, seconds);
        QFETCH(QString, frequency);
        QFETCH(int, interval);
        QFETCH(int, ticks);
        Fixture f;
        // A falling ramp changes the value on every tick, so each tick writes.
        f.start(1, Waveform::FallingRamp, frequency, seconds);
        QCOMPARE(f.generators.timer(0, 1).interval(), interval);
        // Well past the end: a running time of 1 s is given 6 s, so a generator that failed to
        // stop would show extra writes.
        f.clock.advance(qint64(seconds) * 3000 + 3000);
        QVERIFY(!f.generators.isRunning(0, 1));
        // The step wraps after 100, so with 101 ticks the last one writes step 0 again.
        QList<int> expected;
        for (int t = 0; t < ticks; ++t)
            expected << Waveform::value(Waveform::FallingRamp, t % 100);
        expected << 0; // the clear at the end
        QCOMPARE(f.written(1), expected);
        // This is where the extra tick comes from. At 10 ms and 1 s the hundredth tick brings the
        // elapsed time to 1000, which is not yet past the limit; the next one brings 1010 and ends
        // the run. The count is kept after the stop.
        QCOMPARE(f.generators.state(0, 1).Elapsed, ticks * interval);
        ManualOutputModel &manual = f.card(0).manualOutputs;
        QCOMPARE(manual.scrollBar(1).value(), 0);
        QCOMPARE(manual.valueBox(1).text(), QStringLiteral("0"));
        QVERIFY(f.written(2).isEmpty());
    }

    // A value inside the blocked range is not written, and the output keeps the last one that was
    // allowed. The long running time keeps the generator from ending within the 100 steps.
    void filterHoldsTheLastAllowedValue()
    {
        Fixture f;
        f.setFilter(1, 100, 150);
        f.start(1, Waveform::Sine, "1", 300);
        ManualOutputModel &manual = f.card(0).manualOutputs;
        QList<int> expected;
        int shown = 0;
        for (int step = 0; step < 100; ++step) {
            // At 1 Hz the interval is 10 ms, so this is exactly one tick and one step.
            f.clock.advance(10);
            const int v = Waveform::value(Waveform::Sine, step);
            // A write is expected if the value is allowed and differs from what the output already
            // has; an equal value causes no second call.
            if ((v < 100 || v > 150) && v != shown)
                expected << v;
            if (v < 100 || v > 150)
                shown = v;
            // The manual page follows what was written.
            QCOMPARE(manual.scrollBar(1).value(), shown);
            QCOMPARE(manual.valueBox(1).text(), QString::number(shown));
        }
        QCOMPARE(f.written(1), expected);
        for (int v : f.written(1))
            QVERIFY(v < 100 || v > 150);
        // Sine passes through 100..150 twice a period: the output was held.
        QVERIFY(expected.size() < 100 - 10);
    }

    // The filter blocks 255 alone, the high half of the square. The low half is 0, which the
    // output has already, so neither the ticks nor the clear at the end cause a write.
    void squareNeverRisesPastAFilterAt255()
    {
        Fixture f;
        f.setFilter(2, 255, 255);
        f.start(2, Waveform::Square, "10", 1);
        f.clock.advance(5000);
        QVERIFY(!f.generators.isRunning(0, 2));
        QVERIFY(f.written(2).isEmpty());
    }

    // The new limit is compared at a tick, not when the command comes. The elapsed time is 2000
    // ms, already past 1 s, yet the generator still runs. The next tick first writes its value,
    // step 200 wrapped to 0, which is 255, and then ends the run with the clear to 0.
    void loweringTheRunningTimeStopsAtTheNextTick()
    {
        Fixture f;
        f.start(1, Waveform::FallingRamp, "1", 10);
        f.clock.advance(2000); // 200 ticks counted
        f.recorder->calls.clear();
        QCOMPARE(f.generators.GeneratorTimeIntervalCmd(0, "1", "1"), Fixture::ok());
        QVERIFY(f.generators.isRunning(0, 1));
        f.clock.advance(10);
        QVERIFY(!f.generators.isRunning(0, 1));
        QCOMPARE(f.written(1), QList<int>({255, 0}));
    }

    void typeChangesAtTheNextTickFrequencyAtTheNextStart()
    {
        Fixture f;
        f.start(1, Waveform::RisingRamp, "1", 100);
        f.clock.advance(30); // steps 0..2
        QCOMPARE(f.generators.GeneratorFrequencyCmd(0, "1", "10"), Fixture::ok());
        QCOMPARE(f.generators.GeneratorTypeCmd(0, "1", "4"), Fixture::ok());
        f.clock.advance(9);
        // The clock stands at 39 ms, one short of the next tick. Step 0 of the rising ramp is 0,
        // equal to the output, so three steps gave two writes, and the new type has written
        // nothing yet.
        QCOMPARE(f.written(1), QList<int>({3, 5}));
        f.clock.advance(1); // step 3, falling ramp
        // The new type goes on from step 3 instead of beginning its own period.
        QCOMPARE(f.written(1).last(), Waveform::value(Waveform::FallingRamp, 3));
        // The running timer still has the interval for 1 Hz, although 10 Hz was accepted before.
        QCOMPARE(f.generators.timer(0, 1).interval(), 10);

        // A new start takes the frequency, and begins again at step 0.
        QCOMPARE(f.generators.GeneratorStartCmd(0, "1"), Fixture::ok());
        QCOMPARE(f.generators.timer(0, 1).interval(), 1);
        QCOMPARE(f.generators.state(0, 1).Step, 0);
        QCOMPARE(f.generators.state(0, 1).Elapsed, 0);
        f.recorder->calls.clear();
        // At 10 Hz one millisecond is one tick, and step 0 of the falling ramp is 255.
        f.clock.advance(1);
        QCOMPARE(f.written(1), QList<int>({255}));
    }

    void twoGeneratorsOfACardAreIndependent()
    {
        Fixture f;
        f.start(1, Waveform::FallingRamp, "10", 1);
        f.start(2, Waveform::FallingRamp, "1", 1);
        f.clock.advance(5000);
        // Each count is the ticks of that channel plus the clear: 1001 at 1 ms and 101 at 10 ms.
        QCOMPARE(f.written(1).size(), 1001 + 1);
        QCOMPARE(f.written(2).size(), 101 + 1);

        // With 10 s to run, neither generator can end by itself in the 600 ms that follow.
        f.start(1, Waveform::FallingRamp, "1", 10);
        f.start(2, Waveform::FallingRamp, "1", 10);
        f.clock.advance(500);
        QCOMPARE(f.generators.GeneratorStopCmd(0, "1"), Fixture::ok());
        QVERIFY(f.generators.isRunning(0, 2));
        // Drops the clear written by the stop, so channel 1 must be silent from here on, while
        // channel 2 writes its 10 ticks.
        f.recorder->calls.clear();
        f.clock.advance(100);
        QVERIFY(f.written(1).isEmpty());
        QCOMPARE(f.written(2).size(), 10);
    }

    // No generator was started here; the 77 comes from the manual page. The stop command still
    // sets the output to 0, and selects the card before it writes.
    void stopClearsEvenWhenStopped()
    {
        Fixture f;
        f.card(0).manualOutputs.scrollBar(2).setValue(77);
        f.recorder->calls.clear();
        QCOMPARE(f.generators.GeneratorStopCmd(0, "2"), Fixture::ok());
        QCOMPARE(f.recorder->takeCalls(),
                 QStringList({"SetCurrentDevice(0)", "OutputAnalogChannel(2,0)"}));
    }

    // The time-out is 1 s and the ticks come every 10 ms. If a tick counted as a command, the
    // time-out would begin again each time and the log would have no expiry line.
    void ticksDoNotRestartTheCommandTimeOut()
    {
        Fixture f;
        TimeOutModel &timeOut = f.card(0).timeOut;
        timeOut.enableBox.setChecked(true);
        timeOut.seconds.setValue(1);
        timeOut.action(TimeOutModel::Analog1).enabled->setChecked(true);
        timeOut.action(TimeOutModel::Analog1).value->setValue(0);
        f.watchdog.RestartTimeOut(0);
        f.start(1, Waveform::FallingRamp, "1", 10);
        f.clock.advance(1000);
        QCOMPARE(f.log.lines().filter("TimeOUT").size(), 1);
        // The generator goes on writing after the expiry.
        QVERIFY(f.generators.isRunning(0, 1));
        f.recorder->calls.clear();
        // Five ticks, five writes: the time-out action on the same output does not stop the
        // generator.
        f.clock.advance(50);
        QCOMPARE(f.written(1).size(), 5);
    }

    // The timer goes on for a card that has disappeared, and the run ends at the usual count: 101
    // ticks of 10 ms make 1010. Neither the ticks after the search nor the clear at the end reach
    // the board.
    void unavailableCardTicksWithoutWriting()
    {
        Fixture f;
        f.start(1, Waveform::FallingRamp, "1", 1);
        f.clock.advance(100);
        // Unplugged, and a new search no longer finds it.
        f.board->setPresent(0, false);
        f.deviceSearch.SearchDevBTClick();
        f.recorder->calls.clear();
        f.clock.advance(5000);
        QVERIFY(!f.generators.isRunning(0, 1));
        QVERIFY(f.recorder->calls.isEmpty());
        QCOMPARE(f.generators.state(0, 1).Elapsed, 1010);
    }
};

DORIX_TEST_SUITE(GeneratorsTest, "generators_test")
#include "generators_test.moc"
