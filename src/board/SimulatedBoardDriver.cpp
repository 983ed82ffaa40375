#include "board/SimulatedBoardDriver.h"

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
    if (channel < 1 || channel > 2)
        return 0;
    return current().analogOut[channel - 1];
}

void SimulatedBoardDriver::ReadAllAnalog(qint32 &data1, qint32 &data2)
{
    data1 = current().analogOut[0];
    data2 = current().analogOut[1];
}

void SimulatedBoardDriver::OutputAnalogChannel(qint32 channel, qint32 data)
{
    if (channel >= 1 && channel <= 2)
        current().analogOut[channel - 1] = quint8(data);
}

void SimulatedBoardDriver::OutputAllAnalog(qint32 data1, qint32 data2)
{
    current().analogOut[0] = quint8(data1);
    current().analogOut[1] = quint8(data2);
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
    if (channel < 1 || channel > 5)
        return false;
    return (current().digitalOut >> (channel - 1)) & 1;
}

qint32 SimulatedBoardDriver::ReadAllDigital()
{
    return current().digitalOut & 0x1F;
}

void SimulatedBoardDriver::setDigital(quint8 value)
{
    Board &board = current();
    // Rising edges on outputs 1 and 2 count on counters 1 and 2.
    const quint8 rising = value & ~board.digitalOut;
    for (int k = 0; k < 2; ++k)
        if (rising & (1 << k))
            board.counters[k] = (board.counters[k] + 1) & 0xFFFF;
    board.digitalOut = value;
}

void SimulatedBoardDriver::WriteAllDigital(qint32 data)
{
    setDigital(quint8(data));
}

void SimulatedBoardDriver::ClearAllDigital()
{
    setDigital(0);
}

qint32 SimulatedBoardDriver::ReadBackDigitalOut()
{
    return current().digitalOut;
}

void SimulatedBoardDriver::ReadBackAnalogOut(qint32 (&values)[2])
{
    values[0] = current().analogOut[0];
    values[1] = current().analogOut[1];
}

qint32 SimulatedBoardDriver::ReadCounter(qint32 counter)
{
    if (counter < 1 || counter > 2)
        return 0;
    return current().counters[counter - 1];
}

void SimulatedBoardDriver::ResetCounter(qint32 counter)
{
    if (counter >= 1 && counter <= 2)
        current().counters[counter - 1] = 0;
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
