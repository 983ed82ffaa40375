#pragma once

#include "board/LoopbackBoard.h"
#include "board/usb/K8055Transport.h"

#include <QList>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>

// Up to four emulated K8055 boards behind the driver's transport seam. Each
// board is the loopback rig of the simulated backend and speaks the 8-byte
// reports: it decodes output reports into the rig and encodes input reports
// from it with its own byte layout, so the driver's protocol code is checked
// against an independent reading of the wire format.
//
// Like the real board, each input report hands over what the board prepared
// at the previous one. Reports come when the driver waits for one, or, with a
// report interval set, every interval from a timer of the event loop (and a
// wait then takes until the next one is due). An output transfer takes the
// emulated transfer time, driven by a timer of the event loop.
class EmulatedK8055Bus : public K8055Transport
{
public:
    explicit EmulatedK8055Bus(const QList<int> &plugged = {0});

    // A board plugged in is freshly powered: outputs off, counters 0.
    void plug(int address);
    void unplug(int address);
    // Tells the driver that the board has been plugged in, as the bus would.
    void announceArrival(int address) { reportArrival(address); }
    void setTransferTimeMs(int ms) { m_transferTimeMs = ms; }
    // Reports every ms milliseconds by themselves (0: only when waited for).
    void setReportIntervalMs(int ms);
    // The board sends its next report now.
    void sendReport(int address);
    // The board's next input transfer fails now (a bad cable, a stall), as
    // the transport tells the driver before it tries again.
    void failInput(int address, const QString &fault);
    // While silent the board ends no input transfer, neither with a report
    // nor with a failure (hung firmware, an endpoint that only answers NAK):
    // no report comes by itself or when waited for.
    void setSilent(int address, bool silent) { m_boards.at(address).silent = silent; }

    LoopbackBoard &rig(int address) { return m_boards.at(address).rig; }
    quint8 debounceByte(int address, int counter) const;
    bool isOpen(int address) const;

    // Input reports sent and output transfers started since the last
    // resetCounts(); waits the driver made for a report.
    int inputWaits(int address) const { return m_boards.at(address).inputWaits; }
    int inputTransfers(int address) const { return m_boards.at(address).inputTransfers; }
    int outputTransfers(int address) const { return m_boards.at(address).outputTransfers; }
    // Output reports that reached the board, in order.
    const QList<K8055::Report> &received(int address) const
    {
        return m_boards.at(address).received;
    }
    void resetCounts();
    // Lets the transfer time pass: every write in flight, and each one the
    // driver starts next, reaches its board now.
    void completeTransfers();

    ScanResult scan(quint8 wanted) override;
    void waitForInput(int address, int timeoutMs) override;
    Result startWrite(int address, const K8055::Report &report) override;
    void finishWrite(int address) override;
    void close(int address) override;

private:
    struct Board {
        bool plugged = false;
        int plugCount = 0; // which plug-in the open link belongs to
        bool open = false;
        int openedPlug = 0;
        LoopbackBoard rig;
        std::array<quint8, 2> debounce{};
        std::optional<K8055::Report> prepared;
        std::unique_ptr<QTimer> reportTimer;
        bool silent = false;

        bool writing = false;
        K8055::Report inFlight{};
        std::unique_ptr<QTimer> transferTimer;

        int inputTransfers = 0;
        int inputWaits = 0;
        int outputTransfers = 0;
        QList<K8055::Report> received;
    };

    bool linkAlive(const Board &board) const
    {
        return board.open && board.plugged && board.openedPlug == board.plugCount;
    }
    K8055::Report inputReport(int address) const;
    void receive(int address, const K8055::Report &report);
    void endTransfer(int address);

    std::array<Board, 4> m_boards;
    int m_transferTimeMs = 10;
    int m_reportIntervalMs = 0;
};
