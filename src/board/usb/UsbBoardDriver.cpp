#include "board/usb/UsbBoardDriver.h"

#include <QScopedValueRollback>

#include <algorithm>

using Result = K8055Transport::Result;

UsbBoardDriver::UsbBoardDriver(std::unique_ptr<K8055Transport> transport, TimerSource &timers,
                               int readAfterWriteWaitMs)
    : m_transport(std::move(transport)), m_readAfterWriteWaitMs(readAfterWriteWaitMs),
      m_silence(timers, [this](int address) { inputsSilent(address); })
{
    m_transport->setWriteDoneHandler(
        [this](int address, Result result) { writeDone(address, result); });
    m_transport->setInputHandler(
        [this](int address, Result result, const K8055::Report &report, const QString &fault) {
            inputArrived(address, result, report, fault);
        });
    m_waiterTimer.setSingleShot(true);
    QObject::connect(&m_waiterTimer, &QTimer::timeout, [this] { settleWaiters(); });
}

UsbBoardDriver::~UsbBoardDriver()
{
    // What was written last still reaches the boards; nobody waits any more.
    m_waiterTimer.stop();
    for (Board &board : m_boards)
        board.waiters.clear();
    for (int address = 0; address < BoardCount; ++address)
        finishWrites(address);
    m_transport->setWriteDoneHandler({});
    m_transport->setInputHandler({});
    for (int address = 0; address < BoardCount; ++address)
        m_transport->close(address);
}

qint32 UsbBoardDriver::SearchDevices()
{
    const K8055Transport::ScanResult found = m_transport->scan(0x0F);
    for (int address = 0; address < BoardCount; ++address)
        takeFound(address, found);
    return found.present & 0x0F;
}

void UsbBoardDriver::setArrivalHandler(ArrivalHandler handler)
{
    if (!handler) {
        m_transport->setArrivalHandler({});
        return;
    }
    m_transport->setArrivalHandler([handler](int address) { handler(address); });
}

void UsbBoardDriver::setInputFlowHandler(InputFlowHandler handler)
{
    m_inputFlow = std::move(handler);
}

bool UsbBoardDriver::reopenDevice(qint32 address)
{
    if (address < 0 || address >= BoardCount)
        return false;
    const K8055Transport::ScanResult found = m_transport->scan(quint8(1 << address));
    return takeFound(address, found);
}

bool UsbBoardDriver::takeFound(int address, const K8055Transport::ScanResult &found)
{
    Board &board = m_boards[address];
    const quint8 bit = quint8(1 << address);
    if (!(found.present & bit)) {
        disconnect(address);
        return false;
    }
    if (board.connected && !(found.opened & bit))
        return false;
    // Newly found: give the board the state the read-backs report.
    disconnect(address);
    board.connected = true;
    m_silence.watch(address);
    send(address, K8055::outputReport(board.outputs));
    for (int k = 0; k < 2; ++k)
        if (board.debounce[k])
            send(address, K8055::debounceReport(k + 1, *board.debounce[k], board.outputs));
    return true;
}

qint32 UsbBoardDriver::SetCurrentDevice(qint32 address)
{
    if (address < 0 || address >= BoardCount)
        return -1;
    m_current = address;
    return m_boards[address].connected ? address : -1;
}

void UsbBoardDriver::CloseDevice()
{
    finishWrites(m_current);
    disconnect(m_current);
    m_transport->close(m_current);
}

qint32 UsbBoardDriver::Version()
{
    return qint32(quint32(DORIX_VERSION_MAJOR) << 24 | quint32(DORIX_VERSION_MINOR) << 16);
}

qint32 UsbBoardDriver::ReadAnalogChannel(qint32 channel)
{
    if (channel < 1 || channel > 2)
        return 0;
    const K8055::InputState *input = freshInput();
    return input ? input->analog[channel - 1] : 0;
}

void UsbBoardDriver::ReadAllAnalog(qint32 &data1, qint32 &data2)
{
    const K8055::InputState *input = freshInput();
    data1 = input ? input->analog[0] : 0;
    data2 = input ? input->analog[1] : 0;
}

void UsbBoardDriver::OutputAnalogChannel(qint32 channel, qint32 data)
{
    if (channel < 1 || channel > 2)
        return;
    K8055::OutputState outputs = current().outputs;
    outputs.analog[channel - 1] = quint8(data);
    setOutputs(outputs);
}

void UsbBoardDriver::OutputAllAnalog(qint32 data1, qint32 data2)
{
    K8055::OutputState outputs = current().outputs;
    outputs.analog = {quint8(data1), quint8(data2)};
    setOutputs(outputs);
}

void UsbBoardDriver::ClearAllAnalog()
{
    OutputAllAnalog(0, 0);
}

void UsbBoardDriver::SetAllAnalog()
{
    OutputAllAnalog(255, 255);
}

bool UsbBoardDriver::ReadDigitalChannel(qint32 channel)
{
    if (channel < 1 || channel > 5)
        return false;
    const K8055::InputState *input = freshInput();
    return input && (input->digital >> (channel - 1)) & 1;
}

qint32 UsbBoardDriver::ReadAllDigital()
{
    const K8055::InputState *input = freshInput();
    return input ? input->digital : 0;
}

void UsbBoardDriver::WriteAllDigital(qint32 data)
{
    K8055::OutputState outputs = current().outputs;
    outputs.digital = quint8(data);
    setOutputs(outputs);
}

void UsbBoardDriver::ClearAllDigital()
{
    WriteAllDigital(0);
}

qint32 UsbBoardDriver::ReadBackDigitalOut()
{
    return current().outputs.digital;
}

void UsbBoardDriver::ReadBackAnalogOut(qint32 (&values)[2])
{
    values[0] = current().outputs.analog[0];
    values[1] = current().outputs.analog[1];
}

qint32 UsbBoardDriver::ReadCounter(qint32 counter)
{
    if (counter < 1 || counter > 2)
        return 0;
    const K8055::InputState *input = freshInput();
    return input ? input->counters[counter - 1] : 0;
}

void UsbBoardDriver::ResetCounter(qint32 counter)
{
    if (counter < 1 || counter > 2)
        return;
    send(m_current, K8055::resetCounterReport(counter, current().outputs));
}

void UsbBoardDriver::SetCounterDebounceTime(qint32 counter, qint32 time)
{
    if (counter < 1 || counter > 2)
        return;
    const quint8 debounce = K8055::debounceByte(time);
    current().debounce[counter - 1] = debounce;
    send(m_current, K8055::debounceReport(counter, debounce, current().outputs));
}

bool UsbBoardDriver::showsWrite(const Board &board, quint64 write) const
{
    // A board that has gone, or whose inputs stopped coming, answers 0 at once.
    return !board.connected || board.inputsStopped || (board.input && board.shown >= write);
}

bool UsbBoardDriver::readsShowWrites(qint32 address)
{
    if (address < 0 || address >= BoardCount)
        return true;
    const Board &board = m_boards[address];
    return showsWrite(board, board.awaited);
}

void UsbBoardDriver::whenReadsShowWrites(qint32 address, std::function<void()> ready)
{
    if (address < 0 || address >= BoardCount) {
        BoardDriver::whenReadsShowWrites(address, std::move(ready));
        return;
    }
    Board &board = m_boards[address];
    // Bounded as a read in the call is, plus the transfers queued before it.
    const int transfers = int(board.pending.size()) + (board.writing ? 1 : 0);
    const int limitMs = m_readAfterWriteWaitMs + transfers * int(ReportIntervalMs);
    board.waiters.push_back({board.awaited, QDeadlineTimer(limitMs), std::move(ready)});
    armWaiterTimer();
}

void UsbBoardDriver::settleWaiters()
{
    std::vector<std::function<void()>> due;
    for (Board &board : m_boards) {
        // Waiters are in the order of their writes, so the ones due are at the
        // front (a deadline earlier than the one before it, from a shorter
        // queue of transfers, is kept until that one is due).
        while (!board.waiters.empty() && (showsWrite(board, board.waiters.front().write) ||
                                          board.waiters.front().deadline.hasExpired())) {
            due.push_back(std::move(board.waiters.front().ready));
            board.waiters.pop_front();
        }
    }
    {
        const QScopedValueRollback<bool> withoutWait(m_readsWithoutWait, true);
        for (const std::function<void()> &ready : due)
            ready();
    }
    armWaiterTimer();
}

void UsbBoardDriver::armWaiterTimer()
{
    qint64 nextMs = -1;
    for (const Board &board : m_boards) {
        if (board.waiters.empty())
            continue;
        const Waiter &first = board.waiters.front();
        const qint64 ms = showsWrite(board, first.write) ? 0 : first.deadline.remainingTime();
        nextMs = nextMs < 0 ? ms : std::min(nextMs, ms);
    }
    if (nextMs < 0)
        m_waiterTimer.stop();
    else if (!m_waiterTimer.isActive() || m_waiterTimer.remainingTime() > nextMs)
        m_waiterTimer.start(int(nextMs));
}

const K8055::InputState *UsbBoardDriver::freshInput()
{
    const int address = m_current;
    Board &board = m_boards[address];
    const quint64 write = board.awaited;
    if (!showsWrite(board, write) && !m_readsWithoutWait) {
        // What was written before this read must show in its answer: it
        // reaches the board first, then reports come for a bounded time.
        finishWrites(address);
        const QDeadlineTimer deadline(m_readAfterWriteWaitMs);
        for (int guard = 0;
             !showsWrite(board, write) && !deadline.hasExpired() && guard < 4 * ReportsToShowAWrite;
             ++guard)
            m_transport->waitForInput(address, int(deadline.remainingTime()));
    }
    return board.connected && !board.inputsStopped && board.input ? &*board.input : nullptr;
}

void UsbBoardDriver::inputArrived(int address, Result result, const K8055::Report &report,
                                  const QString &fault)
{
    if (address < 0 || address >= BoardCount)
        return;
    Board &board = m_boards[address];
    if (result == Result::Gone)
        disconnect(address);
    if (!board.connected)
        return;
    m_silence.transferEnded(address);
    if (result != Result::Ok) {
        inputFailed(address, fault);
        return;
    }
    board.failedInputs = 0;
    board.input = K8055::decodeInput(report);
    ++board.reports;
    if (board.inputsStopped) {
        board.inputsStopped = false;
        tellInputFlow(address, true, {});
    }
    while (!board.reached.empty() &&
           board.reports >= board.reached.front().reportsBefore + ReportsToShowAWrite) {
        board.shown = std::max(board.shown, board.reached.front().write);
        board.reached.pop_front();
    }
    if (!board.waiters.empty() && showsWrite(board, board.waiters.front().write))
        armWaiterTimer();
}

void UsbBoardDriver::inputFailed(int address, const QString &fault)
{
    Board &board = m_boards[address];
    ++board.failedInputs;
    if (board.failedInputs >= InputsStopAfterFailures && !board.inputsStopped)
        stopInputs(address, fault);
    if (board.failedInputs % ReopenAfterFailures == 0) {
        // Not here: this may run inside the transport's completion handling.
        QTimer::singleShot(0, &m_waiterTimer, [this, address] { reopenAfterFailures(address); });
    }
}

void UsbBoardDriver::inputsSilent(int address)
{
    const Board &board = m_boards[address];
    if (board.connected && !board.inputsStopped)
        stopInputs(address, QStringLiteral("board silent"));
}

void UsbBoardDriver::stopInputs(int address, const QString &fault)
{
    Board &board = m_boards[address];
    // The last report is no longer current: never answer it as if it were.
    board.inputsStopped = true;
    board.input.reset();
    if (!board.waiters.empty())
        armWaiterTimer();
    tellInputFlow(address, false, fault);
}

void UsbBoardDriver::tellInputFlow(int address, bool coming, const QString &fault)
{
    // From the event loop, in the order it happened.
    QTimer::singleShot(0, &m_waiterTimer, [this, address, coming, fault] {
        if (m_inputFlow)
            m_inputFlow(address, coming, fault);
    });
}

void UsbBoardDriver::reopenAfterFailures(int address)
{
    Board &board = m_boards[address];
    if (!board.connected || !board.inputsStopped)
        return;
    // Whether the write in flight reached the board decides whether a counter
    // reset in it is done: wait for its end (its time-out bounds the wait),
    // starting nothing after it.
    board.reopening = true;
    if (board.writing)
        m_transport->finishWrite(address);
    board.reopening = false;
    if (!board.connected || !board.inputsStopped) {
        // Gone, or answering again meanwhile.
        startPending(address);
        return;
    }
    // Counter resets not done yet, in their order. A write whose end is still
    // unknown is counted as not done: a reset done twice loses the counts of
    // a few milliseconds, one never done loses the reset.
    std::vector<int> resets;
    const auto keepReset = [&resets](const K8055::Report &report) {
        if (const int counter = K8055::resetCounter(report))
            resets.push_back(counter);
    };
    if (board.writing)
        keepReset(board.inFlight.report);
    for (const QueuedReport &queued : board.pending)
        keepReset(queued.report);
    // As after a replug: a fresh link, given the kept outputs and debounce
    // times, then the resets, which carry the outputs of now (the board may
    // take bytes 1..3 of every command; the outputs they were queued with may
    // be old).
    m_transport->close(address);
    if (!takeFound(address, m_transport->scan(quint8(1 << address))))
        return;
    for (const int counter : resets)
        send(address, K8055::resetCounterReport(counter, board.outputs));
}

void UsbBoardDriver::setOutputs(const K8055::OutputState &outputs)
{
    current().outputs = outputs;
    send(m_current, K8055::outputReport(outputs));
}

void UsbBoardDriver::send(int address, const K8055::Report &report)
{
    Board &board = m_boards[address];
    // The next read must show what this write does.
    const quint64 write = ++board.written;
    if (!m_streaming)
        board.awaited = write;
    if (!board.connected)
        return;
    if (!board.pending.empty()) {
        QueuedReport &last = board.pending.back();
        if (last.report == report ||
            (K8055::isOutputReport(last.report) && K8055::isOutputReport(report))) {
            last = {report, write};
            return;
        }
    }
    // Keep the queue short: beyond the bound, wait for the board.
    for (int guard = 0; guard <= MaxPendingReports && board.connected && board.writing &&
                        int(board.pending.size()) >= MaxPendingReports;
         ++guard)
        m_transport->finishWrite(address);
    if (!board.connected)
        return;
    board.pending.push_back({report, write});
    startPending(address);
}

void UsbBoardDriver::startPending(int address)
{
    Board &board = m_boards[address];
    while (board.connected && !board.writing && !board.reopening && !board.pending.empty()) {
        const QueuedReport next = board.pending.front();
        board.pending.pop_front();
        switch (m_transport->startWrite(address, next.report)) {
        case Result::Ok:
            board.writing = true;
            board.inFlight = next;
            break;
        case Result::Gone:
            disconnect(address);
            break;
        case Result::NoReport:
        case Result::Failed:
            // This command is lost; the kept state stays what was asked for.
            // Reads need not wait for it longer than for one that went out.
            board.reached.push_back({next.write, board.reports});
            break;
        }
    }
}

void UsbBoardDriver::writeDone(int address, Result result)
{
    if (address < 0 || address >= BoardCount)
        return;
    Board &board = m_boards[address];
    if (!board.writing)
        return;
    board.writing = false;
    QueuedReport &sent = board.inFlight;
    if (result == Result::Failed && ++sent.attempts < WriteAttempts) {
        // The board did not take it: lost, it would leave the board with other
        // outputs than the read-backs report. A newer output state next in
        // line carries this one's outputs already.
        const bool replaced = K8055::isOutputReport(sent.report) && !board.pending.empty() &&
                              K8055::isOutputReport(board.pending.front().report);
        if (!replaced)
            board.pending.push_front(sent);
        startPending(address);
        return;
    }
    board.reached.push_back({sent.write, board.reports});
    if (result == Result::Gone)
        disconnect(address);
    else
        startPending(address);
}

void UsbBoardDriver::finishWrites(int address)
{
    Board &board = m_boards[address];
    // Each round ends one transfer; the write-done handler starts the next.
    for (int guard = 0; board.connected && board.writing && guard <= MaxPendingReports + 1; ++guard)
        m_transport->finishWrite(address);
}

void UsbBoardDriver::disconnect(int address)
{
    // The transport link stays until the next scan or close: this may run
    // inside the transport's own completion handling.
    Board &board = m_boards[address];
    m_silence.forget(address);
    board.connected = false;
    board.writing = false;
    board.pending.clear();
    board.input.reset();
    board.failedInputs = 0;
    board.reached.clear();
    board.shown = board.written;
    // Waiters are told (reads answer 0) from the event loop.
    if (!board.waiters.empty())
        armWaiterTimer();
}
