#pragma once

#include "core/Cards.h"

#include <QObject>
#include <array>

class BoardDriver;
class IntervalTimer;
class ManualControl;
class ProtocolLog;
class TimerSource;

// Per card command time-out: when no command for the card has arrived for the
// configured time, its outputs are put once into the configured state, so a
// remote user who goes away cannot leave a heater on.
class TimeOutWatchdog : public QObject
{
    Q_OBJECT
public:
    // Makes the timers TimeOUT0..3 and connects the time-out boxes of every
    // card to the editability rules.
    // The manual control pages are moved to the safe state it writes.
    TimeOutWatchdog(const CardModels &cards, BoardDriver &driver, ManualControl &manual,
                    ProtocolLog &log, TimerSource &timers);

    // Called by the request path for every command of a card: restarts the
    // period, or leaves the card disarmed when its time-out is not enabled.
    void RestartTimeOut(int card);
    // TimeOUT{n} fired: write the configured outputs straight to the board,
    // log it, and stay disarmed until the next command.
    void TimeOutExpired(int card);

    // EnableTimeOutCB{n} changed: the settings become editable or not.
    void MainEnableChanged(int card);
    // An action box changed: its value is editable when both boxes are ticked.
    void ActionEnableChanged(int card, int action);

    bool isArmed(int card) const;
    IntervalTimer &timer(int card) { return *m_timers.at(card); }

signals:
    // The card's time-out ran out, before its safe state is written: what
    // waits to be written to the card from before must not come after it.
    void expiring(int card);

private:
    CardModels m_cards;
    BoardDriver &m_driver;
    ManualControl &m_manual;
    ProtocolLog &m_log;
    std::array<IntervalTimer *, CardCount> m_timers{};
};
