// How soon a board that falls silent (its input transfers neither end nor
// fail) is told as an outage, on the real driver, libusb transport and event
// pump against a board emulated at the usbdevfs boundary (umockdev, as the
// usbdevfs_* suites). For each round: the time from the last report the host
// reaped to the protocol log line "inputs stopped coming", and from the board
// answering again to "inputs are back"; per round, median and maximum.
//
//   usb_silent_board [ROUNDS]   (default 10)

#include "board/InputOutages.h"
#include "board/usb/LibusbTransport.h"
#include "board/usb/UsbBoardDriver.h"
#include "core/IntervalTimer.h"
#include "core/ProtocolLog.h"
#include "support/UsbdevfsK8055Bus.h"
#include "support/Waits.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void printFigures(const char *name, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-34s median %.1f ms, min %.1f ms, max %.1f ms\n", name, ms[ms.size() / 2],
                ms.front(), ms.back());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    UsbdevfsK8055Bus bus;
    bus.plug(0);
    PreciseTimerSource timers;
    UsbBoardDriver driver(std::make_unique<LibusbTransport>(), timers, 2000);
    ProtocolLog log;
    InputOutages outages(driver, log, timers);
    Clock::time_point stoppedAt;
    Clock::time_point backAt;
    QObject::connect(&log, &ProtocolLog::lineAppended, [&](const QString &line) {
        if (line.contains(QStringLiteral("inputs stopped coming")))
            stoppedAt = Clock::now();
        else if (line.contains(QStringLiteral("inputs are back")))
            backAt = Clock::now();
    });
    if (driver.SearchDevices() != 1) {
        std::fprintf(stderr, "the emulated board was not found\n");
        return 1;
    }
    std::printf("silent board, %d rounds (looks every %d ms, silent after %d quiet looks)\n",
                rounds, InputSilence::CheckMs, InputSilence::QuietChecks);
    std::vector<double> detection;
    std::vector<double> back;
    for (int round = 0; round < rounds; ++round) {
        // Reports coming for a while first, as on a board in use.
        const int reports = bus.inputReports(0);
        if (!waitUntil([&] { return bus.inputReports(0) >= reports + 20; }, 10000)) {
            std::fprintf(stderr, "the board sends no reports\n");
            return 1;
        }
        const qsizetype lines = log.lineCount();
        bus.setInputsSilent(0, true);
        if (!waitUntil([&] { return log.lineCount() > lines; }, 10000)) {
            std::fprintf(stderr, "round %d: the silence was never told\n", round + 1);
            return 1;
        }
        detection.push_back(msBetween(bus.lastInputReportAt(0), stoppedAt));
        const Clock::time_point answering = Clock::now();
        bus.setInputsSilent(0, false);
        if (!waitUntil([&] { return log.lineCount() > lines + 1; }, 10000)) {
            std::fprintf(stderr, "round %d: the inputs were never back\n", round + 1);
            return 1;
        }
        back.push_back(msBetween(answering, backAt));
        std::printf("  round %2d: last report -> stopped %.1f ms, answering -> back %.1f ms\n",
                    round + 1, detection.back(), back.back());
    }
    printFigures("last report -> \"stopped coming\"", detection);
    printFigures("answering -> \"inputs are back\"", back);
    return 0;
}
