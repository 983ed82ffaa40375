#pragma once

#include <QtGlobal>

#include <vector>

// Opens count connections to 127.0.0.1:port without waiting for the server to
// accept them; returns the descriptors that connected within timeoutMs. The
// caller closes them.
std::vector<int> openIdleConnections(quint16 port, int count, int timeoutMs = 20000);

// True when the server has closed (or reset) the connection: a read gives the
// end of the stream or an error instead of "nothing yet".
bool closedByServer(int fd);

// Raises this process's soft limit of open files to at least count; false when
// the hard limit does not allow it.
bool raiseOwnFileLimit(int count);
