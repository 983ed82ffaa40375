#pragma once

#include "board/BoardDriver.h"

#include <QString>

#include <functional>
#include <memory>

// Passes every call on to another driver and reports it as one line, such as
// "SetCurrentDevice(2)" or "ReadCounter(1) = 17", for diagnosing what the
// program asks of the boards (--trace-board) and for checking it in tests.
class TracingDriver : public BoardDriver
{
public:
    using Sink = std::function<void(const QString &line)>;
    enum class Detail { CallsAndResults, CallsOnly };
    TracingDriver(std::unique_ptr<BoardDriver> inner, Sink sink,
                  Detail detail = Detail::CallsAndResults);

    qint32 SearchDevices() override;
    qint32 SetCurrentDevice(qint32 address) override;
    void CloseDevice() override;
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
    // Waiting for the board is not a board operation: passed on untraced.
    bool readsShowWrites(qint32 address) override;
    void whenReadsShowWrites(qint32 address, std::function<void()> ready) override;
    void setStreaming(bool on) override;
    void setArrivalHandler(ArrivalHandler handler) override;
    bool reopenDevice(qint32 address) override;
    void setInputFlowHandler(InputFlowHandler handler) override;

private:
    void trace(const char *name, std::initializer_list<qint32> args, const QString &result = {});

    std::unique_ptr<BoardDriver> m_inner;
    Sink m_sink;
    Detail m_detail;
};
