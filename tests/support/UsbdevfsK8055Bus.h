#pragma once

#include "board/usb/K8055Reports.h"

#include <QList>
#include <QString>

#include <array>
#include <chrono>
#include <memory>
#include <mutex>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

// Up to four K8055 boards emulated at the kernel boundary with umockdev: the
// program's real libusb code enumerates them through udev and sysfs and talks
// to them through the usbdevfs ioctls, which this model answers as the board
// would (see k8055-usb facts in the board/usb README):
//
// - one input report per 10 ms interval: an IN transfer ends at the board's
//   next interval and hands over the report the board prepared when the
//   previous IN transfer ended, as the real board does;
// - inputs set by the test, or wired back from the outputs (loopback, as the
//   simulated rig); counters count rising edges of inputs 1 and 2 that last
//   at least the debounce time the board was sent;
// - OUT transfers end at the next interval too and are then applied and
//   recorded byte for byte; the board can be made to take none for a while;
// - a HID kernel driver is bound at plug-in, so a claim fails with EBUSY until
//   it is detached; a board can be marked as claimed by another program;
// - unplug fails the transfers in flight and every later ioctl, and sends the
//   "remove" uevent; a plug-in is a freshly powered board at a new device
//   number;
// - a device of another product on the same bus, which nothing may open;
// - input transfers that fail as they end: protocol errors, babble, or a
//   stall that halts the input endpoint until the host clears it (with the
//   CLEAR_HALT ioctl or a CLEAR_FEATURE control transfer). CLEAR_FEATURE
//   sets the board's data toggle back; the ioctl sets the host's back too,
//   a control transfer of the program's own does not, so the board's next
//   report is then taken for a repeat and lost (as when the host's toggle
//   stood at DATA1);
// - a board that falls silent: every input transfer answered with NAK.
//
// The test binary must run under the umockdev preload library (linked in);
// another process started with umockdevEnvironment() reaches the same boards.
// The ioctl handler runs on umockdev's own thread, hence the lock.
class UsbdevfsK8055Bus
{
public:
    static constexpr int IntervalMs = 10;
    static constexpr int Bus = 1;

    UsbdevfsK8055Bus();
    ~UsbdevfsK8055Bus();
    UsbdevfsK8055Bus(const UsbdevfsK8055Bus &) = delete;
    UsbdevfsK8055Bus &operator=(const UsbdevfsK8055Bus &) = delete;

    // A freshly powered board with this address (0..3): outputs and counters
    // 0, debounce unset, a kernel driver bound. Returns its device number.
    int plug(int address);
    void unplug(int address);
    // A device of another product (10cf:5504, and its own interface) on the bus.
    void plugForeignDevice();
    bool isPlugged(int address) const;
    // /dev/bus/usb/001/NNN of the board plugged in at this address.
    QString deviceNode(int address) const;
    int deviceNumber(int address) const;

    // Outputs wired back to the inputs as on the simulated rig.
    void setLoopback(int address, bool on);
    // Bits 0..4 = inputs 1..5 (without loopback).
    void setDigitalInputs(int address, quint8 bits);
    void setAnalogInputs(int address, quint8 input1, quint8 input2);
    void setClaimedByAnotherProgram(int address, bool claimed);

    enum class InputFault {
        ProtocolError, // EPROTO, as from a bad cable or hub
        Stall,         // EPIPE, and the endpoint halts
        Babble,        // EOVERFLOW
    };
    // The board's next `count` input transfers fail so; then it answers, or
    // falls silent (see setInputsSilent).
    void failInputs(int address, InputFault fault, int count, bool thenSilent = false);
    // No failures left and the input endpoint not halted.
    bool inputsAnswer(int address) const;
    // While silent the board answers every input transfer with NAK: none
    // ends, none fails (hung firmware), until it answers again.
    void setInputsSilent(int address, bool silent);
    // When the host last reaped an input transfer with a report.
    std::chrono::steady_clock::time_point lastInputReportAt(int address) const;
    // Halts of the input endpoint the host cleared since the plug-in.
    int haltsCleared(int address) const;
    // Reports the board sent that the host dropped, its data toggle out of
    // step after a halt cleared without resetting it.
    int reportsLostToDataToggle(int address) const;
    // While held, the board takes no output report (it answers NAK, busy):
    // OUT transfers wait until it is released, or until the host takes them
    // back (its time-out discards them).
    void holdOutputs(int address, bool held);
    // OUT transfers the host took back before the board took them.
    int outputsTakenBack(int address) const;

    // What the board got and did.
    QList<K8055::Report> received(int address) const;
    void clearReceived(int address);
    quint8 digitalOutputs(int address) const;
    quint8 analogOutput(int address, int channel) const;
    quint16 counter(int address, int counter) const;
    quint8 debounceByte(int address, int counter) const;
    bool kernelDriverBound(int address) const;
    bool interfaceClaimed(int address) const;
    // Claims of the interface since the plug-in (a board opened again claims
    // it again).
    int interfaceClaims(int address) const;
    // IN transfers ended with a report since the plug-in.
    int inputReports(int address) const;
    // usbdevfs calls that reached the foreign device.
    int foreignDeviceCalls() const;

    // UMOCKDEV_DIR and LD_PRELOAD for a child process that must see the boards.
    QStringList umockdevEnvironment() const;
    // The testbed's root folder (its dev/ and sys/ live there).
    QString rootDir() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Urb;
    struct Device;
    struct BoardState;

    static int handleIoctlThunk(UMockdevIoctlBase *handler, UMockdevIoctlClient *client,
                                void *self);
    bool handleIoctl(UMockdevIoctlClient *client);
    bool reap(Device &device, UMockdevIoctlClient *client);
    static Clock::time_point nextDue(Device &device, bool in, Clock::time_point now);
    void settleCounters(BoardState &board, Clock::time_point now);
    quint8 inputByteLocked(const BoardState &board) const;
    K8055::Report inputReportLocked(int address, Clock::time_point now);
    void applyOutputLocked(int address, const K8055::Report &report, Clock::time_point now);
    Device *deviceFor(const char *node);
    QString addDevice(int deviceNumber, int port, quint16 product);

    UMockdevTestbed *m_testbed = nullptr;
    UMockdevIoctlBase *m_handler = nullptr;
    mutable std::mutex m_mutex;
    std::array<std::unique_ptr<BoardState>, 4> m_boards;
    QList<std::shared_ptr<Device>> m_devices; // every plug-in, kept until the end
    int m_nextDeviceNumber = 2;
    int m_foreignCalls = 0;
};
