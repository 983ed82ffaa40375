/*
 * Moves the scroll bars and ticks the digit boxes of simulated cards as an operator would, then
 * compares the driver calls this causes with an exact expected list. Each test builds its own Rig,
 * so no card state or recorded call carries over to the next. A change in a model reaches the
 * handlers, which select the card and then write to it. Taking or clearing the recorded calls
 * between steps ties each expectation to the step just before it.
 */
#include "supervision/ManualControl.h"
#include "support/BoardFixture.h"
#include "support/Suites.h"

#include <QTest>

namespace
{

// The cards' models with the manual control pages' handlers on them.
struct Rig : BoardFixture {
    using BoardFixture::BoardFixture;
    // The base class is constructed before this member, so the cards, the driver and the flag
    // exist when the handlers receive them.
    ManualControl manualControl{cards(), driver(), manualWrite};
};

} // namespace

class ManualControlTest : public QObject
{
    Q_OBJECT
private slots:
    void scrollBarWritesItsCardAndShowsTheValue()
    {
        Rig tc({0, 1, 2, 3});
        ManualOutputModel &manual = tc.card(2).manualOutputs;
        manual.scrollBar(1).setValue(200);
        QCOMPARE(tc.recorder->takeCalls(),
                 QStringList({"SetCurrentDevice(2)", "OutputAnalogChannel(1,200)"}));
        QCOMPARE(manual.valueBox(1).text(), QStringLiteral("200"));
        QCOMPARE(manual.valueBox(2).text(), QStringLiteral("0"));

        // The same position again is no change: nothing is written.
        manual.scrollBar(1).setValue(200);
        QVERIFY(tc.recorder->calls.isEmpty());

        // A drag reports each position it passes; each one is written.
        for (int v : {201, 202})
            manual.scrollBar(1).setValue(v);
        QCOMPARE(tc.recorder->takeCalls(),
                 QStringList({"SetCurrentDevice(2)", "OutputAnalogChannel(1,201)",
                              "SetCurrentDevice(2)", "OutputAnalogChannel(1,202)"}));
    }

    // The filter blocks 100 to 150 on output 2 for commands; 120 lies inside that range and must
    // still be written when it comes from the scroll bar.
    void filtersDoNotRestrictTheOperator()
    {
        Rig tc;
        const AnalogFilter &row = tc.card(0).outputFilters.filter(2, 1);
        row.low->setValue(100);
        row.high->setValue(150);
        row.enabled->setChecked(true);
        tc.card(0).manualOutputs.scrollBar(2).setValue(120);
        QCOMPARE(tc.recorder->takeCalls(),
                 QStringList({"SetCurrentDevice(0)", "OutputAnalogChannel(2,120)"}));
    }

    void digitBoxesWriteAllEightOutputs()
    {
        Rig tc({0, 1, 2, 3});
        ManualOutputModel &manual = tc.card(0).manualOutputs;
        manual.digitBox(1).setChecked(true);
        manual.digitBox(8).setChecked(true);
        // Box k stands for bit k - 1 and each write carries the whole card: box 1 gives 1, then
        // box 8 gives 1 + 128 = 129.
        QCOMPARE(tc.recorder->takeCalls(),
                 QStringList({"SetCurrentDevice(0)", "WriteAllDigital(1)", "SetCurrentDevice(0)",
                              "WriteAllDigital(129)"}));
        manual.digitBox(1).setChecked(true);
        QVERIFY(tc.recorder->calls.isEmpty());

        // The card is selected before each write, whatever went before.
        tc.driver().SetCurrentDevice(3);
        tc.recorder->calls.clear();
        tc.card(1).manualOutputs.digitBox(3).setChecked(true);
        QCOMPARE(tc.recorder->takeCalls(),
                 QStringList({"SetCurrentDevice(1)", "WriteAllDigital(4)"}));
        // The read-back takes no card number; it reads card 1 because the write above left that
        // card selected.
        QCOMPARE(tc.board->ReadBackDigitalOut(), 4);
    }

    void clearedFlagWritesNothing()
    {
        Rig tc;
        ManualOutputModel &manual = tc.card(0).manualOutputs;
        tc.manualWrite.setOn(false);
        manual.scrollBar(1).setValue(50);
        manual.digitBox(2).setChecked(true);
        // The flag is set again before the check, so a write merely held back until then would
        // show up too.
        tc.manualWrite.setOn(true);
        QVERIFY(tc.recorder->calls.isEmpty());
        // The value box is left as it was.
        QCOMPARE(manual.valueBox(1).text(), QStringLiteral("0"));
    }

    void clearAllAnalog()
    {
        Rig tc({0, 1});
        ManualOutputModel &manual = tc.card(1).manualOutputs;
        manual.scrollBar(1).setValue(10);
        manual.scrollBar(2).setValue(20);
        tc.recorder->calls.clear();

        tc.manualControl.ClearAllAnalog(1);
        // The bars go from 10 and 20 to 0, yet no OutputAnalogChannel may appear: resetting the
        // controls must not write each channel again.
        QCOMPARE(tc.recorder->takeCalls(),
                 QStringList({"SetCurrentDevice(1)", "ClearAllAnalog()"}));
        for (int c : {1, 2}) {
            QCOMPARE(manual.scrollBar(c).value(), 0);
            QCOMPARE(manual.valueBox(c).text(), QStringLiteral("0"));
        }
        // The flag must be on again afterwards, or the operator's next change would write nothing.
        QVERIFY(tc.manualWrite.isOn());
    }

    void clearAllDigital()
    {
        Rig tc({0, 1});
        ManualOutputModel &manual = tc.card(1).manualOutputs;
        for (int k : {1, 3, 5, 8})
            manual.digitBox(k).setChecked(true);
        tc.board->SetCurrentDevice(1);
        QCOMPARE(tc.board->ReadBackDigitalOut(), 1 + 4 + 16 + 128);
        tc.recorder->calls.clear();

        tc.manualControl.ClearAllDigital(1);
        QCOMPARE(tc.recorder->takeCalls(),
                 QStringList({"SetCurrentDevice(1)", "ClearAllDigital()"}));
        for (int k = 1; k <= 8; ++k)
            QVERIFY(!manual.digitBox(k).isChecked());
        QVERIFY(tc.manualWrite.isOn());
        // Selects the card explicitly, so the read-back does not depend on which card the handler
        // left selected.
        tc.board->SetCurrentDevice(1);
        QCOMPARE(tc.board->ReadBackDigitalOut(), 0);
    }
};

DORIX_TEST_SUITE(ManualControlTest, "manual_control_test")
#include "manual_control_test.moc"
