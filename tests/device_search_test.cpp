/*
 * Checks how a search for boards and the ticks of a card's Open box move the card between four
 * control states, and what each state means for the read commands, the protocol log and the
 * server's open-card flag. A typical test connects simulated boards by address, searches or opens
 * cards, then compares a five-digit picture of the controls with the expected one. The recorder
 * lists the driver calls made on the way. Reading a served card adds to that list, so an exact
 * comparison of calls has to come before such reads.
 */
#include "board/DeviceSearch.h"
#include "board/ReadCommands.h"
#include "support/BoardFixture.h"
#include "support/Suites.h"

#include <QSignalSpy>
#include <QTest>

namespace
{

// The device search on the cards' models, with the read commands that show
// which cards are served.
struct Rig : BoardFixture {
    using BoardFixture::BoardFixture;
    // Initialised after the BoardFixture base, so cards() and driver() can already be used here.
    // The inherited constructors run this initialiser too.
    ReadCommands readCommands{cards(), driver()};
};

// The four card states as the controls show them, in one line each:
// group box, Open box enabled, Open box ticked, time-out page, configuration page.
QString stateOf(CardModel &card)
{
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // The digits follow the order given above: "11010" is a card whose group box, Open box and
    // time-out page are enabled, while the box is unticked and the configuration page disabled.
    return flag(card.groupBox.isEnabled()) + flag(card.openBox.isEnabled()) +
           flag(card.openBox.isChecked()) + flag(card.timeOutPage.isEnabled()) +
           flag(card.configPage.isEnabled());
}

const QString NotFound = QStringLiteral("00000");
const QString Found = QStringLiteral("11010");
const QString Open = QStringLiteral("11111");
// Differs from Found only in the fourth digit: a card closed after use has its time-out page
// disabled, a card just found does not.
const QString Closed = QStringLiteral("11000");

// Asks with a real read command, so for a served card the call reaches the driver and is recorded.
bool served(Rig &rig, int card)
{
    return rig.readCommands.ReadBackDigitalOutCmd(quint8(card)) != QStringLiteral("Error");
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name with _data
// exists. Every run builds its own board and models, so no state passes from one to the next.
class DeviceSearchTest : public QObject
{
    Q_OBJECT
private slots:
    void windowOpensWithEveryCardNotFound()
    {
        // All four boards are connected but no search is run: presence alone must not enable a
        // card.
        Rig rig({0, 1, 2, 3});
        for (int n = 0; n < CardCount; ++n) {
            QCOMPARE(stateOf(rig.card(n)), NotFound);
            QVERIFY(!served(rig, n));
        }
    }

    // Cards 0 and 1 are connected; card 0 is driven through the states.
    void cardStates_data()
    {
        QTest::addColumn<QList<int>>("ticks"); // card 0's Open box: 1 tick, 0 untick
        QTest::addColumn<QString>("card0");
        QTest::addColumn<bool>("openCardFlag");
        QTest::newRow("found") << QList<int>{} << Found << false;
        QTest::newRow("open") << QList<int>{1} << Open << true;
        QTest::newRow("closed") << QList<int>{1, 0} << Closed << false;
        QTest::newRow("reopened") << QList<int>{1, 0, 1} << Open << true;
    }
    void cardStates()
    {
        QFETCH(QList<int>, ticks);
        QFETCH(QString, card0);
        QFETCH(bool, openCardFlag);

        Rig rig({0, 1});
        rig.search();
        for (int tick : ticks)
            rig.card(0).openBox.setChecked(tick);
        QCOMPARE(stateOf(rig.card(0)), card0);
        QCOMPARE(rig.server().openCardFlag(), openCardFlag);
        QCOMPARE(stateOf(rig.card(1)), Found);
        QCOMPARE(stateOf(rig.card(2)), NotFound);
        // Found, open and closed cards are all served; a card not found is not.
        QVERIFY(served(rig, 0));
        QVERIFY(served(rig, 1));
        QVERIFY(!served(rig, 2));
        QVERIFY(rig.recorder->calls.contains("SetCurrentDevice(0)"));
        // The refused read of card 2 must not even select the board: "Error" is answered before
        // the driver is asked.
        QVERIFY(!rig.recorder->calls.contains("SetCurrentDevice(2)"));
    }

    void cardsZeroAndTwoFound()
    {
        Rig rig({0, 2});
        rig.log.append("earlier line");
        rig.deviceSearch.SearchDevBTClick();

        // Compared before the loop below, whose reads of served cards add calls of their own.
        QCOMPARE(rig.recorder->calls, QStringList{"SearchDevices()"});
        QCOMPARE(rig.log.lines(),
                 (QStringList{"earlier line", "K8055 Card Addr. 0 found",
                              "K8055 Card Addr. 2 found", "Status checked - O.K."}));
        const QList<QString> expected = {Found, NotFound, Found, NotFound};
        for (int n = 0; n < CardCount; ++n) {
            QCOMPARE(stateOf(rig.card(n)), expected[n]);
            // Equating served with Found holds only because no card is opened or closed here; open
            // and closed cards are served as well.
            QCOMPARE(served(rig, n), expected[n] == Found);
        }
        // The search leaves the found labels alone.
        QCOMPARE(rig.card(2).foundLabel.text(), QStringLiteral("K8055 - Addr. 2 found"));
    }

    void foundTextReplacesEveryMarkerInEitherCase()
    {
        Rig rig({3});
        rig.texts.cardFound = "Karte %a (%A) gefunden, %b bleibt";
        rig.deviceSearch.SearchDevBTClick();
        // The found line comes before the closing status line, so it is the first. Both %a and %A
        // become 3.
        QCOMPARE(rig.log.lines().first(), QStringLiteral("Karte 3 (3) gefunden, %b bleibt"));
    }

    void noBoardConnected()
    {
        Rig rig(QList<int>{});
        rig.deviceSearch.SearchDevBTClick();
        QCOMPARE(rig.log.lines(), QStringList{"No USB device found Error!"});
        for (int n = 0; n < CardCount; ++n) {
            QCOMPARE(stateOf(rig.card(n)), NotFound);
            QCOMPARE(rig.readCommands.ReadStatusCmd(quint8(n)), QStringLiteral("Error"));
            QCOMPARE(rig.readCommands.ReadCounterCmd(quint8(n), "1"), QStringLiteral("Error"));
        }
        // Checked after the loop on purpose: the refused status and counter reads must have added
        // no driver call.
        QCOMPARE(rig.recorder->calls, QStringList{"SearchDevices()"});
    }

    // Only addresses 0 to 3 are boards: a mask with other bits alone is no board.
    void maskBitsAboveAddressThreeAreNoBoard()
    {
        class StrayBits : public SimulatedBoardDriver
        {
        public:
            StrayBits() : SimulatedBoardDriver({}) {}
            // 0x30 has only bits 4 and 5 set. It is not zero, so a search that merely tested the
            // mask for zero would report a board; the bits for addresses 0 to 3 are all clear.
            qint32 SearchDevices() override { return 0x30; }
        };
        // Put together by hand because the search needs the StrayBits driver. The parts are
        // declared before the search and so outlive it.
        ControlModels models;
        ProtocolLog log;
        MessageTexts texts;
        StrayBits board;
        DeviceSearch search(models.cards(), models.server(), board, log, texts);
        search.SearchDevBTClick();
        QCOMPARE(log.lines(), QStringList{"No USB device found Error!"});
    }

    void searchWhileCardsAreOpenClosesThem()
    {
        Rig rig({0, 1, 2});
        rig.open({0, 2});
        QVERIFY(rig.server().openCardFlag());
        rig.board->setPresent(2, false); // unplugged since the last search

        rig.deviceSearch.SearchDevBTClick();
        // Card 0 was open and is still connected, yet it returns to Found, not Closed: a new
        // search starts each card afresh.
        QCOMPARE(stateOf(rig.card(0)), Found);
        QCOMPARE(stateOf(rig.card(1)), Found);
        QCOMPARE(stateOf(rig.card(2)), NotFound);
        QVERIFY(!rig.server().openCardFlag());
        QCOMPARE(rig.deviceSearch.SearchDevicesCmd(), QString());
        QVERIFY(!served(rig, 2));
    }

    // The flag stays set while any card is open; closing the last one clears it
    // and says so.
    void openCardFlagFollowsTheLastOpenCard()
    {
        Rig rig({0, 1});
        rig.open({0, 1});
        ServerModel &server = rig.server();
        // Attached after both cards were opened, so it counts only what the two closings below
        // emit: none for the first, one for the second.
        QSignalSpy lastClosed(&rig.deviceSearch, &DeviceSearch::lastCardClosed);
        QVERIFY(server.openCardFlag());
        rig.card(0).openBox.setChecked(false);
        QVERIFY(server.openCardFlag());
        QCOMPARE(lastClosed.count(), 0);
        rig.card(1).openBox.setChecked(false);
        QVERIFY(!server.openCardFlag());
        QCOMPARE(lastClosed.count(), 1);
        QCOMPARE(stateOf(rig.card(1)), Closed);
    }

    void searchDevicesCommand_data()
    {
        QTest::addColumn<QList<int>>("open");
        QTest::addColumn<QString>("answer");
        QTest::newRow("none") << QList<int>{} << "";
        // Opened as 3 then 0 but answered as "0|3": the answer goes by address, not by order of
        // opening. All four boards are connected in each row, so it lists open cards, not found
        // ones.
        QTest::newRow("0 and 3") << QList<int>{3, 0} << "0|3";
        QTest::newRow("only 2") << QList<int>{2} << "2";
        QTest::newRow("all") << QList<int>{0, 1, 2, 3} << "0|1|2|3";
    }
    void searchDevicesCommand()
    {
        QFETCH(QList<int>, open);
        QFETCH(QString, answer);
        Rig rig({0, 1, 2, 3});
        rig.open(open);
        QCOMPARE(rig.deviceSearch.SearchDevicesCmd(), answer);
        // The command answers from the known card states; a fresh search would show up here as a
        // driver call.
        QVERIFY(rig.recorder->calls.isEmpty());
    }
};

DORIX_TEST_SUITE(DeviceSearchTest, "device_search_test")
#include "device_search_test.moc"
