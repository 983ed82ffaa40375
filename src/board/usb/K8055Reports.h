#pragma once

#include <QtGlobal>

#include <array>

// The K8055's 8-byte reports and what their bytes mean; no transfers here.
namespace K8055
{

constexpr int ReportSize = 8;
using Report = std::array<quint8, ReportSize>;

// Byte 0 of a report to the board.
enum Command : quint8 {
    ResetBoard = 0,
    SetDebounce1 = 1,
    SetDebounce2 = 2,
    ResetCounter1 = 3,
    ResetCounter2 = 4,
    SetOutputs = 5,
};

// What the board cannot report back: the driver keeps it per board.
struct OutputState {
    quint8 digital = 0; // bit 0 = output 1 .. bit 7 = output 8
    std::array<quint8, 2> analog{};
    bool operator==(const OutputState &) const = default;
};

struct InputState {
    quint8 digital = 0; // bits 0..4 = inputs 1..5
    quint8 status = 0;  // address + 1 (K8055) or address + 11 (K8055N)
    std::array<quint8, 2> analog{};
    std::array<quint16, 2> counters{};
};

Report outputReport(const OutputState &outputs);
// The commands below carry the present outputs along, so a board that looks
// at bytes 1..3 for every command keeps them.
Report resetCounterReport(int counter, const OutputState &outputs);
Report debounceReport(int counter, quint8 debounce, const OutputState &outputs);
inline bool isOutputReport(const Report &report)
{
    return report[0] == SetOutputs;
}
// The counter (1 or 2) a report resets, or 0.
inline int resetCounter(const Report &report)
{
    return report[0] == ResetCounter1 ? 1 : report[0] == ResetCounter2 ? 2 : 0;
}

InputState decodeInput(const Report &report);

// The board's debounce byte for a time in milliseconds:
// round(sqrt(ms / 0.115)), clamped to 1..255 (a 0 byte makes the counters run
// away; 255 is reached at about 7450 ms).
quint8 debounceByte(qint32 milliseconds);

} // namespace K8055
