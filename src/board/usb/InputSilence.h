#pragma once

#include <QObject>

#include <array>
#include <functional>

class IntervalTimer;
class TimerSource;

// Tells when an open board's input transfers stop ending at all, neither with
// a report nor with a failure, as when its firmware hangs or its endpoint only
// answers NAK: nothing fails then, so only the time can tell. Looked at every
// CheckMs; a board is silent once QuietChecks looks in a row found no
// transfer ended, so between SilentAfterMs and SilentAfterMs + CheckMs after
// the last one. A look is a timer of its own (not a deadline moved at every
// report) so that the 100 reports a second cost no timer calls. Each look
// waits a whole period after the one before, however late that one came, so
// a loop that stood still for a while takes in the reports waiting for it,
// and gets the time for the next, before a board counts as silent.
class InputSilence : public QObject
{
    Q_OBJECT
public:
    static constexpr int BoardCount = 4;
    static constexpr int CheckMs = 50;
    static constexpr int QuietChecks = 2;
    static constexpr int SilentAfterMs = CheckMs * QuietChecks;

    using SilentHandler = std::function<void(int address)>;
    InputSilence(TimerSource &timers, SilentHandler silent, QObject *parent = nullptr);

    // The board was opened: watched from now on.
    void watch(int address);
    // One of its input transfers ended, with a report or failed.
    void transferEnded(int address);
    // Closed, or gone: no longer watched.
    void forget(int address);

private:
    void look(int address);

    struct Board {
        IntervalTimer *timer = nullptr;
        bool watched = false;
        bool ended = false; // a transfer ended since the last look
        int quietLooks = 0;
    };
    std::array<Board, BoardCount> m_boards;
    SilentHandler m_silent;
};
