#include "server/RequestFields.h"

#include "server/TextScan.h"

QByteArray requestText(QByteArrayView received)
{
    QByteArray text(received.data(), received.size());
    for (char &c : text)
        if (c == '\n' || c == '\r')
            c = '|';
    return text;
}

void rewriteOptions(QByteArray &requestText)
{
    if (requestText.contains("OPTIONS "))
        requestText.replace("OPTIONS ", "GET ");
}

QByteArrayView requestPath(QByteArrayView requestText)
{
    return TextBetween(requestText, QByteArrayView("GET /"), QByteArrayView(" HTTP/"));
}

QByteArray requestOrigin(QByteArrayView requestText)
{
    // Folding the whole text keeps every byte where it was, so the value can
    // be cut from the folded copy and folded back.
    const QByteArray upper = asciiUpper(requestText);
    const QByteArray origin = asciiLower(
        TextBetween(QByteArrayView(upper), QByteArrayView("ORIGIN: "), QByteArrayView("|")));
    if (origin.isEmpty() || origin == "null")
        return QByteArrayLiteral("*");
    return origin;
}

bool originAllowed(const QString &allowedOrigin, QByteArrayView requestOrigin)
{
    if (allowedOrigin == u"*")
        return true;
    return asciiLower(allowedOrigin.toUtf8()) == requestOrigin;
}
