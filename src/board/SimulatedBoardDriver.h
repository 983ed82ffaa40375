#pragma once

#include "board/BoardDriver.h"
#include "board/LoopbackBoard.h"

#include <QList>
#include <array>

// Boards without hardware, each wired as a loopback test rig (LoopbackBoard):
// analog input c reads analog output c, digital input k (1..5) reads digital
// output k, and counter k (1, 2) counts rising edges of digital output k.
class SimulatedBoardDriver : public BoardDriver
{
public:
    static constexpr qint32 SimulatedVersion = 0x02070200; // shown as 2.7.2.0

    explicit SimulatedBoardDriver(const QList<int> &addresses);

    // What a test or the rig may change from outside.
    void setPresent(int address, bool present);
    // The board stays plugged in but its inputs stop coming (or come again):
    // its reads answer 0 meanwhile and the input-flow handler is told, as
    // the driver of a real board does.
    void setInputsStopped(int address, bool stopped);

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

    qint32 debounceTime(int address, int counter) const;
    void setInputFlowHandler(InputFlowHandler handler) override;

private:
    struct Board {
        bool present = false;
        LoopbackBoard rig;
        qint32 debounce[2] = {2, 2};
        bool inputsStopped = false;
    };
    Board &current() { return m_boards[m_current]; }
    LoopbackBoard &rig() { return current().rig; }
    bool inputsStopped() { return current().inputsStopped; }

    std::array<Board, 4> m_boards;
    int m_current = 0;
    InputFlowHandler m_inputFlow;
};
