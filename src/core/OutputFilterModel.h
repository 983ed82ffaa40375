#pragma once

#include "core/Control.h"

#include <QObject>
#include <array>

// One analog output filter: while its box is ticked, every value from Low to
// High (both included) is forbidden on that output.
struct AnalogFilter {
    BoolControl *enabled; // DA{o}{f}CB{n}
    IntControl *low;      // DAL.. (irregular numbering)
    IntControl *high;     // DAH..
};

// 256 entries, one per output value: 1 = blocked.
using BlockedValueTable = std::array<quint8, 256>;

// What remote commands may not do to a card's outputs: the analog filters with
// their derived blocked-value tables, and the protected digital outputs.
class OutputFilterModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int FiltersPerOutput = 3;

    OutputFilterModel(int card, QObject *parent = nullptr);

    // output 1 or 2, filter 1..3.
    AnalogFilter &filter(int output, int filter) { return m_filters[output - 1][filter - 1]; }
    const AnalogFilter &filter(int output, int filter) const
    {
        return m_filters[output - 1][filter - 1];
    }

    // DD{k}CB{n}, k = 1..8: ticked means remote commands leave output k alone.
    BoolControl *protectionBox(int output) const { return m_protection[output - 1]; }
    bool isProtected(int output) const { return m_protection[output - 1]->isChecked(); }

    // The union of the enabled filter ranges of an output. Derived state: only
    // the channel configuration rebuilds it, whenever an enable box changes.
    BlockedValueTable &blockedValues(int output) { return m_blocked[output - 1]; }
    const BlockedValueTable &blockedValues(int output) const { return m_blocked[output - 1]; }
    bool isBlocked(int output, int value) const { return m_blocked[output - 1][value] != 0; }

private:
    std::array<std::array<AnalogFilter, FiltersPerOutput>, 2> m_filters{};
    std::array<BoolControl *, 8> m_protection{};
    std::array<BlockedValueTable, 2> m_blocked{};
};
