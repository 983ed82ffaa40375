// GLib first: its headers use names that Qt defines as macros.
#include <umockdev.h>

#include "support/UsbdevfsK8055Bus.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

using namespace std::chrono_literals;

namespace
{

// The product number that plug() would give to address 4, as it counts up from 0x5500.
constexpr quint16 ForeignProduct = 0x5504;
// Where the board puts inputs 1..5 in byte 0 of its input report.
constexpr quint8 InputBits[5] = {0x10, 0x20, 0x01, 0x40, 0x80};

// Gives the low byte first, each padded to two digits: 0x5501 becomes "0155" and 0x5500 becomes
// "0055".
QString hexProduct(quint16 product)
{
    // Little endian, as in the descriptor.
    return QStringLiteral("%1%2")
        .arg(product & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(product >> 8, 2, 16, QLatin1Char('0'));
}

// Device descriptor, then the configuration: interface 0 of class HID with
// interrupt IN 0x81 and OUT 0x01, 8 bytes, every 10 ms.
QString boardDescriptors(quint16 product)
{
    // The product is the only part that varies, so the foreign device differs from a board in
    // nothing but that number.
    return QStringLiteral("1201100100000008cf10") + hexProduct(product) +
           QStringLiteral("0001010200010902290001010080320904000002030000000921000100012"
                          "21d000705810308000a0705010308000a");
}

// Byte 9 gives 81 * 0.115 = 9.315 ms, the nearest the board comes to 10 ms. Byte 0 gives 0, so a
// new level is then accepted at once.
double debounceMs(quint8 byte)
{
    // The inverse of the driver's byte = round(sqrt(ms / 0.115)).
    return byte * byte * 0.115;
}

} // namespace

// One transfer from its submission until the host reaps it. urb and buffer are counted references
// to the client's memory; copying an Urb does not count them again, so exactly one place may
// release them: reap() or the destructor.
struct UsbdevfsK8055Bus::Urb {
    UMockdevIoctlData *urb = nullptr;
    UMockdevIoctlData *buffer = nullptr;
    bool in = false;
    bool control = false; // its setup packet in `out`
    // When the board is done with the transfer. time_point::max() stands for a board that keeps
    // answering NAK, so the transfer is never due until it is given a new time.
    Clock::time_point due;
    int status = 0; // set when failed before its time (discarded, unplugged)
    // The bytes as they were at submission, so that reap() need not look at the client's buffer
    // again.
    K8055::Report out{};
};

// One plugged device as the host sees it. m_devices keeps it after unplug(), so the host can still
// reap its failed transfers and gets ENODEV for other requests on the old node.
struct UsbdevfsK8055Bus::Device {
    QString node;
    QString sysPath;
    int address = -1; // -1: the foreign device
    int deviceNumber = 0;
    bool alive = true;
    // While the kernel driver is bound, a plain claim fails with EBUSY; the host has to detach it
    // first.
    bool kernelDriver = true;
    bool claimed = false;
    // The start of the grid of polling intervals on which nextDue() places transfers.
    Clock::time_point phase;
    // The last interval given out, kept for each direction, so that two queued transfers in one
    // direction never share an interval.
    Clock::time_point lastInDue;
    Clock::time_point lastOutDue;
    QList<Urb> urbs;
};

// What the board at one address does and has seen. It outlives unplug(), so counters and received
// reports can still be read afterwards; the next plug() starts a new one and carries over only
// loopback.
struct UsbdevfsK8055Bus::BoardState {
    std::shared_ptr<Device> device;
    bool loopback = false;
    bool claimedElsewhere = false;
    quint8 digitalInputs = 0;
    std::array<quint8, 2> analogInputs{};
    quint8 digitalOut = 0;
    std::array<quint8, 2> analogOut{};
    std::array<quint8, 2> debounce{};
    std::array<quint16, 2> counters{};
    // Counter inputs: the level the board has accepted and a newer one that
    // has not lasted the debounce time yet.
    std::array<bool, 2> stableLevel{};
    std::array<bool, 2> pendingLevel{};
    std::array<Clock::time_point, 2> pendingSince{};
    // The report made at the previous input interval. reap() hands this one out and stores the new
    // one in its place, so a changed input shows one report late.
    std::optional<K8055::Report> prepared;
    int inputReports = 0;
    Clock::time_point lastInputReportAt;
    bool inputsSilent = false;
    // How many more input transfers fail. Attempts on a halted endpoint are not taken from it.
    int failingInputs = 0;
    int failError = 0;
    bool silentAfterFailures = false;
    int claims = 0;
    // Set by a stall. Every input transfer then fails with EPIPE until the host clears the halt.
    bool halted = false;
    int haltsCleared = 0;
    // Set when the halt is cleared by a control transfer, which resets the toggle on the board but
    // not on the host. The next report is then lost, unless USBDEVFS_CLEAR_HALT brings both back
    // in step first.
    bool toggleOutOfStep = false;
    int reportsLostToToggle = 0;
    bool outputsHeld = false;
    int outputsTakenBack = 0;
    QList<K8055::Report> received;
};

// The root hub is added here because every later device is placed below it, at /devices/usb1.
// Throws when the testbed or the hub cannot be made.
UsbdevfsK8055Bus::UsbdevfsK8055Bus()
{
    m_testbed = umockdev_testbed_new();
    if (!m_testbed)
        throw std::runtime_error("umockdev testbed cannot be created");
    // Every address gets a state from the start, so the other methods can use m_boards without a
    // null check; only its device may be null.
    for (auto &board : m_boards)
        board = std::make_unique<BoardState>();
    m_handler = umockdev_ioctl_base_new();
    // Passes this as user data, from which handleIoctlThunk() finds its way back to the object.
    g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(handleIoctlThunk), this);

    GError *error = nullptr;
    const bool added = umockdev_testbed_add_from_string(
        m_testbed,
        "P: /devices/usb1\n"
        "N: bus/usb/001/001\n"
        "E: SUBSYSTEM=usb\n"
        "E: DEVTYPE=usb_device\n"
        "E: DEVNAME=/dev/bus/usb/001/001\n"
        "E: BUSNUM=001\n"
        "E: DEVNUM=001\n"
        "A: busnum=1\\n\n"
        "A: devnum=1\\n\n"
        "A: speed=12\\n\n"
        "A: bConfigurationValue=1\\n\n"
        "H: descriptors=12011001090000406b1d010010050302010109021900010100e0000904000001090000"
        "000705810302000c\n",
        &error);
    if (!added) {
        const QString message = QString::fromUtf8(error ? error->message : "unknown");
        g_clear_error(&error);
        throw std::runtime_error(qPrintable("umockdev root hub: " + message));
    }
}

// Transfers that were never reaped still hold the two references taken at submission. Reaped ones
// have left the list, so nothing is released twice.
UsbdevfsK8055Bus::~UsbdevfsK8055Bus()
{
    {
        std::lock_guard lock(m_mutex);
        for (const auto &device : m_devices)
            for (Urb &urb : device->urbs) {
                g_object_unref(urb.buffer);
                g_object_unref(urb.urb);
            }
        m_devices.clear();
    }
    g_object_unref(m_testbed);
    g_object_unref(m_handler);
}

// Attaches the ioctl handler to the node before the device is described to the testbed, so that a
// host reacting to the new device finds the node answering. Returns the sysfs path, which unplug()
// needs. Must be called without m_mutex held.
QString UsbdevfsK8055Bus::addDevice(int deviceNumber, int port, quint16 product)
{
    // Node names use three digits, so device 5 is "005", while the devnum attribute below gets the
    // plain 5.
    const QString number = QStringLiteral("%1").arg(deviceNumber, 3, 10, QLatin1Char('0'));
    const QString node = QStringLiteral("/dev/bus/usb/001/") + number;
    GError *error = nullptr;
    if (!umockdev_testbed_attach_ioctl(m_testbed, qPrintable(node), m_handler, &error)) {
        const QString message = QString::fromUtf8(error->message);
        g_clear_error(&error);
        throw std::runtime_error(qPrintable("umockdev ioctl " + node + ": " + message));
    }
    // Each arg() call fills the lowest markers still open, so the calls below must stay in the
    // order of the numbers %1 to %5.
    const QString description = QStringLiteral("P: /devices/usb1/1-%1\n"
                                               "N: bus/usb/001/%2\n"
                                               "E: SUBSYSTEM=usb\n"
                                               "E: DEVTYPE=usb_device\n"
                                               "E: DEVNAME=%3\n"
                                               "E: BUSNUM=001\n"
                                               "E: DEVNUM=%2\n"
                                               "A: busnum=1\\n\n"
                                               "A: devnum=%4\\n\n"
                                               "A: speed=12\\n\n"
                                               "A: bConfigurationValue=1\\n\n"
                                               "H: descriptors=%5\n")
                                    .arg(port)
                                    .arg(number, node)
                                    .arg(deviceNumber)
                                    .arg(boardDescriptors(product));
    if (!umockdev_testbed_add_from_string(m_testbed, qPrintable(description), &error)) {
        const QString message = QString::fromUtf8(error->message);
        g_clear_error(&error);
        throw std::runtime_error(qPrintable("umockdev device " + node + ": " + message));
    }
    return QStringLiteral("/sys/devices/usb1/1-%1").arg(port);
}

// Gives the address a fresh board with a new device number, even if it was plugged in before.
// Throws when the address is taken or out of range.
int UsbdevfsK8055Bus::plug(int address)
{
    auto device = std::make_shared<Device>();
    {
        std::lock_guard lock(m_mutex);
        if (m_boards.at(address)->device)
            throw std::logic_error("a board with this address is plugged in already");
        device->address = address;
        device->deviceNumber = m_nextDeviceNumber++;
        device->node = QStringLiteral("/dev/bus/usb/001/%1")
                           .arg(device->deviceNumber, 3, 10, QLatin1Char('0'));
        // With both last intervals set to now, the first transfer in each direction is due one
        // full interval after plugging at the earliest.
        device->phase = device->lastInDue = device->lastOutDue = Clock::now();
        // The loopback setting is carried over to the new state; outputs, counters, faults and
        // received reports start from their defaults.
        const bool loopback = m_boards[address]->loopback;
        m_boards[address] = std::make_unique<BoardState>();
        m_boards[address]->loopback = loopback;
        m_boards[address]->device = device;
        // Listed before addDevice() announces it, because deviceFor() must find the node as soon
        // as the host asks.
        m_devices << device;
    }
    // Outside the lock: the "add" uevent may make libusb ask at once.
    device->sysPath = addDevice(device->deviceNumber, address + 1, 0x5500 + address);
    return device->deviceNumber;
}

// Does nothing when no board is plugged in at the address. Moving the pointer out makes
// isPlugged() false at once, while m_devices still holds the device.
void UsbdevfsK8055Bus::unplug(int address)
{
    std::shared_ptr<Device> device;
    {
        std::lock_guard lock(m_mutex);
        device = std::move(m_boards.at(address)->device);
        if (!device)
            return;
        device->alive = false;
        // Transfers that were due but not yet reaped fail as well; those that had already failed
        // keep their first status.
        for (Urb &urb : device->urbs)
            if (urb.status == 0)
                urb.status = -ESHUTDOWN;
    }
    // Sent after the lock is released, as the host may react with requests that need it. The event
    // goes out while the testbed still has the device.
    umockdev_testbed_uevent(m_testbed, qPrintable(device->sysPath), "remove");
    umockdev_testbed_remove_device(m_testbed, qPrintable(device->sysPath));
}

// The address stays -1 and no BoardState belongs to it. It can be asked about, but a submitted
// transfer is refused, and each ioctl on it is counted.
void UsbdevfsK8055Bus::plugForeignDevice()
{
    auto device = std::make_shared<Device>();
    {
        std::lock_guard lock(m_mutex);
        device->deviceNumber = m_nextDeviceNumber++;
        device->node = QStringLiteral("/dev/bus/usb/001/%1")
                           .arg(device->deviceNumber, 3, 10, QLatin1Char('0'));
        m_devices << device;
    }
    device->sysPath = addDevice(device->deviceNumber, 5, ForeignProduct);
}

bool UsbdevfsK8055Bus::isPlugged(int address) const
{
    std::lock_guard lock(m_mutex);
    return bool(m_boards.at(address)->device);
}

QString UsbdevfsK8055Bus::deviceNode(int address) const
{
    std::lock_guard lock(m_mutex);
    const auto &device = m_boards.at(address)->device;
    return device ? device->node : QString();
}

int UsbdevfsK8055Bus::deviceNumber(int address) const
{
    std::lock_guard lock(m_mutex);
    const auto &device = m_boards.at(address)->device;
    return device ? device->deviceNumber : 0;
}

// The first settling ends the time under the old wiring, so a level that has lasted long enough
// still counts. The second notes the level under the new wiring as starting now.
void UsbdevfsK8055Bus::setLoopback(int address, bool on)
{
    std::lock_guard lock(m_mutex);
    BoardState &board = *m_boards.at(address);
    const Clock::time_point now = Clock::now();
    settleCounters(board, now);
    board.loopback = on;
    settleCounters(board, now);
}

// Bit 0 is input 1 and bit 4 is input 5; higher bits are dropped. In loopback the value is kept
// but not seen until loopback is turned off. The inputs are settled before and after for the same
// reason as in setLoopback().
void UsbdevfsK8055Bus::setDigitalInputs(int address, quint8 bits)
{
    std::lock_guard lock(m_mutex);
    BoardState &board = *m_boards.at(address);
    const Clock::time_point now = Clock::now();
    settleCounters(board, now);
    board.digitalInputs = bits & 0x1F;
    settleCounters(board, now);
}

void UsbdevfsK8055Bus::setAnalogInputs(int address, quint8 input1, quint8 input2)
{
    std::lock_guard lock(m_mutex);
    m_boards.at(address)->analogInputs = {input1, input2};
}

// Decides later claims only; an interface claimed already stays claimed.
void UsbdevfsK8055Bus::setClaimedByAnotherProgram(int address, bool claimed)
{
    std::lock_guard lock(m_mutex);
    m_boards.at(address)->claimedElsewhere = claimed;
}

// Makes the next count input transfers fail as they are reaped. A stall also halts the endpoint:
// with count 2 the first failure halts it, further attempts fail without being counted, and the
// second failure comes only after the halt is cleared.
void UsbdevfsK8055Bus::failInputs(int address, InputFault fault, int count, bool thenSilent)
{
    std::lock_guard lock(m_mutex);
    BoardState &board = *m_boards.at(address);
    board.failingInputs = count;
    board.silentAfterFailures = thenSilent;
    board.failError = fault == InputFault::Stall    ? EPIPE
                      : fault == InputFault::Babble ? EOVERFLOW
                                                    : EPROTO;
}

// Looks at faults alone, not at silence. A halted endpoint does not answer even when no counted
// failures are left.
bool UsbdevfsK8055Bus::inputsAnswer(int address) const
{
    std::lock_guard lock(m_mutex);
    const BoardState &board = *m_boards.at(address);
    return board.failingInputs == 0 && !board.halted;
}

void UsbdevfsK8055Bus::setInputsSilent(int address, bool silent)
{
    std::lock_guard lock(m_mutex);
    BoardState &board = *m_boards.at(address);
    board.inputsSilent = silent;
    if (!board.device)
        return;
    // From now on: a transfer not yet due waits as well.
    const Clock::time_point now = Clock::now();
    // Transfers already due are left alone, since the board has done them. When the silence ends,
    // the waiting ones get one interval each, in the order they were submitted.
    for (Urb &urb : board.device->urbs) {
        if (!urb.in || urb.status != 0)
            continue;
        if (silent && urb.due > now)
            urb.due = Clock::time_point::max();
        else if (!silent && urb.due == Clock::time_point::max())
            urb.due = nextDue(*board.device, true, now);
    }
}

int UsbdevfsK8055Bus::reportsLostToDataToggle(int address) const
{
    std::lock_guard lock(m_mutex);
    return m_boards.at(address)->reportsLostToToggle;
}

UsbdevfsK8055Bus::Clock::time_point UsbdevfsK8055Bus::lastInputReportAt(int address) const
{
    std::lock_guard lock(m_mutex);
    return m_boards.at(address)->lastInputReportAt;
}

int UsbdevfsK8055Bus::haltsCleared(int address) const
{
    std::lock_guard lock(m_mutex);
    return m_boards.at(address)->haltsCleared;
}

// Holding affects only outputs submitted from now on; those queued before keep their due time.
// Releasing spreads the held ones over the next intervals, one each, in order.
void UsbdevfsK8055Bus::holdOutputs(int address, bool held)
{
    std::lock_guard lock(m_mutex);
    BoardState &board = *m_boards.at(address);
    board.outputsHeld = held;
    if (held || !board.device)
        return;
    const Clock::time_point now = Clock::now();
    for (Urb &urb : board.device->urbs)
        if (!urb.in && !urb.control && urb.due == Clock::time_point::max())
            urb.due = nextDue(*board.device, false, now);
}

int UsbdevfsK8055Bus::outputsTakenBack(int address) const
{
    std::lock_guard lock(m_mutex);
    return m_boards.at(address)->outputsTakenBack;
}

// Returns a copy made under the lock, so the caller can go through it while further reports
// arrive.
QList<K8055::Report> UsbdevfsK8055Bus::received(int address) const
{
    std::lock_guard lock(m_mutex);
    return m_boards.at(address)->received;
}

void UsbdevfsK8055Bus::clearReceived(int address)
{
    std::lock_guard lock(m_mutex);
    m_boards.at(address)->received.clear();
}

quint8 UsbdevfsK8055Bus::digitalOutputs(int address) const
{
    std::lock_guard lock(m_mutex);
    return m_boards.at(address)->digitalOut;
}

// Channels count from 1, as on the board; at() throws for one out of range.
quint8 UsbdevfsK8055Bus::analogOutput(int address, int channel) const
{
    std::lock_guard lock(m_mutex);
    return m_boards.at(address)->analogOut.at(channel - 1);
}

quint16 UsbdevfsK8055Bus::counter(int address, int counter) const
{
    std::lock_guard lock(m_mutex);
    return m_boards.at(address)->counters.at(counter - 1);
}

quint8 UsbdevfsK8055Bus::debounceByte(int address, int counter) const
{
    std::lock_guard lock(m_mutex);
    return m_boards.at(address)->debounce.at(counter - 1);
}

bool UsbdevfsK8055Bus::kernelDriverBound(int address) const
{
    std::lock_guard lock(m_mutex);
    const auto &device = m_boards.at(address)->device;
    return device && device->kernelDriver;
}

bool UsbdevfsK8055Bus::interfaceClaimed(int address) const
{
    std::lock_guard lock(m_mutex);
    const auto &device = m_boards.at(address)->device;
    return device && device->claimed;
}

// Counts successful claims since the board was last plugged in.
int UsbdevfsK8055Bus::interfaceClaims(int address) const
{
    std::lock_guard lock(m_mutex);
    return m_boards.at(address)->claims;
}

int UsbdevfsK8055Bus::inputReports(int address) const
{
    std::lock_guard lock(m_mutex);
    return m_boards.at(address)->inputReports;
}

// Counts every ioctl on the foreign device's node, including those that are refused.
int UsbdevfsK8055Bus::foreignDeviceCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_foreignCalls;
}

QString UsbdevfsK8055Bus::rootDir() const
{
    gchar *root = umockdev_testbed_get_root_dir(m_testbed);
    const QString dir = QString::fromUtf8(root);
    g_free(root);
    return dir;
}

// Environment entries for a child process that is to see this testbed instead of the real devices.
QStringList UsbdevfsK8055Bus::umockdevEnvironment() const
{
    // A sanitized child loads the preload library before its sanitizer runtime.
    QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    // ASAN options that are set already are kept and a colon separates them, so "a=1" becomes
    // "a=1:verify_asan_link_order=0".
    if (!asan.isEmpty())
        asan += u':';
    asan += QStringLiteral("verify_asan_link_order=0");
    return {QStringLiteral("UMOCKDEV_DIR=") + rootDir(),
            QStringLiteral("LD_PRELOAD=libumockdev-preload.so.0"),
            QStringLiteral("ASAN_OPTIONS=") + asan};
}

// --- the board ---------------------------------------------------------------

quint8 UsbdevfsK8055Bus::inputByteLocked(const BoardState &board) const
{
    // In loopback, digital outputs 1 to 5 feed the five inputs; outputs 6 to 8 lead nowhere.
    return board.loopback ? quint8(board.digitalOut & 0x1F) : board.digitalInputs;
}

// Brings the two counters up to the given time. There is no timer, so this has to run before and
// after whatever changes the inputs or the debounce time. With byte 9 (9.315 ms), a level that
// rises at 0 ms and is still high at 10 ms counts once; if it falls at 5 ms, pending and accepted
// level are equal again and nothing counts.
void UsbdevfsK8055Bus::settleCounters(BoardState &board, Clock::time_point now)
{
    const quint8 inputs = inputByteLocked(board);
    for (int k = 0; k < 2; ++k) {
        // A newer level that has lasted the debounce time is taken; a rising
        // one counts.
        const auto accept = [&] {
            const std::chrono::duration<double, std::milli> lasted = now - board.pendingSince[k];
            if (board.pendingLevel[k] == board.stableLevel[k] ||
                lasted.count() < debounceMs(board.debounce[k]))
                return;
            board.stableLevel[k] = board.pendingLevel[k];
            // Falling levels are accepted without counting. The counter has 16 bits, so 65535 is
            // followed by 0.
            if (board.stableLevel[k])
                ++board.counters[k];
        };
        // Judges the old pending level before looking at the new one. Otherwise a pulse that
        // lasted long enough but ended between two calls would be overwritten uncounted.
        accept();
        // Counter 1 watches input 1 and counter 2 watches input 2.
        const bool level = inputs & (1 << k);
        if (level != board.pendingLevel[k]) {
            // A level back where it was before the debounce time is a glitch.
            board.pendingLevel[k] = level;
            board.pendingSince[k] = now;
            // With a debounce time of 0 the new level is accepted in the same call.
            accept();
        }
    }
}

// The caller must hold m_mutex. It also settles the counters, so that the report has them as of
// now.
K8055::Report UsbdevfsK8055Bus::inputReportLocked(int address, Clock::time_point now)
{
    BoardState &board = *m_boards.at(address);
    settleCounters(board, now);
    const quint8 inputs = inputByteLocked(board);
    quint8 digital = 0;
    // Moves the plain input bits to their places in the report: inputs 1 and 3, 0x05, become 0x10
    // | 0x01 = 0x11.
    for (int k = 0; k < 5; ++k)
        if (inputs & (1 << k))
            digital |= InputBits[k];
    const std::array<quint8, 2> analog = board.loopback ? board.analogOut : board.analogInputs;
    // Counters go out low byte first: 300 is sent as 0x2C, 0x01.
    return {digital,
            quint8(address + 1),
            analog[0],
            analog[1],
            quint8(board.counters[0] & 0xFF),
            quint8(board.counters[0] >> 8),
            quint8(board.counters[1] & 0xFF),
            quint8(board.counters[1] >> 8)};
}

// The caller must hold m_mutex. Counters are settled first under the old outputs and debounce
// times, and again afterwards because in loopback new outputs are new inputs.
void UsbdevfsK8055Bus::applyOutputLocked(int address, const K8055::Report &report,
                                         Clock::time_point now)
{
    BoardState &board = *m_boards.at(address);
    settleCounters(board, now);
    board.received << report;
    // Byte 0 is the command, and each command uses only its own bytes; the debounce time is byte 6
    // for counter 1 but byte 7 for counter 2. An unknown command changes nothing, yet is listed in
    // received.
    switch (report[0]) {
    case K8055::SetDebounce1:
        board.debounce[0] = report[6];
        break;
    case K8055::SetDebounce2:
        board.debounce[1] = report[7];
        break;
    // Only the count is cleared, not the accepted level, so an input that stays high through the
    // reset is not counted again.
    case K8055::ResetCounter1:
        board.counters[0] = 0;
        break;
    case K8055::ResetCounter2:
        board.counters[1] = 0;
        break;
    case K8055::SetOutputs:
        board.digitalOut = report[1];
        board.analogOut = {report[2], report[3]};
        break;
    default:
        break;
    }
    settleCounters(board, now);
}

// --- usbdevfs ----------------------------------------------------------------

UsbdevfsK8055Bus::Device *UsbdevfsK8055Bus::deviceFor(const char *node)
{
    // Compares the end of the name, so a folder in front of /dev does not matter. Unplugged
    // devices are found too; as device numbers are not reused, a node never matches two.
    const QString name = QString::fromUtf8(node);
    for (const auto &device : m_devices)
        if (name.endsWith(device->node))
            return device.get();
    return nullptr;
}

int UsbdevfsK8055Bus::handleIoctlThunk(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self)
{
    return static_cast<UsbdevfsK8055Bus *>(self)->handleIoctl(client);
}

// Plays the kernel's part for one request, with m_mutex held throughout. True means the request
// was completed here, also when it failed with an errno; false means it was not handled.
bool UsbdevfsK8055Bus::handleIoctl(UMockdevIoctlClient *client)
{
    std::lock_guard lock(m_mutex);
    Device *device = deviceFor(umockdev_ioctl_client_get_devnode(client));
    if (!device)
        return false;
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    if (device->address < 0)
        ++m_foreignCalls;
    // Null for the foreign device, so the cases below must check it before use.
    BoardState *board = device->address >= 0 ? m_boards[device->address].get() : nullptr;

    // Comes before the check for an unplugged device, because the host may still collect failed
    // transfers after a disconnect, as the capabilities below announce.
    if (request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY)
        return reap(*device, client);
    if (!device->alive) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }

    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData *caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(quint32), nullptr);
        *reinterpret_cast<quint32 *>(caps->data) =
            USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
        g_object_unref(caps);
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    case USBDEVFS_CONNECTINFO: {
        UMockdevIoctlData *info =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_connectinfo), nullptr);
        auto *connect = reinterpret_cast<usbdevfs_connectinfo *>(info->data);
        connect->devnum = device->deviceNumber;
        connect->slow = 1;
        g_object_unref(info);
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    case USBDEVFS_GETDRIVER: {
        UMockdevIoctlData *data =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_getdriver), nullptr);
        auto *driver = reinterpret_cast<usbdevfs_getdriver *>(data->data);
        // The kernel driver comes first, then a claim by another program. With neither, the answer
        // is ENODATA, the kernel's way of saying that no driver is bound.
        const char *name = device->kernelDriver               ? "usbhid"
                           : board && board->claimedElsewhere ? "usbfs"
                                                              : nullptr;
        if (name)
            std::strncpy(driver->driver, name, USBDEVFS_MAXDRIVERNAME);
        g_object_unref(data);
        umockdev_ioctl_client_complete(client, name ? 0 : -1, name ? 0 : ENODATA);
        return true;
    }
    case USBDEVFS_IOCTL: {
        UMockdevIoctlData *data =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_ioctl), nullptr);
        // The code is copied out because data is released before it is compared.
        const int code = reinterpret_cast<usbdevfs_ioctl *>(data->data)->ioctl_code;
        g_object_unref(data);
        if (code == int(USBDEVFS_DISCONNECT)) {
            // Detaching a driver that is not bound gives ENODATA, so a second detach in a row
            // fails.
            const bool bound = device->kernelDriver;
            device->kernelDriver = false;
            umockdev_ioctl_client_complete(client, bound ? 0 : -1, bound ? 0 : ENODATA);
        } else if (code == int(USBDEVFS_CONNECT)) {
            // The driver comes back only once the interface has been released; the request reports
            // success either way.
            device->kernelDriver = !device->claimed;
            umockdev_ioctl_client_complete(client, 0, 0);
        } else {
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
        }
        return true;
    }
    case USBDEVFS_DISCONNECT_CLAIM:
        // Detaching and claiming in one request: with the driver gone, only a claim by another
        // program can still make it fail.
        device->kernelDriver = false;
        [[fallthrough]];
    case USBDEVFS_CLAIMINTERFACE:
        if (device->kernelDriver || (board && board->claimedElsewhere)) {
            umockdev_ioctl_client_complete(client, -1, EBUSY);
        } else {
            device->claimed = true;
            if (board)
                ++board->claims;
            umockdev_ioctl_client_complete(client, 0, 0);
        }
        return true;
    case USBDEVFS_RELEASEINTERFACE:
        // Releasing does not bind the kernel driver again; that takes a separate USBDEVFS_CONNECT.
        device->claimed = false;
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    case USBDEVFS_CLEAR_HALT:
        // The kernel resets the host's data toggle along with the board's.
        if (board && board->halted) {
            board->halted = false;
            ++board->haltsCleared;
        }
        // Both sides start over together, so no report is lost, unlike after a halt cleared by a
        // control transfer in reap().
        if (board)
            board->toggleOutOfStep = false;
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    case USBDEVFS_RESETEP:
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    case USBDEVFS_SUBMITURB: {
        // The foreign device takes no transfers at all (ENOENT), and a board only after its
        // interface has been claimed (EINVAL). reap() relies on this when it looks up the board of
        // a transfer.
        if (!board || !device->claimed) {
            umockdev_ioctl_client_complete(client, -1, board ? EINVAL : ENOENT);
            return true;
        }
        Urb urb;
        urb.urb = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
        auto *raw = reinterpret_cast<usbdevfs_urb *>(urb.urb->data);
        const bool control = raw->type == USBDEVFS_URB_TYPE_CONTROL && raw->endpoint == 0;
        const bool interrupt = raw->type == USBDEVFS_URB_TYPE_INTERRUPT &&
                               (raw->endpoint == 0x81 || raw->endpoint == 0x01);
        // Both a report and a control setup packet are 8 bytes.
        if ((!control && !interrupt) || raw->buffer_length < K8055::ReportSize) {
            g_object_unref(urb.urb);
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return true;
        }
        // Follows the buffer pointer inside the client's urb to the data itself, which reap()
        // fills for an input.
        urb.buffer = umockdev_ioctl_data_resolve(urb.urb, offsetof(usbdevfs_urb, buffer),
                                                 raw->buffer_length, nullptr);
        urb.in = raw->endpoint == 0x81;
        const Clock::time_point now = Clock::now();
        if (control) {
            // Answered at once; only the endpoint's halt is cleared.
            urb.control = true;
            // Due at once and outside the interval grid, so neither held outputs nor silent inputs
            // delay it.
            urb.due = now;
            std::memcpy(urb.out.data(), urb.buffer->data, K8055::ReportSize);
            device->urbs << urb;
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        // A held board, or a silent one, answers NAK until it is released.
        const bool nak = urb.in ? board->inputsSilent : board->outputsHeld;
        urb.due = nak ? Clock::time_point::max() : nextDue(*device, urb.in, now);
        if (!urb.in)
            std::memcpy(urb.out.data(), urb.buffer->data, K8055::ReportSize);
        // From here the list holds the references in urb. Completing the request only says that
        // the transfer is queued; its result comes with a later reap.
        device->urbs << urb;
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    case USBDEVFS_DISCARDURB: {
        // The argument is the address of the client's urb structure, which is compared with where
        // each queued urb was read from.
        const gulong address = *reinterpret_cast<gulong *>(arg->data);
        // As in the kernel, a transfer the board has done already cannot be
        // taken back: it waits to be reaped as done, however late the host
        // comes for it (a loaded host's time-out would otherwise lose it).
        const Clock::time_point now = Clock::now();
        for (Urb &urb : device->urbs)
            if (urb.status == 0 && urb.due > now && urb.urb->client_addr == address) {
                // The transfer stays in the list, as the host still has to reap it to get it back.
                urb.status = -ENOENT;
                if (!urb.in && !urb.control)
                    ++board->outputsTakenBack;
                umockdev_ioctl_client_complete(client, 0, 0);
                return true;
            }
        // Reached when the transfer is not queued, has failed already or was due by now.
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return true;
    }
    default:
        return false;
    }
}

// Gives out the next free interval in one direction and remembers it. With 10 ms intervals, a
// transfer submitted 23 ms after the phase is due at 30 ms, and a second one at the same moment at
// 40 ms. Calling this reserves the interval, so call it once for each time needed.
UsbdevfsK8055Bus::Clock::time_point UsbdevfsK8055Bus::nextDue(Device &device, bool in,
                                                              Clock::time_point now)
{
    // The next interval of the board after now, and after the last one taken.
    const auto sincePhase = now - device.phase;
    const auto interval = std::chrono::milliseconds(IntervalMs);
    // Rounds up to the grid; the 1 ns taken off keeps a time that lies exactly on the grid where
    // it is, so 20 ms stays 20 ms and does not become 30.
    const Clock::time_point slot =
        device.phase + ((sincePhase + interval - 1ns) / interval) * interval;
    Clock::time_point &last = in ? device.lastInDue : device.lastOutDue;
    last = std::max(slot, last + interval);
    return last;
}

// Hands at most one finished transfer back to the host and works out what the board did with it.
// Board state changes here and not at the due time itself, so the due time is passed along where
// the moment matters. Called with m_mutex held.
bool UsbdevfsK8055Bus::reap(Device &device, UMockdevIoctlClient *client)
{
    const Clock::time_point now = Clock::now();
    // Failed transfers first, then the one due earliest.
    int chosen = -1;
    for (int i = 0; i < device.urbs.size(); ++i) {
        const Urb &urb = device.urbs[i];
        if (urb.status != 0) {
            chosen = i;
            break;
        }
        // The strict comparison lets the transfer submitted first win when two are due at the same
        // time.
        if (urb.due <= now && (chosen < 0 || urb.due < device.urbs[chosen].due))
            chosen = i;
    }
    // Does not wait, not even for USBDEVFS_REAPURB. After unplugging, ENODEV tells the host that
    // nothing is left to collect.
    if (chosen < 0) {
        umockdev_ioctl_client_complete(client, -1, device.alive ? EAGAIN : ENODEV);
        return true;
    }
    if (BoardState *board = device.address >= 0 ? m_boards.at(device.address).get() : nullptr) {
        Urb &next = device.urbs[chosen];
        // Only a transfer that would have delivered a report can lose one. Failures go first and
        // leave the toggle flag for later.
        if (next.status == 0 && next.in && !board->halted && board->failingInputs == 0 &&
            board->toggleOutOfStep) {
            // The board sends its report; the host takes it for a repeat of
            // the last one, drops it and waits for the next.
            board->toggleOutOfStep = false;
            ++board->reportsLostToToggle;
            // The prepared report is the one that is lost, and the board prepares another. The
            // transfer itself stays queued with a later due time, so the host only sees EAGAIN.
            board->prepared = inputReportLocked(device.address, next.due);
            next.due = nextDue(device, true, now);
            umockdev_ioctl_client_complete(client, -1, EAGAIN);
            return true;
        }
    }
    // Takes over the two references from the list; they are released at the end.
    Urb urb = device.urbs.takeAt(chosen);
    auto *raw = reinterpret_cast<usbdevfs_urb *>(urb.urb->data);
    raw->status = urb.status;
    // Stays 0 for failed transfers and for control transfers; only a report that went through sets
    // a length.
    raw->actual_length = 0;
    // Only boards have transfers.
    BoardState *board = m_boards.at(device.address).get();
    if (urb.status == 0 && urb.control) {
        // CLEAR_FEATURE(ENDPOINT_HALT) of endpoint 0x81; anything else stalls.
        const K8055::Report &setup = urb.out;
        const bool clearsHalt = setup[0] == 0x02 && setup[1] == 0x01 && setup[2] == 0 &&
                                setup[3] == 0 && setup[4] == 0x81 && setup[5] == 0;
        if (clearsHalt && board->halted) {
            board->halted = false;
            ++board->haltsCleared;
        }
        // The board's toggle is back at DATA0; the host's is where it was.
        if (clearsHalt)
            board->toggleOutOfStep = true;
        raw->status = clearsHalt ? 0 : -EPIPE;
    } else if (urb.status == 0 && urb.in && (board->halted || board->failingInputs > 0)) {
        if (!board->halted) {
            --board->failingInputs;
            // Only a stall halts the endpoint; after other errors the next transfer is tried
            // normally.
            board->halted = board->failError == EPIPE;
            // Inputs submitted from now on are held back, while those already queued keep their
            // due time.
            if (board->failingInputs == 0 && board->silentAfterFailures)
                board->inputsSilent = true;
        }
        raw->status = board->halted ? -EPIPE : -board->failError;
    } else if (urb.status == 0 && urb.in) {
        BoardState &board = *m_boards[device.address];
        // Made for the due time and not for now, so a host that comes late does not shift when
        // input levels are judged.
        const K8055::Report fresh = inputReportLocked(device.address, urb.due);
        // The first report after plugging has nothing prepared, so the fresh one is used, and then
        // used once more for the second report.
        const K8055::Report report = board.prepared.value_or(fresh);
        board.prepared = fresh;
        ++board.inputReports;
        board.lastInputReportAt = now;
        std::memcpy(urb.buffer->data, report.data(), K8055::ReportSize);
        raw->actual_length = K8055::ReportSize;
    } else if (urb.status == 0) {
        // Outputs take effect when the host reaps them, dated back to their due time. One that is
        // taken back before it is due never reaches the board.
        applyOutputLocked(device.address, urb.out, urb.due);
        raw->actual_length = K8055::ReportSize;
    }
    // The request's argument is the place where the host expects the address of its finished urb,
    // so it receives the same pointer it submitted.
    UMockdevIoctlData *pointer = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client),
                                                             0, sizeof(gpointer), nullptr);
    umockdev_ioctl_data_set_ptr(pointer, 0, urb.urb);
    umockdev_ioctl_client_complete(client, 0, 0);
    g_object_unref(pointer);
    // Urb has no destructor, so the references taken at submission must be released by hand, after
    // the request has been completed.
    g_object_unref(urb.buffer);
    g_object_unref(urb.urb);
    return true;
}
