#include "board/usb/LibusbTransport.h"
#include "board/usb/UsbBoardDriver.h"
#include "support/UsbdevfsK8055Bus.h"

#include <QTest>

namespace
{

QStringList warnings;

void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        warnings << message;
}

struct CollectWarnings {
    CollectWarnings() { warnings.clear(); }
    ~CollectWarnings() { qInstallMessageHandler(previous); }
    QtMessageHandler previous = qInstallMessageHandler(collect);
};

} // namespace

// The real driver, libusb transport and event pump against boards emulated at
// the usbdevfs boundary.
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

        CollectWarnings collecting;
        UsbBoardDriver driver(std::make_unique<LibusbTransport>());
        QCOMPARE(driver.SearchDevices(), 0b0101);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
        for (int address : {0, 2}) {
            QVERIFY(!bus.kernelDriverBound(address));
            QVERIFY(bus.interfaceClaimed(address));
        }
        QCOMPARE(bus.foreignDeviceCalls(), 0);
        QCOMPARE(driver.SetCurrentDevice(2), 2);
        QCOMPARE(driver.SetCurrentDevice(1), -1);

        // Found boards get the kept state (all off) once.
        QTRY_COMPARE(bus.received(0), QList<K8055::Report>{K8055::outputReport({})});
        QTRY_COMPARE(bus.received(2), QList<K8055::Report>{K8055::outputReport({})});
    }
};

QTEST_GUILESS_MAIN(UsbdevfsDriverTest)
#include "usbdevfs_driver_test.moc"
