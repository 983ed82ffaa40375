/*
 * Builds the same kind of chain around a whole Program, and empties the recorder after searching
 * and opening so that a test starts with an empty call list.
 */
#include "support/TestProgram.h"

#include "board/DeviceSearch.h"

TestProgram::TestProgram(const QList<int> &addresses)
{
    auto simulated = std::make_unique<SimulatedBoardDriver>(addresses);
    // The plain pointer is taken before the move, which leaves simulated null.
    board = simulated.get();
    auto recording = std::make_unique<RecordingDriver>(std::move(simulated));
    recorder = recording.get();
    auto manualClock = std::make_unique<ManualClock>();
    clock = manualClock.get();
    program = std::make_unique<Program>(std::move(recording), std::move(manualClock));
}

void TestProgram::search()
{
    program->deviceSearch().SearchDevBTClick();
    recorder->calls.clear();
}

void TestProgram::open(const QList<int> &cards)
{
    search();
    for (int card : cards)
        program->card(card).openBox.setChecked(true);
    recorder->calls.clear();
}
