/*
 * Tests the filters, input switches and page buttons of the cards through the same control models
 * the handlers listen to. A Rig puts ChannelConfiguration and ManualControl on the models; a test
 * then edits controls or calls an operation and compares the blocked values with expected range
 * text. The central check rebuilds each table from the filter controls and compares it with the
 * one the model holds. Other tests pin the control and button names, and many use several cards to
 * show that a change stays on its own card.
 */
#include "supervision/ButtonOperations.h"
#include "supervision/ChannelConfiguration.h"
#include "supervision/ManualControl.h"
#include "support/BoardFixture.h"
#include "support/Suites.h"

#include <QSet>
#include <QTest>

namespace
{

// The cards' models with the configuration handlers on them, and the manual
// control that the card pages' buttons also reach.
struct Rig : BoardFixture {
    using BoardFixture::BoardFixture;
    // The members are built after the BoardFixture base, so cards(), driver() and manualWrite
    // already exist when the handlers take them.
    ChannelConfiguration configuration{cards()};
    ManualControl manual{cards(), driver(), manualWrite};
};

// "10-30,100": the blocked values of a table as ranges.
QString blockedRanges(const BlockedValueTable &table)
{
    // Walks the table once and joins each run of blocked values. With 10 to 30 and 100 set, the
    // run starting at 10 extends to 30 and gives "10-30", then 100 stands alone. Parts come out in
    // ascending order whatever filter set them, and an empty table gives an empty string.
    QStringList parts;
    for (int v = 0; v < 256; ++v) {
        if (!table[v])
            continue;
        int end = v;
        // The bound is tested before the table is read, so a run that reaches 255 ends there and
        // does not read entry 256.
        while (end + 1 < 256 && table[end + 1])
            ++end;
        parts << (end == v ? QString::number(v) : QStringLiteral("%1-%2").arg(v).arg(end));
        // Jumps to the end of the run; the loop's own increment then moves past it.
        v = end;
    }
    return parts.join(u',');
}

// A filter as the operator sets it: bounds first, then the box.
void setFilter(Rig &rig, int card, int output, int filter, int low, int high, bool on)
{
    // Expects low <= high; otherwise the model would adjust the bounds and the filter would not
    // hold the values asked for.
    const AnalogFilter &row = rig.card(card).outputFilters.filter(output, filter);
    // Raising high to its maximum first keeps an old, smaller high from pulling the new low down.
    // With an old range of 10-20 and a new one of 30-40, setting low to 30 directly would leave it
    // at 20.
    row.high->setValue(255);
    row.low->setValue(low);
    row.high->setValue(high);
    // The box comes last because editing a bound unticks it.
    row.enabled->setChecked(on);
}

// The invariant: each table is exactly the union of its enabled filters.
QString expectedRanges(Rig &rig, int card, int output)
{
    // Worked out from the bounds and boxes alone, so it is independent of the table the model
    // keeps. Overlapping filters simply set the same entry twice.
    BlockedValueTable table{};
    for (int f = 1; f <= 3; ++f) {
        const AnalogFilter &row = rig.card(card).outputFilters.filter(output, f);
        if (row.enabled->isChecked())
            for (int v = row.low->value(); v <= row.high->value(); ++v)
                table[v] = 1;
    }
    return blockedRanges(table);
}

// The table the model really holds, as text; this is the side under test, and expectedRanges is
// the other.
QString ranges(Rig &rig, int card, int output)
{
    return blockedRanges(rig.card(card).outputFilters.blockedValues(output));
}

using Operation = void (ChannelConfiguration::*)(int);

} // namespace

// Lets QTest carry the member function pointer in a data column. The macro specializes a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Operation)

class ChannelConfigurationTest : public QObject
{
    Q_OBJECT
private slots:
    void blockedValues_data()
    {
        // Each filter: output, filter, low, high, enabled.
        QTest::addColumn<QList<QList<int>>>("filters");
        // Expected range text for each output; an empty string means that nothing is blocked.
        QTest::addColumn<QString>("output1");
        QTest::addColumn<QString>("output2");
        QTest::newRow("nothing") << QList<QList<int>>{} << ""
                                 << "";
        QTest::newRow("one value") << QList<QList<int>>{{1, 1, 100, 100, 1}} << "100"
                                   << "";
        QTest::newRow("overlapping ranges add up")
            << QList<QList<int>>{{1, 1, 10, 20, 1}, {1, 2, 15, 30, 1}} << "10-30"
            << "";
        // The two ends of the table catch an off-by-one in either bound. Filter 3 is listed before
        // filter 2 here, yet the expected text is in order of value.
        QTest::newRow("bounds 0 and 255 are included")
            << QList<QList<int>>{{1, 1, 0, 0, 1}, {1, 3, 255, 255, 1}, {1, 2, 50, 60, 1}}
            << "0,50-60,255"
            << "";
        QTest::newRow("unchecked filter blocks nothing")
            << QList<QList<int>>{{1, 1, 10, 20, 0}, {2, 2, 30, 40, 0}} << ""
            << "";
        QTest::newRow("output 2 only") << QList<QList<int>>{{2, 3, 5, 6, 1}} << ""
                                       << "5-6";
        // The inner filter adds nothing: 10-20 is already part of 0-255, so the result stays one
        // range.
        QTest::newRow("one range inside another")
            << QList<QList<int>>{{2, 1, 0, 255, 1}, {2, 2, 10, 20, 1}} << ""
            << "0-255";
        QTest::newRow("both outputs apart")
            << QList<QList<int>>{{1, 3, 1, 2, 1}, {2, 1, 253, 254, 1}, {2, 3, 7, 7, 0}} << "1-2"
            << "253-254";
    }
    void blockedValues()
    {
        QFETCH(QList<QList<int>>, filters);
        QFETCH(QString, output1);
        QFETCH(QString, output2);
        // Card 2 of four, so that the other cards show any leak.
        Rig rig({0, 1, 2, 3});
        // The five numbers are output, filter, low, high and the box state, where 1 ticks the box.
        for (const QList<int> &f : filters)
            setFilter(rig, 2, f[0], f[1], f[2], f[3], f[4]);
        QCOMPARE(ranges(rig, 2, 1), output1);
        QCOMPARE(ranges(rig, 2, 2), output2);
        for (int card : {0, 1, 3})
            for (int output : {1, 2})
                QCOMPARE(ranges(rig, card, output), QString());
    }

    // Values 15 to 20 are blocked by both filters. Unticking the second may release only 21 to 30,
    // so a handler that simply cleared the range of the unticked filter would fail here.
    void uncheckingOneOfTwoOverlappingFiltersKeepsTheOther()
    {
        Rig rig;
        setFilter(rig, 0, 1, 1, 10, 20, true);
        setFilter(rig, 0, 1, 2, 15, 30, true);
        rig.card(0).outputFilters.filter(1, 2).enabled->setChecked(false);
        QCOMPARE(ranges(rig, 0, 1), QStringLiteral("10-20"));
    }

    // Every row starts from an enabled filter of 100-150 and changes one bound.
    void boundEditUnchecksAndReleases_data()
    {
        QTest::addColumn<bool>("editLow");
        QTest::addColumn<int>("newValue");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::newRow("low raised") << true << 120 << 120 << 150;
        QTest::newRow("low lowered") << true << 0 << 0 << 150;
        QTest::newRow("high lowered") << false << 140 << 100 << 140;
        // Low is limited by high: asking for 200 with high at 150 gives 150-150.
        QTest::newRow("low above high: high wins") << true << 200 << 150 << 150;
        // High pulls low along: 50 is below the old low of 100, so both end at 50.
        QTest::newRow("high below low: high wins") << false << 50 << 50 << 50;
        // 300 lies outside 0..255 and, once limited, still above high, so low ends at 150 as in
        // the row that asks for 200.
        QTest::newRow("low clamped to the range") << true << 300 << 150 << 150;
    }
    void boundEditUnchecksAndReleases()
    {
        QFETCH(bool, editLow);
        QFETCH(int, newValue);
        QFETCH(int, low);
        QFETCH(int, high);
        Rig rig({0, 1});
        setFilter(rig, 1, 2, 3, 100, 150, true);
        const AnalogFilter &row = rig.card(1).outputFilters.filter(2, 3);
        // The values are released inside the edit, before the operator does anything.
        bool releasedInside = false;
        // Qt calls slots in the order they were connected, so this one runs after the handlers the
        // rig has already connected to the same signal. It sees the table as it stands while
        // setValue is still running.
        connect(editLow ? row.low : row.high, &IntControl::changed, this,
                [&] { releasedInside = ranges(rig, 1, 2).isEmpty(); });
        (editLow ? row.low : row.high)->setValue(newValue);
        // An edited filter stays off until it is ticked again, so a half-finished edit blocks
        // nothing.
        QVERIFY(!row.enabled->isChecked());
        QVERIFY(releasedInside);
        QCOMPARE(row.low->value(), low);
        QCOMPARE(row.high->value(), high);
        QCOMPARE(ranges(rig, 1, 2), QString());
        // Checked again, it blocks the edited range.
        row.enabled->setChecked(true);
        QCOMPARE(ranges(rig, 1, 2), expectedRanges(rig, 1, 2));
        // Without this check two empty strings would also compare equal above.
        QVERIFY(!ranges(rig, 1, 2).isEmpty());
    }

    // Writing the value a bound already has must not count as an edit, or the filter would be
    // unticked and its values released.
    void settingABoundToItsValueChangesNothing()
    {
        Rig rig;
        setFilter(rig, 0, 1, 1, 10, 20, true);
        const AnalogFilter &row = rig.card(0).outputFilters.filter(1, 1);
        row.low->setValue(10);
        row.high->setValue(20);
        QVERIFY(row.enabled->isChecked());
        QCOMPARE(ranges(rig, 0, 1), QStringLiteral("10-20"));
    }

    // SetAnalogFilter blocks the whole range with filter 1 alone and unticks the other two;
    // ClearAnalogFilter unticks all three. Card 0 has a filter of its own that must survive both.
    void blockEverythingThenClear()
    {
        Rig rig({0, 1, 2, 3});
        ChannelConfiguration &config = rig.configuration;
        // Filter 1 of output 1 starts unticked with a narrow range, so the operation has to change
        // its bounds as well as its box.
        setFilter(rig, 3, 1, 1, 40, 50, false);
        setFilter(rig, 3, 1, 2, 10, 20, true);
        setFilter(rig, 3, 2, 3, 7, 9, true);
        setFilter(rig, 0, 1, 1, 5, 6, true);

        config.SetAnalogFilter(3);
        QCOMPARE(ranges(rig, 3, 1), QStringLiteral("0-255"));
        QCOMPARE(ranges(rig, 3, 2), QStringLiteral("0-255"));
        const OutputFilterModel &filters = rig.card(3).outputFilters;
        for (int output : {1, 2}) {
            QVERIFY(filters.filter(output, 1).enabled->isChecked());
            QCOMPARE(filters.filter(output, 1).low->value(), 0);
            QCOMPARE(filters.filter(output, 1).high->value(), 255);
            QVERIFY(!filters.filter(output, 2).enabled->isChecked());
            QVERIFY(!filters.filter(output, 3).enabled->isChecked());
        }
        // Filters 2 and 3 keep their bounds.
        QCOMPARE(filters.filter(1, 2).low->value(), 10);
        QCOMPARE(filters.filter(2, 3).high->value(), 9);
        QCOMPARE(ranges(rig, 0, 1), QStringLiteral("5-6"));

        config.ClearAnalogFilter(3);
        QCOMPARE(ranges(rig, 3, 1), QString());
        QCOMPARE(ranges(rig, 3, 2), QString());
        for (int output : {1, 2}) {
            for (int f = 1; f <= 3; ++f)
                QVERIFY(!filters.filter(output, f).enabled->isChecked());
            // Clearing does not bring back the earlier 40-50: filter 1 keeps the full range that
            // SetAnalogFilter gave it.
            QCOMPARE(filters.filter(output, 1).low->value(), 0);
            QCOMPARE(filters.filter(output, 1).high->value(), 255);
        }
        QCOMPARE(filters.filter(1, 2).low->value(), 10);
        QCOMPARE(ranges(rig, 0, 1), QStringLiteral("5-6"));
    }

    void invariantHoldsThroughAnEditSequence()
    {
        // On output 1 the first two steps give 30-90. Raising the low bound of filter 3 to 95 is
        // limited to its high of 90 and unticks it, leaving 30-60; ticking it again gives
        // 30-60,90. SetAnalogFilter then blocks 0-255 on both outputs, and lowering a high bound
        // to 3 releases output 2 again.
        Rig rig;
        ChannelConfiguration &config = rig.configuration;
        OutputFilterModel &filters = rig.card(0).outputFilters;
        // A fixed mix of every kind of change, checked after each step.
        const std::function<void()> steps[] = {
            [&] { setFilter(rig, 0, 1, 1, 30, 60, true); },
            [&] { setFilter(rig, 0, 1, 3, 55, 90, true); },
            [&] { filters.filter(1, 3).low->setValue(95); },
            [&] { filters.filter(1, 3).enabled->setChecked(true); },
            [&] { config.SetAnalogFilter(0); },
            [&] { filters.filter(2, 1).high->setValue(3); },
            [&] { setFilter(rig, 0, 2, 2, 200, 210, true); },
            [&] { config.ClearAnalogFilter(0); },
            [&] { filters.filter(2, 2).enabled->setChecked(true); },
        };
        for (const auto &step : steps) {
            step();
            // Both outputs are checked after every step, so a step that disturbs the other output
            // fails at once.
            for (int output : {1, 2})
                QCOMPARE(ranges(rig, 0, output), expectedRanges(rig, 0, output));
            // Bounds must stay ordered even on unticked filters, because a later tick blocks
            // whatever range they hold.
            for (int output : {1, 2})
                for (int f = 1; f <= 3; ++f)
                    QVERIFY(filters.filter(output, f).low->value() <=
                            filters.filter(output, f).high->value());
        }
        // Fixed results, in addition to the comparison with the controls: nothing is left on
        // output 1, and output 2 blocks 200-210 because clearing kept the bounds of its filter 2.
        QCOMPARE(ranges(rig, 0, 1), QString());
        QCOMPARE(ranges(rig, 0, 2), QStringLiteral("200-210"));
    }

    void buttonsChangeOnlyTheirCardsBoxes_data()
    {
        // Each row names an operation, the pattern of its boxes and the state it leaves them in.
        // %1 stands for the box number, and the card number is appended to the pattern.
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<bool>("checked");
        QTest::newRow("disable analog inputs")
            << &ChannelConfiguration::DisableAllAnalogIN << "AnalogIN%1CB" << true;
        QTest::newRow("enable analog inputs")
            << &ChannelConfiguration::EnableAllAnalogIN << "AnalogIN%1CB" << false;
        QTest::newRow("disable digital inputs")
            << &ChannelConfiguration::DisableAllDigitIN << "DigitIN%1CB" << true;
        QTest::newRow("enable digital inputs")
            << &ChannelConfiguration::EnableAllDigitIN << "DigitIN%1CB" << false;
        QTest::newRow("protect digital outputs")
            << &ChannelConfiguration::SetDigitalFilter << "DD%1CB" << true;
        QTest::newRow("release digital outputs")
            << &ChannelConfiguration::ClearDigitalFilter << "DD%1CB" << false;
    }
    void buttonsChangeOnlyTheirCardsBoxes()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, boxes);
        QFETCH(bool, checked);
        Rig rig({0, 1, 2, 3});
        // Every box of the family starts in the opposite state.
        QList<BoolControl *> all;
        // Box numbers run to 8 for every family. Where a family has fewer boxes, findChild returns
        // null and the number is skipped.
        for (int card = 0; card < 4; ++card)
            for (int k = 1; k <= 8; ++k)
                if (auto *box =
                        rig.models.findChild<BoolControl *>(boxes.arg(k) + QString::number(card)))
                    all << box;
        // Keeps a misspelt pattern from passing with an empty list. A family with two boxes on
        // each of the four cards just reaches eight.
        QVERIFY(all.size() >= 8);
        for (BoolControl *box : all)
            box->setChecked(!checked);

        (rig.configuration.*operation)(1);
        // The names end in the card number, so the last character tells whether a box belongs to
        // card 1. DD1CB1 must have changed, while DD1CB2 must still be in its starting state.
        for (BoolControl *box : all)
            QCOMPARE(box->isChecked(), box->objectName().endsWith(u'1') ? checked : !checked);
    }

    void everyControlCarriesItsName()
    {
        Rig rig({0, 1, 2, 3});
        // The irregular bound names: card, output, filter, low name, high name.
        const struct {
            // The numbers follow no formula, so the table is written out: on card 3, filters 1 and
            // 2 of output 1 are DAL20 and DAL30, while on card 0 they are DAL11 and DAL12.
            int card, output, filter;
            const char *low, *high;
        } bounds[] = {
            {0, 1, 1, "DAL11", "DAH11"}, {1, 1, 1, "DAL14", "DAH14"}, {2, 1, 1, "DAL17", "DAH17"},
            {3, 1, 1, "DAL20", "DAH20"}, {0, 1, 2, "DAL12", "DAH12"}, {1, 1, 2, "DAL15", "DAH15"},
            {2, 1, 2, "DAL18", "DAH18"}, {3, 1, 2, "DAL30", "DAH30"}, {0, 1, 3, "DAL13", "DAH13"},
            {1, 1, 3, "DAL16", "DAH16"}, {2, 1, 3, "DAL19", "DAH19"}, {3, 1, 3, "DAL31", "DAH31"},
            {0, 2, 1, "DAL21", "DAH21"}, {1, 2, 1, "DAL24", "DAH24"}, {2, 2, 1, "DAL27", "DAH27"},
            {3, 2, 1, "DAL32", "DAH32"}, {0, 2, 2, "DAL22", "DAH22"}, {1, 2, 2, "DAL25", "DAH25"},
            {2, 2, 2, "DAL28", "DAH28"}, {3, 2, 2, "DAL33", "DAH33"}, {0, 2, 3, "DAL23", "DAH23"},
            {1, 2, 3, "DAL26", "DAH26"}, {2, 2, 3, "DAL29", "DAH29"}, {3, 2, 3, "DAL34", "DAH34"},
        };
        for (const auto &b : bounds) {
            const AnalogFilter &row = rig.card(b.card).outputFilters.filter(b.output, b.filter);
            // Comparing with a list of one control checks two things: the name is used once, and
            // it sits on the bound of this very card, output and filter.
            QCOMPARE(rig.models.findChildren<IntControl *>(b.low), QList<IntControl *>{row.low});
            QCOMPARE(rig.models.findChildren<IntControl *>(b.high), QList<IntControl *>{row.high});
            // Box names are regular: output, filter, then card, so output 2, filter 3 on card 3 is
            // DA23CB3.
            const QString box =
                QStringLiteral("DA%1%2CB%3").arg(b.output).arg(b.filter).arg(b.card);
            QCOMPARE(row.enabled->objectName(), box);
        }
        const char *regular[] = {
            "DA11CB0",
            "DA23CB3",
            "DD1CB0",
            "DD8CB2",
            "channel1SB0",
            "channel2SB3",
            "channel1ED0",
            "channel2ED1",
            "digit1CB0",
            "digit8CB3",
            "EnableTimeOutCB0",
            "TimeOutSE3",
            "EnableTimeOutAO1CB0",
            "AO1TimeOutSE0",
            "EnableTimeOutAO2CB1",
            "AO2TimeOutSE2",
            "EnableTimeOutDOCB3",
            "DOTimeOutSE3",
        };
        // A count of exactly one fails for a missing name as well as for a repeated one.
        for (const char *name : regular)
            QCOMPARE(rig.models.findChildren<Control *>(name).size(), 1);

        // No two controls share a name, or the window would bind the wrong one.
        QSet<QString> seen;
        // Covers every control of the models, not just those listed above. Two controls without a
        // name would fail too, since they share the empty one.
        for (Control *control : rig.models.findChildren<Control *>()) {
            QVERIFY2(!seen.contains(control->objectName()), qPrintable(control->objectName()));
            seen.insert(control->objectName());
        }
    }

    void buttonsByName()
    {
        Rig rig({0, 1, 2, 3});
        QHash<QString, ButtonOperation> byName;
        // A repeated name would replace the earlier entry and show up as a lower count below.
        for (const ButtonOperation &b : cardPageButtons(rig.configuration, rig.manual))
            byName.insert(b.name, b);
        // Ten operations on each of four cards.
        QCOMPARE(byName.size(), 40);
        // The irregular suffixes: none on card 0, 4..6 for the digital filter buttons.
        const char *names[] = {
            "EnableAllAnalogINBT",  "DisableAllAnalogINBT3", "EnableAllDigitINBT1",
            "DisableAllDigitINBT2", "ClearDigitalFilterBT",  "ClearDigitalFilterBT4",
            "SetDigitalFilterBT",   "SetDigitalFilterBT6",   "ClearAnalogFilterBT",
            "SetAnalogFilterBT3",   "ClearAllAnalogBT0",     "ClearAllDigitalBT3"};
        for (const char *name : names)
            QVERIFY2(byName.contains(name), name);
        // The digital filter buttons use no suffix for card 0 and 4 to 6 for cards 1 to 3, so
        // suffix 5 means card 2.
        QCOMPARE(byName.value("SetDigitalFilterBT5").card, 2);

        // A click acts on its own card only.
        byName.value("SetDigitalFilterBT5").click();
        // Output 8 stands for the whole set: it must be protected on card 2 and on no other card.
        for (int card = 0; card < 4; ++card)
            QCOMPARE(rig.card(card).outputFilters.isProtected(8), card == 2);
        byName.value("SetAnalogFilterBT1").click();
        // Output 2 is checked because the button has to block both outputs of its card; card 0
        // shows that nothing leaks.
        QCOMPARE(ranges(rig, 1, 2), QStringLiteral("0-255"));
        QCOMPARE(ranges(rig, 0, 2), QString());
        byName.value("ClearAllAnalogBT3").click();
        // The exact list shows that the card is selected before the clear, and that both outputs
        // are cleared by one call with no separate write for each.
        QCOMPARE(rig.recorder->takeCalls(),
                 QStringList({"SetCurrentDevice(3)", "ClearAllAnalog()"}));
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
DORIX_TEST_SUITE(ChannelConfigurationTest, "channel_configuration_test")
#include "channel_configuration_test.moc"
