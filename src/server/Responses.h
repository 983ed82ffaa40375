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
