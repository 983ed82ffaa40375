/*
 * Keeps the rig in memory: the setters store the outputs, and the inputs are derived from them, so
 * a write shows at the next read.
 */
#include "board/LoopbackBoard.h"

quint8 LoopbackBoard::analogOut(int channel) const
{
    if (channel < 1 || channel > 2)
        return 0;
    return m_analogOut[channel - 1];
}

void LoopbackBoard::setAnalogOut(int channel, quint8 value)
{
    if (channel >= 1 && channel <= 2)
        m_analogOut[channel - 1] = value;
}

void LoopbackBoard::setDigitalOut(quint8 value)
{
    // Rising edges on outputs 1 and 2 count on counters 1 and 2; the
    // counters are 16 bits wide and wrap.
    const quint8 rising = value & ~m_digitalOut;
    // From 0x01 to 0x03, rising is 0x02: only counter 2 steps.
    for (int k = 0; k < 2; ++k)
        if (rising & (1 << k))
            ++m_counters[k];
    // Stored last, because the edges are taken against the old value.
    m_digitalOut = value;
}

quint16 LoopbackBoard::counter(int counter) const
{
    if (counter < 1 || counter > 2)
        return 0;
    return m_counters[counter - 1];
}

void LoopbackBoard::resetCounter(int counter)
{
    if (counter >= 1 && counter <= 2)
        m_counters[counter - 1] = 0;
}
