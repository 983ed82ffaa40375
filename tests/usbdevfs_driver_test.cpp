/*
 * Runs the driver, the libusb transport and the whole program against K8055 boards emulated at the
 * usbdevfs boundary, and compares the raw reports the boards received, the log lines and the Qt
 * warnings with exact expected values. A test plugs boards into a bus first and only then builds
 * the rig, so the bus outlives the program that uses it. What the program does shows up later, in
 * the event loop: tests therefore poll for a result, or let a few reports pass before they read
 * inputs.
 */
#include "board/DeviceSearch.h"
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

// Global because a Qt message handler is a plain function pointer and cannot carry an object
// along.
QStringList warnings;

// While this is installed nothing is passed on to the previous handler, so messages of other types
// are dropped, not printed.
void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        warnings << message;
}

// Put it before the rig in a test: it then also sees warnings raised while the program is built,
// and is removed only after the program is gone.
struct CollectWarnings {
    // The initializer of previous runs before this body, so the handler is already in place when
    // the list is emptied and a test starts without warnings of an earlier one.
    CollectWarnings() { warnings.clear(); }
    ~CollectWarnings() { qInstallMessageHandler(previous); }
    QtMessageHandler previous = qInstallMessageHandler(collect);
};

using Reports = QList<K8055::Report>;

// Inputs changed at the board show in the reads after the board's next two
// reports (it hands over the one it prepared at the previous transfer first):
// a third one ending means the program has taken those two.
bool letReportsCome(UsbdevfsK8055Bus &bus, int address)
{
    // Call this after the inputs are changed, as the count starts here: with 7 reports ended so
    // far it returns true once 10 have.
    const int before = bus.inputReports(address);
    return waitUntil([&] { return bus.inputReports(address) >= before + 3; });
}

// Under umockdev libusb's event handling spins and the machine may be busy:
// the reports' timing is not the board's, so reads after writes may wait longer.
constexpr int EmulatedReadAfterWriteWaitMs = 2000;

// The program on the real USB backend, over the emulated bus.
struct UsbRig {
    UsbRig()
        : program(std::make_unique<UsbBoardDriver>(std::make_unique<LibusbTransport>(), timers,
                                                   EmulatedReadAfterWriteWaitMs))
    {
    }
    // Searches, opens the cards found and waits until the first writes landed.
    void searchAndOpen(UsbdevfsK8055Bus &bus, const QList<int> &cards)
    {
        // The caller's bus must have its boards plugged in by now; a board plugged in later is not
        // found by this search.
        program.deviceSearch().SearchDevBTClick();
        for (int card : cards)
            program.card(card).openBox.setChecked(true);
        // Waiting before clearing matters: a first write that landed after the clearing would turn
        // up among the reports a test compares exactly.
        for (int card : cards) {
            QTRY_VERIFY_WITH_TIMEOUT(!bus.received(card).isEmpty(), WaitMs);
            bus.clearReceived(card);
        }
    }
    // The driver's calls act on its current device, so the card is selected anew before use. The
    // reference returned is the one shared driver: a later on() with another card redirects it
    // too.
    BoardDriver &on(int card)
    {
        program.driver().SetCurrentDevice(card);
        return program.driver();
    }
    // Declared before program so that it exists when the constructor hands it to the driver, and
    // is destroyed after the program.
    PreciseTimerSource timers; // the watch on silent boards runs in real time
    Program program;
};

// A write the wire test makes on the driver.
using WriteCall = void (*)(BoardDriver &);

} // namespace

// Lets the test data table hold the function pointer as a column. The macro has to stand outside
// the anonymous namespace.
Q_DECLARE_METATYPE(WriteCall)

// The real driver, libusb transport and event pump against boards emulated at
// the usbdevfs boundary: what the program does with real boards.
class UsbdevfsDriverTest : public QObject
{
    Q_OBJECT
private slots:
    void searchOpensExactlyTheBoardsWithTheKernelDriverDetached()
    {
        UsbdevfsK8055Bus bus;
        bus.plug(0);
        bus.plug(2);
        bus.plugForeignDevice();
        QVERIFY(bus.kernelDriverBound(0));

        // Installed after the bus is set up, so only warnings from the program's side are
        // compared.
        CollectWarnings collecting;
        UsbRig rig;
        rig.program.deviceSearch().SearchDevBTClick();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
        // The whole log is compared, so a line about the foreign device or about a missing address
        // would fail here.
        QCOMPARE(rig.program.log().lines(),
                 QStringList({"K8055 Card Addr. 0 found", "K8055 Card Addr. 2 found",
                              "Status checked - O.K."}));
        for (int card = 0; card < 4; ++card)
            QCOMPARE(rig.program.card(card).isAvailable(), card == 0 || card == 2);
        for (int address : {0, 2}) {
            QVERIFY(!bus.kernelDriverBound(address));
            QVERIFY(bus.interfaceClaimed(address));
        }
        QCOMPARE(bus.foreignDeviceCalls(), 0);

        // Found boards get the kept state (all off) once, not at every search.
        const Reports allOff = {{5, 0, 0, 0, 0, 0, 0, 0}};
        QTRY_COMPARE_WITH_TIMEOUT(bus.received(0), allOff, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(bus.received(2), allOff, WaitMs);
        rig.program.deviceSearch().SearchDevBTClick();
        // That no second report comes cannot be polled for; the test gives it three intervals to
        // arrive instead.
        QTest::qWait(3 * UsbdevfsK8055Bus::IntervalMs);
        QCOMPARE(bus.received(0), allOff);
    }

    void readsAnswerTheBoardsInputs_data()
    {
        // A mask with input k at bit k - 1: 0x1A is 2 + 8 + 16, that is inputs 2, 4 and 5.
        QTest::addColumn<quint8>("digital");
        QTest::addColumn<quint8>("analog1");
        QTest::addColumn<quint8>("analog2");
        QTest::newRow("all off") << quint8(0) << quint8(0) << quint8(0);
        QTest::newRow("input 1, extremes") << quint8(0x01) << quint8(255) << quint8(0);
        QTest::newRow("input 3 (byte bit 0)") << quint8(0x04) << quint8(1) << quint8(254);
        QTest::newRow("inputs 2, 4, 5") << quint8(0x1A) << quint8(128) << quint8(77);
        QTest::newRow("all on") << quint8(0x1F) << quint8(200) << quint8(100);
    }
    void readsAnswerTheBoardsInputs()
    {
        QFETCH(quint8, digital);
        QFETCH(quint8, analog1);
        QFETCH(quint8, analog2);
        UsbdevfsK8055Bus bus;
        bus.plug(1);
        UsbRig rig;
        rig.searchAndOpen(bus, {1});
        bus.setDigitalInputs(1, digital);
        bus.setAnalogInputs(1, analog1, analog2);
        // Nothing was written since the inputs changed, so the reads below have no write to wait
        // for and could still answer from an older report.
        QVERIFY(letReportsCome(bus, 1));

        BoardDriver &driver = rig.on(1);
        QCOMPARE(driver.ReadAllDigital(), int(digital));
        for (int k = 1; k <= 5; ++k)
            QCOMPARE(rig.on(1).ReadDigitalChannel(k), bool(digital & (1 << (k - 1))));
        QCOMPARE(rig.on(1).ReadAnalogChannel(1), int(analog1));
        QCOMPARE(rig.on(1).ReadAnalogChannel(2), int(analog2));
        qint32 both[2] = {};
        rig.on(1).ReadAllAnalog(both[0], both[1]);
        QCOMPARE(both[0], int(analog1));
        QCOMPARE(both[1], int(analog2));
        // Inputs 1 and 2 going on were counted.
        QCOMPARE(rig.program.readCommands().ReadAllInputsCmd(1), QStringLiteral("%1|%2|%3|%4|%5")
                                                                     .arg(analog1)
                                                                     .arg(analog2)
                                                                     .arg(digital)
                                                                     .arg(digital & 1)
                                                                     .arg(digital >> 1 & 1));
    }

    // Each call on card 3 and the report it must put on the wire.
    void writesPutTheReportsOnTheWire_data()
    {
        // In the expected reports byte 0 is the command (5 outputs, 3 and 4 counter resets, 1 and
        // 2 debounce times), byte 1 the digital outputs, bytes 2 and 3 the analog ones, bytes 6
        // and 7 the debounce of counters 1 and 2.
        QTest::addColumn<WriteCall>("call");
        QTest::addColumn<K8055::Report>("report");
        // The WriteCall parameter turns the captureless lambda into a function pointer; streamed
        // directly, the lambda's own type would not match the column.
        const auto row = [](const char *name, WriteCall call, K8055::Report report) {
            QTest::newRow(name) << call << report;
        };
        // The board starts at digital 0x81, analog 10 and 20 (written first).
        row("OutputAllAnalog", [](BoardDriver &d) { d.OutputAllAnalog(12, 200); },
            {5, 0x81, 12, 200, 0, 0, 0, 0});
        row("OutputAnalogChannel 2", [](BoardDriver &d) { d.OutputAnalogChannel(2, 99); },
            {5, 0x81, 10, 99, 0, 0, 0, 0});
        row("SetAllAnalog", [](BoardDriver &d) { d.SetAllAnalog(); },
            {5, 0x81, 255, 255, 0, 0, 0, 0});
        row("ClearAllAnalog", [](BoardDriver &d) { d.ClearAllAnalog(); },
            {5, 0x81, 0, 0, 0, 0, 0, 0});
        row("WriteAllDigital", [](BoardDriver &d) { d.WriteAllDigital(0x5A); },
            {5, 0x5A, 10, 20, 0, 0, 0, 0});
        row("ClearAllDigital", [](BoardDriver &d) { d.ClearAllDigital(); },
            {5, 0, 10, 20, 0, 0, 0, 0});
        // A reset carries the current outputs too, so the report repeats 0x81, 10 and 20 instead
        // of zeros.
        row("ResetCounter 1", [](BoardDriver &d) { d.ResetCounter(1); },
            {3, 0x81, 10, 20, 0, 0, 0, 0});
        row("ResetCounter 2", [](BoardDriver &d) { d.ResetCounter(2); },
            {4, 0x81, 10, 20, 0, 0, 0, 0});
        row("debounce 1, 1000 ms", [](BoardDriver &d) { d.SetCounterDebounceTime(1, 1000); },
            {1, 0x81, 10, 20, 0, 0, 93, 0});
        row("debounce 2, 0 ms is byte 1", [](BoardDriver &d) { d.SetCounterDebounceTime(2, 0); },
            {2, 0x81, 10, 20, 0, 0, 0, 1});
        row("debounce 2, 9000 ms is byte 255",
            [](BoardDriver &d) { d.SetCounterDebounceTime(2, 9000); },
            {2, 0x81, 10, 20, 0, 0, 0, 255});
    }
    void writesPutTheReportsOnTheWire()
    {
        QFETCH(WriteCall, call);
        QFETCH(K8055::Report, report);
        UsbdevfsK8055Bus bus;
        bus.plug(3);
        UsbRig rig;
        rig.searchAndOpen(bus, {3});
        // Starting values other than 0 make it visible when a call loses the outputs it should
        // leave alone.
        rig.on(3).OutputAllAnalog(10, 20);
        rig.on(3).WriteAllDigital(0x81);
        // Both writes must have reached the board before the list is cleared, or a late one would
        // join the single report expected below.
        QTRY_COMPARE_WITH_TIMEOUT(bus.digitalOutputs(3), quint8(0x81), WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(bus.analogOutput(3, 2), quint8(20), WaitMs);
        bus.clearReceived(3);

        call(rig.on(3));
        QTRY_COMPARE_WITH_TIMEOUT(bus.received(3), Reports{report}, WaitMs);
    }

    void countersCountDebouncedEdgesAndReset()
    {
        UsbdevfsK8055Bus bus;
        bus.plug(0);
        UsbRig rig;
        rig.searchAndOpen(bus, {0});
        // Sets the whole input mask, so the other inputs go off: pulse(2, 5) puts 0x02 on for 5
        // ms, then 0 for 5 ms. The waits run the event loop, so reports keep flowing.
        const auto pulse = [&](int input, int ms) {
            bus.setDigitalInputs(0, quint8(1 << (input - 1)));
            QTest::qWait(ms);
            bus.setDigitalInputs(0, 0);
            QTest::qWait(ms);
        };
        for (int i = 0; i < 3; ++i)
            pulse(1, 5);
        pulse(2, 5);
        QVERIFY(letReportsCome(bus, 0));
        QCOMPARE(rig.on(0).ReadCounter(1), 3);
        QCOMPARE(rig.on(0).ReadCounter(2), 1);

        // A debounce of 1000 ms: a short pulse is not counted.
        rig.on(0).SetCounterDebounceTime(1, 1000);
        // The board has to hold the new time before the pulse, or it would still count it under
        // the old one.
        QTRY_COMPARE_WITH_TIMEOUT(bus.debounceByte(0, 1), quint8(93), WaitMs);
        pulse(1, 20);
        QVERIFY(letReportsCome(bus, 0));
        QCOMPARE(rig.on(0).ReadCounter(1), 3);

        rig.on(0).ResetCounter(1);
        // No wait stands before this read: it has to show the reset just written by itself.
        QCOMPARE(rig.on(0).ReadCounter(1), 0);
        QCOMPARE(rig.on(0).ReadCounter(2), 1);
        // Asked of the board, which shows that the reset arrived there and was not merely applied
        // to the program's own figures.
        QCOMPARE(bus.counter(0, 1), quint16(0));
    }

    void readAfterWriteShowsTheWriteOnTheLoopbackWiring()
    {
        UsbdevfsK8055Bus bus;
        bus.plug(0);
        bus.setLoopback(0, true);
        UsbRig rig;
        rig.searchAndOpen(bus, {0});
        // The board has five digital inputs, hence the mask: 200 goes out whole on the analog
        // channel but as 8 on the digital outputs.
        for (int value : {1, 2, 3, 200, 0}) {
            rig.on(0).OutputAnalogChannel(1, value);
            rig.on(0).WriteAllDigital(value & 0x1F);
            QCOMPARE(rig.on(0).ReadAnalogChannel(1), value);
            QCOMPARE(rig.on(0).ReadAllDigital(), value & 0x1F);
        }
        // Rising edges of output 1 reach counter 1 through the wiring.
        QCOMPARE(rig.on(0).ReadCounter(1), 2);
    }

    void unpluggedBoardAnswersZeroAndComesBackWithItsOutputs()
    {
        UsbdevfsK8055Bus bus;
        bus.plug(0);
        bus.plug(2);
        UsbRig rig;
        rig.searchAndOpen(bus, {0, 2});
        rig.on(2).OutputAllAnalog(10, 20);
        rig.on(2).WriteAllDigital(0x07);
        rig.on(2).SetCounterDebounceTime(1, 1000);
        bus.setDigitalInputs(2, 0x03);
        QVERIFY(letReportsCome(bus, 2));
        QCOMPARE(rig.on(2).ReadAllDigital(), 0x03);
        const int firstNumber = bus.deviceNumber(2);

        bus.unplug(2);
        // Noticed when its input transfer ends, in the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(rig.on(2).ReadAllDigital(), 0, WaitMs);
        QCOMPARE(rig.on(2).ReadAnalogChannel(1), 0);
        rig.on(2).WriteAllDigital(0x0F); // kept for the board's return
        // The read-back answers from the kept outputs, so it works with the board gone, while
        // input reads give 0.
        QCOMPARE(rig.on(2).ReadBackDigitalOut(), 0x0F);
        bus.setAnalogInputs(0, 42, 43);
        QVERIFY(letReportsCome(bus, 0));
        QCOMPARE(rig.on(0).ReadAnalogChannel(1), 42); // the other card is served on

        // Freshly powered at another device number: opened again at once.
        bus.plug(2);
        bus.setDigitalInputs(2, 0x10);
        QVERIFY(bus.deviceNumber(2) != firstNumber);
        // The outputs come first, with the 0x0F written while the board was away and the analog
        // values from before; then the debounce time of counter 1, the only one that was set.
        const Reports restored = {{5, 0x0F, 10, 20, 0, 0, 0, 0}, {1, 0x0F, 10, 20, 0, 0, 93, 0}};
        QTRY_COMPARE_WITH_TIMEOUT(bus.received(2), restored, 10000);
        QCOMPARE(rig.program.log().lines().last(),
                 "K8055 Card Addr. 2 is back: outputs and debounce times restored");
        QCOMPARE(rig.on(2).ReadAllDigital(), 0x10);
        QCOMPARE(bus.digitalOutputs(2), quint8(0x0F));
        QCOMPARE(bus.debounceByte(2, 1), quint8(93));
    }

    void boardOfAClosedCardIsLeftToTheSearch()
    {
        UsbdevfsK8055Bus bus;
        bus.plug(0);
        bus.plug(1);
        UsbRig rig;
        rig.searchAndOpen(bus, {0}); // card 1 found, not open
        bus.unplug(1);
        bus.plug(1);
        // Time for an unwanted reopening to happen; the checks below are about its absence.
        QTest::qWait(300);
        QCOMPARE(bus.received(1), Reports{});
        QVERIFY(!bus.interfaceClaimed(1));
        QVERIFY(!rig.program.log().lines().last().contains("is back"));

        rig.program.deviceSearch().SearchDevBTClick();
        QTRY_COMPARE_WITH_TIMEOUT(bus.received(1), Reports({{5, 0, 0, 0, 0, 0, 0, 0}}), WaitMs);
    }

    void boardClaimedByAnotherProgramIsSaidAndSkipped()
    {
        UsbdevfsK8055Bus bus;
        bus.plug(0);
        bus.plug(1);
        // Must be set before the search, which is when the program tries to claim the board.
        bus.setClaimedByAnotherProgram(1, true);
        CollectWarnings collecting;
        UsbRig rig;
        rig.searchAndOpen(bus, {0});
        QVERIFY(!rig.program.card(1).isAvailable());
        QCOMPARE(warnings.size(), 1);
        // The device number is padded to three digits: 7 becomes 007.
        QCOMPARE(warnings.first(),
                 QStringLiteral("k8055-dorix: the K8055 board with address 1 (USB bus 001 device "
                                "%1) is in use by another program")
                     .arg(bus.deviceNumber(1), 3, 10, QLatin1Char('0')));
        bus.setAnalogInputs(0, 5, 6);
        QVERIFY(letReportsCome(bus, 0));
        QCOMPARE(rig.program.readCommands().ReadAllInputsCmd(0), "5|6|0|0|0");
    }

    void libusbThatCannotStartIsSaidOnce()
    {
        UsbdevfsK8055Bus bus;
        bus.plug(0);
        CollectWarnings collecting;
        PreciseTimerSource timers;
        // Takes the place of libusb's own start and fails. A board is plugged in, so finding none
        // is due to this failure and not to an empty bus.
        UsbBoardDriver driver(std::make_unique<LibusbTransport>(
                                  [](libusb_context **) { return int(LIBUSB_ERROR_NO_MEM); }),
                              timers);
        QCOMPARE(driver.SearchDevices(), 0);
        // The second search meets the same failure but must not add a second warning.
        QCOMPARE(driver.SearchDevices(), 0);
        driver.SetCurrentDevice(0);
        QCOMPARE(driver.ReadAllDigital(), 0);
        QCOMPARE(warnings, QStringList{"k8055-dorix: USB cannot be used (libusb cannot start: "
                                       "Insufficient memory): no board can be found"});
    }
};

DORIX_TEST_SUITE(UsbdevfsDriverTest, "usbdevfs_driver_test")
#include "usbdevfs_driver_test.moc"
