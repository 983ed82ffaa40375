#include "board/usb/LibusbTransport.h"
#include "board/usb/UsbBoardDriver.h"
#include "core/IntervalTimer.h"
#include "support/Suites.h"

#include <QFileInfo>
#include <QTest>

namespace
{

QStringList warnings;

void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        warnings << message;
}

} // namespace

// The real bus, wherever the tests run: usually no board, often (in a
// container) no USB at all. The search must then find nothing, say why at
// most once, and leave every operation harmless.
class LibusbTransportTest : public QObject
{
    Q_OBJECT
private slots:
    void searchWithoutBoardsSaysWhyOnce()
    {
        warnings.clear();
        struct Collecting {
            QtMessageHandler previous = qInstallMessageHandler(collect);
            ~Collecting() { qInstallMessageHandler(previous); }
        } collecting;

        PreciseTimerSource timers;
        UsbBoardDriver driver(std::make_unique<LibusbTransport>(), timers);
        if (driver.SearchDevices() != 0)
            QSKIP("a K8055 board is connected to this machine");
        QCOMPARE(driver.SearchDevices(), 0);
        driver.SetCurrentDevice(0);
        driver.WriteAllDigital(0xFF);
        QCOMPARE(driver.ReadBackDigitalOut(), 0xFF);
        QCOMPARE(driver.ReadAnalogChannel(1), 0);
        driver.CloseDevice();

        const QStringList unavailable = warnings.filter("USB cannot be used");
        QVERIFY2(unavailable.size() <= 1, qPrintable(warnings.join(u'\n')));
        if (!QFileInfo::exists("/dev/bus/usb")) {
            QCOMPARE(unavailable.size(), 1);
            QVERIFY(unavailable.first().startsWith("k8055-dorix: "));
            QVERIFY(unavailable.first().contains("/dev/bus/usb"));
        }
    }
};

DORIX_TEST_SUITE(LibusbTransportTest, "libusb_transport_test")
#include "libusb_transport_test.moc"
