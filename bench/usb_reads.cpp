// Reads of USB boards under load: four cards open, clients polling jsonstatus
// round the four cards, a generator at 1 ms ticks on card 0. Once on
// simulated boards, once on the USB driver over the C++ stand-in of the bus
// with the board's timing (a report every 10 ms, 10 ms per output transfer).
// Prints requests per second, the longest event-loop stall, the generator's
// running time against the nominal one, input reports per second per board
// and how many reads waited for a report inside the call (blocking the loop).
//
//   usb_reads [SECONDS [CLIENTS [nogenerator]]]   (default 5 s, 10 clients)

#include "app/StallMonitor.h"
#include "board/DeviceSearch.h"
#include "board/SimulatedBoardDriver.h"
#include "board/usb/UsbBoardDriver.h"
#include "program/Program.h"
#include "server/ServerLifecycle.h"
#include "supervision/Generators.h"
#include "support/EmulatedK8055Bus.h"
#include "support/LoadGenerator.h"
#include "support/LoopbackClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// One request over a fresh connection, read until the server closes; the
// whole response.
QByteArray fetch(quint16 port, const QByteArray &request)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Bounded: the bench ends even if the server stops answering.
    const timeval limit{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
              ::write(fd, request.constData(), request.size()) == request.size();
    char buffer[4096];
    QByteArray response;
    for (ssize_t n; ok && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        response.append(buffer, n);
    ::close(fd);
    return ok ? response : QByteArray();
}

bool exchangeBlocking(quint16 port, const QByteArray &request)
{
    const QByteArray response = fetch(port, request);
    return response.startsWith("HTTP/1.1 200 OK") && response.contains("\"COUNTER\"");
}

QByteArray commandRequest(int card, const QByteArray &command)
{
    return "GET /DORIX-COMMAND/CARD" + QByteArray::number(card) + "/" + command +
           " HTTP/1.1\r\n\r\n";
}

// Freshness: a client writes the digital outputs of card 1 and reads its
// inputs at once, Pairs times, while nothing else runs. The loopback wiring
// shows outputs 1 to 5 on the inputs.
struct Freshness {
    int shown = 0;
    double p50Ms = 0;
    double p99Ms = 0;
};
constexpr int Pairs = 100;

Freshness readsAfterWrites(quint16 port)
{
    Freshness result;
    std::vector<double> latencies;
    std::atomic<bool> done{false};
    std::thread client([&] {
        for (int i = 0; i < Pairs; ++i) {
            const int value = 1 + i % 31;
            fetch(port, commandRequest(1, "writealldigital(" + QByteArray::number(value) + ")"));
            QElapsedTimer timer;
            timer.start();
            const QByteArray response = fetch(port, commandRequest(1, "readalldigital()"));
            latencies.push_back(timer.nsecsElapsed() / 1e6);
            if (response.endsWith("\r\n\r\n" + QByteArray::number(value)))
                ++result.shown;
        }
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    client.join();
    result.p50Ms = percentile(latencies, 0.50);
    result.p99Ms = percentile(latencies, 0.99);
    return result;
}

struct Figures {
    double rate = 0;
    QString stall;
    double generatorSeconds = 0;
    std::vector<double> reportsPerSecond;
    int blockingWaits = 0;
    Freshness freshness;
};

bool withGenerator = true;

Figures run(std::unique_ptr<BoardDriver> driver, EmulatedK8055Bus *bus, int seconds, int clients)
{
    Program program(std::move(driver));
    program.deviceSearch().SearchDevBTClick();
    for (int card = 0; card < 4; ++card)
        program.card(card).openBox.setChecked(true);
    const quint16 port = freeLoopbackPort();
    program.server().portEdit.setText(QString::number(port));
    program.lifecycle().WEBServerBTClick();

    // 10 Hz: 100 steps per period, a tick every millisecond.
    program.generators().GeneratorFrequencyCmd(0, "1", "10");
    program.generators().GeneratorTimeIntervalCmd(0, "1", QString::number(seconds));
    if (bus)
        bus->resetCounts();

    StallMonitor monitor;
    std::atomic<bool> stop{false};
    std::atomic<qint64> answered{0};
    std::vector<std::thread> threads;
    QElapsedTimer clock;
    clock.start();
    qint64 generatorNs = 0;
    if (withGenerator)
        program.generators().GeneratorStartCmd(0, "1");
    else
        generatorNs = qint64(seconds) * 1000000000;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            // The clients give way to the server's thread, so that a stall
            // measured is the server's own and not the machine's sharing of
            // its cores between them.
            setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 19);
            for (int i = c; !stop; ++i) {
                const QByteArray request = "GET /DORIX-COMMAND/CARD" + QByteArray::number(i % 4) +
                                           "/jsonstatus() HTTP/1.1\r\n\r\n";
                if (exchangeBlocking(port, request))
                    ++answered;
            }
        });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!generatorNs && !program.generators().isRunning(0, 1))
            generatorNs = clock.nsecsElapsed();
        if (clock.elapsed() >= seconds * 1000 + 500 && generatorNs)
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    const double elapsed = clock.nsecsElapsed() / 1e9;
    stop = true;
    // Counted now: the boards go on reporting while the clients end.
    std::vector<double> reportsPerSecond;
    if (bus)
        for (int card = 0; card < 4; ++card)
            reportsPerSecond.push_back(bus->inputTransfers(card) / elapsed);
    int blockingWaits = 0;
    if (bus)
        for (int card = 0; card < 4; ++card)
            blockingWaits += bus->inputWaits(card);
    const QString stall = monitor.report();
    // Requests still in flight are answered; then every client has ended.
    QEventLoop drain;
    QTimer::singleShot(1000, &drain, &QEventLoop::quit);
    drain.exec();
    for (std::thread &thread : threads)
        thread.join();

    Figures figures;
    figures.rate = answered / elapsed;
    figures.stall = stall;
    figures.generatorSeconds = generatorNs / 1e9;
    figures.reportsPerSecond = reportsPerSecond;
    figures.blockingWaits = blockingWaits;
    figures.freshness = readsAfterWrites(port);
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? atoi(argv[1]) : 5;
    const int clients = argc > 2 ? atoi(argv[2]) : 10;
    withGenerator = !(argc > 3 && QByteArray(argv[3]) == "nogenerator");

    const Figures simulated = run(std::make_unique<SimulatedBoardDriver>(QList<int>{0, 1, 2, 3}),
                                  nullptr, seconds, clients);
    auto owned = std::make_unique<EmulatedK8055Bus>(QList<int>{0, 1, 2, 3});
    EmulatedK8055Bus *bus = owned.get();
    bus->setReportIntervalMs(UsbBoardDriver::ReportIntervalMs);
    PreciseTimerSource usbTimers;
    bus->setTransferTimeMs(UsbBoardDriver::ReportIntervalMs);
    const Figures usb =
        run(std::make_unique<UsbBoardDriver>(std::move(owned), usbTimers), bus, seconds, clients);

    std::printf("%d clients polling jsonstatus round 4 cards, %s, %d s\n", clients,
                withGenerator ? "generator at 1 ms ticks on card 0" : "no generator", seconds);
    for (const auto &[name, f] : {std::pair{"simulated", simulated}, std::pair{"usb", usb}}) {
        std::printf("%-10s %8.0f requests/s  generator %.3f s (nominal %d s, %+.2f %%)  %s\n", name,
                    f.rate, f.generatorSeconds, seconds,
                    100.0 * (f.generatorSeconds - seconds) / seconds, qPrintable(f.stall));
        if (!f.reportsPerSecond.empty())
            std::printf("           input reports per second per board: %.1f %.1f %.1f %.1f; "
                        "reads that waited in the call: %d\n",
                        f.reportsPerSecond[0], f.reportsPerSecond[1], f.reportsPerSecond[2],
                        f.reportsPerSecond[3], f.blockingWaits);
        std::printf("           read after a write on card 1 (generator off): shows it %d of "
                    "%d, answered in p50 %.1f ms, p99 %.1f ms\n",
                    f.freshness.shown, Pairs, f.freshness.p50Ms, f.freshness.p99Ms);
    }
    std::printf("usb/simulated request rate: %.2f\n", usb.rate / simulated.rate);
    return 0;
}
