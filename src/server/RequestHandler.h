#pragma once

#include "core/Cards.h"
#include "server/CardCommandOrder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CommandTable;
class ProtocolLog;
class ReadCommands;
class ServerModel;
struct CommandPath;

// Why a request was closed without an answer, for the operator: the page
// that sent it sees nothing and the protocol log shows nothing.
struct RequestRefusal {
    enum class Reason {
        Origin,        // its origin is not the allowed one
        NoCommandPath, // no command path, e.g. a browser opening the bare address
    };
    Reason reason = Reason::Origin;
    QString peer;
    // As compared: folded to lower case, "*" for none or "null".
    QString origin;
    // As typed by the operator.
    QString allowedOrigin;
    // As received; empty when the request had none.
    QString path;
};

// What to do with the connection after one read has been handled.
struct RequestOutcome {
    enum class Kind {
        Close,   // no answer: close the connection
        Abandon, // no answer, connection left open; error says why
        Respond, // write response, then close
        Stream,  // write response (the stream header), then the card's events
        Pending, // the outcome comes later, through the handler's `later`
    };
    Kind kind = Kind::Close;
    QByteArray response;
    QString error;
    // Set when a request was closed unanswered for one of the reasons above.
    std::optional<RequestRefusal> refusal;
    int card = -1; // of a stream
};

// Turns the bytes of one read into an outcome: origin check, command path,
// protocol log line, time-out restart and dispatch, in this order. A path
// without the command marker may ask for a card's event stream instead (the
// same origin check; no time-out restart, since only commands show that a
// remote user is still there). Knows nothing of sockets, so it can be driven
// by tables in tests.
//
// A command that reads a board's inputs answers with what was written to the
// board before it. Where the board has not reported that yet, a caller that
// gives `later` gets the outcome through it, from the event loop, and the
// loop never waits for the board; without `later` the read waits in the call.
// The card's commands that arrive meanwhile are held behind that read and
// answered, in order, through their own `later` (see CardCommandOrder). How
// many may wait is bounded, per card and per client: one more is refused at
// once as Busy (over HTTP the 503 answer), and the protocol log says so once
// per episode.
class RequestHandler
{
public:
    // The restart of a card's command time-out, for every command of the card.
    using RestartTimeOut = std::function<void(int card)>;

    // The server model gives the allowed origin; the cards, which are open
    // for a stream; reads, whether a read must wait for the board.
    RequestHandler(const ServerModel &server, const CardModels &cards, ProtocolLog &log,
                   const CommandTable &table, ReadCommands &reads, RestartTimeOut restartTimeOut);

    using Later = std::function<void(const RequestOutcome &outcome)>;
    // Whether the requester of a command that waits has gone (see
    // CardCommandOrder): its command is then dropped, not run.
    using HasLeft = std::function<bool()>;
    RequestOutcome handle(const QString &peer, QByteArrayView received, const Later &later = {},
                          const HasLeft &hasLeft = {});

    // One command that arrived by another way than a TCP request (a message
    // broker): the protocol log line, the time-out restart and the dispatch
    // run exactly as for a request whose path names it.
    struct CommandResult {
        enum class Kind {
            Answer,    // the command answer is in answer
            Unknown,   // no row of the table: over TCP the 403 answer
            Abandon,   // no answer; error says why
            Pending,   // the result comes later, through `later`
            Busy,      // not run: too many commands wait for the card; error says so
            Cancelled, // not run after all, having waited; error says why
        };
        Kind kind = Kind::Abandon;
        QString answer;
        QString error;
    };
    using CommandLater = std::function<void(const CommandResult &result)>;
    CommandResult runCommand(const QString &peer, const CommandPath &path,
                             const CommandLater &later = {});
    // The answer to a command of the card that was refused before it could
    // run (too long, say): given back at once, or, while commands of the card
    // are held, Pending and given through `later` once they have been
    // answered, so that answers keep the order of the commands.
    // It takes a place of the peer's share like a command, and is given back
    // at once when there is none.
    CommandResult answerInOrder(const QString &peer, int card, const CommandResult &result,
                                const CommandLater &later);
    // The card's command time-out ran out: what waits for the card from
    // before is cancelled, so that it cannot undo the safe state.
    void cancelHeld(int card);

private:
    // Makes the callback for a result that has to wait; an empty one: wait in
    // the call. Only called when waiting is needed, so answers given at once
    // cost nothing for it.
    using MakeLater = std::function<CommandLater()>;
    CommandResult dispatch(const QString &peer, const CommandPath &path, const MakeLater &makeLater,
                           const HasLeft &hasLeft);
    CommandResult refuseAsBusy(const QString &peer, int card,
                               const CardCommandOrder::Refusal &refusal);
    RequestOutcome openStream(const QString &peer, const QString &path,
                              const QString &allowedOrigin);
    void appendLogLine(const QString &peer, const CommandPath &path);

    const ServerModel &m_server;
    CardModels m_cards;
    ProtocolLog &m_log;
    const CommandTable &m_table;
    RestartTimeOut m_restartTimeOut;
    CardCommandOrder m_order;
};
