#include "board/TracingDriver.h"

#include <QStringList>

TracingDriver::TracingDriver(std::unique_ptr<BoardDriver> inner, Sink sink, Detail detail)
    : m_inner(std::move(inner)), m_sink(std::move(sink)), m_detail(detail)
{
}

void TracingDriver::trace(const char *name, std::initializer_list<qint32> args,
                          const QString &result)
{
    QStringList parts;
    for (qint32 a : args)
        parts << QString::number(a);
    QString line = QStringLiteral("%1(%2)").arg(QLatin1String(name), parts.join(u','));
    if (!result.isEmpty() && m_detail == Detail::CallsAndResults)
        line += QStringLiteral(" = ") + result;
    m_sink(line);
}

qint32 TracingDriver::SearchDevices()
{
    const qint32 result = m_inner->SearchDevices();
    trace("SearchDevices", {}, QString::number(result));
    return result;
}
qint32 TracingDriver::SetCurrentDevice(qint32 address)
{
    const qint32 result = m_inner->SetCurrentDevice(address);
    trace("SetCurrentDevice", {address}, QString::number(result));
    return result;
}
void TracingDriver::CloseDevice()
{
    m_inner->CloseDevice();
    trace("CloseDevice", {});
}
qint32 TracingDriver::Version()
{
    const qint32 result = m_inner->Version();
    trace("Version", {}, QString::number(result));
    return result;
}
qint32 TracingDriver::ReadAnalogChannel(qint32 channel)
{
    const qint32 result = m_inner->ReadAnalogChannel(channel);
    trace("ReadAnalogChannel", {channel}, QString::number(result));
    return result;
}
void TracingDriver::ReadAllAnalog(qint32 &data1, qint32 &data2)
{
    m_inner->ReadAllAnalog(data1, data2);
    trace("ReadAllAnalog", {}, QStringLiteral("%1,%2").arg(data1).arg(data2));
}
void TracingDriver::OutputAnalogChannel(qint32 channel, qint32 data)
{
    m_inner->OutputAnalogChannel(channel, data);
    trace("OutputAnalogChannel", {channel, data});
}
void TracingDriver::OutputAllAnalog(qint32 data1, qint32 data2)
{
    m_inner->OutputAllAnalog(data1, data2);
    trace("OutputAllAnalog", {data1, data2});
}
void TracingDriver::ClearAllAnalog()
{
    m_inner->ClearAllAnalog();
    trace("ClearAllAnalog", {});
}
void TracingDriver::SetAllAnalog()
{
    m_inner->SetAllAnalog();
    trace("SetAllAnalog", {});
}
bool TracingDriver::ReadDigitalChannel(qint32 channel)
{
    const bool result = m_inner->ReadDigitalChannel(channel);
    trace("ReadDigitalChannel", {channel}, result ? QStringLiteral("1") : QStringLiteral("0"));
    return result;
}
qint32 TracingDriver::ReadAllDigital()
{
    const qint32 result = m_inner->ReadAllDigital();
    trace("ReadAllDigital", {}, QString::number(result));
    return result;
}
void TracingDriver::WriteAllDigital(qint32 data)
{
    m_inner->WriteAllDigital(data);
    trace("WriteAllDigital", {data});
}
void TracingDriver::ClearAllDigital()
{
    m_inner->ClearAllDigital();
    trace("ClearAllDigital", {});
}
qint32 TracingDriver::ReadBackDigitalOut()
{
    const qint32 result = m_inner->ReadBackDigitalOut();
    trace("ReadBackDigitalOut", {}, QString::number(result));
    return result;
}
void TracingDriver::ReadBackAnalogOut(qint32 (&values)[2])
{
    m_inner->ReadBackAnalogOut(values);
    trace("ReadBackAnalogOut", {}, QStringLiteral("%1,%2").arg(values[0]).arg(values[1]));
}
qint32 TracingDriver::ReadCounter(qint32 counter)
{
    const qint32 result = m_inner->ReadCounter(counter);
    trace("ReadCounter", {counter}, QString::number(result));
    return result;
}
void TracingDriver::ResetCounter(qint32 counter)
{
    m_inner->ResetCounter(counter);
    trace("ResetCounter", {counter});
}
void TracingDriver::SetCounterDebounceTime(qint32 counter, qint32 time)
{
    m_inner->SetCounterDebounceTime(counter, time);
    trace("SetCounterDebounceTime", {counter, time});
}
bool TracingDriver::readsShowWrites(qint32 address)
{
    return m_inner->readsShowWrites(address);
}

void TracingDriver::whenReadsShowWrites(qint32 address, std::function<void()> ready)
{
    m_inner->whenReadsShowWrites(address, std::move(ready));
}

void TracingDriver::setStreaming(bool on)
{
    m_inner->setStreaming(on);
}

void TracingDriver::setArrivalHandler(ArrivalHandler handler)
{
    m_inner->setArrivalHandler(std::move(handler));
}
bool TracingDriver::reopenDevice(qint32 address)
{
    const bool result = m_inner->reopenDevice(address);
    trace("reopenDevice", {address}, result ? QStringLiteral("true") : QStringLiteral("false"));
    return result;
}
void TracingDriver::setInputFlowHandler(InputFlowHandler handler)
{
    m_inner->setInputFlowHandler(std::move(handler));
}
