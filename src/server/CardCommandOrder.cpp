#include "server/CardCommandOrder.h"

#include "board/ReadCommands.h"

CardCommandOrder::CardCommandOrder(ReadCommands &reads) : m_reads(reads) {}

bool CardCommandOrder::mustHold(int card, bool readsInputs)
{
    return !m_held.at(card).empty() || (readsInputs && !m_reads.inputsCurrent(quint8(card)));
}

void CardCommandOrder::hold(int card, bool readsInputs, std::function<void()> run)
{
    std::deque<Held> &held = m_held.at(card);
    held.push_back({readsInputs, std::move(run)});
    // Behind others: it runs when they have.
    if (held.size() == 1)
        runHeld(card, false);
}

void CardCommandOrder::runHeld(int card, bool frontReady)
{
    const std::weak_ptr<int> alive = m_alive;
    std::deque<Held> &held = m_held[card];
    while (!held.empty()) {
        if (held.front().readsInputs && !frontReady && !m_reads.inputsCurrent(quint8(card))) {
            m_reads.whenInputsCurrent(quint8(card), [this, alive, card] {
                if (!alive.expired())
                    runHeld(card, true);
            });
            return;
        }
        frontReady = false;
        // Stays at the front while it runs, so a command that arrives from
        // inside it (an answer's write may run the event loop's work) queues
        // behind it instead of overtaking.
        held.front().run();
        if (alive.expired())
            return;
        held.pop_front();
    }
}
