#include "board/usb/InputSilence.h"

#include "core/IntervalTimer.h"

InputSilence::InputSilence(TimerSource &timers, SilentHandler silent, QObject *parent)
    : QObject(parent), m_silent(std::move(silent))
{
    for (int address = 0; address < BoardCount; ++address) {
        IntervalTimer *timer = timers.create(QStringLiteral("InputSilence%1").arg(address), this);
        connect(timer, &IntervalTimer::timeout, this, [this, address] { look(address); });
        m_boards[address].timer = timer;
    }
}

void InputSilence::watch(int address)
{
    Board &board = m_boards.at(address);
    board.watched = true;
    board.ended = false;
    board.quietLooks = 0;
    board.timer->start(CheckMs);
}

void InputSilence::transferEnded(int address)
{
    Board &board = m_boards.at(address);
    if (!board.watched)
        return;
    board.ended = true;
    // Silent before: looked at again from now on.
    if (!board.timer->isActive()) {
        board.quietLooks = 0;
        board.timer->start(CheckMs);
    }
}

void InputSilence::forget(int address)
{
    Board &board = m_boards.at(address);
    board.watched = false;
    board.timer->stop();
}

void InputSilence::look(int address)
{
    Board &board = m_boards[address];
    board.quietLooks = board.ended ? 0 : board.quietLooks + 1;
    board.ended = false;
    if (board.quietLooks < QuietChecks) {
        // The next look a whole period from now, not at its nominal time: a
        // timer that catches up after the loop stood still would look again
        // at once, before the board's next report could have come.
        board.timer->start(CheckMs);
        return;
    }
    // Told once; the next transfer that ends starts the looks again.
    board.timer->stop();
    m_silent(address);
}
