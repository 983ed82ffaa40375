// Recovery of a board whose input transfers fail, on the real driver, libusb
// transport and event pump against a board emulated at the usbdevfs boundary
// (umockdev, as the usbdevfs_* suites). For each kind of fault, runs of
// failed transfers; prints the time from the board answering again (its
// last failed transfer ended) to the first read that shows the inputs set
// during the fault, per run and as median and maximum.
//
//   usb_pipe_faults [ROUNDS [RUN]]   (default 5 rounds of 30 failed transfers)

#include "board/usb/LibusbTransport.h"
#include "board/usb/UsbBoardDriver.h"
#include "core/IntervalTimer.h"
#include "support/UsbdevfsK8055Bus.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

using Fault = UsbdevfsK8055Bus::InputFault;

// Milliseconds from the board answering again to the first fresh read, or
// -1 when it never came within 10 s.
double oneRound(UsbBoardDriver &driver, UsbdevfsK8055Bus &bus, Fault fault, int run, quint8 inputs)
{
    bus.failInputs(0, fault, run);
    bus.setDigitalInputs(0, inputs);
    if (!waitUntil([&] { return bus.inputsAnswer(0); }, 60000))
        return -1;
    QElapsedTimer sinceAnswering;
    sinceAnswering.start();
    const bool fresh = waitUntil(
        [&] {
            driver.SetCurrentDevice(0);
            return driver.ReadAllDigital() == inputs;
        },
        10000);
    return fresh ? double(sinceAnswering.nsecsElapsed()) / 1e6 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int run = argc > 2 ? std::max(1, atoi(argv[2])) : 30;

    UsbdevfsK8055Bus bus;
    bus.plug(0);
    PreciseTimerSource timers;
    UsbBoardDriver driver(std::make_unique<LibusbTransport>(), timers, 2000);
    if (driver.SearchDevices() != 1) {
        std::fprintf(stderr, "the emulated board was not found\n");
        return 1;
    }
    const struct {
        const char *name;
        Fault fault;
    } kinds[] = {{"stall (EPIPE)", Fault::Stall},
                 {"protocol error (EPROTO)", Fault::ProtocolError},
                 {"babble (EOVERFLOW)", Fault::Babble}};
    std::printf("board answering again -> first fresh read, %d rounds of %d failed transfers\n",
                rounds, run);
    quint8 inputs = 0;
    for (const auto &kind : kinds) {
        std::vector<double> ms;
        for (int round = 0; round < rounds; ++round) {
            inputs = quint8((inputs + 1) & 0x1F);
            ms.push_back(oneRound(driver, bus, kind.fault, run, inputs));
            std::printf("  %-24s round %d: %.1f ms\n", kind.name, round + 1, ms.back());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%-26s median %.1f ms, max %.1f ms\n", kind.name, ms[ms.size() / 2], ms.back());
    }
    return 0;
}
