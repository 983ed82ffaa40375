#include "server/RefusalNotice.h"

#include "core/PhraseFor.h"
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
    const auto noAnswer = [&refusal](const QString &why) {
        return QStringLiteral("No answer to a request from %1 with %2: %3. %4")
            .arg(refusal.peer, originText(refusal.origin), why, Repeats);
    };
    if (refusal.reason == RequestRefusal::Reason::Origin) {
        const QString allowed =
            phraseFor(shortened(refusal.allowedOrigin), QStringLiteral("only \"%1\" is allowed"),
                      QStringLiteral("the allowed origin is empty, so none is"));
        return noAnswer(
            allowed +
            QStringLiteral(" (--origin, or the allowed origin on the Remote Server page)"));
    }
    const QString what = phraseFor(
        shortened(refusal.path), QStringLiteral("\"/%1\" is not a command path"),
        QStringLiteral("it names no command path (the bare address, or not an HTTP GET)"));
    return noAnswer(what +
                    QStringLiteral(". Commands look like /DORIX-COMMAND/CARD0/readallinputs()"));
}

QString refusalKey(const RequestRefusal &refusal)
{
    const QChar reason = refusal.reason == RequestRefusal::Reason::Origin ? u'O' : u'P';
    return reason + refusal.origin.left(2 * ShownLength);
}
