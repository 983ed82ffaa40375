#include "board/usb/K8055Reports.h"

#include <algorithm>
#include <cmath>

namespace K8055
{

namespace
{

// Where inputs 1..5 sit in byte 0 of an input report.
constexpr std::array<quint8, 5> InputMasks = {0x10, 0x20, 0x01, 0x40, 0x80};

Report withOutputs(quint8 command, const OutputState &outputs)
{
    return {command, outputs.digital, outputs.analog[0], outputs.analog[1], 0, 0, 0, 0};
}

} // namespace

Report outputReport(const OutputState &outputs)
{
    return withOutputs(SetOutputs, outputs);
}

Report resetCounterReport(int counter, const OutputState &outputs)
{
    // Bytes 4 and 5 stay 0: that is what resets counter 1 and counter 2.
    return withOutputs(counter == 2 ? ResetCounter2 : ResetCounter1, outputs);
}

Report debounceReport(int counter, quint8 debounce, const OutputState &outputs)
{
    Report report = withOutputs(counter == 2 ? SetDebounce2 : SetDebounce1, outputs);
    report[counter == 2 ? 7 : 6] = debounce;
    return report;
}

InputState decodeInput(const Report &report)
{
    InputState input;
    for (int k = 0; k < int(InputMasks.size()); ++k)
        if (report[0] & InputMasks[k])
            input.digital |= quint8(1 << k);
    input.status = report[1];
    input.analog = {report[2], report[3]};
    input.counters = {quint16(report[4] | report[5] << 8), quint16(report[6] | report[7] << 8)};
    return input;
}

quint8 debounceByte(qint32 milliseconds)
{
    if (milliseconds <= 0)
        return 1;
    const double value = std::round(std::sqrt(double(milliseconds) / 0.115));
    return quint8(std::clamp(value, 1.0, 255.0));
}

} // namespace K8055
