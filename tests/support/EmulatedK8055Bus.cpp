/*
 * Carries each board's traffic both ways through one Board record per address. A write goes from
 * startWrite through the transfer timer to endTransfer, where receive applies it to the rig;
 * inputReport encodes that rig again and sendReport hands the bytes to the driver. Nothing moves
 * until scan has opened the board. Unplugging leaves the link marked open, so the loss surfaces as
 * Gone at the next report, write or end of a transfer.
 */
#include "support/EmulatedK8055Bus.h"

#include <QThread>

#include <algorithm>

namespace
{

// Where the board puts inputs 1..5 in byte 0 of its input report.
constexpr quint8 InputBits[5] = {0x10, 0x20, 0x01, 0x40, 0x80};

} // namespace

// The timer callbacks capture the address and look the board up when they fire. Both timers must
// exist before a board can be opened, because scan and startWrite use them unchecked.
EmulatedK8055Bus::EmulatedK8055Bus(const QList<int> &plugged)
{
    for (int address = 0; address < 4; ++address) {
        Board &board = m_boards[address];
        board.transferTimer = std::make_unique<QTimer>();
        board.transferTimer->setSingleShot(true);
        QObject::connect(board.transferTimer.get(), &QTimer::timeout,
                         [this, address] { endTransfer(address); });
        board.reportTimer = std::make_unique<QTimer>();
        board.reportTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(board.reportTimer.get(), &QTimer::timeout,
                         [this, address] { sendReport(address); });
    }
    for (int address : plugged)
        plug(address);
}

// Counting the plug-ins keeps an old link dead after a replug: opened at count 1, then unplugged
// and plugged again, it compares 1 with 2 and linkAlive stays false until scan reopens it. An
// address outside 0..3 throws from at().
void EmulatedK8055Bus::plug(int address)
{
    Board &board = m_boards.at(address);
    board.plugged = true;
    ++board.plugCount;
    board.rig = LoopbackBoard();
    board.debounce = {};
    board.prepared.reset();
    board.silent = false;
}

void EmulatedK8055Bus::unplug(int address)
{
    m_boards.at(address).plugged = false;
}

// Takes effect at once on boards already open; the others get their timer started by scan.
void EmulatedK8055Bus::setReportIntervalMs(int ms)
{
    m_reportIntervalMs = ms;
    for (Board &board : m_boards) {
        board.reportTimer->setInterval(ms);
        if (ms > 0 && board.open)
            board.reportTimer->start();
        else
            board.reportTimer->stop();
    }
}

void EmulatedK8055Bus::sendReport(int address)
{
    Board &board = m_boards.at(address);
    if (!board.open)
        return;
    // Tested before silence, so a silent board that was unplugged still reports Gone. Stopping the
    // timer keeps it from repeating that every interval.
    if (!linkAlive(board)) {
        board.reportTimer->stop();
        reportInput(address, Result::Gone, {});
        return;
    }
    if (board.silent)
        return;
    const K8055::Report fresh = inputReport(address);
    // Input lags by one report: if the rig changes from A to B after a report, the next one still
    // carries A and the one after it B. With nothing prepared, the fresh state goes out directly.
    const K8055::Report report = board.prepared.value_or(fresh);
    board.prepared = fresh;
    ++board.inputTransfers;
    reportInput(address, Result::Ok, report);
}

void EmulatedK8055Bus::failInput(int address, const QString &fault)
{
    if (linkAlive(m_boards.at(address)))
        reportInput(address, Result::Failed, {}, fault);
}

quint8 EmulatedK8055Bus::debounceByte(int address, int counter) const
{
    return m_boards.at(address).debounce.at(counter - 1);
}

bool EmulatedK8055Bus::isOpen(int address) const
{
    return linkAlive(m_boards.at(address));
}

void EmulatedK8055Bus::resetCounts()
{
    for (Board &board : m_boards) {
        board.inputTransfers = 0;
        board.inputWaits = 0;
        board.outputTransfers = 0;
        board.received.clear();
    }
}

// Ending a write may make the driver start another from its callback, hence the inner loop. The
// guard stops after 1000 writes per board, so a driver that always writes again cannot hang the
// test.
void EmulatedK8055Bus::completeTransfers()
{
    for (int address = 0; address < 4; ++address)
        for (int guard = 0; m_boards[address].writing && guard < 1000; ++guard)
            endTransfer(address);
}

// Bit n of wanted selects address n, so 5 asks for boards 0 and 2. A board open from before
// appears in present but not in opened.
K8055Transport::ScanResult EmulatedK8055Bus::scan(quint8 wanted)
{
    ScanResult result;
    for (int address = 0; address < 4; ++address) {
        Board &board = m_boards[address];
        if (!(wanted & (1 << address)))
            continue;
        // Closing the stale link first lets a replugged board reopen in this same pass and show up
        // in opened.
        if (board.open && !linkAlive(board))
            close(address);
        if (board.plugged && !board.open) {
            board.open = true;
            board.openedPlug = board.plugCount;
            board.prepared.reset();
            if (m_reportIntervalMs > 0)
                board.reportTimer->start(m_reportIntervalMs);
            result.opened |= quint8(1 << address);
        }
        if (board.open)
            result.present |= quint8(1 << address);
    }
    return result;
}

void EmulatedK8055Bus::waitForInput(int address, int timeoutMs)
{
    Board &board = m_boards.at(address);
    if (!board.open)
        return;
    ++board.inputWaits;
    if (m_reportIntervalMs <= 0 || !linkAlive(board)) {
        sendReport(address);
        return;
    }
    // As the board would: blocked until the next report is due.
    const int due = board.reportTimer->remainingTime();
    // A report due after the timeout is not waited for: with 8 ms to go and a limit of 5, this
    // returns at once and leaves the timer running.
    if (due > timeoutMs)
        return;
    // remainingTime() gives -1 for a stopped timer, which must not reach msleep.
    QThread::msleep(std::max(due, 0));
    // Restarted so that the report sent here replaces the timer's own, and the next follows a full
    // interval later.
    board.reportTimer->start(m_reportIntervalMs);
    sendReport(address);
}

// One write per board may be in flight; a second is refused and not counted.
K8055Transport::Result EmulatedK8055Bus::startWrite(int address, const K8055::Report &report)
{
    Board &board = m_boards.at(address);
    if (!linkAlive(board))
        return Result::Gone;
    if (board.writing)
        return Result::Failed;
    board.writing = true;
    board.inFlight = report;
    ++board.outputTransfers;
    board.transferTimer->start(m_transferTimeMs);
    return Result::Ok;
}

void EmulatedK8055Bus::finishWrite(int address)
{
    Board &board = m_boards.at(address);
    if (!board.writing)
        return;
    // With the board's timing, the transfer takes its time.
    if (m_reportIntervalMs > 0)
        QThread::msleep(std::max(board.transferTimer->remainingTime(), 0));
    endTransfer(address);
}

// A write in flight is dropped without reaching the board and without a reportWriteDone.
void EmulatedK8055Bus::close(int address)
{
    Board &board = m_boards.at(address);
    board.transferTimer->stop();
    board.reportTimer->stop();
    board.writing = false;
    board.open = false;
}

void EmulatedK8055Bus::endTransfer(int address)
{
    Board &board = m_boards.at(address);
    board.transferTimer->stop();
    if (!board.writing)
        return;
    // Cleared before the driver hears of the result, since a write started from that callback
    // would otherwise be refused as Failed.
    board.writing = false;
    if (!linkAlive(board)) {
        reportWriteDone(address, Result::Gone);
        return;
    }
    receive(address, board.inFlight);
    reportWriteDone(address, Result::Ok);
}

// Inputs 1 and 3 set (digitalIn 5) become 0x10 | 0x01 = 0x11. Counters go low byte first: 300 is
// sent as 0x2C, 0x01.
K8055::Report EmulatedK8055Bus::inputReport(int address) const
{
    const LoopbackBoard &rig = m_boards.at(address).rig;
    quint8 digital = 0;
    for (int k = 0; k < 5; ++k)
        if (rig.digitalIn() & (1 << k))
            digital |= InputBits[k];
    const quint16 count1 = rig.counter(1);
    const quint16 count2 = rig.counter(2);
    return {digital,
            quint8(address + 1),
            rig.analogIn(1),
            rig.analogIn(2),
            quint8(count1 & 0xFF),
            quint8(count1 >> 8),
            quint8(count2 & 0xFF),
            quint8(count2 >> 8)};
}

// Byte 0 picks the command. An unknown one is still recorded in received but changes nothing on
// the board.
void EmulatedK8055Bus::receive(int address, const K8055::Report &report)
{
    Board &board = m_boards.at(address);
    board.received << report;
    switch (report[0]) {
    case 1:
        board.debounce[0] = report[6];
        break;
    case 2:
        board.debounce[1] = report[7];
        break;
    case 3:
        board.rig.resetCounter(1);
        break;
    case 4:
        board.rig.resetCounter(2);
        break;
    case 5:
        board.rig.setDigitalOut(report[1]);
        board.rig.setAnalogOut(1, report[2]);
        board.rig.setAnalogOut(2, report[3]);
        break;
    default:
        break;
    }
}
