#pragma once

#include "board/BoardDriver.h"

#include <QObject>

#include <array>

class IntervalTimer;
class ProtocolLog;
class TimerSource;

// Tells the operator in the protocol log when a board's inputs stop coming
// while it stays plugged in (its transfers keep failing, or it fell silent),
// so reads answer 0, and when they are back: one line each per episode. A
// flaky board that stops again soon after its inputs came back stays in the
// same episode: it counts as back only once its inputs have come for
// SettleMs on end. Those who show the board's inputs (streams, MQTT) learn of
// each episode through inputsOutChanged(), so nothing read meanwhile passes
// for a measurement.
class InputOutages : public QObject
{
    Q_OBJECT
public:
    static constexpr int SettleMs = 1000;

    InputOutages(BoardDriver &driver, ProtocolLog &log, TimerSource &timers,
                 QObject *parent = nullptr);
    ~InputOutages() override;

    // What the driver reports when a board's inputs stop or come again.
    void changed(int address, bool coming, const QString &fault);

signals:
    // At the start of an episode (out) and at its end, with the log lines.
    void inputsOutChanged(int address, bool out);

private:
    void settled(int address);

    static constexpr int BoardCount = 4;
    BoardDriver &m_driver;
    ProtocolLog &m_log;
    // Per board: whether the operator was told they stopped and not yet that
    // they are back, and the wait for them to have come long enough.
    std::array<bool, BoardCount> m_stopped{};
    std::array<IntervalTimer *, BoardCount> m_settle{};
};
