#include "support/BoardFixture.h"

namespace
{

std::unique_ptr<RecordingDriver> recordedBoards(const QList<int> &addresses,
                                                SimulatedBoardDriver *&board)
{
    auto simulated = std::make_unique<SimulatedBoardDriver>(addresses);
    board = simulated.get();
    return std::make_unique<RecordingDriver>(std::move(simulated));
}

} // namespace

BoardFixture::BoardFixture(const QList<int> &addresses)
    : recorder(recordedBoards(addresses, board)),
      deviceSearch(models.cards(), models.server(), *recorder, log, texts)
{
}

void BoardFixture::search()
{
    deviceSearch.SearchDevBTClick();
    recorder->calls.clear();
}

void BoardFixture::open(const QList<int> &cards)
{
    search();
    for (int card : cards)
        models.card(card).openBox.setChecked(true);
    recorder->calls.clear();
}
