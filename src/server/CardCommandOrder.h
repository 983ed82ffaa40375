#pragma once

#include "core/Cards.h"

#include <array>
#include <deque>
#include <functional>
#include <memory>

class ReadCommands;

// Keeps each card's commands in the order they arrived. A read of a card
// whose reports do not show the writes before it yet waits for the board in
// the event loop; the commands of that card that arrive meanwhile are held
// behind it and run, in order, once it has run. So a read shows every write
// that came before it and none that came after it, and a card's answers go
// out in the order of its commands. Other cards are never held.
class CardCommandOrder
{
public:
    explicit CardCommandOrder(ReadCommands &reads);

    // Whether a command of the card has to be held (and so answered later):
    // a read whose inputs are not current, or anything behind a held command.
    bool mustHold(int card, bool readsInputs);
    // Queues run, which carries out the command and delivers its answer.
    void hold(int card, bool readsInputs, std::function<void()> run);
    // Commands held for the card.
    int heldCount(int card) const { return int(m_held.at(card).size()); }

private:
    struct Held {
        bool readsInputs = false;
        std::function<void()> run;
    };
    // Runs the held commands from the front until one read has to wait;
    // frontReady: the board's wait for the first one is over.
    void runHeld(int card, bool frontReady);

    ReadCommands &m_reads;
    std::array<std::deque<Held>, CardCount> m_held;
    // Held commands are dropped once this is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
