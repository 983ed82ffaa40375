#include "server/RefusalNotice.h"

#include "core/MessageTexts.h"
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

QString originText(const QString &origin, const MessageTexts &texts)
{
    if (origin == u"*")
        return texts.fromNoOrigin;
    return texts.fromOrigin.arg(shortened(origin));
}

} // namespace

QString refusalNotice(const RequestRefusal &refusal, const MessageTexts &texts)
{
    QString why;
    if (refusal.reason == RequestRefusal::Reason::Origin)
        why = phraseFor(shortened(refusal.allowedOrigin), texts.onlyOriginAllowed,
                        texts.noOriginAllowed);
    else
        why = phraseFor(shortened(refusal.path), texts.notCommandPath, texts.noCommandPath);
    // One pass over the text: a %2 in the peer or origin stays as it is.
    return texts.requestRefused.arg(refusal.peer, originText(refusal.origin, texts), why);
}

QString refusalKey(const RequestRefusal &refusal)
{
    const QChar reason = refusal.reason == RequestRefusal::Reason::Origin ? u'O' : u'P';
    return reason + refusal.origin.left(2 * ShownLength);
}
