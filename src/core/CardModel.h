#pragma once

#include "core/Control.h"
#include "core/ManualOutputModel.h"
#include "core/OutputFilterModel.h"
#include "core/TimeOutModel.h"

#include <QObject>
#include <array>

// One card's controls as models. Object names are the control names of that
// card, built here from the naming rules, so nothing else spells them out.
class CardModel : public QObject
{
    Q_OBJECT
public:
    CardModel(int index, QObject *parent = nullptr);

    int index() const { return m_index; }

    // Enabled = the card is available (found by the last search);
    // checked = the card is open.
    bool isAvailable() const { return openBox.isEnabled(); }
    bool isOpen() const { return openBox.isChecked(); }

    BoolControl openBox;    // Card{n}EnbCB
    Control groupBox;       // CardEnbGB{n}
    Control timeOutPage;    // DivT{n}TS
    Control configPage;     // ConD{n}TS
    TextControl foundLabel; // CKeyLA{s}

    // Read-disable boxes: ticked means the input is not read from the board.
    std::array<BoolControl *, 2> analogReadDisabled;  // AnalogIN{k}CB{n}
    std::array<BoolControl *, 5> digitalReadDisabled; // DigitIN{k}CB{n}

    OutputFilterModel outputFilters; // analog filters, blocked values, protected outputs
    ManualOutputModel manualOutputs; // the "Manual Control" page
    TimeOutModel timeOut;            // the card's command time-out settings

private:
    int m_index;
};
