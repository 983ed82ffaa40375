#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

class Core;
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
    };
    Kind kind = Kind::Close;
    QByteArray response;
    QString error;
    // Set when a request was closed unanswered for one of the reasons above.
    std::optional<RequestRefusal> refusal;
};

// Turns the bytes of one read into an outcome: origin check, command path,
// protocol log line, time-out restart and dispatch, in this order. Knows
// nothing of sockets, so it can be driven by tables in tests.
class RequestHandler
{
public:
    explicit RequestHandler(Core &core);

    RequestOutcome handle(const QString &peer, QByteArrayView received);

    // The restart of a card's command time-out (the watchdog's); replaceable
    // so that the order of the steps can be watched.
    std::function<void(int card)> restartTimeOut;

private:
    RequestOutcome dispatch(const QString &peer, const CommandPath &path, QByteArray header);
    void appendLogLine(const QString &peer, const CommandPath &path);

    Core &m_core;
};
