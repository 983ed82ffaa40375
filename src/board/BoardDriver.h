#pragma once

#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <functional>

// The operations of the board driver. Every card operation is preceded by
// SetCurrentDevice in the same handler; nothing assumes which board is current.
// Results are passed on as returned: no value is treated as an error.
class BoardDriver
{
public:
    virtual ~BoardDriver() = default;

    // Bit j set: a board with address j (0..3) is connected.
    virtual qint32 SearchDevices() = 0;
    virtual qint32 SetCurrentDevice(qint32 address) = 0;
    virtual void CloseDevice() = 0;
    // Four bytes, bits 31..24 first.
    virtual qint32 Version() = 0;

    virtual qint32 ReadAnalogChannel(qint32 channel) = 0;
    virtual void ReadAllAnalog(qint32 &data1, qint32 &data2) = 0;
    virtual void OutputAnalogChannel(qint32 channel, qint32 data) = 0;
    virtual void OutputAllAnalog(qint32 data1, qint32 data2) = 0;
    virtual void ClearAllAnalog() = 0;
    virtual void SetAllAnalog() = 0;

    virtual bool ReadDigitalChannel(qint32 channel) = 0;
    virtual qint32 ReadAllDigital() = 0;
    virtual void WriteAllDigital(qint32 data) = 0;
    virtual void ClearAllDigital() = 0;

    virtual qint32 ReadBackDigitalOut() = 0;
    virtual void ReadBackAnalogOut(qint32 (&values)[2]) = 0;

    virtual qint32 ReadCounter(qint32 counter) = 0;
    virtual void ResetCounter(qint32 counter) = 0;
    virtual void SetCounterDebounceTime(qint32 counter, qint32 time) = 0;

    // Whether a read of the board with this address made now answers with
    // everything written to it before. Backends whose reads always do (the
    // simulated boards) keep this.
    virtual bool readsShowWrites(qint32 address)
    {
        (void)address;
        return true;
    }
    // Runs ready from the event loop, never inside this call, once reads of
    // the board show everything written to it before this call, or when a
    // bounded wait for that has ended. Reads made inside ready answer at once
    // from what the board reported last, so a caller that has waited here
    // never waits in a read as well. Lets a caller wait for the board without
    // blocking the event loop.
    virtual void whenReadsShowWrites(qint32 address, std::function<void()> ready)
    {
        (void)address;
        QTimer::singleShot(0, std::move(ready));
    }

    // Writes made while streaming is on (a generator's ticks) do not hold
    // reads back: nobody can ask for one value of a stream that changes every
    // millisecond, and waiting for each would make every read of that board
    // wait for the board. Reads still wait for every other write.
    virtual void setStreaming(bool on) { (void)on; }

    // Boards plugged in while the program runs: the handler gets the address
    // of a board that has arrived, from the event loop. Backends that cannot
    // tell never call it.
    using ArrivalHandler = std::function<void(qint32 address)>;
    virtual void setArrivalHandler(ArrivalHandler handler) { (void)handler; }
    // Opens the board with this address again after it came back, and gives
    // it the outputs and debounce times it had; the other boards are left
    // alone. True when it was opened now.
    virtual bool reopenDevice(qint32 address)
    {
        (void)address;
        return false;
    }

    // An open board whose input reports stopped coming while it stays plugged
    // in (its transfers keep failing, or it fell silent: coming false, with
    // what went wrong), and the first report after that (coming true), told
    // from the event loop.
    // Reads of the board answer 0 in between. Backends whose inputs cannot
    // fail never call it.
    using InputFlowHandler = std::function<void(qint32 address, bool coming, const QString &fault)>;
    virtual void setInputFlowHandler(InputFlowHandler handler) { (void)handler; }
};

// Streaming for as long as it lives.
class StreamedWrites
{
public:
    explicit StreamedWrites(BoardDriver &driver) : m_driver(driver) { m_driver.setStreaming(true); }
    ~StreamedWrites() { m_driver.setStreaming(false); }
    StreamedWrites(const StreamedWrites &) = delete;
    StreamedWrites &operator=(const StreamedWrites &) = delete;

private:
    BoardDriver &m_driver;
};
