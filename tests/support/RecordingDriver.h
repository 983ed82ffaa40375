#pragma once

#include "board/BoardDriver.h"

#include <QStringList>

// Passes every call on to another driver and lists it, as "ReadCounter(1)",
// so tests can check which board calls were made and in what order.
class RecordingDriver : public BoardDriver
{
public:
    explicit RecordingDriver(BoardDriver &inner) : m_inner(inner) {}

    QStringList calls;
    QStringList takeCalls()
    {
        QStringList taken = calls;
        calls.clear();
        return taken;
    }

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

private:
    void record(const char *name, std::initializer_list<qint32> args = {});
    BoardDriver &m_inner;
};
