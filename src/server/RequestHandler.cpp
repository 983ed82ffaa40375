#include "server/RequestHandler.h"

#include "core/Core.h"
#include "core/IntegerConversion.h"
#include "server/CommandPath.h"
#include "server/CommandTable.h"
#include "server/RequestFields.h"
#include "server/RequestLogLine.h"
#include "server/Responses.h"
#include "supervision/TimeOutWatchdog.h"

namespace
{

constexpr qsizetype LogLineLimit = 32000;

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

} // namespace

RequestHandler::RequestHandler(Core &core)
    : restartTimeOut([&core](int card) { core.watchdog().RestartTimeOut(card); }), m_core(core)
{
}

RequestOutcome RequestHandler::handle(const QString &peer, QByteArrayView received)
{
    if (received.isEmpty())
        return close();
    QByteArray text = requestText(received);
    rewriteOptions(text);
    const QString path = QString::fromUtf8(requestPath(text));
    const QByteArray origin = requestOrigin(text);

    // Read afresh for every request: a change applies from the next one on.
    const QString allowedOrigin = m_core.server().allowOriginEdit.text();
    if (!originAllowed(allowedOrigin, origin))
        return refuse(RequestRefusal::Reason::Origin, peer, origin, allowedOrigin, path);
    if (path.isEmpty() || !hasCommandMarker(path))
        return refuse(RequestRefusal::Reason::NoCommandPath, peer, origin, allowedOrigin, path);

    // A failed conversion here or in an executor ends the request where it
    // stands; what was done before stays done and nothing is answered.
    try {
        return dispatch(peer, parseCommandPath(path), okHeader(allowedOrigin));
    } catch (const ConversionError &error) {
        return abandon(error.text());
    } catch (const std::exception &error) {
        return abandon(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        return abandon(QStringLiteral("Unexpected error while handling a request"));
    }
}

RequestOutcome RequestHandler::dispatch(const QString &peer, const CommandPath &path,
                                        QByteArray header)
{
    const qint32 card = toInteger(path.cardText);
    appendLogLine(peer, path);

    // Every per-card table has four entries: another number reaches neither
    // the time-out nor an executor.
    if (card < 0 || card >= Core::CardCount)
        return respond(ForbiddenAnswer());

    restartTimeOut(card);

    const CommandRow *row = m_core.commandTable().find(path.commandWord);
    if (!row || !row->run)
        return respond(ForbiddenAnswer());
    if (path.arguments.size() < row->arguments)
        return abandon(QStringLiteral("Too few arguments for %1: it takes %2, the request gives %3")
                           .arg(row->word)
                           .arg(row->arguments)
                           .arg(path.arguments.size()));
    return respond(header + row->run(quint8(card), path.arguments).toUtf8());
}

void RequestHandler::appendLogLine(const QString &peer, const CommandPath &path)
{
    ProtocolLog &log = m_core.log();
    if (log.lineCount() > LogLineLimit)
        log.clear();
    log.append(requestLogLine(peer, path));
}
