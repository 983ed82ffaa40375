#include "board/DeviceSearch.h"
#include "board/ReadCommands.h"
#include "board/TracingDriver.h"
#include "board/usb/UsbBoardDriver.h"
#include "program/Program.h"
#include "support/EmulatedK8055Bus.h"
#include "support/LoopbackClient.h"
#include "support/ManualClock.h"
#include "support/Suites.h"
#include "support/Waits.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

namespace
{

// The USB driver on emulated boards, with a clock the test moves (only the
// watch on silent boards runs on it).
struct Rig {
    explicit Rig(const QList<int> &plugged = {0},
                 int readAfterWriteWaitMs = UsbBoardDriver::ReadAfterWriteWaitMs)
    {
        auto owned = std::make_unique<EmulatedK8055Bus>(plugged);
        bus = owned.get();
        driver = std::make_unique<UsbBoardDriver>(std::move(owned), clock, readAfterWriteWaitMs);
    }
    // Search, let the first writes land, read once so that the newest report
    // shows them, and forget the transfers so far.
    void search()
    {
        const qint32 found = driver->SearchDevices();
        bus->completeTransfers();
        for (int address = 0; address < 4; ++address)
            if (found & (1 << address)) {
                driver->SetCurrentDevice(address);
                driver->ReadAllDigital();
            }
        bus->resetCounts();
    }

    ManualClock clock;
    EmulatedK8055Bus *bus = nullptr;
    std::unique_ptr<UsbBoardDriver> driver;
};

QList<int> analogSent(const QList<K8055::Report> &reports)
{
    QList<int> values;
    for (const K8055::Report &report : reports)
        if (report[0] == K8055::SetOutputs)
            values << report[2];
    return values;
}

// So long that a wait ended by its deadline fails the test: the waits that
// must end by the board's reports do, however slow the machine.
constexpr int NoDeadlineMs = 600000;

} // namespace

class UsbBoardDriverTest : public QObject
{
    Q_OBJECT
private slots:
    void searchFindsBoardsAndWritesTheKeptStateOnce()
    {
        Rig rig({0, 2});
        QCOMPARE(rig.driver->SearchDevices(), 0b0101);
        rig.bus->completeTransfers();
        const QList<K8055::Report> allOff = {K8055::outputReport({})};
        QCOMPARE(rig.bus->received(0), allOff);
        QCOMPARE(rig.bus->received(2), allOff);
        QCOMPARE(rig.bus->received(1), {});

        // Boards already held are not written again.
        QCOMPARE(rig.driver->SearchDevices(), 0b0101);
        rig.bus->completeTransfers();
        QCOMPARE(rig.bus->received(0).size(), 1);
        QCOMPARE(rig.driver->SetCurrentDevice(2), 2);
        QCOMPARE(rig.driver->SetCurrentDevice(1), -1);
    }

    void emulatedBoardAnswersThroughTheProtocol()
    {
        Rig rig({0, 2});
        rig.search();
        BoardDriver &driver = *rig.driver;

        driver.SetCurrentDevice(2);
        driver.OutputAllAnalog(12, 200);
        driver.WriteAllDigital(0x80 | 0x15);
        QCOMPARE(driver.ReadAnalogChannel(1), 12);
        QCOMPARE(driver.ReadAnalogChannel(2), 200);
        QCOMPARE(driver.ReadAllDigital(), 0x15);
        for (int k = 1; k <= 5; ++k)
            QCOMPARE(driver.ReadDigitalChannel(k), bool(0x15 & (1 << (k - 1))));
        qint32 values[2] = {};
        driver.ReadBackAnalogOut(values);
        QCOMPARE(values[0], 12);
        QCOMPARE(values[1], 200);
        QCOMPARE(driver.ReadBackDigitalOut(), 0x95);
        QCOMPARE(rig.bus->rig(2).digitalOut(), 0x95);
        QCOMPARE(rig.bus->rig(0).digitalOut(), 0); // the other board is untouched

        // Counters: rising edges of outputs 1 and 2 on the loopback rig.
        driver.WriteAllDigital(0);
        driver.ResetCounter(1);
        driver.ResetCounter(2);
        for (int pulse = 1; pulse <= 3; ++pulse) {
            driver.WriteAllDigital(0x01);
            QCOMPARE(driver.ReadCounter(1), pulse);
            driver.WriteAllDigital(0x00);
        }
        driver.WriteAllDigital(0x02);
        QCOMPARE(driver.ReadCounter(2), 1);
        driver.ResetCounter(1);
        QCOMPARE(driver.ReadCounter(1), 0);
        QCOMPARE(driver.ReadCounter(2), 1);

        driver.SetCounterDebounceTime(1, 1000);
        driver.SetCounterDebounceTime(2, 0);
        rig.bus->completeTransfers();
        QCOMPARE(rig.bus->debounceByte(2, 1), quint8(93));
        QCOMPARE(rig.bus->debounceByte(2, 2), quint8(1));
        // The debounce commands left the outputs alone.
        QCOMPARE(rig.bus->rig(2).digitalOut(), 0x02);
        QCOMPARE(rig.bus->rig(2).analogOut(2), 200);
    }

    // Each token is one driver call after selecting board 0, as the commands
    // do.
    void transferCounts_data()
    {
        // Waits: how many times the driver waited for a report.
        QTest::addColumn<QString>("calls");
        QTest::addColumn<int>("waits");
        QTest::addColumn<int>("outputTransfers");
        QTest::newRow("jsonstatus order") << "backa backa backd ain1 ain2 din cnt1 cnt2" << 0 << 0;
        QTest::newRow("readstatus order") << "ain din cnt1 cnt2 backa backd" << 0 << 0;
        QTest::newRow("read-backs only") << "backa backd" << 0 << 0;
        QTest::newRow("numbers out of range") << "ain3 din6 cnt3" << 0 << 0;
        QTest::newRow("reads one after another") << "ain1 ain1 din din cnt2" << 0 << 0;
        QTest::newRow("write between reads: the second report shows it")
            << "ain1 aout din ain1" << 2 << 1;
        QTest::newRow("output burst coalesces") << "dout dout dout dout aout" << 0 << 2;
        QTest::newRow("counter commands keep their place")
            << "dout reset1 dout dout reset2" << 0 << 4;
        QTest::newRow("no counter command lost past the queue bound")
            << QStringList(10, "reset1 reset2").join(u' ') << 0 << 20;
        QTest::newRow("same command twice in a row") << "dout reset1 reset1" << 0 << 2;
        QTest::newRow("debounce") << "deb1 deb2" << 0 << 2;
        QTest::newRow("reset then read") << "reset1 cnt1 cnt2" << 2 << 1;
    }
    void transferCounts()
    {
        QFETCH(QString, calls);
        Rig rig;
        rig.search();
        BoardDriver &driver = *rig.driver;
        int value = 0;
        qint32 pair[2] = {};
        for (const QString &call : calls.split(u' ')) {
            driver.SetCurrentDevice(0);
            ++value;
            if (call == "backa")
                driver.ReadBackAnalogOut(pair);
            else if (call == "backd")
                driver.ReadBackDigitalOut();
            else if (call.startsWith("ain") && call.size() > 3)
                driver.ReadAnalogChannel(call.mid(3).toInt());
            else if (call == "ain")
                driver.ReadAllAnalog(pair[0], pair[1]);
            else if (call == "din")
                driver.ReadAllDigital();
            else if (call.startsWith("din"))
                driver.ReadDigitalChannel(call.mid(3).toInt());
            else if (call.startsWith("cnt"))
                driver.ReadCounter(call.mid(3).toInt());
            else if (call == "aout")
                driver.OutputAnalogChannel(1, value);
            else if (call == "dout")
                driver.WriteAllDigital(value);
            else if (call.startsWith("reset"))
                driver.ResetCounter(call.mid(5).toInt());
            else if (call.startsWith("deb"))
                driver.SetCounterDebounceTime(call.mid(3).toInt(), value);
            else
                QFAIL(qPrintable("unknown call " + call));
        }
        rig.bus->completeTransfers();
        QTEST(rig.bus->inputWaits(0), "waits");
        QTEST(rig.bus->outputTransfers(0), "outputTransfers");
    }

    void jsonStatusWaitsOnlyAfterAWrite()
    {
        auto owned = std::make_unique<EmulatedK8055Bus>(QList<int>{0});
        EmulatedK8055Bus &bus = *owned;
        ManualClock usbClock;
        Program program(std::make_unique<UsbBoardDriver>(std::move(owned), usbClock));
        program.deviceSearch().SearchDevBTClick();
        program.driver().SetCurrentDevice(0);
        program.driver().OutputAllAnalog(7, 9);
        program.driver().WriteAllDigital(0x03);
        bus.completeTransfers();
        bus.resetCounts();

        const QString json = program.readCommands().JsonStatusCmd(0);
        QCOMPARE(bus.inputWaits(0), UsbBoardDriver::ReportsToShowAWrite);
        QCOMPARE(bus.outputTransfers(0), 0);
        QCOMPARE(program.readCommands().JsonStatusCmd(0), json);
        QCOMPARE(bus.inputWaits(0), UsbBoardDriver::ReportsToShowAWrite);
        const QJsonObject status = QJsonDocument::fromJson(json.toUtf8()).object();
        QCOMPARE(status["IN"]["ANALOG"]["B"].toInt(), 9);
        QCOMPARE(status["IN"]["DIGITAL"].toInt(), 3);
        QCOMPARE(status["OUT"]["DIGITAL"].toInt(), 3);
        QCOMPARE(status["COUNTER"]["B"].toInt(), 1);
    }

    // The board hands over the report it prepared at the previous transfer:
    // the first report after a write may be older than the write.
    void readAfterWriteSkipsTheReportPreparedBeforeIt()
    {
        Rig rig;
        rig.search();
        BoardDriver &driver = *rig.driver;
        driver.SetCurrentDevice(0);
        rig.bus->sendReport(0); // prepared now: all off
        driver.WriteAllDigital(0x01);
        driver.OutputAnalogChannel(2, 41);
        rig.bus->completeTransfers();
        QCOMPARE(driver.ReadAllDigital(), 1);
        QCOMPARE(driver.ReadAnalogChannel(2), 41);
        QCOMPARE(rig.bus->inputWaits(0), 2);
    }

    // With reports coming by themselves, reads take the newest without waiting.
    void readsTakeTheNewestReportWithoutWaiting()
    {
        Rig rig;
        rig.search();
        rig.bus->setReportIntervalMs(UsbBoardDriver::ReportIntervalMs);
        rig.driver->SetCurrentDevice(0);
        rig.driver->WriteAllDigital(0x02);
        // Waits, as it follows a write (and may give up under a loaded machine).
        QTRY_COMPARE_WITH_TIMEOUT(rig.driver->ReadCounter(2), 1, WaitMs);
        rig.bus->resetCounts();
        QTRY_VERIFY_WITH_TIMEOUT(rig.bus->inputTransfers(0) >= 3, WaitMs);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(rig.driver->ReadAllDigital(), 2);
        QCOMPARE(rig.bus->inputWaits(0), 0);
    }

    // A caller waits for the board in the event loop: the wait ends with the
    // second report after the write reached the board, and reads inside it
    // answer at once.
    void waitForAWriteWithoutBlocking()
    {
        Rig rig({0}, NoDeadlineMs);
        rig.search();
        UsbBoardDriver &driver = *rig.driver;
        driver.SetCurrentDevice(0);
        driver.OutputAnalogChannel(1, 77);
        QVERIFY(!driver.readsShowWrites(0));
        int seen = -1;
        driver.whenReadsShowWrites(0, [&] {
            driver.SetCurrentDevice(0);
            seen = driver.ReadAnalogChannel(1);
        });
        turnEventLoop();
        QCOMPARE(seen, -1); // reports come only when the test sends them
        rig.bus->completeTransfers();
        rig.bus->sendReport(0); // prepared before the write
        turnEventLoop();
        QCOMPARE(seen, -1);
        rig.bus->sendReport(0);
        QTRY_COMPARE_WITH_TIMEOUT(seen, 77, WaitMs);
        QCOMPARE(rig.bus->inputWaits(0), 0);
        QVERIFY(driver.readsShowWrites(0));
    }

    // Writes that keep coming (a generator) do not hold a waiter back: it
    // waits for the writes made before it, not for the ones after.
    void waitEndsWhileWritesGoOn()
    {
        Rig rig({0}, NoDeadlineMs);
        rig.search();
        rig.bus->setReportIntervalMs(UsbBoardDriver::ReportIntervalMs);
        UsbBoardDriver &driver = *rig.driver;
        int tick = 0;
        QTimer generator;
        generator.setInterval(2);
        QObject::connect(&generator, &QTimer::timeout, [&] {
            driver.SetCurrentDevice(0);
            driver.OutputAnalogChannel(1, ++tick);
            if (tick == 255)
                generator.stop();
        });
        generator.start();
        QTRY_VERIFY_WITH_TIMEOUT(tick >= 10, WaitMs);

        const int before = tick;
        int seen = -1;
        int writtenWhenReady = -1;
        driver.whenReadsShowWrites(0, [&] {
            driver.SetCurrentDevice(0);
            seen = driver.ReadAnalogChannel(1);
            writtenWhenReady = tick;
        });
        QTRY_VERIFY_WITH_TIMEOUT(seen >= 0, 20000);
        QVERIFY2(seen >= before,
                 qPrintable(QStringLiteral("saw %1, written before %2").arg(seen).arg(before)));
        QVERIFY(seen <= writtenWhenReady);
        QVERIFY2(writtenWhenReady < 255, "the wait ended only when the writes stopped");
        QCOMPARE(rig.bus->inputWaits(0), 0);
    }

    // A generator's ticks hold no read back; any other write does.
    void streamedWritesAreNotWaitedFor()
    {
        Rig rig;
        rig.search();
        UsbBoardDriver &driver = *rig.driver;
        driver.SetCurrentDevice(0);
        for (int value = 1; value <= 5; ++value) {
            const StreamedWrites streamed(driver);
            driver.OutputAnalogChannel(1, value);
        }
        QVERIFY(driver.readsShowWrites(0));
        QCOMPARE(driver.ReadAnalogChannel(2), 0);
        QCOMPARE(rig.bus->inputWaits(0), 0);
        driver.OutputAnalogChannel(2, 9);
        QVERIFY(!driver.readsShowWrites(0));
        QCOMPARE(driver.ReadAnalogChannel(2), 9);
    }

    void waitEndsWithoutTheReports_data()
    {
        QTest::addColumn<bool>("unplugged");
        QTest::newRow("the board sends no report in time") << false;
        QTest::newRow("the board goes away") << true;
    }
    void waitEndsWithoutTheReports()
    {
        QFETCH(bool, unplugged);
        Rig rig({0}, unplugged ? NoDeadlineMs : UsbBoardDriver::ReadAfterWriteWaitMs);
        rig.search();
        UsbBoardDriver &driver = *rig.driver;
        driver.SetCurrentDevice(0);
        driver.OutputAnalogChannel(1, 77);
        rig.bus->completeTransfers();
        int seen = -1;
        driver.whenReadsShowWrites(0, [&] {
            driver.SetCurrentDevice(0);
            seen = driver.ReadAnalogChannel(1);
        });
        if (unplugged) {
            rig.bus->unplug(0);
            rig.bus->sendReport(0); // the input transfer ends: the board has gone
        }
        // A board that has gone answers 0; one that is late, its newest report.
        QTRY_COMPARE_WITH_TIMEOUT(seen, 0, WaitMs);
        QCOMPARE(rig.bus->inputWaits(0), 0);
        QCOMPARE(driver.readsShowWrites(0), unplugged);
    }

    void writesDoNotWaitForTheBoard()
    {
        Rig rig;
        rig.search();
        rig.bus->setTransferTimeMs(10);
        BoardDriver &driver = *rig.driver;
        int reachedBoardAtFirstTurn = -1;
        QTimer::singleShot(0, [&] { reachedBoardAtFirstTurn = rig.bus->received(0).size(); });

        driver.SetCurrentDevice(0);
        for (int value = 1; value <= 20; ++value)
            driver.OutputAnalogChannel(1, value);
        qint32 values[2] = {};
        driver.ReadBackAnalogOut(values);
        QCOMPARE(values[0], 20); // the read-back tells the newest state at once
        QCOMPARE(rig.bus->received(0).size(), 0);

        // The event loop turned while the first transfer was in flight; the
        // board then got the first value and the newest, nothing in between.
        QTRY_COMPARE_WITH_TIMEOUT(rig.bus->received(0).size(), 2, WaitMs);
        QCOMPARE(reachedBoardAtFirstTurn, 0);
        QCOMPARE(analogSent(rig.bus->received(0)), QList<int>({1, 20}));
        QCOMPARE(rig.bus->outputTransfers(0), 2);
    }

    void generatorKeepsTheNewestValueGoing()
    {
        Rig rig;
        rig.search();
        rig.bus->setTransferTimeMs(10);
        constexpr int Ticks = 30;
        int tick = 0;
        QTimer generator;
        generator.setInterval(2);
        QObject::connect(&generator, &QTimer::timeout, [&] {
            rig.driver->SetCurrentDevice(0);
            rig.driver->OutputAnalogChannel(1, ++tick);
            if (tick == Ticks)
                generator.stop();
        });
        generator.start();
        QTRY_COMPARE_WITH_TIMEOUT(tick, Ticks, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rig.bus->rig(0).analogOut(1), Ticks, WaitMs);

        const QList<int> sent = analogSent(rig.bus->received(0));
        QVERIFY(!sent.isEmpty() && sent.size() <= Ticks);
        QCOMPARE(sent.last(), Ticks);
        for (int i = 1; i < sent.size(); ++i)
            QVERIFY2(sent[i - 1] < sent[i], "an older value reached the board after a newer one");
    }

    void closeDeviceDeliversTheLastWrites()
    {
        Rig rig;
        rig.search();
        rig.bus->setTransferTimeMs(10);
        BoardDriver &driver = *rig.driver;
        driver.SetCurrentDevice(0);
        driver.OutputAllAnalog(100, 100);
        driver.WriteAllDigital(255);
        // The shut-down sequence.
        driver.SetCurrentDevice(0);
        driver.ClearAllAnalog();
        driver.ClearAllDigital();
        driver.CloseDevice();
        QCOMPARE(rig.bus->rig(0).analogOut(1), 0);
        QCOMPARE(rig.bus->rig(0).digitalOut(), 0);
        QVERIFY(!rig.bus->isOpen(0));
        QCOMPARE(driver.ReadAnalogChannel(1), 0);
    }

    void unplugAndReplug_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a read finds it gone") << "read";
        QTest::newRow("a write in flight finds it gone") << "write";
        QTest::newRow("plugged in again between two searches") << "unnoticed";
    }
    void unplugAndReplug()
    {
        QFETCH(QString, how);
        Rig rig;
        rig.search();
        BoardDriver &driver = *rig.driver;
        driver.SetCurrentDevice(0);
        driver.OutputAllAnalog(10, 20);
        driver.WriteAllDigital(0x05);
        driver.SetCounterDebounceTime(1, 1000);
        QCOMPARE(driver.ReadAnalogChannel(1), 10);
        rig.bus->resetCounts();

        if (how != "read") {
            driver.WriteAllDigital(0x07);
            QCOMPARE(rig.bus->outputTransfers(0), 1);
            if (how == "unnoticed")
                rig.bus->completeTransfers();
        }
        rig.bus->unplug(0);
        if (how == "read") {
            rig.bus->sendReport(0); // the input transfer ends: the board has gone
            // Reads of a board that has gone answer 0, the read-backs the kept state.
            QCOMPARE(driver.ReadAnalogChannel(1), 0);
            QCOMPARE(driver.ReadAllDigital(), 0);
            QCOMPARE(driver.ReadCounter(1), 0);
            driver.WriteAllDigital(0x07);
            QCOMPARE(driver.ReadBackDigitalOut(), 0x07);
            QCOMPARE(rig.bus->outputTransfers(0), 0);
            QCOMPARE(driver.SearchDevices(), 0);
        } else if (how == "write") {
            rig.bus->completeTransfers(); // the transfer in flight fails
            QCOMPARE(rig.bus->received(0), {});
            QCOMPARE(driver.ReadAnalogChannel(1), 0);
            QCOMPARE(driver.ReadBackDigitalOut(), 0x07);
        }
        // "unnoticed": no call reaches the driver while the board is away.

        rig.bus->plug(0); // freshly powered: all off
        QCOMPARE(driver.SearchDevices(), 0b0001);
        rig.bus->completeTransfers();
        const K8055::OutputState kept{0x07, {10, 20}};
        const QList<K8055::Report> resent = {K8055::outputReport(kept),
                                             K8055::debounceReport(1, 93, kept)};
        const QList<K8055::Report> &received = rig.bus->received(0);
        QCOMPARE(received.mid(received.size() - 2), resent);
        driver.SetCurrentDevice(0);
        QCOMPARE(driver.ReadAnalogChannel(2), 20);
        QCOMPARE(driver.ReadAllDigital(), 0x07);
        QCOMPARE(rig.bus->debounceByte(0, 1), quint8(93));
    }

    // Input transfers that keep failing while the board stays plugged in:
    // the last report is not answered as current, the flow handler is told
    // once each way, waiters end, and a long run opens the board again.
    void failingInputsStopReadsAndReopenTheBoard()
    {
        Rig rig({0, 1}, NoDeadlineMs);
        rig.search();
        UsbBoardDriver &driver = *rig.driver;
        QStringList told;
        driver.setInputFlowHandler([&](qint32 address, bool coming, const QString &fault) {
            told << QStringLiteral("%1 %2 %3")
                        .arg(address)
                        .arg(coming ? "coming" : "stopped", fault);
        });
        const auto read = [&](int address) {
            driver.SetCurrentDevice(address);
            return driver.ReadAllDigital();
        };
        const auto fail = [&](int times) {
            for (int i = 0; i < times; ++i)
                rig.bus->failInput(0, QStringLiteral("stall"));
        };
        driver.SetCurrentDevice(0);
        driver.WriteAllDigital(0x03);
        driver.SetCounterDebounceTime(1, 1000);
        driver.SetCurrentDevice(1);
        driver.WriteAllDigital(0x04);
        QCOMPARE(read(0), 0x03);
        QCOMPARE(read(1), 0x04);

        // Failures between good reports, and a run shorter than the bound,
        // leave the newest report current.
        for (int i = 0; i < 3; ++i) {
            fail(1);
            rig.bus->sendReport(0);
        }
        fail(UsbBoardDriver::InputsStopAfterFailures - 1);
        QCOMPARE(read(0), 0x03);
        turnEventLoop();
        QCOMPARE(told, QStringList{});

        fail(1);
        QCOMPARE(read(0), 0);
        QCOMPARE(read(1), 0x04); // the other board is served on
        QVERIFY(driver.readsShowWrites(0));
        bool ended = false;
        driver.SetCurrentDevice(0);
        driver.WriteAllDigital(0x01);
        driver.whenReadsShowWrites(0, [&] { ended = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ended, WaitMs);
        QCOMPARE(told, QStringList{"0 stopped stall"});

        // A long run: opened again as after a replug, with its kept outputs
        // and debounce times; still no report, still 0.
        rig.bus->completeTransfers();
        rig.bus->resetCounts();
        fail(UsbBoardDriver::ReopenAfterFailures - UsbBoardDriver::InputsStopAfterFailures);
        turnEventLoop();
        rig.bus->completeTransfers();
        const K8055::OutputState kept{0x01, {0, 0}};
        QCOMPARE(rig.bus->received(0), QList<K8055::Report>({K8055::outputReport(kept),
                                                             K8055::debounceReport(1, 93, kept)}));
        QCOMPARE(read(0), 0);
        QCOMPARE(told.size(), 1);

        // The first report after it ends the stop; the read shows the writes.
        rig.bus->sendReport(0);
        QCOMPARE(read(0), 0x01);
        QTRY_COMPARE_WITH_TIMEOUT(told, QStringList({"0 stopped stall", "0 coming "}), WaitMs);
        driver.setInputFlowHandler({});
    }

    // A board opened again after a long run of failed input transfers gets
    // every counter reset asked for exactly once: the one in flight ends
    // before the link is replaced, the queued one comes after the outputs and
    // carries the outputs of now, not those it was queued with.
    void reopenSendsEachResetOnceWithTheOutputsOfNow()
    {
        Rig rig({0}, NoDeadlineMs);
        rig.search();
        UsbBoardDriver &driver = *rig.driver;
        driver.SetCurrentDevice(0);
        driver.WriteAllDigital(0x05);
        rig.bus->completeTransfers();
        rig.bus->resetCounts();

        // The transfers take the emulated time: the first reset is in flight,
        // the rest queued behind it, when the board is opened again.
        driver.ResetCounter(1);
        driver.ResetCounter(2);
        driver.WriteAllDigital(0x0A);
        driver.OutputAnalogChannel(1, 7);
        for (int i = 0; i < UsbBoardDriver::ReopenAfterFailures; ++i)
            rig.bus->failInput(0, QStringLiteral("transfer error"));
        turnEventLoop();
        rig.bus->completeTransfers();

        const K8055::OutputState now{0x0A, {7, 0}};
        QCOMPARE(
            rig.bus->received(0),
            QList<K8055::Report>({K8055::resetCounterReport(1, {0x05, {0, 0}}),
                                  K8055::outputReport(now), K8055::resetCounterReport(2, now)}));
        QCOMPARE(rig.bus->rig(0).digitalOut(), quint8(0x0A));
        QCOMPARE(rig.bus->rig(0).analogOut(1), quint8(7));
    }

    // A board whose input transfers stop ending, failing nothing (hung
    // firmware, an endpoint that only answers NAK): once it has been silent
    // for about ten report intervals, its inputs stop as after failures, and
    // its first report ends that. The other board is served on.
    void silentBoardStopsReadsUntilItReportsAgain()
    {
        Rig rig({0, 1}, NoDeadlineMs);
        rig.search();
        UsbBoardDriver &driver = *rig.driver;
        QStringList told;
        driver.setInputFlowHandler([&](qint32 address, bool coming, const QString &fault) {
            told << QStringLiteral("%1 %2 %3")
                        .arg(address)
                        .arg(coming ? "coming" : "stopped", fault);
        });
        const auto read = [&](int address) {
            driver.SetCurrentDevice(address);
            return driver.ReadAllDigital();
        };
        // Both boards report once every interval of the test's clock (a
        // silent one sends nothing).
        const auto pass = [&](int ms) {
            for (int t = 0; t < ms; t += int(UsbBoardDriver::ReportIntervalMs)) {
                rig.bus->sendReport(0);
                rig.bus->sendReport(1);
                rig.clock.advance(UsbBoardDriver::ReportIntervalMs);
            }
            turnEventLoop();
        };
        driver.SetCurrentDevice(0);
        driver.WriteAllDigital(0x03);
        driver.SetCurrentDevice(1);
        driver.WriteAllDigital(0x04);
        rig.bus->completeTransfers();
        pass(10 * InputSilence::SilentAfterMs); // reports that keep coming are never silence
        QCOMPARE(read(0), 0x03);
        QCOMPARE(read(1), 0x04);
        QCOMPARE(told, QStringList{});

        // The last report came one interval ago.
        rig.bus->setSilent(0, true);
        pass(InputSilence::SilentAfterMs - 2 * UsbBoardDriver::ReportIntervalMs);
        QCOMPARE(read(0), 0x03);
        QCOMPARE(told, QStringList{});
        pass(InputSilence::CheckMs + UsbBoardDriver::ReportIntervalMs);
        QCOMPARE(told, QStringList{"0 stopped board silent"});
        QCOMPARE(read(0), 0);
        QCOMPARE(read(1), 0x04);
        // A wait for reads to show a write ends as for a board that has gone.
        bool ended = false;
        driver.SetCurrentDevice(0);
        driver.WriteAllDigital(0x01);
        driver.whenReadsShowWrites(0, [&] { ended = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ended, WaitMs);
        rig.bus->completeTransfers();
        pass(10 * InputSilence::SilentAfterMs); // told once, however long it lasts
        QCOMPARE(told, QStringList{"0 stopped board silent"});
        QCOMPARE(read(0), 0);

        // Reports again: the first one ends it, and reads show the write.
        rig.bus->setSilent(0, false);
        pass(3 * UsbBoardDriver::ReportIntervalMs);
        QCOMPARE(read(0), 0x01);
        QCOMPARE(told, QStringList({"0 stopped board silent", "0 coming "}));
        // Watched again: a second silence is told again.
        rig.bus->setSilent(0, true);
        pass(InputSilence::SilentAfterMs + InputSilence::CheckMs);
        QCOMPARE(told.size(), 3);
        QCOMPARE(told.last(), "0 stopped board silent");
        driver.setInputFlowHandler({});
    }

    // --trace-board puts the tracing driver in front: the handler still
    // reaches the USB driver.
    void inputFlowHandlerPassesTheTracingDriver()
    {
        auto owned = std::make_unique<EmulatedK8055Bus>(QList<int>{0});
        EmulatedK8055Bus &bus = *owned;
        ManualClock usbClock;
        TracingDriver driver(std::make_unique<UsbBoardDriver>(std::move(owned), usbClock),
                             [](const QString &) {});
        QCOMPARE(driver.SearchDevices(), 1);
        QStringList told;
        driver.setInputFlowHandler([&](qint32 address, bool coming, const QString &fault) {
            told << QStringLiteral("%1 %2 %3")
                        .arg(address)
                        .arg(coming ? "coming" : "stopped", fault);
        });
        for (int i = 0; i < UsbBoardDriver::InputsStopAfterFailures; ++i)
            bus.failInput(0, QStringLiteral("babble"));
        QTRY_COMPARE_WITH_TIMEOUT(told, QStringList{"0 stopped babble"}, WaitMs);
    }
};

DORIX_TEST_SUITE(UsbBoardDriverTest, "usb_board_driver_test")
#include "usb_board_driver_test.moc"
