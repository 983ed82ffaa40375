#pragma once

#include "board/SimulatedBoardDriver.h"
#include "core/Core.h"
#include "support/ManualClock.h"
#include "support/RecordingDriver.h"

#include <memory>

// A Core on simulated boards with a call recorder in between. The boards at
// the given addresses are connected; call search() to make them available.
struct TestCore {
    explicit TestCore(const QList<int> &addresses = {0});

    SimulatedBoardDriver *board; // owned by the recorder
    RecordingDriver *recorder;   // owned by core
    ManualClock *clock;          // owned by core: the time-outs and generators run on it
    std::unique_ptr<Core> core;

    // Runs the device search and forgets the calls it made.
    void search();
    // Search, then open these cards.
    void open(const QList<int> &cards);
};
