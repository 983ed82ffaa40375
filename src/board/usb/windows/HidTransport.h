#pragma once

#include "board/usb/K8055Transport.h"

#include <QTimer>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// K8055 boards on Windows through Windows' own HID driver and its functions
// (hid.dll, setupapi.dll): the user installs no driver. Every transfer is an
// overlapped ReadFile/WriteFile whose event a QWinEventNotifier watches, so
// completions are handled on the event-loop thread; no threads of our own.
// Each open board has one read in flight all the time.
//
// Boards plugged in are found by a look at the device list every second
// (device-change messages would need a window). Why a search finds no board
// is said on standard error: a board in use by another program, access
// denied, a device whose reports are not the board's.
class HidTransport : public K8055Transport
{
public:
    static constexpr int TransferTimeoutMs = 100;
    static constexpr int DeviceLookIntervalMs = 1000;
    // How long a cancelled transfer may take to end before its buffers are
    // given up rather than freed under the driver.
    static constexpr int CancelWaitMs = 200;

    HidTransport();
    ~HidTransport() override;

    ScanResult scan(quint8 wanted) override;
    void waitForInput(int address, int timeoutMs) override;
    Result startWrite(int address, const K8055::Report &report) override;
    void finishWrite(int address) override;
    void close(int address) override;

private:
    struct Link;
    struct FoundBoard {
        int address;
        std::wstring path;
    };

    bool open(int address, const std::wstring &path);
    void startRead(Link &link);
    bool readCompleted(int address);
    void readFailed(Link &link, const QString &fault);
    void drainInput(int address);
    void writeCompleted(int address);
    void writeTimedOut(int address);
    void lookAtDevices();
    // nullopt where the device list cannot be had (said once on standard error).
    std::optional<std::vector<FoundBoard>> findBoards();

    std::array<std::unique_ptr<Link>, 4> m_links;
    QTimer m_deviceLook;
    quint8 m_seenInList = 0;
    bool m_saidListFailed = false;
};
