#pragma once

#include "core/Control.h"

#include <QObject>
#include <array>

// One action of the command time-out: a box that enables it and the value it
// writes.
struct TimeOutAction {
    BoolControl *enabled; // EnableTimeOutAO1CB{n}, EnableTimeOutAO2CB{n}, EnableTimeOutDOCB{n}
    IntControl *value;    // AO1TimeOutSE{n}, AO2TimeOutSE{n}, DOTimeOutSE{n}
};

// A card's command time-out settings (the card's page of "Command TimeOUT").
// Only the main box is editable at first; the watchdog keeps the enabled flags
// of the others in line with the boxes.
class TimeOutModel : public QObject
{
    Q_OBJECT
public:
    enum Action { Analog1 = 0, Analog2 = 1, Digital = 2 };
    static constexpr int ActionCount = 3;

    explicit TimeOutModel(int card, QObject *parent = nullptr);

    BoolControl enableBox; // EnableTimeOutCB{n}
    IntControl seconds;    // TimeOutSE{n}, 1..600

    TimeOutAction &action(int action) { return m_actions[action]; }

private:
    std::array<TimeOutAction, ActionCount> m_actions{};
};
