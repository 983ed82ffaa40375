#pragma once

#include "board/DeviceSearch.h"
#include "board/SimulatedBoardDriver.h"
#include "core/ControlModels.h"
#include "core/ManualWriteGuard.h"
#include "core/MessageTexts.h"
#include "core/OperatorNotices.h"
#include "core/ProtocolLog.h"
#include "support/ManualClock.h"
#include "support/RecordingDriver.h"

#include <memory>

// What the subsystems are built on, and no subsystem: the models, the shared
// services, a manual clock and simulated boards behind a call recorder, plus
// the device search that makes cards available. A unit test builds the parts
// it tests on top, each given only what it takes, as the program does.
struct BoardFixture {
    // The boards at these addresses are connected; search() makes them available.
    explicit BoardFixture(const QList<int> &addresses = {0});

    ControlModels models;
    ProtocolLog log;
    MessageTexts texts;
    OperatorNotices notices;
    ManualWriteFlag manualWrite;
    ManualClock clock;
    SimulatedBoardDriver *board; // owned by the recorder
    std::unique_ptr<RecordingDriver> recorder;
    DeviceSearch deviceSearch;

    const CardModels &cards() const { return models.cards(); }
    CardModel &card(int index) { return models.card(index); }
    ServerModel &server() { return models.server(); }
    BoardDriver &driver() { return *recorder; }

    // Runs the device search and forgets the calls it made.
    void search();
    // Search, then open these cards.
    void open(const QList<int> &cards);
};
