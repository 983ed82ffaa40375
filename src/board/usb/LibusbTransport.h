#pragma once

#include "board/usb/K8055Transport.h"
#include "board/usb/ReadRetries.h"

#include <QString>
#include <QTimer>

#include <array>
#include <libusb.h>
#include <memory>

class LibusbEventPump;

// K8055 boards on the USB bus through libusb-1.0: interrupt OUT endpoint 0x01
// and IN endpoint 0x81 of interface 0. All transfers are asynchronous and
// completed from the Qt event loop; each open board has an input transfer in
// flight all the time. The one call that blocks, clearing a halted input
// endpoint, runs on a thread of the board's own and ends on the event loop.
//
// Boards plugged in are reported through libusb's hotplug events (Debian's
// libusb has them through udev); where it has none, a look at the bus every
// second stands in.
//
// Why a search finds no board is said on standard error: no permission
// (naming the device and the udev rule), a kernel driver that will not let
// go, a board in use by another program; and, once per run, USB that cannot be
// used at all (libusb fails to start, no /dev/bus/usb in a container).
class LibusbTransport : public K8055Transport
{
public:
    static constexpr quint16 VendorId = 0x10CF;
    static constexpr quint16 FirstProductId = 0x5500; // + board address 0..3
    static constexpr unsigned int TransferTimeoutMs = 100;
    static constexpr int BusLookIntervalMs = 1000;
    // Failed input transfers are tried again on ReadRetries' schedule, as on
    // Windows.
    static constexpr int ImmediateRetries = ReadRetries::ImmediateRetries;
    static constexpr int RetryIntervalMs = ReadRetries::IntervalMs;
    static constexpr int MaxRetryDelayMs = ReadRetries::MaxDelayMs;

    // With a stand-in for libusb_init, for tests of a libusb that cannot start.
    using Init = int (*)(libusb_context **context);
    explicit LibusbTransport(Init init);

    LibusbTransport();
    ~LibusbTransport() override;

    ScanResult scan(quint8 wanted) override;
    void waitForInput(int address, int timeoutMs) override;
    Result startWrite(int address, const K8055::Report &report) override;
    void finishWrite(int address) override;
    void close(int address) override;

private:
    struct Link;

    bool open(int address, libusb_device *device);
    void waitForWrite(Link &link);
    static void LIBUSB_CALL writeFinished(libusb_transfer *transfer);
    void startRead(Link &link);
    static void LIBUSB_CALL readFinished(libusb_transfer *transfer);
    void readFailed(Link &link, const QString &fault, bool stalled);
    void retryRead(Link &link);
    void clearHalt(Link &link);
    void haltCleared(int address, quint64 serial, int rc);
    void sayUnavailableOnce(const QString &reason);
    void watchArrivals();
    static int LIBUSB_CALL hotplugEvent(libusb_context *context, libusb_device *device,
                                        libusb_hotplug_event event, void *self);
    void lookAtBus();
    static int boardAddress(libusb_device *device);

    libusb_context *m_context = nullptr;
    std::unique_ptr<LibusbEventPump> m_pump;
    std::array<std::unique_ptr<Link>, 4> m_links;
    quint64 m_openedLinks = 0; // numbers each link, so a late end finds no other
    libusb_hotplug_callback_handle m_hotplug = 0;
    bool m_hasHotplug = false;
    QTimer m_busLook;
    quint8 m_seenOnBus = 0;
    QString m_initError;
    bool m_saidUnavailable = false;
};
