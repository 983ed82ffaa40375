#pragma once

#include "support/TestCore.h"

// A TestCore whose remote server listens on a free port, started the way the
// operator starts it (open-card flag set, port edit, start button). Talk to
// it with LoopbackClient on port().
struct RunningServer {
    explicit RunningServer(const QList<int> &addresses = {0});

    TestCore test;
    Core &core() { return *test.core; }
    quint16 port = 0;
    // False when the server did not start listening.
    bool listening() { return core().server().isRunning(); }
};
