#include "board/usb/UsbBoardDriver.h"

#include <QDeadlineTimer>

using Result = K8055Transport::Result;

UsbBoardDriver::UsbBoardDriver(std::unique_ptr<K8055Transport> transport, int readAfterWriteWaitMs)
    : m_transport(std::move(transport)), m_readAfterWriteWaitMs(readAfterWriteWaitMs)
{
    m_transport->setWriteDoneHandler(
        [this](int address, Result result) { writeDone(address, result); });
    m_transport->setInputHandler([this](int address, Result result, const K8055::Report &report) {
        inputArrived(address, result, report);
    });
}

UsbBoardDriver::~UsbBoardDriver()
{
    // What was written last still reaches the boards.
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

const K8055::InputState *UsbBoardDriver::freshInput()
{
    const int address = m_current;
    Board &board = m_boards[address];
    if (board.connected && (board.writeUnseen || !board.input)) {
        // What was written before this read must show in its answer: it
        // reaches the board first, then reports come for a bounded time.
        finishWrites(address);
        const QDeadlineTimer deadline(m_readAfterWriteWaitMs);
        for (int guard = 0; board.connected && (board.writeUnseen || !board.input) &&
                            !deadline.hasExpired() && guard < 4 * ReportsToShowAWrite;
             ++guard)
            m_transport->waitForInput(address, int(deadline.remainingTime()));
    }
    return board.connected && board.input ? &*board.input : nullptr;
}

void UsbBoardDriver::inputArrived(int address, Result result, const K8055::Report &report)
{
    if (address < 0 || address >= BoardCount)
        return;
    Board &board = m_boards[address];
    if (result == Result::Gone)
        disconnect(address);
    if (result != Result::Ok || !board.connected)
        return;
    board.input = K8055::decodeInput(report);
    ++board.reportsSinceWrite;
    if (!board.writing && board.pending.empty() && board.reportsSinceWrite >= ReportsToShowAWrite)
        board.writeUnseen = false;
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
    board.writeUnseen = true;
    if (!board.connected)
        return;
    if (!board.pending.empty()) {
        K8055::Report &last = board.pending.back();
        if (last == report || (K8055::isOutputReport(last) && K8055::isOutputReport(report))) {
            last = report;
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
    board.pending.push_back(report);
    startPending(address);
}

void UsbBoardDriver::startPending(int address)
{
    Board &board = m_boards[address];
    while (board.connected && !board.writing && !board.pending.empty()) {
        const K8055::Report report = board.pending.front();
        board.pending.pop_front();
        switch (m_transport->startWrite(address, report)) {
        case Result::Ok:
            board.writing = true;
            break;
        case Result::Gone:
            disconnect(address);
            break;
        case Result::NoReport:
        case Result::Failed:
            break; // this command is lost; the kept state stays what was asked for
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
    board.reportsSinceWrite = 0;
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
    board.connected = false;
    board.writing = false;
    board.pending.clear();
    board.input.reset();
    board.reportsSinceWrite = 0;
    board.writeUnseen = false;
}
