#include "board/SimulatedBoardDriver.h"

#include <utility>

SimulatedBoardDriver::SimulatedBoardDriver(const QList<int> &addresses)
{
    for (int address : addresses)
        setPresent(address, true);
}

void SimulatedBoardDriver::setPresent(int address, bool present)
{
    if (address >= 0 && address < 4)
        m_boards[address].present = present;
}

void SimulatedBoardDriver::setInputsStopped(int address, bool stopped)
{
    if (address < 0 || address >= 4 || m_boards[address].inputsStopped == stopped)
        return;
    m_boards[address].inputsStopped = stopped;
    if (m_inputFlow)
        m_inputFlow(address, !stopped, stopped ? QStringLiteral("simulated stall") : QString());
}

void SimulatedBoardDriver::setInputFlowHandler(InputFlowHandler handler)
{
    m_inputFlow = std::move(handler);
}

qint32 SimulatedBoardDriver::SearchDevices()
{
    qint32 mask = 0;
    for (int i = 0; i < 4; ++i)
        if (m_boards[i].present)
            mask |= 1 << i;
    return mask;
}

qint32 SimulatedBoardDriver::SetCurrentDevice(qint32 address)
{
    if (address < 0 || address > 3)
        return -1;
    m_current = address;
    return address;
}

void SimulatedBoardDriver::CloseDevice() {}

qint32 SimulatedBoardDriver::Version()
{
    return SimulatedVersion;
}

qint32 SimulatedBoardDriver::ReadAnalogChannel(qint32 channel)
{
    return inputsStopped() ? 0 : rig().analogIn(channel);
}

void SimulatedBoardDriver::ReadAllAnalog(qint32 &data1, qint32 &data2)
{
    data1 = inputsStopped() ? 0 : rig().analogIn(1);
    data2 = inputsStopped() ? 0 : rig().analogIn(2);
}

void SimulatedBoardDriver::OutputAnalogChannel(qint32 channel, qint32 data)
{
    rig().setAnalogOut(channel, quint8(data));
}

void SimulatedBoardDriver::OutputAllAnalog(qint32 data1, qint32 data2)
{
    rig().setAnalogOut(1, quint8(data1));
    rig().setAnalogOut(2, quint8(data2));
}

void SimulatedBoardDriver::ClearAllAnalog()
{
    OutputAllAnalog(0, 0);
}

void SimulatedBoardDriver::SetAllAnalog()
{
    OutputAllAnalog(255, 255);
}

bool SimulatedBoardDriver::ReadDigitalChannel(qint32 channel)
{
    if (channel < 1 || channel > 5 || inputsStopped())
        return false;
    return (rig().digitalIn() >> (channel - 1)) & 1;
}

qint32 SimulatedBoardDriver::ReadAllDigital()
{
    return inputsStopped() ? 0 : rig().digitalIn();
}

void SimulatedBoardDriver::WriteAllDigital(qint32 data)
{
    rig().setDigitalOut(quint8(data));
}

void SimulatedBoardDriver::ClearAllDigital()
{
    rig().setDigitalOut(0);
}

qint32 SimulatedBoardDriver::ReadBackDigitalOut()
{
    return rig().digitalOut();
}

void SimulatedBoardDriver::ReadBackAnalogOut(qint32 (&values)[2])
{
    values[0] = rig().analogOut(1);
    values[1] = rig().analogOut(2);
}

qint32 SimulatedBoardDriver::ReadCounter(qint32 counter)
{
    return inputsStopped() ? 0 : rig().counter(counter);
}

void SimulatedBoardDriver::ResetCounter(qint32 counter)
{
    rig().resetCounter(counter);
}

void SimulatedBoardDriver::SetCounterDebounceTime(qint32 counter, qint32 time)
{
    if (counter >= 1 && counter <= 2)
        current().debounce[counter - 1] = time;
}

qint32 SimulatedBoardDriver::debounceTime(int address, int counter) const
{
    return m_boards.at(address).debounce[counter - 1];
}
