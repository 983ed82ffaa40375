/*
 * Checks when the log is told that a board's inputs have stopped and that they are back. Each test
 * reports changes for a board address to the outages object, moves the fixture's clock forward by
 * hand and compares the lines logged since the start. A stop is logged at once, whereas a return
 * is logged after the inputs have stayed back for SettleMs.
 */
#include "board/InputOutages.h"
#include "support/BoardFixture.h"
#include "support/Suites.h"

#include <QTest>

namespace
{

struct Rig : BoardFixture {
    // Built after the BoardFixture base, so the driver, log and clock it is given already exist.
    InputOutages outages{driver(), log, clock};

    // Takes the line count noted at the start of a test, so that lines logged while the fixture
    // was set up don't count.
    QStringList linesSince(int first) const { return log.lines().mid(first); }
};

const QString Stopped0 = QStringLiteral(
    "K8055 Card Addr. 0: inputs stopped coming (stall): reads answer 0 until they are back");
const QString Back0 = QStringLiteral("K8055 Card Addr. 0: inputs are back");

} // namespace

// The protocol log lines for a board whose inputs stop coming: one when they
// stop, one when they are back, however the board flaps in between.
class InputOutagesTest : public QObject
{
    Q_OBJECT
private slots:
    void backOnceInputsHaveComeForTheSettleTime()
    {
        Rig rig;
        const int first = rig.log.lines().size();
        rig.outages.changed(0, false, QStringLiteral("stall"));
        QCOMPARE(rig.linesSince(first), QStringList{Stopped0});
        rig.outages.changed(0, true, {});
        // One millisecond short of the settle time: still no second line. The next single
        // millisecond brings it.
        rig.clock.advance(InputOutages::SettleMs - 1);
        QCOMPARE(rig.linesSince(first), QStringList{Stopped0});
        rig.clock.advance(1);
        QCOMPARE(rig.linesSince(first), QStringList({Stopped0, Back0}));
        // A finished episode leaves nothing behind that could log the return again.
        rig.clock.advance(10 * InputOutages::SettleMs);
        QCOMPARE(rig.linesSince(first).size(), 2);

        // A later episode is told again.
        rig.outages.changed(0, false, QStringLiteral("transfer error"));
        rig.outages.changed(0, true, {});
        rig.clock.advance(InputOutages::SettleMs);
        // Skips the two lines of the first episode. The new stop line must carry the new reason.
        QCOMPARE(rig.linesSince(first + 2),
                 QStringList({"K8055 Card Addr. 0: inputs stopped coming (transfer error): reads "
                              "answer 0 until they are back",
                              Back0}));
    }

    void flappingBoardStaysInOneEpisode()
    {
        Rig rig;
        const int first = rig.log.lines().size();
        // Each stop comes half a settle time after the last return, so no return ever lasts long
        // enough to be logged, and the repeated stops add no line.
        for (int i = 0; i < 20; ++i) {
            rig.outages.changed(0, false, QStringLiteral("stall"));
            rig.outages.changed(0, true, {});
            rig.clock.advance(InputOutages::SettleMs / 2);
        }
        QCOMPARE(rig.linesSince(first), QStringList{Stopped0});
        // The loop already waited half the time after the last return. The two halves reach
        // SettleMs if it is an even number.
        rig.clock.advance(InputOutages::SettleMs / 2);
        QCOMPARE(rig.linesSince(first), QStringList({Stopped0, Back0}));
    }

    void boardsAreToldApartAndInputsNeverStoppedAreNotBack()
    {
        Rig rig;
        const int first = rig.log.lines().size();
        rig.outages.changed(3, true, {}); // never told that they stopped
        rig.outages.changed(2, false, QStringLiteral("babble"));
        rig.outages.changed(0, false, QStringLiteral("stall"));
        rig.outages.changed(0, true, {});
        rig.clock.advance(InputOutages::SettleMs);
        // Board 3 logs nothing, as no stop came before its return. Board 2 is still out, so board
        // 0's return must not bring a line for it.
        QCOMPARE(rig.linesSince(first),
                 QStringList({"K8055 Card Addr. 2: inputs stopped coming (babble): reads answer 0 "
                              "until they are back",
                              Stopped0, Back0}));
    }
};

DORIX_TEST_SUITE(InputOutagesTest, "input_outages_test")
#include "input_outages_test.moc"
