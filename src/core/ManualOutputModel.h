#pragma once

#include "core/Control.h"

#include <QObject>
#include <array>

// The "Manual Control" page of a card: the two analog scroll bars with the
// read-only boxes that show their values, and the eight digital output boxes.
// They also show what remote commands and generators last wrote through them.
class ManualOutputModel : public QObject
{
    Q_OBJECT
public:
    explicit ManualOutputModel(int card, QObject *parent = nullptr);

    // channel 1 or 2.
    IntControl &scrollBar(int channel) { return *m_scrollBars[channel - 1]; } // channel{c}SB{n}
    TextControl &valueBox(int channel) { return *m_valueBoxes[channel - 1]; } // channel{c}ED{n}
    // output 1..8.
    BoolControl &digitBox(int output) { return *m_digitBoxes[output - 1]; } // digit{k}CB{n}

    // Sum of 2^(k-1) over the ticked digit boxes.
    int digitalValue() const;

private:
    std::array<IntControl *, 2> m_scrollBars{};
    std::array<TextControl *, 2> m_valueBoxes{};
    std::array<BoolControl *, 8> m_digitBoxes{};
};
