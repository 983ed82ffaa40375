#include "board/usb/LibusbTransport.h"

#include "board/usb/LibusbEventPump.h"
#include "board/usb/ReadRetries.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QtDebug>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

namespace
{

constexpr unsigned char OutEndpoint = 0x01;
constexpr unsigned char InEndpoint = 0x81;
constexpr int Interface = 0;
constexpr char UsbDeviceRoot[] = "/dev/bus/usb";

void warn(const QString &text)
{
    qWarning().noquote() << "k8055-dorix:" << text;
}

QString libusbError(int code)
{
    return QString::fromLatin1(libusb_strerror(code));
}

QString threeDigits(int number)
{
    return QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

// What failed, for the operator.
QString inputFault(const libusb_transfer &transfer)
{
    switch (transfer.status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return QStringLiteral("short report of %1 bytes").arg(transfer.actual_length);
    case LIBUSB_TRANSFER_ERROR:
        return QStringLiteral("transfer error");
    case LIBUSB_TRANSFER_STALL:
        return QStringLiteral("stall");
    case LIBUSB_TRANSFER_OVERFLOW:
        return QStringLiteral("babble");
    case LIBUSB_TRANSFER_TIMED_OUT:
        return QStringLiteral("timed out");
    case LIBUSB_TRANSFER_CANCELLED:
        return QStringLiteral("cancelled");
    default:
        return QStringLiteral("transfer status %1").arg(int(transfer.status));
    }
}

} // namespace

struct LibusbTransport::Link {
    LibusbTransport *owner = nullptr;
    int address = 0;
    quint64 serial = 0;
    libusb_device_handle *handle = nullptr;
    libusb_transfer *out = nullptr;
    K8055::Report outData{};
    // The flag libusb's event handling waits on: 1 while no write is in flight.
    int writeEnded = 1;
    // The input transfer kept in flight, and the reports it brought so far.
    libusb_transfer *in = nullptr;
    K8055::Report inData{};
    int readEnded = 1;
    int inputCount = 0;
    int failedReads = 0;
    // The read tried again after a back-off, and the thread that clears a
    // stalled input endpoint (joined before the handle is closed).
    QTimer retry;
    std::thread clearing;
    bool gone = false;
    bool closing = false;
};

LibusbTransport::LibusbTransport() : LibusbTransport(libusb_init) {}

LibusbTransport::LibusbTransport(Init init)
{
    const int rc = init(&m_context);
    if (rc != LIBUSB_SUCCESS) {
        m_context = nullptr;
        m_initError = QStringLiteral("libusb cannot start: %1").arg(libusbError(rc));
        return;
    }
    m_pump = std::make_unique<LibusbEventPump>(m_context);
    watchArrivals();
}

void LibusbTransport::watchArrivals()
{
    if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
        m_hasHotplug = libusb_hotplug_register_callback(
                           m_context, libusb_hotplug_event(events), LIBUSB_HOTPLUG_NO_FLAGS,
                           VendorId, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                           hotplugEvent, this, &m_hotplug) == LIBUSB_SUCCESS;
    }
    if (m_hasHotplug)
        return;
    m_busLook.setInterval(BusLookIntervalMs);
    QObject::connect(&m_busLook, &QTimer::timeout, &m_busLook, [this] { lookAtBus(); });
    m_busLook.start();
}

int LibusbTransport::boardAddress(libusb_device *device)
{
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS)
        return -1;
    const int address = descriptor.idProduct - FirstProductId;
    if (descriptor.idVendor != VendorId || address < 0 || address > 3)
        return -1;
    return address;
}

int LIBUSB_CALL LibusbTransport::hotplugEvent(libusb_context *, libusb_device *device,
                                              libusb_hotplug_event event, void *self)
{
    auto *transport = static_cast<LibusbTransport *>(self);
    const int address = boardAddress(device);
    if (address < 0)
        return 0;
    Link *link = transport->m_links[address].get();
    if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT) {
        if (link && libusb_get_device(link->handle) == device)
            link->gone = true;
        return 0;
    }
    // Opening a board from inside libusb's event handling is not allowed:
    // report it from the event loop.
    QMetaObject::invokeMethod(
        transport->m_pump.get(), [transport, address] { transport->reportArrival(address); },
        Qt::QueuedConnection);
    return 0;
}

void LibusbTransport::lookAtBus()
{
    libusb_device **list = nullptr;
    const ssize_t count = libusb_get_device_list(m_context, &list);
    if (count < 0)
        return;
    quint8 seen = 0;
    quint8 replugged = 0;
    for (ssize_t i = 0; i < count; ++i)
        if (const int address = boardAddress(list[i]); address >= 0) {
            seen |= quint8(1 << address);
            Link *link = m_links[address].get();
            // Plugged in again between two looks: a new device.
            if (link && libusb_get_device(link->handle) != list[i]) {
                link->gone = true;
                replugged |= quint8(1 << address);
            }
        }
    libusb_free_device_list(list, 1);
    for (int address = 0; address < 4; ++address) {
        Link *link = m_links[address].get();
        if (link && !(seen & (1 << address)))
            link->gone = true;
    }
    const quint8 arrived = (seen & ~m_seenOnBus) | replugged;
    m_seenOnBus = seen;
    for (int address = 0; address < 4; ++address)
        if (arrived & (1 << address))
            reportArrival(address);
}

LibusbTransport::~LibusbTransport()
{
    for (int address = 0; address < int(m_links.size()); ++address)
        close(address);
    m_busLook.stop();
    if (m_hasHotplug)
        libusb_hotplug_deregister_callback(m_context, m_hotplug);
    m_pump.reset();
    if (m_context)
        libusb_exit(m_context);
}

void LibusbTransport::sayUnavailableOnce(const QString &reason)
{
    if (m_saidUnavailable)
        return;
    m_saidUnavailable = true;
    warn(QStringLiteral("USB cannot be used (%1): no board can be found").arg(reason));
}

K8055Transport::ScanResult LibusbTransport::scan(quint8 wanted)
{
    ScanResult result;
    if (!m_context) {
        sayUnavailableOnce(m_initError);
        return result;
    }

    libusb_device **list = nullptr;
    const ssize_t count = libusb_get_device_list(m_context, &list);
    if (count < 0) {
        warn(QStringLiteral("cannot list the USB devices: %1").arg(libusbError(int(count))));
        return result;
    }
    std::array<libusb_device *, 4> found{};
    for (ssize_t i = 0; i < count; ++i) {
        const int address = boardAddress(list[i]);
        if (address < 0)
            continue;
        if (found[address]) {
            // Keep the board already in use, if it is one of the two.
            const Link *held = m_links[address].get();
            if (held && libusb_get_device(held->handle) == list[i])
                found[address] = list[i];
            warn(QStringLiteral("two K8055 boards have the address %1; only the one on USB bus "
                                "%2 device %3 is used")
                     .arg(address)
                     .arg(threeDigits(libusb_get_bus_number(found[address])),
                          threeDigits(libusb_get_device_address(found[address]))));
            continue;
        }
        found[address] = list[i];
    }

    for (int address = 0; address < 4; ++address) {
        if (!(wanted & (1 << address)))
            continue;
        const Link *link = m_links[address].get();
        // A board plugged in again is a new device: the old link is dead.
        if (link && (link->gone || libusb_get_device(link->handle) != found[address]))
            close(address);
        if (found[address] && !m_links[address] && open(address, found[address]))
            result.opened |= quint8(1 << address);
        if (m_links[address])
            result.present |= quint8(1 << address);
    }
    libusb_free_device_list(list, 1);

    if (!result.present && !QFileInfo::exists(QString::fromLatin1(UsbDeviceRoot)))
        sayUnavailableOnce(
            QStringLiteral("%1 does not exist, as in a container without USB devices")
                .arg(QString::fromLatin1(UsbDeviceRoot)));
    return result;
}

bool LibusbTransport::open(int address, libusb_device *device)
{
    const QString bus = threeDigits(libusb_get_bus_number(device));
    const QString number = threeDigits(libusb_get_device_address(device));
    const QString board = QStringLiteral("the K8055 board with address %1 (USB bus %2 device %3)")
                              .arg(address)
                              .arg(bus, number);

    libusb_device_handle *handle = nullptr;
    int rc = libusb_open(device, &handle);
    if (rc == LIBUSB_ERROR_ACCESS) {
        warn(QStringLiteral("no permission to open %1 at %2/%3/%4: install the udev rule "
                            "packaging/60-k8055.rules and add the user to the group plugdev "
                            "(see packaging/README.md)")
                 .arg(board, QString::fromLatin1(UsbDeviceRoot), bus, number));
        return false;
    }
    if (rc != LIBUSB_SUCCESS) {
        warn(QStringLiteral("cannot open %1: %2").arg(board, libusbError(rc)));
        return false;
    }

    // The comedi driver vmk80xx may have bound the board; take it over.
    if (libusb_kernel_driver_active(handle, Interface) == 1) {
        rc = libusb_detach_kernel_driver(handle, Interface);
        if (rc != LIBUSB_SUCCESS) {
            warn(QStringLiteral("cannot detach the kernel driver bound to %1: %2")
                     .arg(board, libusbError(rc)));
            libusb_close(handle);
            return false;
        }
    }
    rc = libusb_claim_interface(handle, Interface);
    if (rc != LIBUSB_SUCCESS) {
        warn(rc == LIBUSB_ERROR_BUSY
                 ? QStringLiteral("%1 is in use by another program").arg(board)
                 : QStringLiteral("cannot claim %1: %2").arg(board, libusbError(rc)));
        libusb_close(handle);
        return false;
    }
    libusb_transfer *out = libusb_alloc_transfer(0);
    libusb_transfer *in = libusb_alloc_transfer(0);
    if (!out || !in) {
        warn(QStringLiteral("cannot use %1: out of memory").arg(board));
        libusb_free_transfer(out);
        libusb_free_transfer(in);
        libusb_release_interface(handle, Interface);
        libusb_close(handle);
        return false;
    }

    auto link = std::make_unique<Link>();
    link->owner = this;
    link->address = address;
    link->serial = ++m_openedLinks;
    link->handle = handle;
    link->out = out;
    link->in = in;
    link->retry.setSingleShot(true);
    QObject::connect(&link->retry, &QTimer::timeout, &link->retry,
                     [this, retried = link.get()] { startRead(*retried); });
    libusb_fill_interrupt_transfer(link->in, handle, InEndpoint, link->inData.data(),
                                   K8055::ReportSize, readFinished, link.get(), 0);
    startRead(*link);
    m_links[address] = std::move(link);
    return true;
}

void LibusbTransport::startRead(Link &link)
{
    const int rc = libusb_submit_transfer(link.in);
    if (rc == LIBUSB_SUCCESS) {
        link.readEnded = 0;
        return;
    }
    // Reported from the event loop: this may run inside a completion.
    const int address = link.address;
    if (rc == LIBUSB_ERROR_NO_DEVICE || link.gone) {
        link.gone = true;
        QMetaObject::invokeMethod(
            m_pump.get(), [this, address] { reportInput(address, Result::Gone, {}); },
            Qt::QueuedConnection);
        return;
    }
    // Never at once: that could spin on a transfer that cannot start.
    ++link.failedReads;
    link.retry.start(std::max(ReadRetries::delayMs(link.failedReads), RetryIntervalMs));
    const QString fault = QStringLiteral("cannot start a transfer: %1").arg(libusbError(rc));
    QMetaObject::invokeMethod(
        m_pump.get(), [this, address, fault] { reportInput(address, Result::Failed, {}, fault); },
        Qt::QueuedConnection);
}

void LIBUSB_CALL LibusbTransport::readFinished(libusb_transfer *transfer)
{
    Link *link = static_cast<Link *>(transfer->user_data);
    link->readEnded = 1;
    if (link->closing)
        return;
    LibusbTransport *owner = link->owner;
    if (transfer->status == LIBUSB_TRANSFER_NO_DEVICE) {
        link->gone = true;
        owner->reportInput(link->address, Result::Gone, {});
        return;
    }
    if (transfer->status == LIBUSB_TRANSFER_COMPLETED &&
        transfer->actual_length == K8055::ReportSize) {
        link->failedReads = 0;
        ++link->inputCount;
        // The handler may close the link: keep what it needs to go on.
        const K8055::Report report = link->inData;
        owner->startRead(*link);
        owner->reportInput(link->address, Result::Ok, report);
        return;
    }
    owner->readFailed(*link, inputFault(*transfer), transfer->status == LIBUSB_TRANSFER_STALL);
}

void LibusbTransport::readFailed(Link &link, const QString &fault, bool stalled)
{
    const int address = link.address;
    if (link.gone) {
        reportInput(address, Result::Gone, {});
        return;
    }
    // A bad cable or hub, a stall or babble: the board is still there and
    // is read again until it answers (the driver decides when to tell, and
    // when to open it again).
    ++link.failedReads;
    if (stalled)
        clearHalt(link);
    else
        retryRead(link);
    // Told last: the handler may close the link.
    reportInput(address, Result::Failed, {}, fault);
}

void LibusbTransport::retryRead(Link &link)
{
    const int delayMs = ReadRetries::delayMs(link.failedReads);
    if (delayMs == 0)
        startRead(link);
    else
        link.retry.start(delayMs);
}

void LibusbTransport::clearHalt(Link &link)
{
    // A stalled endpoint fails every transfer until its halt is cleared.
    // libusb_clear_halt() also sets the host's data toggle back, as the
    // board's is (a CLEAR_FEATURE control transfer of our own would leave the
    // host's as it was, and the board's next report could be taken for a
    // repeat and lost); it blocks for up to the kernel's control time-out of
    // 5 s, so it runs off the event loop. No read is in flight meanwhile: at
    // most one clearing per board, and the one before has ended.
    if (link.clearing.joinable())
        link.clearing.join();
    try {
        link.clearing =
            std::thread([this, handle = link.handle, address = link.address, serial = link.serial] {
                const int rc = libusb_clear_halt(handle, InEndpoint);
                QMetaObject::invokeMethod(
                    m_pump.get(), [this, address, serial, rc] { haltCleared(address, serial, rc); },
                    Qt::QueuedConnection);
            });
    } catch (const std::system_error &) {
        retryRead(link); // no thread to be had: the read shows whether it is still halted
    }
}

void LibusbTransport::haltCleared(int address, quint64 serial, int rc)
{
    Link *link = m_links.at(address).get();
    // Closed meanwhile (and maybe opened again): nothing to go on with.
    if (!link || link->serial != serial)
        return;
    if (rc == LIBUSB_ERROR_NO_DEVICE || link->gone) {
        link->gone = true;
        reportInput(address, Result::Gone, {});
        return;
    }
    // Cleared or not, the read shows it: one that fails again is cleared again.
    retryRead(*link);
}

void LibusbTransport::waitForInput(int address, int timeoutMs)
{
    Link *link = m_links.at(address).get();
    if (!link || link->gone || link->readEnded)
        return;
    const int seen = link->inputCount;
    QDeadlineTimer deadline(std::max(timeoutMs, 0));
    // Completions of other boards are handled on the way; their handlers may
    // close links, so look the link up again each round.
    while (!deadline.hasExpired()) {
        const qint64 left = deadline.remainingTimeNSecs() / 1000;
        timeval step{0, long(std::clamp<qint64>(left, 0, 5000))};
        int unused = 0;
        libusb_handle_events_timeout_completed(m_context, &step, &unused);
        link = m_links.at(address).get();
        if (!link || link->gone || link->readEnded || link->inputCount != seen)
            break;
    }
    m_pump->armTimeout();
}

K8055Transport::Result LibusbTransport::startWrite(int address, const K8055::Report &report)
{
    Link *link = m_links.at(address).get();
    if (!link || link->gone)
        return Result::Gone;
    if (!link->writeEnded)
        return Result::Failed;
    link->outData = report;
    libusb_fill_interrupt_transfer(link->out, link->handle, OutEndpoint, link->outData.data(),
                                   K8055::ReportSize, writeFinished, link, TransferTimeoutMs);
    const int rc = libusb_submit_transfer(link->out);
    if (rc == LIBUSB_ERROR_NO_DEVICE) {
        link->gone = true;
        return Result::Gone;
    }
    if (rc != LIBUSB_SUCCESS)
        return Result::Failed;
    link->writeEnded = 0;
    m_pump->armTimeout();
    return Result::Ok;
}

void LIBUSB_CALL LibusbTransport::writeFinished(libusb_transfer *transfer)
{
    Link *link = static_cast<Link *>(transfer->user_data);
    link->writeEnded = 1;
    Result result = Result::Failed;
    if (transfer->status == LIBUSB_TRANSFER_COMPLETED &&
        transfer->actual_length == K8055::ReportSize)
        result = Result::Ok;
    else if (transfer->status == LIBUSB_TRANSFER_NO_DEVICE) {
        link->gone = true;
        result = Result::Gone;
    }
    if (!link->closing)
        link->owner->reportWriteDone(link->address, result);
}

void LibusbTransport::waitForWrite(Link &link)
{
    // The transfer's own timeout ends it; the deadline only guards against a
    // libusb that never calls back.
    QDeadlineTimer deadline(3 * TransferTimeoutMs);
    while (!link.writeEnded && !deadline.hasExpired()) {
        timeval step{0, 20000};
        libusb_handle_events_timeout_completed(m_context, &step, &link.writeEnded);
    }
    m_pump->armTimeout();
}

void LibusbTransport::finishWrite(int address)
{
    if (Link *link = m_links.at(address).get())
        waitForWrite(*link);
}

void LibusbTransport::close(int address)
{
    std::unique_ptr<Link> link = std::move(m_links.at(address));
    if (!link)
        return;
    link->closing = true;
    link->retry.stop();
    if (!link->writeEnded)
        libusb_cancel_transfer(link->out);
    if (!link->readEnded)
        libusb_cancel_transfer(link->in);
    const auto ended = [&link] { return link->writeEnded && link->readEnded; };
    QDeadlineTimer deadline(3 * TransferTimeoutMs);
    while (!ended() && !deadline.hasExpired()) {
        timeval step{0, 20000};
        libusb_handle_events_timeout_completed(m_context, &step, nullptr);
    }
    m_pump->armTimeout();
    // The clearing uses the handle: it ends (bounded by the kernel's control
    // time-out) before the handle is closed. Its end, posted to the event
    // loop, finds no link of its number.
    if (link->clearing.joinable())
        link->clearing.join();
    libusb_release_interface(link->handle, Interface);
    libusb_close(link->handle);
    if (!ended()) {
        // libusb still owns the transfers and may call back: keep what they use.
        (void)link.release();
        return;
    }
    libusb_free_transfer(link->out);
    libusb_free_transfer(link->in);
}
