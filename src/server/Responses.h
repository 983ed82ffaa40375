#pragma once

#include <QByteArray>
#include <QString>

// The two response layouts. Neither has a length field: closing the
// connection ends the body.

// The header block of the 200 response, up to and including the empty line;
// the command answer follows it unchanged. The allowed origin goes out as
// typed, not folded.
QByteArray okHeader(const QString &allowedOrigin);

// The complete 403 response, for a command word that no command serves.
const QByteArray &ForbiddenAnswer();

// The header of an event stream, up to and including the empty line; the
// events follow it until the stream ends with the connection. Same origin
// line as the 200 response.
QByteArray eventStreamHeader(const QString &allowedOrigin);

// The whole answer to a stream request beyond the number of streams allowed.
QByteArray tooManyStreamsAnswer(const QString &allowedOrigin);

// The whole answer to a command refused because too many commands wait for
// its card: the same 503 answer, its text about commands.
QByteArray tooManyCommandsAnswer(const QString &allowedOrigin);
