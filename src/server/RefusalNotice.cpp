#include "server/RefusalNotice.h"

#include "server/RequestHandler.h"

namespace
{

// Request paths and origins come from outside and may be long.
constexpr qsizetype ShownLength = 100;

QString shortened(const QString &text)
{
    if (text.size() <= ShownLength)
        return text;
    return text.left(ShownLength) + u'\u2026';
}

QString originText(const QString &origin)
{
    if (origin == u"*")
        return QStringLiteral("no origin (or \"null\", as from a page opened from a file)");
    return QStringLiteral("origin \"%1\"").arg(shortened(origin));
}

const QString Repeats =
    QStringLiteral("Further requests like it from this origin are not reported for a minute.");

} // namespace

QString refusalNotice(const RequestRefusal &refusal)
{
    if (refusal.reason == RequestRefusal::Reason::Origin) {
        const QString allowed =
            refusal.allowedOrigin.isEmpty()
                ? QStringLiteral("the allowed origin is empty, so none is")
                : QStringLiteral("only \"%1\" is allowed").arg(shortened(refusal.allowedOrigin));
        return QStringLiteral("No answer to a request from %1 with %2: %3 (--origin, or the "
                              "allowed origin on the Remote Server page). %4")
            .arg(refusal.peer, originText(refusal.origin), allowed, Repeats);
    }
    const QString what =
        refusal.path.isEmpty()
            ? QStringLiteral("it names no command path (the bare address, or not an HTTP GET)")
            : QStringLiteral("\"/%1\" is not a command path").arg(shortened(refusal.path));
    return QStringLiteral("No answer to a request from %1 with %2: %3. Commands look like "
                          "/DORIX-COMMAND/CARD0/readallinputs(). %4")
        .arg(refusal.peer, originText(refusal.origin), what, Repeats);
}

QString refusalKey(const RequestRefusal &refusal)
{
    const QChar reason = refusal.reason == RequestRefusal::Reason::Origin ? u'O' : u'P';
    return reason + refusal.origin.left(2 * ShownLength);
}
