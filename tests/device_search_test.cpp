#include "board/DeviceSearch.h"
#include "board/ReadCommands.h"
#include "support/TestCore.h"

#include <QTest>

namespace
{

// The four card states as the controls show them, in one line each:
// group box, Open box enabled, Open box ticked, time-out page, configuration page.
QString stateOf(CardModel &card)
{
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    return flag(card.groupBox.isEnabled()) + flag(card.openBox.isEnabled()) +
           flag(card.openBox.isChecked()) + flag(card.timeOutPage.isEnabled()) +
           flag(card.configPage.isEnabled());
}

const QString NotFound = QStringLiteral("00000");
const QString Found = QStringLiteral("11010");
const QString Open = QStringLiteral("11111");
const QString Closed = QStringLiteral("11000");

bool served(Core &core, int card)
{
    return core.readCommands().ReadBackDigitalOutCmd(quint8(card)) != QStringLiteral("Error");
}

} // namespace

class DeviceSearchTest : public QObject
{
    Q_OBJECT
private slots:
    void windowOpensWithEveryCardNotFound()
    {
        TestCore rig({0, 1, 2, 3});
        for (int n = 0; n < Core::CardCount; ++n) {
            QCOMPARE(stateOf(rig.core->card(n)), NotFound);
            QVERIFY(!served(*rig.core, n));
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

        TestCore rig({0, 1});
        rig.search();
        for (int tick : ticks)
            rig.core->card(0).openBox.setChecked(tick);
        QCOMPARE(stateOf(rig.core->card(0)), card0);
        QCOMPARE(rig.core->server().openCardFlag(), openCardFlag);
        QCOMPARE(stateOf(rig.core->card(1)), Found);
        QCOMPARE(stateOf(rig.core->card(2)), NotFound);
        // Found, open and closed cards are all served; a card not found is not.
        QVERIFY(served(*rig.core, 0));
        QVERIFY(served(*rig.core, 1));
        QVERIFY(!served(*rig.core, 2));
        QVERIFY(rig.recorder->calls.contains("SetCurrentDevice(0)"));
        QVERIFY(!rig.recorder->calls.contains("SetCurrentDevice(2)"));
    }

    void cardsZeroAndTwoFound()
    {
        TestCore rig({0, 2});
        rig.core->log().append("earlier line");
        rig.core->deviceSearch().SearchDevBTClick();

        QCOMPARE(rig.recorder->calls, QStringList{"SearchDevices()"});
        QCOMPARE(rig.core->log().lines(),
                 (QStringList{"earlier line", "K8055 Card Addr. 0 found",
                              "K8055 Card Addr. 2 found", "Status checked - O.K."}));
        const QList<QString> expected = {Found, NotFound, Found, NotFound};
        for (int n = 0; n < Core::CardCount; ++n) {
            QCOMPARE(stateOf(rig.core->card(n)), expected[n]);
            QCOMPARE(served(*rig.core, n), expected[n] == Found);
        }
        // The search leaves the found labels alone.
        QCOMPARE(rig.core->card(2).foundLabel.text(), QStringLiteral("K8055 - Addr. 2 found"));
    }

    void foundTextReplacesEveryMarkerInEitherCase()
    {
        TestCore rig({3});
        rig.core->texts().cardFound = "Karte %a (%A) gefunden, %b bleibt";
        rig.core->deviceSearch().SearchDevBTClick();
        QCOMPARE(rig.core->log().lines().first(),
                 QStringLiteral("Karte 3 (3) gefunden, %b bleibt"));
    }

    void noBoardConnected()
    {
        TestCore rig(QList<int>{});
        rig.core->deviceSearch().SearchDevBTClick();
        QCOMPARE(rig.core->log().lines(), QStringList{"No USB device found Error!"});
        for (int n = 0; n < Core::CardCount; ++n) {
            QCOMPARE(stateOf(rig.core->card(n)), NotFound);
            QCOMPARE(rig.core->readCommands().ReadStatusCmd(quint8(n)), QStringLiteral("Error"));
            QCOMPARE(rig.core->readCommands().ReadCounterCmd(quint8(n), "1"),
                     QStringLiteral("Error"));
        }
        QCOMPARE(rig.recorder->calls, QStringList{"SearchDevices()"});
    }

    // Only addresses 0 to 3 are boards: a mask with other bits alone is no board.
    void maskBitsAboveAddressThreeAreNoBoard()
    {
        class StrayBits : public SimulatedBoardDriver
        {
        public:
            StrayBits() : SimulatedBoardDriver({}) {}
            qint32 SearchDevices() override { return 0x30; }
        };
        Core core(std::make_unique<StrayBits>());
        core.deviceSearch().SearchDevBTClick();
        QCOMPARE(core.log().lines(), QStringList{"No USB device found Error!"});
    }

    void searchWhileCardsAreOpenClosesThem()
    {
        TestCore rig({0, 1, 2});
        rig.open({0, 2});
        QVERIFY(rig.core->server().openCardFlag());
        rig.board->setPresent(2, false); // unplugged since the last search

        rig.core->deviceSearch().SearchDevBTClick();
        QCOMPARE(stateOf(rig.core->card(0)), Found);
        QCOMPARE(stateOf(rig.core->card(1)), Found);
        QCOMPARE(stateOf(rig.core->card(2)), NotFound);
        QVERIFY(!rig.core->server().openCardFlag());
        QCOMPARE(rig.core->deviceSearch().SearchDevicesCmd(), QString());
        QVERIFY(!served(*rig.core, 2));
    }

    // The flag stays set while any card is open; closing the last one clears it.
    void openCardFlagFollowsTheLastOpenCard()
    {
        TestCore rig({0, 1});
        rig.open({0, 1});
        ServerModel &server = rig.core->server();
        QVERIFY(server.openCardFlag());
        rig.core->card(0).openBox.setChecked(false);
        QVERIFY(server.openCardFlag());
        rig.core->card(1).openBox.setChecked(false);
        QVERIFY(!server.openCardFlag());
        QCOMPARE(stateOf(rig.core->card(1)), Closed);
    }

    void searchDevicesCommand_data()
    {
        QTest::addColumn<QList<int>>("open");
        QTest::addColumn<QString>("answer");
        QTest::newRow("none") << QList<int>{} << "";
        QTest::newRow("0 and 3") << QList<int>{3, 0} << "0|3";
        QTest::newRow("only 2") << QList<int>{2} << "2";
        QTest::newRow("all") << QList<int>{0, 1, 2, 3} << "0|1|2|3";
    }
    void searchDevicesCommand()
    {
        QFETCH(QList<int>, open);
        QFETCH(QString, answer);
        TestCore rig({0, 1, 2, 3});
        rig.open(open);
        QCOMPARE(rig.core->deviceSearch().SearchDevicesCmd(), answer);
        QVERIFY(rig.recorder->calls.isEmpty());
    }
};

QTEST_GUILESS_MAIN(DeviceSearchTest)
#include "device_search_test.moc"
