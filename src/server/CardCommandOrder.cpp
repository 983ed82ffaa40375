#include "server/CardCommandOrder.h"

#include "board/ReadCommands.h"

#include <utility>
#include <vector>

CardCommandOrder::CardCommandOrder(ReadCommands &reads) : m_reads(reads) {}

bool CardCommandOrder::mustHold(int card, bool readsInputs)
{
    return !m_held.at(card).empty() || (readsInputs && !m_reads.inputsCurrent(quint8(card)));
}

bool CardCommandOrder::hasRoom(int card, const QString &source) const
{
    const int forCard = int(m_held.at(card).size());
    const int forSource = m_heldBySource.at(card).value(source);
    if (forSource >= MaxHeldPerSource || forCard >= MaxHeldPerCard)
        return false;
    return forSource == 0 || forCard < MaxHeldPerCard - ReservedPerCard;
}

std::optional<CardCommandOrder::Refusal> CardCommandOrder::hold(int card, Command command)
{
    if (!hasRoom(card, command.source)) {
        dropLeft(card);
        if (!hasRoom(card, command.source)) {
            const bool first = !std::exchange(m_refusing.at(card), true);
            return Refusal{heldCount(card), m_heldBySource[card].value(command.source), first};
        }
    }
    std::deque<Held> &held = m_held.at(card);
    ++m_heldBySource[card][command.source];
    held.push_back({std::move(command), false});
    // Behind others: it runs when they have.
    if (held.size() == 1)
        runHeld(card, false);
    return std::nullopt;
}

void CardCommandOrder::dropAll(int card, Drop why)
{
    const std::weak_ptr<int> alive = m_alive;
    std::deque<Held> dropped = std::exchange(m_held.at(card), {});
    m_heldBySource[card].clear();
    m_refusing[card] = false;
    ++m_generation[card];
    for (Held &held : dropped) {
        // A running one answers for itself.
        if (held.running)
            continue;
        held.command.drop(why);
        if (alive.expired())
            return;
    }
}

void CardCommandOrder::dropLeft(int card)
{
    std::deque<Held> &held = m_held.at(card);
    std::vector<Command> left;
    // The front one may be running or waiting for the board: its turn drops it.
    for (auto it = held.size() > 1 ? held.begin() + 1 : held.end(); it != held.end();) {
        if (it->command.requesterLeft && it->command.requesterLeft()) {
            forget(card, it->command.source);
            left.push_back(std::move(it->command));
            it = held.erase(it);
        } else {
            ++it;
        }
    }
    // Told once the queue is whole again: what they do cannot upset it.
    const std::weak_ptr<int> alive = m_alive;
    for (Command &command : left) {
        command.drop(Drop::RequesterLeft);
        if (alive.expired())
            return;
    }
}

void CardCommandOrder::forget(int card, const QString &source)
{
    QHash<QString, int> &bySource = m_heldBySource[card];
    if (--bySource[source] <= 0)
        bySource.remove(source);
}

void CardCommandOrder::runHeld(int card, bool frontReady)
{
    const std::weak_ptr<int> alive = m_alive;
    const quint64 generation = m_generation[card];
    std::deque<Held> &held = m_held[card];
    // Whether the card's queue is still the one this turn began with.
    const auto stillOurs = [&] { return !alive.expired() && m_generation[card] == generation; };
    while (!held.empty()) {
        Command &front = held.front().command;
        if (front.requesterLeft && front.requesterLeft()) {
            Command left = std::move(front);
            forget(card, left.source);
            held.pop_front();
            left.drop(Drop::RequesterLeft);
            if (!stillOurs())
                return;
            // Nothing was written: a wait that is over stays over.
            continue;
        }
        if (front.readsInputs && !frontReady && !m_reads.inputsCurrent(quint8(card))) {
            m_reads.whenInputsCurrent(quint8(card), [this, alive, card, generation] {
                if (!alive.expired() && m_generation[card] == generation)
                    runHeld(card, true);
            });
            return;
        }
        frontReady = false;
        // Stays at the front while it runs, so a command that arrives from
        // inside it (an answer's write may run the event loop's work) queues
        // behind it instead of overtaking. Run from a copy: a time-out inside
        // it may drop the queue.
        held.front().running = true;
        const std::function<void()> run = front.run;
        const QString source = front.source;
        run();
        if (!stillOurs())
            return;
        forget(card, source);
        held.pop_front();
    }
    m_refusing[card] = false;
}
