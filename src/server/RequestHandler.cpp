#include "server/RequestHandler.h"

#include "core/CardModel.h"
#include "core/IntegerConversion.h"
#include "core/ProtocolLog.h"
#include "core/ServerModel.h"
#include "server/ClientShare.h"
#include "server/CommandPath.h"
#include "server/CommandTable.h"
#include "server/EventsPath.h"
#include "server/RequestFields.h"
#include "server/RequestLogLine.h"
#include "server/Responses.h"

namespace
{

RequestOutcome close()
{
    return {RequestOutcome::Kind::Close, {}, {}, {}};
}

RequestOutcome refuse(RequestRefusal::Reason reason, const QString &peer, QByteArrayView origin,
                      const QString &allowedOrigin, const QString &path)
{
    RequestOutcome outcome = close();
    outcome.refusal = RequestRefusal{reason, peer, QString::fromUtf8(origin), allowedOrigin, path};
    return outcome;
}

RequestOutcome abandon(const QString &error)
{
    return {RequestOutcome::Kind::Abandon, {}, error, {}};
}

RequestOutcome respond(QByteArray response)
{
    return {RequestOutcome::Kind::Respond, std::move(response), {}, {}};
}

RequestHandler::CommandResult abandoned(const QString &error)
{
    return {RequestHandler::CommandResult::Kind::Abandon, {}, error};
}

// A failed conversion here or in an executor ends the request where it
// stands; what was done before stays done and nothing is answered.
template <class Run> RequestHandler::CommandResult guarded(const Run &run)
{
    try {
        return run();
    } catch (const ConversionError &error) {
        return abandoned(error.text());
    } catch (const std::exception &error) {
        return abandoned(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        return abandoned(QStringLiteral("Unexpected error while handling a request"));
    }
}

// The command's row run on the card; no row (or one not served) gives the
// unknown-command answer.
RequestHandler::CommandResult runRow(const CommandRow *row, quint8 card,
                                     const QStringList &arguments)
{
    using Kind = RequestHandler::CommandResult::Kind;
    if (!row || !row->run)
        return {Kind::Unknown, {}, {}};
    if (arguments.size() < row->arguments)
        return abandoned(
            QStringLiteral("Too few arguments for %1: it takes %2, the request gives %3")
                .arg(row->word)
                .arg(row->arguments)
                .arg(arguments.size()));
    return {Kind::Answer, row->run(card, arguments), {}};
}

RequestOutcome outcomeOf(const RequestHandler::CommandResult &result, const QString &allowedOrigin)
{
    using Kind = RequestHandler::CommandResult::Kind;
    switch (result.kind) {
    case Kind::Answer:
        return respond(okHeader(allowedOrigin) + result.answer.toUtf8());
    case Kind::Unknown:
        return respond(ForbiddenAnswer());
    case Kind::Pending:
        return {RequestOutcome::Kind::Pending, {}, {}, {}};
    case Kind::Busy:
        return respond(tooManyCommandsAnswer(allowedOrigin));
    case Kind::Cancelled:
        // As a command the card refuses.
        return respond(okHeader(allowedOrigin) + "Error");
    case Kind::Abandon:
        break;
    }
    return abandon(result.error);
}

RequestHandler::CommandResult cancelled(CardCommandOrder::Drop why)
{
    return {RequestHandler::CommandResult::Kind::Cancelled,
            {},
            why == CardCommandOrder::Drop::TimedOut
                ? QStringLiteral("the card's command time-out ran out while the command waited")
                : QStringLiteral("the requester left while the command waited")};
}

// What a held command keeps of its arguments: those its row takes, each cut
// to what a conversion takes. A longer one fails its conversion as it would
// have, with the same message (which quotes only its start); so a request of
// a quarter megabyte does not stay held whole.
QStringList keptArguments(const CommandRow *row, const QStringList &arguments)
{
    constexpr qsizetype ConvertedLength = 255;
    QStringList kept = arguments.mid(0, row && row->run ? row->arguments : 0);
    for (QString &argument : kept)
        if (argument.size() > ConvertedLength)
            argument.truncate(ConvertedLength + 1);
    return kept;
}

} // namespace

RequestHandler::RequestHandler(const ServerModel &server, const CardModels &cards, ProtocolLog &log,
                               const CommandTable &table, ReadCommands &reads,
                               RestartTimeOut restartTimeOut)
    : m_server(server), m_cards(cards), m_log(log), m_table(table),
      m_restartTimeOut(std::move(restartTimeOut)), m_order(reads)
{
}

RequestOutcome RequestHandler::handle(const QString &peer, QByteArrayView received,
                                      const Later &later, const HasLeft &hasLeft)
{
    if (received.isEmpty())
        return close();
    QByteArray text = requestText(received);
    rewriteOptions(text);
    const QString path = QString::fromUtf8(requestPath(text));
    const QByteArray origin = requestOrigin(text);

    // Read afresh for every request: a change applies from the next one on.
    const QString allowedOrigin = m_server.allowOriginEdit.text();
    if (!originAllowed(allowedOrigin, origin))
        return refuse(RequestRefusal::Reason::Origin, peer, origin, allowedOrigin, path);
    const bool command = hasCommandMarker(path);
    if (path.isEmpty() || (!command && !hasEventsMarker(path)))
        return refuse(RequestRefusal::Reason::NoCommandPath, peer, origin, allowedOrigin, path);

    if (!command) {
        // A card text that does not convert ends the request as a command's would.
        try {
            return openStream(peer, path, allowedOrigin);
        } catch (const ConversionError &error) {
            return abandon(error.text());
        }
    }
    // Built only for an answer that has to wait.
    const MakeLater makeLater = [&later, &allowedOrigin]() -> CommandLater {
        if (!later)
            return {};
        return [later, allowedOrigin](const CommandResult &result) {
            later(outcomeOf(result, allowedOrigin));
        };
    };
    const CommandPath commandPath = parseCommandPath(path);
    return outcomeOf(guarded([&] { return dispatch(peer, commandPath, makeLater, hasLeft); }),
                     allowedOrigin);
}

RequestHandler::CommandResult
RequestHandler::runCommand(const QString &peer, const CommandPath &path, const CommandLater &later)
{
    return guarded([&] { return dispatch(peer, path, [&later] { return later; }, {}); });
}

RequestHandler::CommandResult RequestHandler::answerInOrder(const QString &peer, int card,
                                                            const CommandResult &result,
                                                            const CommandLater &later)
{
    if (card < 0 || card >= CardCount || !later || !m_order.mustHold(card, false))
        return result;
    // Without room it goes out at once, ahead of the held answers: holding
    // it would hold what the bound is there to limit.
    if (m_order.hold(card, {false,
                            clientShareOf(peer),
                            {},
                            [result, later] { later(result); },
                            [result, later](CardCommandOrder::Drop) { later(result); }}))
        return result;
    return {CommandResult::Kind::Pending, {}, {}};
}

void RequestHandler::cancelHeld(int card)
{
    if (card >= 0 && card < CardCount)
        m_order.dropAll(card, CardCommandOrder::Drop::TimedOut);
}

RequestHandler::CommandResult RequestHandler::dispatch(const QString &peer, const CommandPath &path,
                                                       const MakeLater &makeLater,
                                                       const HasLeft &hasLeft)
{
    const qint32 card = toInteger(path.cardText);
    appendLogLine(peer, path);

    // Every per-card table has four entries: another number reaches neither
    // the time-out nor an executor.
    if (card < 0 || card >= CardCount)
        return {CommandResult::Kind::Unknown, {}, {}};

    m_restartTimeOut(card);

    const CommandRow *row = m_table.find(path.commandWord);
    const bool readsInputs = row && row->run && row->readsInputs;
    if (m_order.mustHold(card, readsInputs)) {
        // Without `later` the caller cannot wait: the command runs now (a
        // read waits in the call).
        if (CommandLater later = makeLater()) {
            CardCommandOrder::Command held{
                readsInputs, clientShareOf(peer), hasLeft,
                [row, card, arguments = keptArguments(row, path.arguments), later] {
                    later(guarded([&] { return runRow(row, quint8(card), arguments); }));
                },
                [later](CardCommandOrder::Drop why) { later(cancelled(why)); }};
            if (const auto refusal = m_order.hold(card, std::move(held)))
                return refuseAsBusy(peer, card, *refusal);
            return {CommandResult::Kind::Pending, {}, {}};
        }
    }
    return runRow(row, quint8(card), path.arguments);
}

RequestHandler::CommandResult RequestHandler::refuseAsBusy(const QString &peer, int card,
                                                           const CardCommandOrder::Refusal &refusal)
{
    // Once per episode: a flood would otherwise write a line per command.
    if (refusal.firstOfEpisode)
        m_log.append(clientLogLine(
            peer, QStringLiteral("CARD: %1 - busy: %2 commands wait for the card, %3 of them "
                                 "from this client; commands beyond a client's share are "
                                 "refused until the card has answered what waits")
                      .arg(card)
                      .arg(refusal.heldForCard)
                      .arg(refusal.heldForSource)));
    return {CommandResult::Kind::Busy,
            {},
            QStringLiteral("too many commands wait for card %1; try again later").arg(card)};
}

// A card that a command could not use gets what the command would get; the
// stream itself is opened (and logged) by the server.
RequestOutcome RequestHandler::openStream(const QString &peer, const QString &path,
                                          const QString &allowedOrigin)
{
    const QString cardText = eventsCardText(path);
    const qint32 card = toInteger(cardText);
    if (card < 0 || card >= CardCount) {
        m_log.append(eventsLogLine(peer, cardText, QStringLiteral("no such card")));
        return respond(ForbiddenAnswer());
    }
    if (!m_cards.at(card)->isOpen()) {
        m_log.append(eventsLogLine(peer, cardText, QStringLiteral("card not open")));
        return respond(okHeader(allowedOrigin) + "Error");
    }
    RequestOutcome stream{RequestOutcome::Kind::Stream, eventStreamHeader(allowedOrigin), {}, {}};
    stream.card = card;
    return stream;
}

void RequestHandler::appendLogLine(const QString &peer, const CommandPath &path)
{
    m_log.append(requestLogLine(peer, path));
}
