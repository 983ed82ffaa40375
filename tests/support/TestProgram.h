#pragma once

#include "board/SimulatedBoardDriver.h"
#include "program/Program.h"
#include "support/ManualClock.h"
#include "support/RecordingDriver.h"

#include <memory>

// The whole program on simulated boards with a call recorder in between, for
// tests of how the parts work together. The boards at the given addresses are
// connected; call search() to make them available.
struct TestProgram {
    explicit TestProgram(const QList<int> &addresses = {0});

    SimulatedBoardDriver *board; // owned by the recorder
    RecordingDriver *recorder;   // owned by program
    ManualClock *clock;          // owned by program: the time-outs and generators run on it
    std::unique_ptr<Program> program;

    // Runs the device search and forgets the calls it made.
    void search();
    // Search, then open these cards.
    void open(const QList<int> &cards);
};
