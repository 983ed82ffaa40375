#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The fields of one request that the server looks at, taken from the bytes of
// one read. Only the request line and the Origin header matter; everything is
// found by plain text search, not by an HTTP parser.

// Every line feed, then every carriage return, becomes "|": each line end of
// the request turns into "||".
QByteArray requestText(QByteArrayView received);

// Every "OPTIONS " becomes "GET ", so a preflight runs like the GET it
// announces.
void rewriteOptions(QByteArray &requestText);

// Between "GET /" and " HTTP/", as received: no decoding, letter case kept.
QByteArrayView requestPath(QByteArrayView requestText);

// The value after "ORIGIN: " (found in any letter case) up to the next "|",
// folded to lower case; "*" when it is empty or "null".
QByteArray requestOrigin(QByteArrayView requestText);

// "*" lets every request pass; otherwise the allowed origin, folded to lower
// case, must equal the request origin.
bool originAllowed(const QString &allowedOrigin, QByteArrayView requestOrigin);
