#include "support/TestCore.h"

#include "board/DeviceSearch.h"

namespace
{

// Owns the simulated board and hands every call through the recorder.
class OwningRecorder : public RecordingDriver
{
public:
    explicit OwningRecorder(std::unique_ptr<SimulatedBoardDriver> board)
        : RecordingDriver(*board), m_board(std::move(board))
    {
    }

private:
    std::unique_ptr<SimulatedBoardDriver> m_board;
};

} // namespace

TestCore::TestCore(const QList<int> &addresses)
{
    auto simulated = std::make_unique<SimulatedBoardDriver>(addresses);
    board = simulated.get();
    auto owning = std::make_unique<OwningRecorder>(std::move(simulated));
    recorder = owning.get();
    auto manualClock = std::make_unique<ManualClock>();
    clock = manualClock.get();
    core = std::make_unique<Core>(std::move(owning), std::move(manualClock));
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
