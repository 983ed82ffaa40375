#include "board/DeviceSearch.h"
#include "board/InputOutages.h"
#include "board/ReadCommands.h"
#include "board/usb/LibusbTransport.h"
#include "board/usb/UsbBoardDriver.h"
#include "program/Program.h"
#include "support/Suites.h"
#include "support/UsbdevfsK8055Bus.h"
#include "support/Waits.h"

#include <QTest>

namespace
{

using Fault = UsbdevfsK8055Bus::InputFault;

// Under umockdev libusb's event handling spins and the machine may be busy:
// reads after writes may wait longer than on a board.
constexpr int EmulatedReadAfterWriteWaitMs = 2000;
// A run of 30 failed transfers with the back-off takes about 3 s; a loaded
// machine may take longer.
constexpr int FaultRunLimitMs = 20000;

// The program on the real USB backend, boards 0 and 1 open.
struct PipeRig {
    explicit PipeRig(UsbdevfsK8055Bus &bus)
        : program(std::make_unique<UsbBoardDriver>(std::make_unique<LibusbTransport>(), timers,
                                                   EmulatedReadAfterWriteWaitMs))
    {
        bus.plug(0);
        bus.plug(1);
        program.deviceSearch().SearchDevBTClick();
        for (int card : {0, 1})
            program.card(card).openBox.setChecked(true);
    }
    int digitalInputs(int card)
    {
        program.driver().SetCurrentDevice(card);
        return program.driver().ReadAllDigital();
    }
    QStringList logSince(int first) { return program.log().lines().mid(first); }
    PreciseTimerSource timers; // the watch on silent boards runs in real time
    Program program;
};

QString stoppedLine(const QString &fault)
{
    return QStringLiteral("K8055 Card Addr. 0: inputs stopped coming (%1): reads answer 0 until "
                          "they are back")
        .arg(fault);
}
const QString BackLine = QStringLiteral("K8055 Card Addr. 0: inputs are back");

} // namespace

Q_DECLARE_METATYPE(UsbdevfsK8055Bus::InputFault)

// Input transfers of an open board failing at the usbdevfs boundary (real
// libusb): the program recovers by itself while the board stays plugged in,
// and never answers the last report as current meanwhile without saying so.
class UsbdevfsPipeFaultsTest : public QObject
{
    Q_OBJECT
private slots:
    void boardRecoversByItself_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("run");
        QTest::addColumn<QString>("told");
        QTest::newRow("3 protocol errors") << Fault::ProtocolError << 3 << QString();
        QTest::newRow("3 stalls") << Fault::Stall << 3 << QString();
        QTest::newRow("3 babbles") << Fault::Babble << 3 << QString();
        QTest::newRow("30 protocol errors") << Fault::ProtocolError << 30 << "transfer error";
        QTest::newRow("30 stalls") << Fault::Stall << 30 << "stall";
        QTest::newRow("30 babbles") << Fault::Babble << 30 << "babble";
    }
    void boardRecoversByItself()
    {
        QFETCH(Fault, fault);
        QFETCH(int, run);
        QFETCH(QString, told);
        UsbdevfsK8055Bus bus;
        PipeRig rig(bus);
        BoardDriver &driver = rig.program.driver();
        driver.SetCurrentDevice(0);
        driver.WriteAllDigital(0x05);
        driver.SetCounterDebounceTime(1, 1000);
        bus.setDigitalInputs(0, 0x01);
        bus.setDigitalInputs(1, 0x02);
        QTRY_COMPARE_WITH_TIMEOUT(bus.debounceByte(0, 1), quint8(93), WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rig.digitalInputs(0), 0x01, WaitMs);
        bus.clearReceived(0);
        const int first = rig.program.log().lines().size();

        bus.failInputs(0, fault, run);
        bus.setDigitalInputs(0, 0x1E); // set while the transfers fail
        if (!told.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(rig.logSince(first), QStringList{stoppedLine(told)}, WaitMs);
            QCOMPARE(rig.digitalInputs(0), 0);
            QCOMPARE(rig.program.readCommands().ReadAllInputsCmd(0), "0|0|0|0|0");
            // A wait for the board's reports ends as for a board that has gone.
            bool ended = false;
            driver.SetCurrentDevice(0);
            driver.WriteAllDigital(0x06);
            driver.whenReadsShowWrites(0, [&] { ended = true; });
            QTRY_VERIFY_WITH_TIMEOUT(ended, WaitMs);
            QCOMPARE(rig.digitalInputs(1), 0x02); // the other card is served on
        }
        QTRY_VERIFY_WITH_TIMEOUT(bus.inputsAnswer(0), FaultRunLimitMs);
        // Fresh inputs soon after the board answers again (bench/usb_pipe_faults
        // measures how soon).
        QTRY_COMPARE_WITH_TIMEOUT(rig.digitalInputs(0), 0x1E, WaitMs);
        QCOMPARE(rig.digitalInputs(1), 0x02);
        if (fault == Fault::Stall) {
            QCOMPARE(bus.haltsCleared(0), run); // every halt cleared by the program
            // ... with the host's data toggle set back too: no report lost.
            QCOMPARE(bus.reportsLostToDataToggle(0), 0);
        }
        if (told.isEmpty()) {
            QCOMPARE(rig.logSince(first), QStringList{});
            QCOMPARE(bus.received(0), QList<K8055::Report>{});
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(rig.logSince(first), QStringList({stoppedLine(told), BackLine}),
                                  WaitMs);
        // A run this long opened the board again, with its kept outputs and
        // debounce times, as after a replug.
        QVERIFY(run >= UsbBoardDriver::ReopenAfterFailures);
        const QList<K8055::Report> received = bus.received(0);
        QVERIFY(received.contains(K8055::Report{5, 0x06, 0, 0, 0, 0, 0, 0}));
        QVERIFY(received.contains(K8055::Report{1, 0x06, 0, 0, 0, 0, 93, 0}));
        QCOMPARE(bus.digitalOutputs(0), quint8(0x06));
    }

    // A board that stops answering its input transfers without failing them
    // (hung firmware, an endpoint that only answers NAK) is an outage as one
    // whose transfers fail: told the same way, reads answer 0 meanwhile, and
    // its inputs are back once it answers again.
    void silentBoardIsAnOutageUntilItAnswers()
    {
        UsbdevfsK8055Bus bus;
        PipeRig rig(bus);
        bus.setDigitalInputs(0, 0x01);
        bus.setDigitalInputs(1, 0x02);
        QTRY_COMPARE_WITH_TIMEOUT(rig.digitalInputs(0), 0x01, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rig.digitalInputs(1), 0x02, WaitMs);
        const int first = rig.program.log().lines().size();

        bus.setInputsSilent(0, true);
        bus.setDigitalInputs(0, 0x1E); // set while the board is silent
        const QString stopped = stoppedLine(QStringLiteral("board silent"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.logSince(first), QStringList{stopped}, WaitMs);
        QCOMPARE(rig.digitalInputs(0), 0);
        QCOMPARE(rig.program.readCommands().ReadAllInputsCmd(0), "0|0|0|0|0");
        QCOMPARE(rig.digitalInputs(1), 0x02); // the other card is served on

        bus.setInputsSilent(0, false);
        QTRY_COMPARE_WITH_TIMEOUT(rig.digitalInputs(0), 0x1E, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rig.logSince(first), QStringList({stopped, BackLine}), WaitMs);
        QCOMPARE(rig.digitalInputs(1), 0x02);
    }

    // Counter resets asked for while the inputs fail and the board takes no
    // output report, then other outputs: when the board is opened again it
    // gets the outputs of now, then each reset once, carrying them.
    void reopenSendsEachResetOnceWithTheOutputsOfNow()
    {
        UsbdevfsK8055Bus bus;
        PipeRig rig(bus);
        BoardDriver &driver = rig.program.driver();
        driver.SetCurrentDevice(0);
        driver.WriteAllDigital(0x05);
        QTRY_COMPARE_WITH_TIMEOUT(bus.digitalOutputs(0), quint8(0x05), WaitMs);
        const int claims = bus.interfaceClaims(0);

        // One failure short of opening the board again, then silent: the
        // next failure, when the test wants it, opens it again.
        bus.failInputs(0, Fault::ProtocolError, UsbBoardDriver::ReopenAfterFailures - 1, true);
        QTRY_VERIFY_WITH_TIMEOUT(bus.inputsAnswer(0), FaultRunLimitMs);
        bus.holdOutputs(0, true);
        bus.clearReceived(0);
        driver.SetCurrentDevice(0);
        driver.ResetCounter(1); // in flight, held
        driver.ResetCounter(2);
        driver.WriteAllDigital(0x0A);
        driver.OutputAnalogChannel(2, 9);
        bus.failInputs(0, Fault::ProtocolError, 1);
        bus.setInputsSilent(0, false);
        QTRY_COMPARE_WITH_TIMEOUT(bus.interfaceClaims(0), claims + 1, WaitMs);
        bus.holdOutputs(0, false);

        const K8055::OutputState now{0x0A, {0, 9}};
        const QList<K8055::Report> expected = {K8055::outputReport(now),
                                               K8055::resetCounterReport(1, now),
                                               K8055::resetCounterReport(2, now)};
        QTRY_COMPARE_WITH_TIMEOUT(bus.received(0), expected, WaitMs);
        QCOMPARE(bus.digitalOutputs(0), quint8(0x0A));
        QCOMPARE(bus.analogOutput(0, 2), quint8(9));
    }

    // A write whose transfer the host's time-out took back before the board
    // took it (a busy board, or a loaded host that submitted it late) is sent
    // again: the board ends with the outputs the read-backs report.
    void writeTheBoardDidNotTakeIsSentAgain()
    {
        UsbdevfsK8055Bus bus;
        PipeRig rig(bus);
        QTRY_VERIFY_WITH_TIMEOUT(!bus.received(0).isEmpty(), WaitMs); // the search's write
        bus.holdOutputs(0, true);
        rig.program.driver().SetCurrentDevice(0);
        rig.program.driver().WriteAllDigital(0x42);
        QTRY_VERIFY_WITH_TIMEOUT(bus.outputsTakenBack(0) > 0, WaitMs);
        bus.holdOutputs(0, false);
        QTRY_COMPARE_WITH_TIMEOUT(bus.digitalOutputs(0), quint8(0x42), WaitMs);
    }
};

DORIX_TEST_SUITE(UsbdevfsPipeFaultsTest, "usbdevfs_pipe_faults_test")
#include "usbdevfs_pipe_faults_test.moc"
