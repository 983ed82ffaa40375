#pragma once

#include "board/usb/K8055Transport.h"

#include <QString>

#include <array>
#include <libusb.h>
#include <memory>

class LibusbEventPump;

// K8055 boards on the USB bus through libusb-1.0: interrupt OUT endpoint 0x01
// and IN endpoint 0x81 of interface 0. Writes are asynchronous transfers
// completed from the Qt event loop; reads are short synchronous transfers.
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

    LibusbTransport();
    ~LibusbTransport() override;

    ScanResult scan() override;
    Result read(int address, K8055::Report &report, ReadMode mode) override;
    Result startWrite(int address, const K8055::Report &report) override;
    void finishWrite(int address) override;
    void close(int address) override;

private:
    struct Link;

    bool open(int address, libusb_device *device);
    void waitForWrite(Link &link);
    static void LIBUSB_CALL writeFinished(libusb_transfer *transfer);
    void sayUnavailableOnce(const QString &reason);

    libusb_context *m_context = nullptr;
    std::unique_ptr<LibusbEventPump> m_pump;
    std::array<std::unique_ptr<Link>, 4> m_links;
    QString m_initError;
    bool m_saidUnavailable = false;
};
