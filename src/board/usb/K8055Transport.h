#pragma once

#include "board/usb/K8055Reports.h"

#include <QString>

#include <functional>

// How the USB driver reaches its boards, and all it needs: the seam between
// the wire protocol and the bus. The libusb backend and the emulated boards of
// the tests implement it. Boards are named by their address 0..3; everything
// runs on the event-loop thread.
//
// An open board's input reports arrive by themselves: the transport keeps an
// input transfer in flight for it and hands every report to the input
// handler from the event loop, so reading never has to wait for the board.
class K8055Transport
{
public:
    enum class Result {
        Ok,
        NoReport, // nothing queued (Queued read) or no report in time
        Failed,   // the transfer failed; the board is still there
        Gone,     // the board is no longer connected
    };
    struct ScanResult {
        quint8 present = 0; // bit j: the board with address j is open
        quint8 opened = 0;  // bit j: ... and was opened by this scan
    };

    virtual ~K8055Transport() = default;

    // Among the boards in the mask wanted (bit j: address j), opens the
    // connected ones that are not open yet and closes the ones that have gone
    // (also those unplugged and plugged in again). Others are left as they are.
    virtual ScanResult scan(quint8 wanted) = 0;
    // Blocks until the board's next input report has been handed to the
    // input handler, or its end reported, or timeoutMs have passed.
    virtual void waitForInput(int address, int timeoutMs) = 0;
    // Starts one output transfer and returns at once; its end is reported
    // later to the write-done handler, from the event loop. One write at a
    // time per board.
    virtual Result startWrite(int address, const K8055::Report &report) = 0;
    // Blocks (bounded) until the write in flight, if any, has ended and its
    // end has been reported.
    virtual void finishWrite(int address) = 0;
    // Closes the board; a write in flight is dropped without a report.
    virtual void close(int address) = 0;

    using WriteDoneHandler = std::function<void(int address, Result result)>;
    void setWriteDoneHandler(WriteDoneHandler handler) { m_writeDone = std::move(handler); }
    // An input report of an open board (Ok), the end of its input transfers
    // (Gone), or an input transfer that failed (Failed, with what failed in a
    // few words): the transport tries again by itself, at most a short
    // back-off later.
    using InputHandler = std::function<void(int address, Result result, const K8055::Report &report,
                                            const QString &fault)>;
    void setInputHandler(InputHandler handler) { m_input = std::move(handler); }
    // A board has been plugged in (as far as the bus can tell), reported from
    // the event loop, never from inside a transfer's completion.
    using ArrivalHandler = std::function<void(int address)>;
    void setArrivalHandler(ArrivalHandler handler) { m_arrival = std::move(handler); }

protected:
    void reportWriteDone(int address, Result result)
    {
        if (m_writeDone)
            m_writeDone(address, result);
    }
    void reportInput(int address, Result result, const K8055::Report &report,
                     const QString &fault = {})
    {
        if (m_input)
            m_input(address, result, report, fault);
    }
    void reportArrival(int address)
    {
        if (m_arrival)
            m_arrival(address);
    }

private:
    WriteDoneHandler m_writeDone;
    InputHandler m_input;
    ArrivalHandler m_arrival;
};
