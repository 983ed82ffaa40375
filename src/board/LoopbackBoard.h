#pragma once

#include <QtGlobal>

#include <array>

// One K8055 wired as a loopback test rig: analog input c reads analog output
// c, digital input k (1..5) reads digital output k, and counter k (1, 2)
// counts rising edges of digital output k. The simulated boards and the
// emulated USB board of the tests are both this rig.
class LoopbackBoard
{
public:
    // Channels and counters are 1-based; a number out of range reads 0 and
    // changes nothing.
    quint8 analogOut(int channel) const;
    void setAnalogOut(int channel, quint8 value);
    quint8 digitalOut() const { return m_digitalOut; }
    void setDigitalOut(quint8 value);

    quint8 analogIn(int channel) const { return analogOut(channel); }
    // Bits 0..4 are inputs 1..5.
    quint8 digitalIn() const { return m_digitalOut & 0x1F; }

    quint16 counter(int counter) const;
    void resetCounter(int counter);

private:
    std::array<quint8, 2> m_analogOut{};
    quint8 m_digitalOut = 0;
    std::array<quint16, 2> m_counters{};
};
