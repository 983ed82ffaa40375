#pragma once

#include "core/Cards.h"

#include <QHash>
#include <QString>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class ReadCommands;

// Keeps each card's commands in the order they arrived. A read of a card
// whose reports do not show the writes before it yet waits for the board in
// the event loop; the commands of that card that arrive meanwhile are held
// behind it and run, in order, once it has run. So a read shows every write
// that came before it and none that came after it, and a card's answers go
// out in the order of its commands. Other cards are never held.
//
// What is held is bounded and shared by source (a client's address, see
// clientShareOf(); the MQTT bridge is one source): a card holds at most
// MaxHeldPerCard commands, one source at most MaxHeldPerSource of them, and
// the last ReservedPerCard places only take a source that holds none for the
// card. A command beyond that is refused and never runs. So a flooding source
// fills its own share and is refused while others still get in, and a
// newcomer waits behind at most MaxHeldPerCard commands: each read among them
// waits for a report or two of the board (10 to 30 ms), well under a second
// for all. Memory: at most CardCount * MaxHeldPerCard = 128 held commands.
// One over HTTP keeps its arguments (cut to what a conversion takes) and the
// allowed origin, under 2 KiB; one over MQTT, where the bridge is one source
// and so holds at most MaxHeldPerSource per card, keeps its response topic
// and correlation data, each up to 64 KiB as received (the topic twice that as
// text): under 200 KiB. Under 7 MiB in all, in the worst case.
//
// A held command whose requester has left (it reset its connection, or the
// server closed it to make room) is dropped, not run: a
// client that hung up has cancelled it as far as it can tell, gets no answer
// that says whether it ran, and would have it take effect at a time it
// cannot know. A client learns the outcome only from an answer; with none,
// nothing ran.
class CardCommandOrder
{
public:
    static constexpr int MaxHeldPerCard = 32;
    static constexpr int MaxHeldPerSource = 8;
    static constexpr int ReservedPerCard = 8;

    // Why a held command was dropped instead of run.
    enum class Drop {
        RequesterLeft,
        TimedOut, // the card's command time-out ran out while it waited
    };

    struct Command {
        bool readsInputs = false;
        // Whose share it takes.
        QString source;
        // Whether its requester has gone; empty: it never goes.
        std::function<bool()> requesterLeft;
        // Carries out the command and delivers its answer.
        std::function<void()> run;
        // Tells the requester that it was not run.
        std::function<void(Drop why)> drop;
    };

    // A command refused for want of room: what was held when it came.
    struct Refusal {
        int heldForCard = 0;
        int heldForSource = 0;
        // The card's first refusal since it last held nothing.
        bool firstOfEpisode = false;
    };

    explicit CardCommandOrder(ReadCommands &reads);

    // Whether a command of the card has to be held (and so answered later):
    // a read whose inputs are not current, or anything behind a held command.
    bool mustHold(int card, bool readsInputs);
    // Queues the command; a refusal when neither its source's share nor the
    // card has room for it, even after dropping commands whose requesters
    // have left. A refused command is not run.
    std::optional<Refusal> hold(int card, Command command);
    // Drops every command held for the card (a running one finishes).
    void dropAll(int card, Drop why);
    // Commands held for the card.
    int heldCount(int card) const { return int(m_held.at(card).size()); }

private:
    struct Held {
        Command command;
        bool running = false;
    };
    bool hasRoom(int card, const QString &source) const;
    // Drops the waiting commands of the card whose requesters have left.
    void dropLeft(int card);
    void forget(int card, const QString &source);
    // Runs the held commands from the front until one read has to wait;
    // frontReady: the board's wait for the first one is over.
    void runHeld(int card, bool frontReady);

    ReadCommands &m_reads;
    std::array<std::deque<Held>, CardCount> m_held;
    std::array<QHash<QString, int>, CardCount> m_heldBySource;
    std::array<bool, CardCount> m_refusing{};
    // Counts the card's dropAll()s: a board's wait that began before one
    // runs nothing.
    std::array<quint64, CardCount> m_generation{};
    // Held commands are dropped once this is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
