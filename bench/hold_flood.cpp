// One client floods card 0 with write/read pairs, each on a connection of its
// own, and reads none of the answers; meanwhile another client (another
// address) asks card 0 for readanalogchannel(1). Prints how long that other
// client waited for its answer, and what became of the flood (answered,
// refused as busy, unanswered), per round and as median and maximum. Once on
// a simulated board, once on the USB driver over the tests' stand-in bus
// with the board's timing (a report every 10 ms, 10 ms per output transfer),
// where every read after a write waits for the board.
//
//   hold_flood [PAIRS [ROUNDS]]   (default 400 pairs, 5 rounds)

#include "HoldFlood.h"

#include "board/SimulatedBoardDriver.h"
#include "board/usb/UsbBoardDriver.h"
#include "core/IntervalTimer.h"
#include "support/EmulatedK8055Bus.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? atoi(argv[1]) : 400;
    const int rounds = argc > 2 ? atoi(argv[2]) : 5;
    makeRoomForFlood(pairs);

    const auto simulated =
        floodRounds(std::make_unique<SimulatedBoardDriver>(QList<int>{0}), pairs, rounds);
    auto bus = std::make_unique<EmulatedK8055Bus>(QList<int>{0});
    bus->setReportIntervalMs(UsbBoardDriver::ReportIntervalMs);
    bus->setTransferTimeMs(UsbBoardDriver::ReportIntervalMs);
    PreciseTimerSource usbTimers; // the bus reports on its own: the silence watch runs
    const auto usb =
        floodRounds(std::make_unique<UsbBoardDriver>(std::move(bus), usbTimers), pairs, rounds);

    std::printf("%d write/read pairs on card 0 from 127.0.0.1, each on its own connection, "
                "answers not read; then readanalogchannel(1) from 127.0.0.2\n",
                pairs);
    printFloodRounds("simulated", simulated);
    printFloodRounds("usb", usb);
    return 0;
}
