/*
 * Runs the output commands against a recorded board and checks three things together: the answer
 * text, the exact order of board calls and what the manual page shows afterwards. A table of
 * command words goes through Fixture::run, which picks the executor; the later tests call the
 * executors directly to set up filters, protection and counters first. The cards' models, the
 * driver and the manualWrite switch are shared by the manual control and the commands, so moving a
 * bar in a model can reach the board. Each test builds its own fixture, and setup calls must be
 * cleared from the recorder before calls are compared.
 */
#include "board/OutputCommands.h"
#include "core/IntegerConversion.h"
#include "supervision/ChannelConfiguration.h"
#include "supervision/ManualControl.h"
#include "support/BoardFixture.h"
#include "support/Suites.h"

#include <QTest>

namespace
{

// Card 0 is found by the search; card 1 has no board, so it is not available.
// The output commands on the cards' models, with the manual control that
// writes what they move and the configuration that builds the filter tables.
struct Fixture : BoardFixture {
    // These three are built after the BoardFixture base, whose cards, driver and switch they refer
    // to. The manual control and the commands must get the same manualWrite, or one could not hold
    // back the other's writes.
    ChannelConfiguration channelConfiguration{cards()};
    ManualControl manualControl{cards(), driver(), manualWrite};
    OutputCommands outputCommands{cards(), driver(), manualWrite};

    // The search runs in the constructor's body, when the members above already exist and can
    // follow what it changes in the models.
    Fixture() : BoardFixture({0}) { search(); }

    OutputCommands &commands() { return outputCommands; }
    ManualOutputModel &manual(int card = 0) { return models.card(card).manualOutputs; }

    void setFilter(int output, int filter, int low, int high)
    {
        // The bounds are set before the filter is enabled, so it is not switched on with old
        // limits. Both bounds belong to the forbidden range.
        const AnalogFilter &row = card(0).outputFilters.filter(output, filter);
        row.low->setValue(low);
        row.high->setValue(high);
        row.enabled->setChecked(true);
    }

    // What the manual page of a card shows, to see that nothing moved.
    QString manualState(int card)
    {
        // The order is bar 1, box 1, bar 2, box 2, digital value. Bars and boxes are listed
        // separately because they can differ: "50 5 60 6 0" means bars at 50 and 60 whose boxes
        // still read 5 and 6.
        QStringList parts;
        for (int c : {1, 2})
            parts << QString::number(manual(card).scrollBar(c).value())
                  << manual(card).valueBox(c).text();
        parts << QString::number(manual(card).digitalValue());
        return parts.join(u' ');
    }

    // The executor of a command word with its argument items.
    QString run(const QString &word, quint8 card, const QStringList &args)
    {
        OutputCommands &c = commands();
        // value() gives an empty string past the end of the list, so words without arguments can
        // pass an empty list.
        const auto arg = [&](int i) { return args.value(i); };
        if (word == "outputanalogchannel")
            return c.OutputAnalogChannelCmd(card, arg(0), arg(1));
        if (word == "setanalogchannel")
            return c.SetAnalogChannelCmd(card, arg(0));
        if (word == "clearanalogchannel")
            return c.ClearAnalogChannelCmd(card, arg(0));
        if (word == "outputallanalog")
            return c.OutputAllAnalogCmd(card, arg(0), arg(1));
        if (word == "setallanalog")
            return c.SetAllAnalogCmd(card);
        if (word == "clearallanalog")
            return c.ClearAllAnalogCmd(card);
        if (word == "writealldigital")
            return c.WriteAllDigitalCmd(card, arg(0));
        if (word == "setdigitalchannel")
            return c.SetDigitalChannelCmd(card, arg(0));
        if (word == "cleardigitalchannel")
            return c.ClearDigitalChannelCmd(card, arg(0));
        if (word == "setalldigital")
            return c.SetAllDigitalCmd(card);
        if (word == "clearalldigital")
            return c.ClearAllDigitalCmd(card);
        if (word == "resetcounter")
            return c.ResetCounterCmd(card, arg(0));
        if (word == "setcounterdebouncetime")
            return c.SetCounterDebounceTimeCmd(card, arg(0), arg(1));
        // Ends the test program, so a misspelt word in the table cannot pass for a command that
        // answers with an error.
        qFatal("no such command word");
    }
};

// Stands in the answer column for a command that leaves by ConversionError and so returns no text.
const QString Throws = QStringLiteral("conversion fails");

} // namespace

class OutputCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void answersAndBoardCalls_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("card");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("calls");
        const QStringList none;
        const QString scd = QStringLiteral("SetCurrentDevice(0)");
        const QString rb = QStringLiteral("ReadBackDigitalOut()");
        // The reference return type has to be spelled out: a deduced one would be a QTestData by
        // value, which cannot be copied.
        auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };

        row("analog 1 to 200") << "outputanalogchannel" << 0 << QStringList{"1", "200"} << "OK"
                               << QStringList{scd, "OutputAnalogChannel(1,200)"};
        // Output 2 already stands at 0 in a fresh fixture, so its bar does not move and the board
        // hears nothing, yet the answer is OK.
        row("analog value unchanged")
            << "outputanalogchannel" << 0 << QStringList{"2", "0"} << "OK" << none;
        // The dollar sign marks a hexadecimal number: $FF is 255, the highest value allowed.
        row("analog hex value") << "outputanalogchannel" << 0 << QStringList{"2", "$FF"} << "OK"
                                << QStringList{scd, "OutputAnalogChannel(2,255)"};
        row("analog value 300") << "outputanalogchannel" << 0 << QStringList{"1", "300"} << "Error"
                                << none;
        row("analog value -1") << "outputanalogchannel" << 0 << QStringList{"1", "-1"} << "Error"
                               << none;
        row("analog channel 3") << "outputanalogchannel" << 0 << QStringList{"3", "5"} << "Error"
                                << none;
        row("analog empty channel")
            << "outputanalogchannel" << 0 << QStringList{"", "5"} << "Error" << none;
        row("analog empty value") << "outputanalogchannel" << 0 << QStringList{"1", ""} << "Error"
                                  << none;
        row("analog value not a number")
            << "outputanalogchannel" << 0 << QStringList{"1", "x"} << Throws << none;
        row("analog unavailable") << "outputanalogchannel" << 1 << QStringList{"1", "5"} << "Error"
                                  << none;
        // The arguments are converted before the card is tested, so a bad number on card 1 throws,
        // where a good one in the row above gets "Error".
        row("analog unavailable converts first")
            << "outputanalogchannel" << 1 << QStringList{"one", "5"} << Throws << none;
        row("set analog 2") << "setanalogchannel" << 0 << QStringList{"2"} << "OK"
                            << QStringList{scd, "OutputAnalogChannel(2,255)"};
        row("set analog channel 0")
            << "setanalogchannel" << 0 << QStringList{"0"} << "Error" << none;
        row("set analog empty") << "setanalogchannel" << 0 << QStringList{""} << "Error" << none;
        row("set analog unavailable converts first")
            << "setanalogchannel" << 1 << QStringList{"q"} << Throws << none;
        row("set analog unavailable")
            << "setanalogchannel" << 1 << QStringList{"1"} << "Error" << none;
        row("clear analog already 0")
            << "clearanalogchannel" << 0 << QStringList{"1"} << "OK" << none;
        row("clear analog not a number")
            << "clearanalogchannel" << 0 << QStringList{"1x"} << Throws << none;

        row("all analog") << "outputallanalog" << 0 << QStringList{"10", "20"} << "OK"
                          << QStringList{scd, "OutputAllAnalog(10,20)"};
        row("all analog empty second")
            << "outputallanalog" << 0 << QStringList{"10", ""} << "Error" << none;
        row("all analog 256") << "outputallanalog" << 0 << QStringList{"256", "1"} << "Error"
                              << none;
        row("all analog unavailable")
            << "outputallanalog" << 1 << QStringList{"1", "2"} << "Error" << none;
        // A leading blank converts, so this "Error" comes from the missing card. The trailing
        // blank in the next row does not convert and throws.
        row("all analog unavailable, leading blank")
            << "outputallanalog" << 1 << QStringList{"1", " 2"} << "Error" << none;
        row("all analog unavailable converts first")
            << "outputallanalog" << 1 << QStringList{"1", "2 "} << Throws << none;
        row("set all analog") << "setallanalog" << 0 << none << "OK"
                              << QStringList{scd, "SetAllAnalog()"};
        row("set all analog unavailable") << "setallanalog" << 1 << none << "Error" << none;
        row("clear all analog") << "clearallanalog" << 0 << none << "OK"
                                << QStringList{scd, "ClearAllAnalog()"};

        row("write digital 5") << "writealldigital" << 0 << QStringList{"5"} << "OK"
                               << QStringList{scd, rb, "WriteAllDigital(5)"};
        // Only the low eight bits count: 256 leaves 0 and, in the next row, -1 leaves 255. The
        // analog commands refuse such values instead.
        row("write digital 256 is 0") << "writealldigital" << 0 << QStringList{"256"} << "OK"
                                      << QStringList{scd, rb, "WriteAllDigital(0)"};
        row("write digital -1 is 255") << "writealldigital" << 0 << QStringList{"-1"} << "OK"
                                       << QStringList{scd, rb, "WriteAllDigital(255)"};
        // An empty value goes to the conversion and throws here, while the single channel commands
        // answer "Error" to it.
        row("write digital empty") << "writealldigital" << 0 << QStringList{""} << Throws << none;
        // Here the card is tested before the conversion, the reverse of the analog commands, so
        // the empty value does not get to throw.
        row("write digital unavailable tests first")
            << "writealldigital" << 1 << QStringList{""} << "Error" << none;
        // Channel 3 is bit 2, hence the value 4. Select and read back appear twice, against once
        // for writealldigital: the single channel commands need the current outputs to work out
        // the new value before the write path reads them again.
        row("set digital 3") << "setdigitalchannel" << 0 << QStringList{"3"} << "OK"
                             << QStringList{scd, rb, scd, rb, "WriteAllDigital(4)"};
        row("set digital 9") << "setdigitalchannel" << 0 << QStringList{"9"} << "Error" << none;
        row("set digital 0") << "setdigitalchannel" << 0 << QStringList{"0"} << "Error" << none;
        row("set digital empty") << "setdigitalchannel" << 0 << QStringList{""} << "Error" << none;
        row("set digital unavailable converts first")
            << "setdigitalchannel" << 1 << QStringList{"x"} << Throws << none;
        row("set digital unavailable")
            << "setdigitalchannel" << 1 << QStringList{"3"} << "Error" << none;
        // The outputs are already 0, but the write still goes out; the digital commands do not
        // skip an unchanged value as the single analog ones do.
        row("clear digital 1") << "cleardigitalchannel" << 0 << QStringList{"1"} << "OK"
                               << QStringList{scd, rb, scd, rb, "WriteAllDigital(0)"};
        row("set all digital") << "setalldigital" << 0 << none << "OK"
                               << QStringList{scd, rb, "WriteAllDigital(255)"};
        row("set all digital unavailable") << "setalldigital" << 1 << none << "Error" << none;
        row("clear all digital") << "clearalldigital" << 0 << none << "OK"
                                 << QStringList{scd, rb, "WriteAllDigital(0)"};

        row("reset counter 1") << "resetcounter" << 0 << QStringList{"1"} << "OK"
                               << QStringList{scd, "ResetCounter(1)"};
        // A number outside 1 and 2 is answered "Counter Busy", while an empty one gets "Error".
        // The debounce command answers "Error" to both.
        row("reset counter 3") << "resetcounter" << 0 << QStringList{"3"} << "Counter Busy" << none;
        row("reset counter 0") << "resetcounter" << 0 << QStringList{"0"} << "Counter Busy" << none;
        row("reset counter empty") << "resetcounter" << 0 << QStringList{""} << "Error" << none;
        row("reset counter not a number")
            << "resetcounter" << 0 << QStringList{"a"} << Throws << none;
        row("reset counter unavailable tests first")
            << "resetcounter" << 1 << QStringList{"a"} << "Error" << none;
        row("debounce 2") << "setcounterdebouncetime" << 0 << QStringList{"2", "77"} << "OK"
                          << QStringList{scd, "SetCounterDebounceTime(2,77)"};
        // The time is passed on without a range check, so even a negative one reaches the board
        // call.
        row("debounce time unchecked")
            << "setcounterdebouncetime" << 0 << QStringList{"1", "-5000"} << "OK"
            << QStringList{scd, "SetCounterDebounceTime(1,-5000)"};
        row("debounce counter 3") << "setcounterdebouncetime" << 0 << QStringList{"3", "1"}
                                  << "Error" << none;
        row("debounce empty counter")
            << "setcounterdebouncetime" << 0 << QStringList{"", "1"} << "Error" << none;
        row("debounce empty time")
            << "setcounterdebouncetime" << 0 << QStringList{"1", ""} << "Error" << none;
        row("debounce time not a number")
            << "setcounterdebouncetime" << 0 << QStringList{"1", "t"} << Throws << none;
        row("debounce unavailable tests first")
            << "setcounterdebouncetime" << 1 << QStringList{"x", "y"} << "Error" << none;
    }
    void answersAndBoardCalls()
    {
        QFETCH(QString, word);
        QFETCH(int, card);
        QFETCH(QStringList, args);
        QFETCH(QString, answer);
        QFETCH(QStringList, calls);
        Fixture f;
        // Card 1 has a manual page model too, although it has no board, so the comparison below
        // also works for the rows on that card.
        const QString before = f.manualState(card);
        QString got;
        try {
            got = f.run(word, quint8(card), args);
        } catch (const ConversionError &) {
            got = Throws;
        }
        QCOMPARE(got, answer);
        // Compares the whole list in order, so an extra, missing or swapped board call fails the
        // row. takeCalls also empties the recorder.
        QCOMPARE(f.recorder->takeCalls(), calls);
        // Holds after a thrown conversion as well: a command that switched manual writing off and
        // left it so would silence the manual page from then on.
        QVERIFY(f.manualWrite.isOn());
        if (answer != "OK")
            QCOMPARE(f.manualState(card), before);
    }

    void blockedAnalogValueIsKeptButAnsweredOk()
    {
        Fixture f;
        f.setFilter(1, 2, 100, 150);
        QCOMPARE(f.commands().OutputAnalogChannelCmd(0, "1", "50"), QStringLiteral("OK"));
        f.recorder->calls.clear();
        // Both ends of the range and a value inside it, to show that the limits themselves are
        // blocked.
        for (const char *value : {"100", "125", "150"})
            QCOMPARE(f.commands().OutputAnalogChannelCmd(0, "1", value), QStringLiteral("OK"));
        QVERIFY(f.recorder->calls.isEmpty());
        QCOMPARE(f.manual().scrollBar(1).value(), 50);
        QCOMPARE(f.manual().valueBox(1).text(), QStringLiteral("50"));
        // The other output has no filter.
        QCOMPARE(f.commands().OutputAnalogChannelCmd(0, "2", "125"), QStringLiteral("OK"));
        QCOMPARE(f.recorder->takeCalls(),
                 QStringList({"SetCurrentDevice(0)", "OutputAnalogChannel(2,125)"}));
    }

    void singleAnalogWritesOnlyWhenTheBarMoves()
    {
        Fixture f;
        QCOMPARE(f.commands().OutputAnalogChannelCmd(0, "1", "77"), QStringLiteral("OK"));
        QCOMPARE(f.manual().valueBox(1).text(), QStringLiteral("77"));
        f.recorder->calls.clear();
        QCOMPARE(f.commands().OutputAnalogChannelCmd(0, "1", "77"), QStringLiteral("OK"));
        QVERIFY(f.recorder->calls.isEmpty());
    }

    void allAnalogWithFilters_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("calls");
        // The text of manualState. The bars start at 5 and 6 with matching boxes, so "50 5 60 6 0"
        // shows bars that moved while their boxes kept the old text.
        QTest::addColumn<QString>("shown");
        const QString scd = QStringLiteral("SetCurrentDevice(0)");
        // Output 1 forbids 100..110, output 2 forbids 200..210.
        QTest::newRow("both allowed: one call, boxes keep their text")
            << QStringList{"50", "60"} << QStringList{scd, "OutputAllAnalog(50,60)"}
            << "50 5 60 6 0";
        // 205 lies in output 2's range, so the joint call is not possible. Output 1 goes through
        // its bar, which updates the box as well and selects the card a second time.
        QTest::newRow("second forbidden: output 1 through its bar")
            << QStringList{"50", "205"} << QStringList{scd, scd, "OutputAnalogChannel(1,50)"}
            << "50 50 6 6 0";
        QTest::newRow("first forbidden: output 2 through its bar")
            << QStringList{"105", "60"} << QStringList{scd, scd, "OutputAnalogChannel(2,60)"}
            << "5 5 60 60 0";
        // 205 is forbidden on output 2 and 105 on output 1, but here each goes to the other
        // output, so both pass.
        QTest::newRow("each value tested on its own output")
            << QStringList{"205", "105"} << QStringList{scd, "OutputAllAnalog(205,105)"}
            << "205 5 105 6 0";
        QTest::newRow("both forbidden: nothing written")
            << QStringList{"100", "210"} << QStringList{scd} << "5 5 6 6 0";
        // The joint call does not depend on a bar moving, unlike the single channel command, which
        // stays silent for an unchanged value.
        QTest::newRow("bars already there: still one call")
            << QStringList{"5", "6"} << QStringList{scd, "OutputAllAnalog(5,6)"} << "5 5 6 6 0";
    }
    void allAnalogWithFilters()
    {
        QFETCH(QStringList, values);
        QFETCH(QStringList, calls);
        QFETCH(QString, shown);
        Fixture f;
        f.setFilter(1, 1, 100, 110);
        f.setFilter(2, 3, 200, 210);
        // Gives the bars and boxes known, distinct values outside both ranges; the calls this
        // causes are then dropped.
        f.commands().OutputAnalogChannelCmd(0, "1", "5");
        f.commands().OutputAnalogChannelCmd(0, "2", "6");
        f.recorder->calls.clear();
        QCOMPARE(f.commands().OutputAllAnalogCmd(0, values[0], values[1]), QStringLiteral("OK"));
        QCOMPARE(f.recorder->takeCalls(), calls);
        QCOMPARE(f.manualState(0), shown);
        QVERIFY(f.manualWrite.isOn());
    }

    void setAndClearAllAnalogFollowTheFilters()
    {
        Fixture f;
        // A range of one value: 255 is forbidden on output 2, so setting both falls back to output
        // 1 alone, through its bar.
        f.setFilter(2, 1, 255, 255);
        QCOMPARE(f.commands().SetAllAnalogCmd(0), QStringLiteral("OK"));
        QCOMPARE(f.recorder->takeCalls(), QStringList({"SetCurrentDevice(0)", "SetCurrentDevice(0)",
                                                       "OutputAnalogChannel(1,255)"}));
        // Now 0 is forbidden on output 1, which leaves output 2 to be cleared.
        f.setFilter(1, 1, 0, 0);
        QCOMPARE(f.commands().ClearAllAnalogCmd(0), QStringLiteral("OK"));
        QCOMPARE(f.recorder->takeCalls(),
                 QStringList({"SetCurrentDevice(0)"})); // output 2 already stands at 0
    }

    void protectedOutputsKeepTheirState()
    {
        Fixture f;
        // Output 3 is bit 2, worth 4. It is off, so writing 255 must reach the board as 255 - 4 =
        // 251.
        f.card(0).outputFilters.protectionBox(3)->setChecked(true);
        // Box 3 shows on while output 3 is off: a protected output's box is not touched.
        f.manualWrite.setOn(false);
        // With manual writing off, the box can be checked without switching the output on, which
        // puts page and board out of step on purpose.
        f.manual().digitBox(3).setChecked(true);
        f.manualWrite.setOn(true);

        QCOMPARE(f.commands().WriteAllDigitalCmd(0, "255"), QStringLiteral("OK"));
        QCOMPARE(
            f.recorder->takeCalls(),
            QStringList({"SetCurrentDevice(0)", "ReadBackDigitalOut()", "WriteAllDigital(251)"}));
        QCOMPARE(f.manual().digitalValue(), 255);

        // Protected and on: clearalldigital leaves it on.
        f.card(0).outputFilters.protectionBox(3)->setChecked(false);
        // Turns output 3 on now that it is free, so 251 becomes 255 and page and board agree
        // before output 1 is protected.
        f.commands().SetDigitalChannelCmd(0, "3");
        f.card(0).outputFilters.protectionBox(1)->setChecked(true);
        QCOMPARE(f.commands().ClearAllDigitalCmd(0), QStringLiteral("OK"));
        QCOMPARE(f.board->ReadBackDigitalOut(), 1);
        QCOMPARE(f.manual().digitalValue(), 1);

        // The named output of a single command is protected too.
        QCOMPARE(f.commands().ClearDigitalChannelCmd(0, "1"), QStringLiteral("OK"));
        // The command answers OK although the protected output stays on; the answer does not tell
        // that nothing changed.
        QCOMPARE(f.board->ReadBackDigitalOut(), 1);
        QVERIFY(f.manualWrite.isOn());
    }

    void boxesFollowOnlyTheBitsThatChange()
    {
        Fixture f;
        // Output 2 is on, written past the manual page.
        f.board->SetCurrentDevice(0);
        // Goes straight to the board, past the recorder and the models, so box 2 stays unchecked.
        // The card has to be selected first.
        f.board->WriteAllDigital(2);
        // Going from 2 to 3 changes bit 0 alone, so box 1 is checked and box 2 keeps its stale
        // state although output 2 is on.
        QCOMPARE(f.commands().WriteAllDigitalCmd(0, "3"), QStringLiteral("OK"));
        QCOMPARE(f.board->ReadBackDigitalOut(), 3);
        QVERIFY(f.manual().digitBox(1).isChecked());
        QVERIFY(!f.manual().digitBox(2).isChecked());
        // No box change wrote the board on its own.
        QCOMPARE(f.recorder->calls.count(u"WriteAllDigital(3)"_qs), 1);
        // Together with the exact count above, this rules out a second write with another value,
        // such as one set off by checking box 1.
        QCOMPARE(f.recorder->calls.filter("WriteAllDigital").size(), 1);
    }

    void countersAndDebounceReachTheBoard()
    {
        Fixture f;
        // Rising edges of output 1 count on counter 1 of the simulated board.
        f.commands().SetDigitalChannelCmd(0, "1");
        // On, off, on gives two rising edges, which is why the counter must read 2; without this
        // step there would be one.
        f.commands().ClearDigitalChannelCmd(0, "1");
        f.commands().SetDigitalChannelCmd(0, "1");
        QCOMPARE(f.board->ReadCounter(1), 2);
        QCOMPARE(f.commands().ResetCounterCmd(0, "1"), QStringLiteral("OK"));
        QCOMPARE(f.board->ReadCounter(1), 0);
        QCOMPARE(f.commands().SetCounterDebounceTimeCmd(0, "2", "77"), QStringLiteral("OK"));
        QCOMPARE(f.board->debounceTime(0, 2), 77);
    }
};

DORIX_TEST_SUITE(OutputCommandsTest, "output_commands_test")
#include "output_commands_test.moc"
