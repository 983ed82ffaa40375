#pragma once

#include "board/BoardDriver.h"
#include "board/usb/InputSilence.h"
#include "board/usb/K8055Reports.h"
#include "board/usb/K8055Transport.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Real K8055 boards over a K8055Transport (libusb on Linux).
//
// The boards cannot report their outputs, so the driver keeps each board's
// last written output state; the read-backs answer from it, and a board found
// by a search (for the first time or again after an unplug) is written once
// with it (all off at first).
//
// Reads answer at once from the board's newest input report, which the
// transport keeps coming in the background (one per interval). A report shows
// a write once the board took it after the write reached it: the board sends
// the report it prepared at the previous transfer first, so that is the second
// report after the write. A caller that needs a read to show the writes before
// it waits for that with whenReadsShowWrites(), without blocking; a read
// made otherwise waits in the call, at most three intervals after the writes
// reached the board. Streamed writes (a generator's ticks) are not waited for.
//
// Writes never wait for a transfer: the report is sent in the background, and
// while one transfer is in flight the newest output state replaces a queued
// one (counter and debounce commands keep their place in the queue). A
// transfer that fails while the board stays there (it did not take the report
// before the time-out, as when a loaded host submits late) is sent again, a
// few times at most, so the board ends with what the read-backs report.
//
// A board that has gone answers reads with 0 (inputs off, counters 0) until a
// search finds it again; writes to it only change the kept state.
//
// A board whose input transfers keep failing while it stays plugged in (a bad
// cable or hub, a stall, babble) is read again by the transport until it
// answers. After a few failures in a row its inputs count as stopped: reads
// answer 0, as for a board that has gone, and the input-flow handler is told;
// the first report after that ends it. After a longer run the board is
// opened again as after a replug, and given its outputs and debounce times.
// A board whose input transfers stop ending at all, failing nothing (hung
// firmware, an endpoint that only answers NAK), is stopped the same way once
// it has been silent for about ten report intervals (InputSilence).
class UsbBoardDriver : public BoardDriver
{
public:
    static constexpr int BoardCount = 4;
    static constexpr qint64 ReportIntervalMs = 10;
    // Queued commands beyond this make a write wait for one transfer.
    static constexpr int MaxPendingReports = 8;
    // Reports after a write reached the board until one shows it.
    static constexpr int ReportsToShowAWrite = 2;
    // The longest a read after a write waits for reports once the write has
    // reached the board: three intervals (two reports take at most that).
    static constexpr int ReadAfterWriteWaitMs = 3 * ReportIntervalMs;
    // Failed input transfers in a row after which reads no longer answer the
    // last report (one failure between good ones is not worth telling), and
    // after which the board is opened again (and again after as many more).
    static constexpr int InputsStopAfterFailures = 5;
    static constexpr int ReopenAfterFailures = 20;
    // Times a write is sent in all while its transfer fails with the board
    // still there (the board did not take it in time, or the bus failed it).
    static constexpr int WriteAttempts = 3;

    // The timers watch for boards that fall silent; their source outlives the
    // driver. Tests on emulated boards whose timing is not faithful pass a
    // longer wait.
    UsbBoardDriver(std::unique_ptr<K8055Transport> transport, TimerSource &timers,
                   int readAfterWriteWaitMs = ReadAfterWriteWaitMs);
    ~UsbBoardDriver() override;

    qint32 SearchDevices() override;
    qint32 SetCurrentDevice(qint32 address) override;
    void CloseDevice() override;
    // The program's own version, as major.minor.0.0.
    qint32 Version() override;

    qint32 ReadAnalogChannel(qint32 channel) override;
    void ReadAllAnalog(qint32 &data1, qint32 &data2) override;
    void OutputAnalogChannel(qint32 channel, qint32 data) override;
    void OutputAllAnalog(qint32 data1, qint32 data2) override;
    void ClearAllAnalog() override;
    void SetAllAnalog() override;

    bool ReadDigitalChannel(qint32 channel) override;
    qint32 ReadAllDigital() override;
    void WriteAllDigital(qint32 data) override;
    void ClearAllDigital() override;

    qint32 ReadBackDigitalOut() override;
    void ReadBackAnalogOut(qint32 (&values)[2]) override;

    qint32 ReadCounter(qint32 counter) override;
    void ResetCounter(qint32 counter) override;
    void SetCounterDebounceTime(qint32 counter, qint32 time) override;

    bool readsShowWrites(qint32 address) override;
    void whenReadsShowWrites(qint32 address, std::function<void()> ready) override;
    void setStreaming(bool on) override { m_streaming = on; }

    void setArrivalHandler(ArrivalHandler handler) override;
    bool reopenDevice(qint32 address) override;
    void setInputFlowHandler(InputFlowHandler handler) override;

private:
    // Writes are numbered per board in the order they were asked for.
    struct QueuedReport {
        K8055::Report report;
        quint64 write = 0; // the newest write it carries
        int attempts = 0;  // transfers of it that failed
    };
    // A write that reached the board, and how many reports had come by then.
    struct Reached {
        quint64 write = 0;
        quint64 reportsBefore = 0;
    };
    struct Waiter {
        quint64 write = 0; // shown from here on
        QDeadlineTimer deadline;
        std::function<void()> ready;
    };

    struct Board {
        bool connected = false;
        K8055::OutputState outputs;
        // Debounce bytes a client set; sent again when the board is found again.
        std::array<std::optional<quint8>, 2> debounce;

        bool writing = false;
        QueuedReport inFlight;
        std::deque<QueuedReport> pending;
        // While set, no write is started: the link is about to be replaced.
        bool reopening = false;

        // The newest input report and how many came since the board was found.
        std::optional<K8055::InputState> input;
        quint64 reports = 0;
        // Writes asked for, the newest one reads must show (not streamed), and
        // the newest one every later report shows.
        quint64 written = 0;
        quint64 awaited = 0;
        quint64 shown = 0;
        std::deque<Reached> reached;
        std::deque<Waiter> waiters;

        // Input transfers failed in a row since the last report (or opening),
        // and whether reads have stopped answering the last report for that.
        int failedInputs = 0;
        bool inputsStopped = false;
    };

    Board &current() { return m_boards[m_current]; }
    // Takes over what a scan says of one board; true when it was opened now.
    bool takeFound(int address, const K8055Transport::ScanResult &found);
    const K8055::InputState *freshInput();
    bool showsWrite(const Board &board, quint64 write) const;
    void settleWaiters();
    void armWaiterTimer();
    void setOutputs(const K8055::OutputState &outputs);

    void send(int address, const K8055::Report &report);
    void startPending(int address);
    void writeDone(int address, K8055Transport::Result result);
    void inputArrived(int address, K8055Transport::Result result, const K8055::Report &report,
                      const QString &fault);
    void inputFailed(int address, const QString &fault);
    void inputsSilent(int address);
    void stopInputs(int address, const QString &fault);
    void tellInputFlow(int address, bool coming, const QString &fault);
    void reopenAfterFailures(int address);
    void finishWrites(int address);
    void disconnect(int address);

    std::unique_ptr<K8055Transport> m_transport;
    int m_readAfterWriteWaitMs;
    std::array<Board, BoardCount> m_boards;
    int m_current = 0;
    // Reads answer without waiting while waiters are told (see whenReadsShowWrites).
    bool m_readsWithoutWait = false;
    bool m_streaming = false;
    QTimer m_waiterTimer;
    InputSilence m_silence;
    InputFlowHandler m_inputFlow;
};
