#pragma once

#include <QByteArrayView>

#include <functional>

// Writes a response in at most four attempts, without a pause between them.
// write is handed what has not been accepted yet and reports how many bytes it
// accepted (0 when the connection has failed or cannot take more now); an
// attempt that follows a partly accepted one sends only the rest, so no byte
// goes out twice. True when the whole response was accepted.
inline constexpr int SendAttemptLimit = 4;

bool sendInAttempts(QByteArrayView response,
                    const std::function<qsizetype(QByteArrayView rest)> &write);
