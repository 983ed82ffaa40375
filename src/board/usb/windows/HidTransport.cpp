#include "board/usb/windows/HidTransport.h"

#include "board/usb/HidErrors.h"
#include "board/usb/HidReports.h"
#include "board/usb/ReadRetries.h"

#include <QDeadlineTimer>
#include <QWinEventNotifier>
#include <QtDebug>

#include <algorithm>
#include <span>

#include <windows.h>

#include <setupapi.h>
// MinGW-w64's HID header declares hid.dll's functions without C linkage.
extern "C" {
#include <hidsdi.h>
}

namespace
{

using Result = K8055Transport::Result;

// The fewest reports the HID driver may queue for a reader: with a read always
// in flight the queue stays empty, and after a stall of the event loop the
// newest reports replace the oldest, so a report is never many intervals old.
constexpr ULONG InputBuffers = 2;
// More than the driver queues: a guard, never reached by a board.
constexpr int MaxDrainedReports = 64;

void warn(const QString &text)
{
    qWarning().noquote() << "k8055-dorix:" << text;
}

QString errorWords(DWORD code)
{
    return HidErrors::sortWindowsError(code).words;
}

QString boardName(int address, const std::wstring &path)
{
    return QStringLiteral("the K8055 board with address %1 (%2)")
        .arg(address)
        .arg(QString::fromStdWString(path));
}

DWORD waitMs(const QDeadlineTimer &deadline)
{
    return DWORD(std::max<qint64>(deadline.remainingTime(), 0));
}

bool signalled(HANDLE event, DWORD timeoutMs)
{
    return WaitForSingleObject(event, timeoutMs) == WAIT_OBJECT_0;
}

// A fresh OVERLAPPED for the next transfer, keeping its event.
void rearm(OVERLAPPED &overlapped)
{
    HANDLE event = overlapped.hEvent;
    overlapped = OVERLAPPED{};
    overlapped.hEvent = event;
}

std::wstring interfacePath(HDEVINFO devices, SP_DEVICE_INTERFACE_DATA &entry)
{
    DWORD size = 0;
    SetupDiGetDeviceInterfaceDetailW(devices, &entry, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
        return {};
    // Held in DWORDs for the structure's alignment.
    std::vector<DWORD> storage((size + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto *detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W *>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(devices, &entry, detail, size, nullptr, nullptr))
        return {};
    return detail->DevicePath;
}

std::optional<int> deviceAddress(const std::wstring &path)
{
    // Asking for no access opens any HID device, also one another program (or
    // the system, for keyboards) holds for itself, and disturbs none.
    HANDLE device = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE)
        return std::nullopt;
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    const bool known = HidD_GetAttributes(device, &attributes);
    CloseHandle(device);
    if (!known)
        return std::nullopt;
    return HidReports::boardAddress(attributes.VendorID, attributes.ProductID);
}

// Why the device's reports are not the board's (a report id and 8 bytes each
// way); empty when they are, or when the device does not say.
QString reportLengthFault(HANDLE device)
{
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!HidD_GetPreparsedData(device, &preparsed))
        return {};
    HIDP_CAPS caps{};
    const bool known = HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
    HidD_FreePreparsedData(preparsed);
    if (!known || (caps.InputReportByteLength == HidReports::WireSize &&
                   caps.OutputReportByteLength == HidReports::WireSize))
        return {};
    return QStringLiteral("its reports are of %1 bytes in and %2 bytes out, not %3")
        .arg(caps.InputReportByteLength)
        .arg(caps.OutputReportByteLength)
        .arg(HidReports::WireSize);
}

} // namespace

struct HidTransport::Link {
    // What the system writes into while a transfer is in flight: given up
    // rather than freed if a cancelled transfer does not end.
    struct Io {
        OVERLAPPED read{};
        OVERLAPPED write{};
        HidReports::WireReport in{};
        HidReports::WireReport out{};
        ~Io()
        {
            for (HANDLE event : {read.hEvent, write.hEvent})
                if (event)
                    CloseHandle(event);
        }
    };

    ~Link()
    {
        if (device != INVALID_HANDLE_VALUE)
            CloseHandle(device);
    }

    int address = 0;
    std::wstring path;
    HANDLE device = INVALID_HANDLE_VALUE;
    std::unique_ptr<Io> io = std::make_unique<Io>();
    // Watch the transfers' events (manual-reset: set when a transfer ends, reset
    // by the next one or by its handling).
    std::unique_ptr<QWinEventNotifier> readEnded;
    std::unique_ptr<QWinEventNotifier> writeEnded;
    QTimer retry;
    QTimer writeTimeout;
    QDeadlineTimer writeDeadline;
    bool reading = false;
    bool writing = false;
    bool gone = false;
    // A gone board back in the device list has been reported as arrived.
    bool returnTold = false;
    int inputCount = 0;
    int failedReads = 0;
};

HidTransport::HidTransport()
{
    m_deviceLook.setInterval(DeviceLookIntervalMs);
    QObject::connect(&m_deviceLook, &QTimer::timeout, &m_deviceLook, [this] { lookAtDevices(); });
    m_deviceLook.start();
}

HidTransport::~HidTransport()
{
    m_deviceLook.stop();
    for (int address = 0; address < int(m_links.size()); ++address)
        close(address);
}

std::optional<std::vector<HidTransport::FoundBoard>> HidTransport::findBoards()
{
    GUID hidClass{};
    HidD_GetHidGuid(&hidClass);
    HDEVINFO devices =
        SetupDiGetClassDevsW(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (devices == INVALID_HANDLE_VALUE) {
        if (!m_saidListFailed)
            warn(QStringLiteral("cannot list the HID devices: %1").arg(errorWords(GetLastError())));
        m_saidListFailed = true;
        return std::nullopt;
    }
    std::vector<FoundBoard> boards;
    SP_DEVICE_INTERFACE_DATA entry{};
    entry.cbSize = sizeof entry;
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces(devices, nullptr, &hidClass, index, &entry);
         ++index) {
        const std::wstring path = interfacePath(devices, entry);
        if (path.empty())
            continue;
        if (const std::optional<int> address = deviceAddress(path))
            boards.push_back({*address, path});
    }
    SetupDiDestroyDeviceInfoList(devices);
    return boards;
}

void HidTransport::lookAtDevices()
{
    const std::optional<std::vector<FoundBoard>> boards = findBoards();
    if (!boards)
        return;
    quint8 seen = 0;
    quint8 returned = 0;
    for (const FoundBoard &board : *boards)
        seen |= quint8(1 << board.address);
    for (int address = 0; address < 4; ++address) {
        Link *link = m_links[address].get();
        if (!link)
            continue;
        const bool listed = std::any_of(boards->begin(), boards->end(), [link](const auto &board) {
            return board.address == link->address && board.path == link->path;
        });
        if (!listed) {
            link->gone = true;
            continue;
        }
        // Gone, yet listed: unplugged and plugged in again between two looks.
        if (link->gone && !link->returnTold) {
            link->returnTold = true;
            returned |= quint8(1 << address);
        }
    }
    const quint8 arrived = (seen & ~m_seenInList) | returned;
    m_seenInList = seen;
    for (int address = 0; address < 4; ++address)
        if (arrived & (1 << address))
            reportArrival(address);
}

K8055Transport::ScanResult HidTransport::scan(quint8 wanted)
{
    ScanResult result;
    const std::optional<std::vector<FoundBoard>> boards = findBoards();
    if (!boards)
        return result;
    std::array<const std::wstring *, 4> found{};
    for (const FoundBoard &board : *boards) {
        const std::wstring *&chosen = found[board.address];
        if (chosen) {
            // Keep the board already in use, if it is one of the two.
            const Link *held = m_links[board.address].get();
            if (held && held->path == board.path)
                chosen = &board.path;
            warn(QStringLiteral("two K8055 boards have the address %1; only the one at %2 is used")
                     .arg(board.address)
                     .arg(QString::fromStdWString(*chosen)));
            continue;
        }
        chosen = &board.path;
    }

    for (int address = 0; address < 4; ++address) {
        if (!(wanted & (1 << address)))
            continue;
        const Link *link = m_links[address].get();
        if (link && (link->gone || !found[address] || link->path != *found[address]))
            close(address);
        if (found[address] && !m_links[address] && open(address, *found[address]))
            result.opened |= quint8(1 << address);
        if (m_links[address])
            result.present |= quint8(1 << address);
    }
    return result;
}

bool HidTransport::open(int address, const std::wstring &path)
{
    const QString board = boardName(address, path);
    HANDLE device =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION)
            warn(QStringLiteral("%1 is in use by another program").arg(board));
        else if (code == ERROR_ACCESS_DENIED)
            warn(QStringLiteral("no permission to open %1 (%2): another program may hold it "
                                "for itself")
                     .arg(board, errorWords(code)));
        else
            warn(QStringLiteral("cannot open %1: %2").arg(board, errorWords(code)));
        return false;
    }
    auto link = std::make_unique<Link>();
    link->device = device;
    if (const QString fault = reportLengthFault(device); !fault.isEmpty()) {
        warn(QStringLiteral("cannot use %1: %2").arg(board, fault));
        return false;
    }
    HidD_SetNumInputBuffers(device, InputBuffers);
    link->io->read.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    link->io->write.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!link->io->read.hEvent || !link->io->write.hEvent) {
        warn(QStringLiteral("cannot use %1: %2").arg(board, errorWords(GetLastError())));
        return false;
    }
    link->address = address;
    link->path = path;
    link->readEnded = std::make_unique<QWinEventNotifier>(link->io->read.hEvent);
    QObject::connect(link->readEnded.get(), &QWinEventNotifier::activated, link->readEnded.get(),
                     [this, address] { readCompleted(address); });
    link->writeEnded = std::make_unique<QWinEventNotifier>(link->io->write.hEvent);
    QObject::connect(link->writeEnded.get(), &QWinEventNotifier::activated, link->writeEnded.get(),
                     [this, address] { writeCompleted(address); });
    link->retry.setSingleShot(true);
    QObject::connect(&link->retry, &QTimer::timeout, &link->retry,
                     [this, retried = link.get()] { startRead(*retried); });
    link->writeTimeout.setSingleShot(true);
    QObject::connect(&link->writeTimeout, &QTimer::timeout, &link->writeTimeout,
                     [this, address] { writeTimedOut(address); });
    Link &opened = *link;
    m_links[address] = std::move(link);
    startRead(opened);
    return true;
}

void HidTransport::startRead(Link &link)
{
    rearm(link.io->read);
    const bool started = ReadFile(link.device, link.io->in.data(), DWORD(link.io->in.size()),
                                  nullptr, &link.io->read);
    const DWORD code = started ? ERROR_SUCCESS : GetLastError();
    // Ended at once or not, its end sets the event.
    if (started || code == ERROR_IO_PENDING) {
        link.reading = true;
        return;
    }
    // Reported from the event loop: this may run inside a completion.
    const int address = link.address;
    const HidErrors::Sorted sorted = HidErrors::sortWindowsError(code);
    if (sorted.result == Result::Gone || link.gone) {
        link.gone = true;
        QMetaObject::invokeMethod(
            &m_deviceLook, [this, address] { reportInput(address, Result::Gone, {}); },
            Qt::QueuedConnection);
        return;
    }
    // Never at once: that could spin on a read that cannot start.
    ++link.failedReads;
    link.retry.start(std::max(ReadRetries::delayMs(link.failedReads), ReadRetries::IntervalMs));
    const QString fault = QStringLiteral("cannot start a read: %1").arg(sorted.words);
    QMetaObject::invokeMethod(
        &m_deviceLook, [this, address, fault] { reportInput(address, Result::Failed, {}, fault); },
        Qt::QueuedConnection);
}

bool HidTransport::readCompleted(int address)
{
    Link *link = m_links.at(address).get();
    if (!link || !link->reading)
        return false;
    DWORD length = 0;
    const bool ok = GetOverlappedResult(link->device, &link->io->read, &length, FALSE);
    const DWORD code = ok ? ERROR_SUCCESS : GetLastError();
    // Woken for a read that was handled already (by a wait, or a drain).
    if (code == ERROR_IO_INCOMPLETE)
        return false;
    link->reading = false;
    ResetEvent(link->io->read.hEvent);
    if (!ok) {
        const HidErrors::Sorted sorted = HidErrors::sortWindowsError(code);
        if (sorted.result == Result::Gone) {
            link->gone = true;
            reportInput(address, Result::Gone, {});
        } else {
            readFailed(*link, sorted.words);
        }
        return true;
    }
    const HidReports::Input input = HidReports::inputReport(
        std::span(link->io->in.data(), std::min<std::size_t>(length, link->io->in.size())));
    if (!input.report) {
        readFailed(*link, input.fault);
        return true;
    }
    link->failedReads = 0;
    ++link->inputCount;
    // The handler may close the link: start the next read first.
    startRead(*link);
    reportInput(address, Result::Ok, *input.report);
    return true;
}

void HidTransport::readFailed(Link &link, const QString &fault)
{
    const int address = link.address;
    if (link.gone) {
        reportInput(address, Result::Gone, {});
        return;
    }
    // A bad cable or hub: the board is still there and is read again until
    // it answers (the driver decides when to tell, and when to open it again).
    ++link.failedReads;
    if (const int delayMs = ReadRetries::delayMs(link.failedReads); delayMs > 0)
        link.retry.start(delayMs);
    else
        startRead(link);
    // Told last: the handler may close the link.
    reportInput(address, Result::Failed, {}, fault);
}

void HidTransport::drainInput(int address)
{
    for (int round = 0; round < MaxDrainedReports && readCompleted(address); ++round) {
    }
}

void HidTransport::waitForInput(int address, int timeoutMs)
{
    Link *link = m_links.at(address).get();
    if (!link || link->gone || !link->reading)
        return;
    const int seen = link->inputCount;
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    // Handled here as the notifier would; its later wake-up finds nothing.
    while (signalled(link->io->read.hEvent, waitMs(deadline)) && readCompleted(address)) {
        link = m_links.at(address).get();
        if (!link || link->gone || !link->reading || link->inputCount != seen ||
            deadline.hasExpired())
            return;
    }
}

K8055Transport::Result HidTransport::startWrite(int address, const K8055::Report &report)
{
    Link *link = m_links.at(address).get();
    if (!link || link->gone)
        return Result::Gone;
    if (link->writing)
        return Result::Failed;
    link->io->out = HidReports::outputReport(report);
    rearm(link->io->write);
    const bool started = WriteFile(link->device, link->io->out.data(), DWORD(link->io->out.size()),
                                   nullptr, &link->io->write);
    const DWORD code = started ? ERROR_SUCCESS : GetLastError();
    if (!started && code != ERROR_IO_PENDING) {
        if (HidErrors::sortWindowsError(code).result != Result::Gone)
            return Result::Failed;
        link->gone = true;
        return Result::Gone;
    }
    // Ended at once or not, its end is reported from the event loop.
    link->writing = true;
    link->writeDeadline.setRemainingTime(TransferTimeoutMs);
    link->writeTimeout.start(TransferTimeoutMs);
    return Result::Ok;
}

void HidTransport::writeTimedOut(int address)
{
    // The board did not take the report in time: its end comes as cancelled.
    if (Link *link = m_links.at(address).get(); link && link->writing)
        CancelIoEx(link->device, &link->io->write);
}

void HidTransport::writeCompleted(int address)
{
    Link *link = m_links.at(address).get();
    if (!link || !link->writing)
        return;
    DWORD length = 0;
    const bool ok = GetOverlappedResult(link->device, &link->io->write, &length, FALSE);
    const DWORD code = ok ? ERROR_SUCCESS : GetLastError();
    if (code == ERROR_IO_INCOMPLETE)
        return;
    link->writing = false;
    link->writeTimeout.stop();
    ResetEvent(link->io->write.hEvent);
    Result result = Result::Ok;
    if (!ok)
        result = HidErrors::sortWindowsError(code).result == Result::Gone ? Result::Gone
                                                                          : Result::Failed;
    else if (length != DWORD(HidReports::WireSize))
        result = Result::Failed;
    if (result == Result::Gone)
        link->gone = true;
    // Reports the system took in before the write ended are handed over
    // before its end: a read after the write must not count them as newer.
    drainInput(address);
    reportWriteDone(address, result);
}

void HidTransport::finishWrite(int address)
{
    Link *link = m_links.at(address).get();
    if (!link || !link->writing)
        return;
    HANDLE event = link->io->write.hEvent;
    // The time-out's timer cannot fire while the event loop waits here.
    if (!signalled(event, waitMs(link->writeDeadline))) {
        CancelIoEx(link->device, &link->io->write);
        signalled(event, CancelWaitMs);
    }
    writeCompleted(address);
}

void HidTransport::close(int address)
{
    std::unique_ptr<Link> link = std::move(m_links.at(address));
    if (!link)
        return;
    // No ends are reported for a closed board.
    link->readEnded.reset();
    link->writeEnded.reset();
    link->retry.stop();
    link->writeTimeout.stop();
    if (link->reading || link->writing)
        CancelIoEx(link->device, nullptr);
    const QDeadlineTimer deadline(CancelWaitMs);
    const bool readDone = !link->reading || signalled(link->io->read.hEvent, waitMs(deadline));
    const bool writeDone = !link->writing || signalled(link->io->write.hEvent, waitMs(deadline));
    // The system may still write into them after the handle closes.
    if (!readDone || !writeDone)
        (void)link->io.release();
}
