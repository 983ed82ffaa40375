#include "board/DeviceSearch.h"
#include "board/usb/UsbBoardDriver.h"
#include "program/Program.h"
#include "server/CommandServer.h"
#include "server/RequestHandler.h"
#include "support/EmulatedK8055Bus.h"
#include "support/ManualClock.h"
#include "support/RequestMix.h"
#include "support/Suites.h"

#include <QTest>

namespace
{

const QByteArray OkHead = RequestMix::okHead();

QByteArray get(const QByteArray &path)
{
    return "GET /DORIX-COMMAND/CARD0/" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// Emulated boards where board 0 can be pulled out in the middle of a request:
// after the driver has waited for a given number of input reports.
class UnpluggingBus : public EmulatedK8055Bus
{
public:
    UnpluggingBus() : EmulatedK8055Bus({0}) {}
    int unplugAfterWaits = -1;

    void waitForInput(int address, int timeoutMs) override
    {
        if (unplugAfterWaits == 0)
            unplug(0);
        if (unplugAfterWaits >= 0)
            --unplugAfterWaits;
        EmulatedK8055Bus::waitForInput(address, timeoutMs);
    }
};

// The program's program on the USB driver over the emulated bus; card 0 open.
struct Rig {
    Rig()
    {
        auto owned = std::make_unique<UnpluggingBus>();
        bus = owned.get();
        program =
            std::make_unique<Program>(std::make_unique<UsbBoardDriver>(std::move(owned), usbClock));
        searchAndOpen();
    }
    void searchAndOpen()
    {
        program->deviceSearch().SearchDevBTClick();
        program->card(0).openBox.setChecked(true);
        bus->completeTransfers();
    }
    QByteArray request(const QByteArray &path)
    {
        return program->requestHandler().handle(QStringLiteral("127.0.0.1"), get(path)).response;
    }

    ManualClock usbClock; // never moved: these boards report only when waited for
    UnpluggingBus *bus;
    std::unique_ptr<Program> program;
};

} // namespace

// A board pulled out while a request is being served: the request is still
// answered, later ones too, and once the board is back and searched for it
// gets the outputs it had, so nothing set before is lost.
class VanishingBoardTest : public QObject
{
    Q_OBJECT
private slots:
    void boardGoneMidRequest_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("readsBefore");
        // A read after a write waits for two reports.
        QTest::newRow("status, at the first report") << QByteArray("readstatus()") << 0;
        QTest::newRow("status, between two reports") << QByteArray("readstatus()") << 1;
        QTest::newRow("json status") << QByteArray("jsonstatus()") << 1;
        QTest::newRow("all inputs") << QByteArray("readallinputs()") << 1;
    }
    void boardGoneMidRequest()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, readsBefore);
        Rig rig;
        BoardDriver &driver = rig.program->driver();
        driver.SetCurrentDevice(0);
        driver.OutputAllAnalog(17, 200);
        driver.WriteAllDigital(0xA5);
        rig.bus->completeTransfers();
        QCOMPARE(rig.request("readallinputs()"), OkHead + "17|200|5|1|0");

        // Written again, so that the request waits for the board.
        driver.SetCurrentDevice(0);
        driver.WriteAllDigital(0xA5);
        rig.bus->completeTransfers();
        rig.bus->unplugAfterWaits = readsBefore;
        const QByteArray answer = rig.request(path);
        QVERIFY2(answer.startsWith(OkHead) && answer.size() > OkHead.size(), answer.constData());
        QCOMPARE(rig.bus->unplugAfterWaits, -1); // it went during this request

        // While it is away its inputs read 0; what it was told to output is kept.
        QCOMPARE(rig.request("readallinputs()"), OkHead + "0|0|0|0|0");
        QCOMPARE(rig.request("readbackanalogout()"), OkHead + "17|200");
        QCOMPARE(rig.request("readbackdigitalout()"), OkHead + "165");

        // Plugged in again it starts all off; the search hands it the kept outputs.
        rig.bus->plug(0);
        rig.searchAndOpen();
        QCOMPARE(rig.bus->rig(0).digitalOut(), quint8(0xA5));
        QCOMPARE(rig.bus->rig(0).analogOut(1), quint8(17));
        QCOMPARE(rig.bus->rig(0).analogOut(2), quint8(200));
        QCOMPARE(rig.request("readallinputs()"), OkHead + "17|200|5|1|0");
    }

    void searchWhileGoneMakesTheCardAnswerError()
    {
        Rig rig;
        rig.bus->unplug(0);
        rig.program->deviceSearch().SearchDevBTClick();
        QCOMPARE(rig.program->log().lines().constLast(),
                 QStringLiteral("No USB device found Error!"));
        QVERIFY(!rig.program->card(0).isAvailable());
        QCOMPARE(rig.request("readallinputs()"), OkHead + "Error");
    }
};

DORIX_TEST_SUITE(VanishingBoardTest, "vanishing_board_test")
#include "vanishing_board_test.moc"
