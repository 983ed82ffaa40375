#pragma once

#include "support/LoadGenerator.h"

// The traffic of the load runs, for a program started with --simulate=0
// --open=0 --origin=*: card 0 is open, so no command on it may answer "Error".
namespace RequestMix
{

// A GET request line with an Origin header, as a browser page sends it.
QByteArray get(const QByteArray &path);

// A GET request line with a Host header and the given header lines, as a
// script or tool that sends no Origin does.
QByteArray plainGet(const QByteArray &path, const QByteArray &headers = {});

// size bytes of every value, the same for the same seed.
QByteArray randomBytes(qsizetype size, quint32 seed);

// The header block of every 200 answer to a request from any origin.
QByteArray okHead();

// Read and status commands, an unknown command word (the 403 answer), a
// preflight, and requests that are closed without an answer.
QList<LoadRequest> reads();
// Output and counter commands on card 0, all answered "OK".
QList<LoadRequest> writes();
// Generator commands on card 0, all answered "OK".
QList<LoadRequest> generators();

// Interleaves the lists so that every stretch of the run has each kind.
QList<LoadRequest> interleave(const QList<QList<LoadRequest>> &lists);

} // namespace RequestMix
