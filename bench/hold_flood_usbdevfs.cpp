// The flood of hold_flood on a board emulated at the kernel boundary with
// umockdev: the program's real libusb code, the board's 10 ms reports and
// transfers. umockdev's own thread spins, so its figures are slower than
// the stand-in bus's; they show the same bound.
//
//   hold_flood_usbdevfs [PAIRS [ROUNDS]]   (default 400 pairs, 5 rounds)

#include "HoldFlood.h"

#include "board/usb/LibusbTransport.h"
#include "board/usb/UsbBoardDriver.h"
#include "core/IntervalTimer.h"
#include "support/UsbdevfsK8055Bus.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? atoi(argv[1]) : 400;
    const int rounds = argc > 2 ? atoi(argv[2]) : 5;
    makeRoomForFlood(pairs);

    UsbdevfsK8055Bus bus;
    bus.plug(0);
    bus.setLoopback(0, true);
    PreciseTimerSource usbTimers;
    const auto usb = floodRounds(
        std::make_unique<UsbBoardDriver>(std::make_unique<LibusbTransport>(), usbTimers), pairs,
        rounds);

    std::printf("%d write/read pairs on card 0 from 127.0.0.1, each on its own connection, "
                "answers not read; then readanalogchannel(1) from 127.0.0.2\n",
                pairs);
    printFloodRounds("usbdevfs", usb);
    return 0;
}
