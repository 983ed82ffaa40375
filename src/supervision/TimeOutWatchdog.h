#pragma once

#include <QObject>
#include <array>

class Core;
class IntervalTimer;

// Per card command time-out: when no command for the card has arrived for the
// configured time, its outputs are put once into the configured state, so a
// remote user who goes away cannot leave a heater on.
class TimeOutWatchdog : public QObject
{
    Q_OBJECT
public:
    // Makes the timers TimeOUT0..3 and connects the time-out boxes of every
    // card to the editability rules.
    explicit TimeOutWatchdog(Core &core);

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

private:
    Core &m_core;
    std::array<IntervalTimer *, 4> m_timers{};
};
