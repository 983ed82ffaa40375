/*
 * Writes each board call down as text and then passes it on to the inner driver with its arguments
 * and result unchanged. The forwarding methods share two steps: record() appends one entry to
 * calls, then the method of the same name on m_inner does the work. Because the entry is made
 * first, calls keeps the order in which the calls came in and also lists one whose inner call
 * throws. Values that come back, as results or through references, are not part of an entry.
 */
#include "support/RecordingDriver.h"

// Joins the arguments in decimal with commas and no spaces: channel 1 and data 77 give
// "OutputAnalogChannel(1,77)". An empty list still leaves the brackets, as in "CloseDevice()".
void RecordingDriver::record(const char *name, std::initializer_list<qint32> args)
{
    QStringList parts;
    for (qint32 a : args)
        parts << QString::number(a);
    calls << QStringLiteral("%1(%2)").arg(QLatin1String(name), parts.join(u','));
}

qint32 RecordingDriver::SearchDevices()
{
    record("SearchDevices");
    return m_inner.SearchDevices();
}
qint32 RecordingDriver::SetCurrentDevice(qint32 address)
{
    record("SetCurrentDevice", {address});
    return m_inner.SetCurrentDevice(address);
}
void RecordingDriver::CloseDevice()
{
    record("CloseDevice");
    m_inner.CloseDevice();
}
qint32 RecordingDriver::Version()
{
    record("Version");
    return m_inner.Version();
}
qint32 RecordingDriver::ReadAnalogChannel(qint32 channel)
{
    record("ReadAnalogChannel", {channel});
    return m_inner.ReadAnalogChannel(channel);
}
// The entry has no arguments, since data1 and data2 are filled by the inner driver only after it
// is made.
void RecordingDriver::ReadAllAnalog(qint32 &data1, qint32 &data2)
{
    record("ReadAllAnalog");
    m_inner.ReadAllAnalog(data1, data2);
}
void RecordingDriver::OutputAnalogChannel(qint32 channel, qint32 data)
{
    record("OutputAnalogChannel", {channel, data});
    m_inner.OutputAnalogChannel(channel, data);
}
void RecordingDriver::OutputAllAnalog(qint32 data1, qint32 data2)
{
    record("OutputAllAnalog", {data1, data2});
    m_inner.OutputAllAnalog(data1, data2);
}
void RecordingDriver::ClearAllAnalog()
{
    record("ClearAllAnalog");
    m_inner.ClearAllAnalog();
}
void RecordingDriver::SetAllAnalog()
{
    record("SetAllAnalog");
    m_inner.SetAllAnalog();
}
bool RecordingDriver::ReadDigitalChannel(qint32 channel)
{
    record("ReadDigitalChannel", {channel});
    return m_inner.ReadDigitalChannel(channel);
}
qint32 RecordingDriver::ReadAllDigital()
{
    record("ReadAllDigital");
    return m_inner.ReadAllDigital();
}
void RecordingDriver::WriteAllDigital(qint32 data)
{
    record("WriteAllDigital", {data});
    m_inner.WriteAllDigital(data);
}
void RecordingDriver::ClearAllDigital()
{
    record("ClearAllDigital");
    m_inner.ClearAllDigital();
}
qint32 RecordingDriver::ReadBackDigitalOut()
{
    record("ReadBackDigitalOut");
    return m_inner.ReadBackDigitalOut();
}
// A reference to an array of exactly two values, so the inner driver writes straight into the
// caller's array.
void RecordingDriver::ReadBackAnalogOut(qint32 (&values)[2])
{
    record("ReadBackAnalogOut");
    m_inner.ReadBackAnalogOut(values);
}
qint32 RecordingDriver::ReadCounter(qint32 counter)
{
    record("ReadCounter", {counter});
    return m_inner.ReadCounter(counter);
}
void RecordingDriver::ResetCounter(qint32 counter)
{
    record("ResetCounter", {counter});
    m_inner.ResetCounter(counter);
}
void RecordingDriver::SetCounterDebounceTime(qint32 counter, qint32 time)
{
    record("SetCounterDebounceTime", {counter, time});
    m_inner.SetCounterDebounceTime(counter, time);
}
