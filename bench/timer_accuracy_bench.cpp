// Timer accuracy of the generators and the command time-out, on a simulated
// board, idle and under a steady load of remote requests from a second
// process on loopback.
//
//   timer_accuracy_bench [--rate N]     runs the measurements, prints figures
//   timer_accuracy_bench --load PORT N  the load tool: N requests per second to
//                                       card 1 until "stop" arrives on stdin

#include "board/DeviceSearch.h"
#include "board/SimulatedBoardDriver.h"
#include "program/Program.h"
#include "server/ServerLifecycle.h"
#include "supervision/Generators.h"
#include "supervision/TimeOutWatchdog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

namespace
{

// One analog output to card 0. The time is in nanoseconds on the board's own clock, which starts
// when the board is built.
struct Write {
    qint64 ns;
    int value;
};

// The simulated boards, with the time of every analog write to card 0.
class TimingBoard : public SimulatedBoardDriver
{
public:
    TimingBoard() : SimulatedBoardDriver({0, 1}) { clock.start(); }

    qint32 SetCurrentDevice(qint32 address) override
    {
        // OutputAnalogChannel is not told the card, so the last selected one is kept here. Without
        // it the load's writes to card 1 would count as card 0's.
        m_card = address;
        return SimulatedBoardDriver::SetCurrentDevice(address);
    }
    void OutputAnalogChannel(qint32 channel, qint32 data) override
    {
        // Stamped before the simulated board does its work, so that its time is not part of the
        // figure. Channel 1 goes to index 0, channel 2 to index 1.
        if (m_card == 0 && (channel == 1 || channel == 2))
            writes[channel - 1].push_back({clock.nsecsElapsed(), data});
        SimulatedBoardDriver::OutputAnalogChannel(channel, data);
    }

    QElapsedTimer clock;
    std::vector<Write> writes[2];

private:
    int m_card = 0;
};

// Runs the event loop until `done` holds or the deadline passes.
bool runUntil(const std::function<bool()> &done, int deadlineMs)
{
    // The nested loop keeps the program's timers and sockets running in this thread while the
    // caller waits. Polling may notice the end some 20 ms late, which does not matter to the
    // figures: they come from the times of the writes.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(deadlineMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    // Asked once more, so a condition met between the last poll and the deadline still counts.
    return done();
}

// Runs generator 1 of card 0 for 10 s and compares each write with an ideal schedule. The interval
// is the tick in milliseconds that belongs to the frequency; nothing here checks the pair, and a
// wrong one falsifies every figure.
void generatorRun(Program &program, TimingBoard &board, const char *frequency, int interval,
                  const char *condition)
{
    Generators &generators = program.generators();
    board.writes[0].clear();
    // A falling ramp changes the value on every tick, so every tick writes.
    generators.GeneratorTypeCmd(0, "1", "4");
    generators.GeneratorFrequencyCmd(0, "1", frequency);
    generators.GeneratorTimeIntervalCmd(0, "1", "10");
    // Taken before the start command, so the time that command needs counts as lateness.
    const qint64 start = board.clock.nsecsElapsed();
    generators.GeneratorStartCmd(0, "1");
    if (!runUntil([&] { return !generators.isRunning(0, 1); }, 30000)) {
        std::printf("generator %s Hz, %s: did not stop within 30 s\n", frequency, condition);
        // Stopped by hand, or it would run on into the next measurement.
        generators.GeneratorStopCmd(0, "1");
        return;
    }
    const std::vector<Write> &writes = board.writes[0];
    // The last write is the clear after the last tick, in the same handler.
    const qint64 ticks = qint64(writes.size()) - 1;
    // One tick more than the intervals in 10 s: 1001 at 10 ms, 10001 at 1 ms.
    const qint64 expected = 10000 / interval + 1;
    qint64 worstLate = 0;
    qint64 worstGap = 0;
    for (qint64 k = 1; k <= ticks; ++k) {
        // Measured from the start and not from the previous tick, so drift adds up: at 10 ms, tick
        // 3 is due 30 ms after the start. An early tick gives a negative value, which the maximum
        // ignores.
        const qint64 nominal = start + k * interval * 1000000LL;
        worstLate = std::max(worstLate, writes[k - 1].ns - nominal);
        // The gap includes the interval itself: a punctual 10 ms tick shows 10 ms, not 0.
        const qint64 previous = k == 1 ? start : writes[k - 2].ns;
        worstGap = std::max(worstGap, writes[k - 1].ns - previous);
    }
    const double real = double(writes.back().ns - start) / 1e9;
    // 1001 ticks of 10 ms make 10.01 s, so even a perfect run shows +0.10% against 10 s. That is
    // why both percentages are printed.
    const double nominal = double(expected * interval) / 1000.0;
    std::printf("generator %5s Hz (%2d ms ticks), %-9s: %6lld values written (expected %lld), "
                "running time %.3f s (nominal %.3f s, %+.2f%%; vs 10 s %+.2f%%), "
                "worst tick lateness %.2f ms, worst gap %.2f ms\n",
                frequency, interval, condition, (long long)ticks, (long long)expected, real,
                nominal, (real / nominal - 1) * 100, (real / 10.0 - 1) * 100, worstLate / 1e6,
                worstGap / 1e6);
}

// The time-out's action sets analog channel 2 of card 0. The generator and the load leave that
// channel alone, so its first recorded write marks the expiry.
void timeOutRuns(Program &program, TimingBoard &board, const char *condition)
{
    TimeOutModel &timeOut = program.card(0).timeOut;
    timeOut.enableBox.setChecked(true);
    timeOut.seconds.setValue(2);
    timeOut.action(TimeOutModel::Analog2).enabled->setChecked(true);
    timeOut.action(TimeOutModel::Analog2).value->setValue(7);
    qint64 worst = 0;
    qint64 sum = 0;
    constexpr int runs = 5;
    for (int i = 0; i < runs; ++i) {
        // Emptied before the restart, or the previous expiry would end the wait at once.
        board.writes[1].clear();
        const qint64 start = board.clock.nsecsElapsed();
        program.watchdog().RestartTimeOut(0);
        if (!runUntil([&] { return !board.writes[1].empty(); }, 5000)) {
            std::printf("time-out, %s: no expiry within 5 s\n", condition);
            return;
        }
        // The constant must match the 2 s set above: a write 2.003 s after the start is 3 ms late.
        const qint64 late = board.writes[1].front().ns - start - 2000000000LL;
        worst = std::max(worst, late);
        sum += late;
    }
    timeOut.enableBox.setChecked(false);
    std::printf("time-out 2 s, %-9s: %d expiries, mean lateness %.2f ms, worst %.2f ms\n",
                condition, runs, sum / runs / 1e6, worst / 1e6);
}

// Port 0 lets the system choose. The probe gives the port up on return, so the caller has to check
// that its server really got it.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The load tool: paced requests, one connection each, as browsers send them.
int runLoad(quint16 port, int rate)
{
    const QByteArray commands[] = {
        "readanalogchannel(1)",
        "outputanalogchannel(1,%1)",
        "readstatus()",
        "writealldigital(%1)",
    };
    qint64 sent = 0;
    qint64 answered = 0;
    qint64 failed = 0;
    int open = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    pace.setInterval(1);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        // The number due by now follows from the clock, not from counting ticks, so a late tick is
        // made up for: at 1000 per second, 250 are due after 250 ms.
        const qint64 due = clock.elapsed() * rate / 1000;
        // At most 200 connections are open at once. When the server falls behind, sending pauses
        // and the real rate drops below the requested one.
        while (sent < due && open < 200) {
            QByteArray command = commands[sent % 4];
            // The value stays within 0 to 255. Commands without a placeholder pass unchanged.
            command.replace("%1", QByteArray::number(sent % 256));
            const QByteArray request = "GET /DORIX-COMMAND/CARD1/" + command +
                                       " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                       "Origin: http://bench.example\r\n\r\n";
            auto *socket = new QTcpSocket;
            ++sent;
            ++open;
            // Shared by this socket's handlers; one received byte is enough to count as answered.
            auto got = std::make_shared<bool>(false);
            QObject::connect(socket, &QTcpSocket::connected, socket,
                             [socket, request] { socket->write(request); });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, got] {
                socket->readAll();
                *got = true;
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [&, socket, got] {
                *got ? ++answered : ++failed;
                --open;
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                             [&, socket, got](QAbstractSocket::SocketError error) {
                                 if (error == QAbstractSocket::RemoteHostClosedError)
                                     return; // the normal end, counted on disconnect
                                 // A refused connection, for one, never reaches the disconnect
                                 // handler, so it is counted and its slot freed here.
                                 ++failed;
                                 --open;
                                 // Drops the signal handlers, not the connection, so a later
                                 // disconnect signal cannot count this request twice.
                                 socket->disconnect();
                                 socket->deleteLater();
                             });
            socket->connectToHost(QHostAddress::LocalHost, port);
        }
    });
    QSocketNotifier stdinWatch(STDIN_FILENO, QSocketNotifier::Read);
    // The input is not read: any text, or its end, stops the load. Requests still open then are
    // neither answered nor failed.
    QObject::connect(&stdinWatch, &QSocketNotifier::activated, [&] {
        pace.stop();
        const double seconds = clock.elapsed() / 1000.0;
        std::printf("load: %lld requests in %.1f s (%.0f/s), %lld answered, %lld failed\n",
                    (long long)sent, seconds, sent / seconds, (long long)answered,
                    (long long)failed);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    pace.start();
    return QCoreApplication::exec();
}

void runPhases(Program &program, TimingBoard &board, const char *condition)
{
    generatorRun(program, board, "1", 10, condition);
    generatorRun(program, board, "10", 1, condition);
    timeOutRuns(program, board, condition);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program starts itself again as the load tool, so that producing the load takes no time
    // from the event loop being measured.
    if (args.size() == 4 && args[1] == "--load")
        return runLoad(quint16(args[2].toUInt()), args[3].toInt());
    int rate = 1000;
    if (args.size() == 3 && args[1] == "--rate")
        rate = args[2].toInt();

    auto owned = std::make_unique<TimingBoard>();
    // Taken before the move; the program owns the board from then on.
    TimingBoard &board = *owned;
    Program program(std::move(owned));
    program.deviceSearch().SearchDevBTClick();
    program.card(0).openBox.setChecked(true);
    program.card(1).openBox.setChecked(true);
    program.log().clear();

    runPhases(program, board, "idle");

    const quint16 port = freePort();
    program.server().portEdit.setText(QString::number(port));
    program.lifecycle().WEBServerBTClick();
    if (!program.server().isRunning()) {
        std::printf("server did not start on port %u: no figures under load\n", port);
        return 1;
    }
    qint64 served = 0;
    QObject::connect(&program.log(), &ProtocolLog::lineAppended, [&] { ++served; });
    QProcess load;
    // Errors go straight to the terminal, while standard output is kept and printed at the end.
    load.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    load.start(QCoreApplication::applicationFilePath(),
               {"--load", QString::number(port), QString::number(rate)});
    if (!load.waitForStarted()) {
        std::printf("load tool did not start\n");
        return 1;
    }
    // Let the load settle before measuring.
    runUntil([] { return false; }, 1000);
    const QString loaded = QStringLiteral("%1 req/s").arg(rate);
    runPhases(program, board, qPrintable(loaded));
    load.write("stop\n");
    load.closeWriteChannel();
    // Running the loop delivers the stop text and lets the server go on answering meanwhile.
    runUntil([&] { return load.state() == QProcess::NotRunning; }, 10000);
    if (load.state() != QProcess::NotRunning) {
        load.kill();
        load.waitForFinished();
    }
    std::printf("%s", load.readAllStandardOutput().constData());
    std::printf("server: %lld request lines logged during the load\n", (long long)served);
    return 0;
}
