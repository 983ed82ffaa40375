#pragma once

#include "support/TestProgram.h"

// A TestProgram whose remote server listens on a free port, started the way the
// operator starts it: search, open the cards, type the port, press start.
// The protocol log is emptied after the search, so it starts with the
// server's own line. Talk to it with LoopbackClient on port.
struct RunningServer {
    // Boards at these addresses are connected and opened; listen: the
    // addresses to listen on (empty: every IPv4 address).
    explicit RunningServer(const QList<int> &cards = {0}, const QString &listen = {});

    TestProgram test;
    Program &program() { return *test.program; }
    quint16 port = 0;
    bool listening() { return program().server().isRunning(); }
};
