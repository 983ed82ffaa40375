/*
 * Drives the per-card time-out watchdog with a clock the test moves, so minutes of silence pass
 * without waiting. The expiry tests fill in a card's time-out model, call RestartTimeOut where a
 * command would arrive, and advance the clock. What came of it is read from two records: the log
 * lines stamped with the clock's time, and the driver calls kept by the recorder. The remaining
 * tests look only at the model, namely which boxes can be edited and the range of the seconds.
 */
#include "board/DeviceSearch.h"
#include "board/OutputCommands.h"
#include "supervision/ChannelConfiguration.h"
#include "supervision/ManualControl.h"
#include "supervision/TimeOutWatchdog.h"
#include "support/BoardFixture.h"
#include "support/Suites.h"

#include <QTest>

namespace
{

// Four cards, all available; expiry times are taken from the log lines.
struct Fixture : BoardFixture {
    ChannelConfiguration channelConfiguration{cards()};
    ManualControl manualControl{cards(), driver(), manualWrite};
    OutputCommands outputCommands{cards(), driver(), manualWrite};
    // Must stay below manualControl: members are built in declaration order, and the watchdog is
    // handed a reference to it.
    TimeOutWatchdog watchdog{cards(), driver(), manualControl, log, clock};

    Fixture() : BoardFixture({0, 1, 2, 3})
    {
        // Runs before the connection below, so a line logged by the search itself would not land
        // in expiries.
        search();
        QObject::connect(&log, &ProtocolLog::lineAppended, [this](const QString &line) {
            expiries << QStringLiteral("%1 %2").arg(clock.now()).arg(line);
        });
    }

    TimeOutModel &timeOut(int card) { return models.card(card).timeOut; }

    // Only fills in the model. The period starts with the next RestartTimeOut, so call this before
    // it.
    void enable(int card, int seconds)
    {
        timeOut(card).enableBox.setChecked(true);
        timeOut(card).seconds.setValue(seconds);
    }
    // The action number is 0 for analog 1, 1 for analog 2 and 2 for digital; expiryWrites relies
    // on this order.
    void setAction(int card, int action, int value)
    {
        timeOut(card).action(action).enabled->setChecked(true);
        timeOut(card).action(action).value->setValue(value);
    }
    // Moves the clock to an absolute time.
    void advanceTo(qint64 time) { clock.advance(time - clock.now()); }

    // Holds any line logged after the set-up, as "time text", so comparing the whole list also
    // proves that nothing else was logged.
    QStringList expiries;
};

} // namespace

class TimeOutWatchdogTest : public QObject
{
    Q_OBJECT
private slots:
    void expiresAfterSilence_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QList<int>>("commands"); // times of the commands, ms
        QTest::addColumn<int>("end");
        QTest::addColumn<QList<int>>("expiries");
        // The last command at 58000 moves the expiry to 88000; the run ends 1 ms earlier, with the
        // card still armed.
        QTest::newRow("commands 29 s apart")
            << 30 << QList<int>{0, 29000, 58000} << 87999 << QList<int>{};
        // One expiry in 1000 s: expiring disarms the card, and only another command arms it again.
        QTest::newRow("31 s of silence, then more silence")
            << 30 << QList<int>{0} << 1000000 << QList<int>{30000};
        // The command at 35000 replaces the expiry due at 40000, giving 35000 + 30000 = 65000.
        QTest::newRow("each command restarts the period")
            << 30 << QList<int>{0, 10000, 35000} << 200000 << QList<int>{65000};
        // Enabling the time-out does not start a period by itself.
        QTest::newRow("never a command") << 30 << QList<int>{} << 1000000 << QList<int>{};
        QTest::newRow("a command after the expiry arms again")
            << 30 << QList<int>{0, 40000} << 200000 << QList<int>{30000, 70000};
        // The second command comes 1 ms before the expiry at 1000 and moves it to 999 + 1000 =
        // 1999.
        QTest::newRow("shortest") << 1 << QList<int>{0, 999} << 5000 << QList<int>{1999};
        QTest::newRow("longest") << 600 << QList<int>{0} << 700000 << QList<int>{600000};
    }
    void expiresAfterSilence()
    {
        QFETCH(int, seconds);
        QFETCH(QList<int>, commands);
        QFETCH(int, end);
        QFETCH(QList<int>, expiries);
        Fixture f;
        f.enable(2, seconds);
        f.setAction(2, TimeOutModel::Analog1, 10);
        // The clock moves first, so an expiry due before this command fires before the restart.
        // With commands at 0 and 40000, the one at 30000 is logged on the way.
        for (int time : commands) {
            f.advanceTo(time);
            f.watchdog.RestartTimeOut(2);
        }
        f.advanceTo(end);
        QStringList expected;
        for (int time : expiries)
            expected << QStringLiteral("%1 ...TimeOUT 2...").arg(time);
        QCOMPARE(f.expiries, expected);
        // Ties the writes to the log: one analog write for one expiry, and none without.
        QCOMPARE(f.recorder->calls.count(u"OutputAnalogChannel(1,10)"_qs), expiries.size());
        // Armed means that a command came and its period still runs, as in 87999 < 58000 + 30000.
        // The isEmpty check comes first because last() needs a non-empty list.
        QCOMPARE(f.watchdog.isArmed(2),
                 !commands.isEmpty() && end < commands.last() + seconds * 1000);
    }

    void disabledTimeOutIsNeverArmed()
    {
        Fixture f;
        f.setAction(0, TimeOutModel::Digital, 255);
        f.watchdog.RestartTimeOut(0);
        QVERIFY(!f.watchdog.isArmed(0));
        f.advanceTo(1000000);
        QVERIFY(f.expiries.isEmpty());
        QVERIFY(f.recorder->calls.isEmpty());
    }

    void uncheckingKeepsThePendingExpiry()
    {
        Fixture f;
        f.enable(1, 30);
        f.watchdog.RestartTimeOut(1);
        f.advanceTo(5000);
        // The box is read when a command restarts the period, not at expiry, so the one due at
        // 30000 stands.
        f.timeOut(1).enableBox.setChecked(false);
        f.advanceTo(40000);
        QCOMPARE(f.expiries, QStringList{"30000 ...TimeOUT 1..."});
        // The next command leaves the card disarmed.
        f.watchdog.RestartTimeOut(1);
        QVERIFY(!f.watchdog.isArmed(1));
        f.advanceTo(1000000);
        QCOMPARE(f.expiries.size(), 1);
    }

    void newLengthAppliesFromTheNextCommand()
    {
        Fixture f;
        f.enable(0, 30);
        f.watchdog.RestartTimeOut(0);
        f.advanceTo(1000);
        // The running period keeps its 30 s and ends at 30000. The command at 31000 is the first
        // to use 10 s, hence 41000.
        f.timeOut(0).seconds.setValue(10);
        f.advanceTo(31000);
        f.watchdog.RestartTimeOut(0);
        f.advanceTo(100000);
        QCOMPARE(f.expiries, QStringList({"30000 ...TimeOUT 0...", "41000 ...TimeOUT 0..."}));
    }

    void expiryWrites_data()
    {
        QTest::addColumn<QList<int>>("actions"); // analog 1, analog 2, digital; -1 = off
        QTest::addColumn<QStringList>("calls");
        // The card is selected even when there is nothing to write.
        QTest::newRow("no action: only the log line")
            << QList<int>{-1, -1, -1} << QStringList{"SetCurrentDevice(1)"};
        QTest::newRow("all three")
            << QList<int>{7, 255, 5}
            << QStringList{"SetCurrentDevice(1)", "OutputAnalogChannel(1,7)",
                           "OutputAnalogChannel(2,255)", "WriteAllDigital(5)"};
        // 0 is a real value to write; only a negative number leaves the action off.
        QTest::newRow("analog 2 only")
            << QList<int>{-1, 0, -1}
            << QStringList{"SetCurrentDevice(1)", "OutputAnalogChannel(2,0)"};
    }
    void expiryWrites()
    {
        QFETCH(QList<int>, actions);
        QFETCH(QStringList, calls);
        Fixture f;
        f.enable(1, 5);
        for (int a = 0; a < 3; ++a)
            if (actions[a] >= 0)
                f.setAction(1, a, actions[a]);
        f.watchdog.RestartTimeOut(1);
        // The last command went to another card: card 1 is selected first anyway.
        f.outputCommands.OutputAnalogChannelCmd(2, "1", "9");
        // Drops the calls of the command to card 2, leaving only those of the expiry to compare.
        f.recorder->calls.clear();
        f.advanceTo(5000);
        QCOMPARE(f.recorder->takeCalls(), calls);
        QCOMPARE(f.expiries, QStringList{"5000 ...TimeOUT 1..."});
    }

    void restrictionsDoNotHoldBackTheSafeState()
    {
        Fixture f;
        f.channelConfiguration.SetAnalogFilter(0);
        f.channelConfiguration.SetDigitalFilter(0);
        f.enable(0, 2);
        f.setAction(0, TimeOutModel::Analog1, 50);
        f.setAction(0, TimeOutModel::Digital, 5);
        f.watchdog.RestartTimeOut(0);
        f.advanceTo(2000);
        // Reads the board itself rather than the recorded calls, to show that the values arrived
        // despite both filters being 0.
        f.board->SetCurrentDevice(0);
        qint32 analog[2];
        f.board->ReadBackAnalogOut(analog);
        QCOMPARE(analog[0], 50);
        QCOMPARE(f.board->ReadBackDigitalOut(), 5);
    }

    // The manual page follows the expiry's writes, so a later command for the
    // value the scroll bar used to show is written again.
    void manualPageShowsTheSafeState()
    {
        Fixture f;
        OutputCommands &commands = f.outputCommands;
        ManualOutputModel &manual = f.card(0).manualOutputs;
        // Non-zero starting values make it visible which controls the expiry moves and which it
        // leaves.
        commands.OutputAnalogChannelCmd(0, "1", "200");
        commands.OutputAnalogChannelCmd(0, "2", "100");
        commands.WriteAllDigitalCmd(0, "255");
        f.enable(0, 30);
        f.setAction(0, TimeOutModel::Analog1, 0);
        f.setAction(0, TimeOutModel::Digital, 5);
        f.watchdog.RestartTimeOut(0);
        f.recorder->calls.clear();

        f.advanceTo(30000);
        // Written once, straight to the board; moving the page wrote nothing more.
        QCOMPARE(
            f.recorder->takeCalls(),
            QStringList({"SetCurrentDevice(0)", "OutputAnalogChannel(1,0)", "WriteAllDigital(5)"}));
        QCOMPARE(manual.scrollBar(1).value(), 0);
        QCOMPARE(manual.valueBox(1).text(), QStringLiteral("0"));
        QCOMPARE(manual.scrollBar(2).value(), 100); // no action for output 2
        QCOMPARE(manual.valueBox(2).text(), QStringLiteral("100"));
        QCOMPARE(manual.digitalValue(), 5);
        QVERIFY(f.manualWrite.isOn());

        QCOMPARE(commands.OutputAnalogChannelCmd(0, "1", "200"), QStringLiteral("OK"));
        // takeCalls also empties the record, so only the calls of this last command are seen here.
        QCOMPARE(f.recorder->takeCalls(),
                 QStringList({"SetCurrentDevice(0)", "OutputAnalogChannel(1,200)"}));
        QCOMPARE(commands.WriteAllDigitalCmd(0, "255"), QStringLiteral("OK"));
        QCOMPARE(manual.digitalValue(), 255);
    }

    void expiryOfAnUnavailableCardStillWrites()
    {
        Fixture f;
        f.board->setPresent(3, false);
        // The card counts as unavailable only after a new search has missed it.
        f.deviceSearch.SearchDevBTClick();
        QVERIFY(!f.card(3).isAvailable());
        f.recorder->calls.clear();
        f.enable(3, 1);
        f.setAction(3, TimeOutModel::Analog2, 3);
        f.watchdog.RestartTimeOut(3);
        f.advanceTo(1000);
        QCOMPARE(f.recorder->takeCalls(),
                 QStringList({"SetCurrentDevice(3)", "OutputAnalogChannel(2,3)"}));
    }

    void editableFollowsTheBoxes()
    {
        // Every combination of the four boxes, reached in both orders.
        for (int combination = 0; combination < 16; ++combination) {
            for (bool mainFirst : {false, true}) {
                Fixture f;
                TimeOutModel &model = f.timeOut(2);
                const bool main = combination & 8;
                if (mainFirst)
                    model.enableBox.setChecked(main);
                // With the main box still off these boxes are disabled, yet they take the check
                // and keep it until the main box is turned on.
                for (int a = 0; a < 3; ++a)
                    model.action(a).enabled->setChecked(combination & (1 << a));
                if (!mainFirst)
                    model.enableBox.setChecked(main);

                QVERIFY(model.enableBox.isEnabled());
                QCOMPARE(model.seconds.isEnabled(), main);
                for (int a = 0; a < 3; ++a) {
                    // An action's own box depends on the main box alone; its value needs both.
                    QCOMPARE(model.action(a).enabled->isEnabled(), main);
                    QCOMPARE(model.action(a).value->isEnabled(),
                             main && bool(combination & (1 << a)));
                }
                // Other cards are untouched.
                QVERIFY(!f.timeOut(1).seconds.isEnabled());
            }
        }
    }

    void startsNotEditable()
    {
        Fixture f;
        TimeOutModel &model = f.timeOut(0);
        QVERIFY(!model.seconds.isEnabled());
        QCOMPARE(model.seconds.value(), 30);
        for (int a = 0; a < 3; ++a) {
            QVERIFY(!model.action(a).enabled->isEnabled());
            QVERIFY(!model.action(a).value->isEnabled());
        }
        // Values outside 1 to 600 are moved to the nearest bound, not refused: 0 gives 1 and 601
        // gives 600.
        model.seconds.setValue(0);
        QCOMPARE(model.seconds.value(), 1);
        model.seconds.setValue(601);
        QCOMPARE(model.seconds.value(), 600);
    }
};

DORIX_TEST_SUITE(TimeOutWatchdogTest, "timeout_watchdog_test")
#include "timeout_watchdog_test.moc"
