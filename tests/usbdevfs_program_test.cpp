#include "support/LoopbackClient.h"
#include "support/ProgramProcess.h"
#include "support/Suites.h"
#include "support/UsbdevfsK8055Bus.h"
#include "support/Waits.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The answer's body, or the whole response when it has none.
QByteArray ask(quint16 port, const QByteArray &command)
{
    const QByteArray response =
        exchange(port, "GET /DORIX-COMMAND/" + command + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const qsizetype body = response.indexOf("\r\n\r\n");
    return body < 0 ? response : response.mid(body + 4);
}

// The whole program on boards emulated at the kernel boundary: started with
// umockdev's preload library, its libusb finds them through the test's
// testbed, and their ioctls are answered by the model in this process.
struct UsbProgram {
    explicit UsbProgram(UsbdevfsK8055Bus &bus, const QString &open)
        : process({QStringLiteral("--open=") + open, QStringLiteral("--origin=*")})
    {
        process.addEnvironment(bus.umockdevEnvironment());
    }
    ProgramProcess process;
};

} // namespace

class UsbdevfsProgramTest : public QObject
{
    Q_OBJECT
private slots:
    void servesRealBoardsHeadlessAndTakesThemBackAfterAnUnplug()
    {
        UsbdevfsK8055Bus bus;
        bus.plug(0);
        bus.plug(2);
        bus.setAnalogInputs(2, 7, 8);
        bus.setDigitalInputs(2, 0x05);
        UsbProgram program(bus, "0,2");
        QVERIFY2(program.process.start(), qPrintable(program.process.output()));
        const quint16 port = program.process.port();
        // Reports since the boards were opened show the inputs.
        QTRY_VERIFY_WITH_TIMEOUT(bus.inputReports(2) >= 3, WaitMs);

        QCOMPARE(ask(port, "CARD2/readallinputs()"), "7|8|5|1|0");
        QCOMPARE(ask(port, "CARD2/writealldigital(3)"), "OK");
        QTRY_COMPARE_WITH_TIMEOUT(bus.digitalOutputs(2), quint8(3), WaitMs);
        QCOMPARE(ask(port, "CARD1/readallinputs()"), "Error");

        bus.unplug(2);
        QCOMPARE(ask(port, "CARD2/readalldigital()"), "0");
        QCOMPARE(ask(port, "CARD0/readalldigital()"), "0");
        bus.plug(2);
        bus.setDigitalInputs(2, 0x10);
        QVERIFY2(program.process.waitForLogLine(
                     "K8055 Card Addr. 2 is back: outputs and debounce times restored"),
                 qPrintable(program.process.output()));
        QTRY_COMPARE_WITH_TIMEOUT(bus.digitalOutputs(2), quint8(3), WaitMs);
        // Reports since then show the inputs (a read at once might give up
        // its wait on a busy machine: the emulation's timing is not the board's).
        QTRY_VERIFY_WITH_TIMEOUT(bus.inputReports(2) >= 3, WaitMs);
        QCOMPARE(ask(port, "CARD2/readalldigital()"), "16");
        QCOMPARE(ask(port, "CARD2/readbackdigitalout()"), "3");

        // The close sequence clears the outputs of the boards found.
        QCOMPARE(program.process.stop(), 0);
        QCOMPARE(bus.digitalOutputs(2), quint8(0));
    }

    void boardWithoutPermissionIsSaidAndTheOthersServed()
    {
        if (geteuid() != 0)
            QSKIP("needs root to run the program as the unprivileged user nobody");
        if (!QFile::exists("/usr/bin/setpriv"))
            QSKIP("setpriv (util-linux) is not installed");
        UsbdevfsK8055Bus bus;
        bus.plug(0);
        bus.plug(1);
        bus.setAnalogInputs(1, 33, 44);
        UsbProgram program(bus, "0,1");
        program.process.setLauncher(
            {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});

        // Everything of the testbed open to all but board 0's device node, as
        // a udev rule that is missing would leave it.
        QCOMPARE(QProcess::execute("chmod", {"-R", "a+rwX", bus.rootDir()}), 0);
        QVERIFY(chmod(qPrintable(bus.rootDir() + bus.deviceNode(0)), 0600) == 0);
        chmod(qPrintable(program.process.settingsDir()), 0777);

        QVERIFY2(program.process.start(), qPrintable(program.process.output()));
        const quint16 port = program.process.port();
        QTRY_VERIFY_WITH_TIMEOUT(bus.inputReports(1) >= 3, WaitMs); // reports since the open
        QCOMPARE(ask(port, "CARD1/readanalogchannel(2)"), "44");
        QCOMPARE(ask(port, "CARD0/readanalogchannel(2)"), "Error");
        QVERIFY2(program.process.output().contains(
                     QStringLiteral("k8055-dorix: no permission to open the K8055 board with "
                                    "address 0 (USB bus 001 device %1) at %2: install the udev "
                                    "rule packaging/60-k8055.rules and add the user to the group "
                                    "plugdev (see packaging/README.md)")
                         .arg(bus.deviceNumber(0), 3, 10, QLatin1Char('0'))
                         .arg(bus.deviceNode(0))),
                 qPrintable(program.process.output()));
    }
};

DORIX_TEST_SUITE(UsbdevfsProgramTest, "usbdevfs_program_test")
#include "usbdevfs_program_test.moc"
