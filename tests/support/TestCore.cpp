/*
 * Builds the chain of simulated board, recorder and Core from the inside out, and empties the
 * recorder after each setup step so that a test sees only its own calls.
 */
#include "support/TestCore.h"

#include "board/DeviceSearch.h"

TestCore::TestCore(const QList<int> &addresses)
{
    auto simulated = std::make_unique<SimulatedBoardDriver>(addresses);
    // Taken before the move, which leaves simulated null.
    board = simulated.get();
    auto recording = std::make_unique<RecordingDriver>(std::move(simulated));
    recorder = recording.get();
    auto manualClock = std::make_unique<ManualClock>();
    clock = manualClock.get();
    core = std::make_unique<Core>(std::move(recording), std::move(manualClock));
}

void TestCore::search()
{
    core->deviceSearch().SearchDevBTClick();
    recorder->calls.clear();
}

void TestCore::open(const QList<int> &cards)
{
    search();
    for (int card : cards)
        core->card(card).openBox.setChecked(true);
    recorder->calls.clear();
}
