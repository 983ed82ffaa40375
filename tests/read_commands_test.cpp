/*
 * Checks each read command twice over: by the text it answers and by the exact driver calls it
 * makes, in order. Before each test, init() builds a fresh rig with two simulated cards in a known
 * state. A test then sets read-disable boxes where it needs them, runs a command by its word
 * through run() or directly, and compares the answer and the recorder's list. Further tests cover
 * cards that were not found, arguments that are not numbers, and driver values outside the normal
 * range.
 */
#include "board/ReadCommands.h"
#include "core/ControlModels.h"
#include "core/IntegerConversion.h"
#include "support/BoardFixture.h"
#include "support/Suites.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>
#include <map>

namespace
{

// Every executor of this command set by its command word, so one table can
// drive them all. Commands without arguments ignore the argument.
QString run(ReadCommands &commands, const QString &word, quint8 card, const QString &argument)
{
    using Executor = std::function<QString(ReadCommands &, quint8, const QString &)>;
    // Built once and kept for the whole run, while the rig changes with every test. The lambdas
    // therefore capture nothing and get the commands object as an argument.
    static const std::map<QString, Executor> executors = {
        {"readanalogchannel",
         [](ReadCommands &c, quint8 n, const QString &a) { return c.ReadAnalogChannelCmd(n, a); }},
        {"readallanalog",
         [](ReadCommands &c, quint8 n, const QString &) { return c.ReadAllAnalogCmd(n); }},
        {"readdigitalchannel",
         [](ReadCommands &c, quint8 n, const QString &a) { return c.ReadDigitalChannelCmd(n, a); }},
        {"readalldigital",
         [](ReadCommands &c, quint8 n, const QString &) { return c.ReadAllDigitalCmd(n); }},
        {"readcounter",
         [](ReadCommands &c, quint8 n, const QString &a) { return c.ReadCounterCmd(n, a); }},
        {"readbothcounters",
         [](ReadCommands &c, quint8 n, const QString &) { return c.ReadBothCountersCmd(n); }},
        {"readbackdigitalout",
         [](ReadCommands &c, quint8 n, const QString &) { return c.ReadBackDigitalOutCmd(n); }},
        {"readbackanalogout",
         [](ReadCommands &c, quint8 n, const QString &) { return c.ReadBackAnalogOutCmd(n); }},
        {"readallinputs",
         [](ReadCommands &c, quint8 n, const QString &) { return c.ReadAllInputsCmd(n); }},
        {"readstatus",
         [](ReadCommands &c, quint8 n, const QString &) { return c.ReadStatusCmd(n); }},
        {"jsonstatus",
         [](ReadCommands &c, quint8 n, const QString &) { return c.JsonStatusCmd(n); }},
    };
    // at() throws std::out_of_range for a word missing from the table, so a mistyped test row
    // fails instead of passing unnoticed.
    return executors.at(word)(commands, card, argument);
}

// Keep in step with the table in run(): a word missing here is not tested on unavailable cards,
// and a word missing there makes the lookup throw.
const QStringList AllWords = {"readanalogchannel",  "readallanalog",     "readdigitalchannel",
                              "readalldigital",     "readcounter",       "readbothcounters",
                              "readbackdigitalout", "readbackanalogout", "readallinputs",
                              "readstatus",         "jsonstatus"};

// Select-then-read pairs, as the recorder lists them for card 0.
QStringList onCard0(const QStringList &reads)
{
    // The driver has one current card for all calls, so a command selects its card anew before
    // each read. ReadCounter(1) and ReadCounter(2) thus become four entries, with a selection
    // before each of them.
    QStringList calls;
    for (const QString &read : reads)
        calls << "SetCurrentDevice(0)" << read;
    return calls;
}

} // namespace

// Cards 0 and 1 are found but not opened: availability alone lets commands in.
// Card 0 holds analog 17 and 200, digital outputs 1, 3, 6 and 8 (inputs 1 and 3
// on the loopback), counter 1 at 3 and counter 2 at 1. Card 1 holds other
// values and is left current, so a read that skips selecting card 0 shows.
class ReadCommandsTest : public QObject
{
    Q_OBJECT

    // The read commands on the cards' models and the simulated boards.
    struct Rig : BoardFixture {
        using BoardFixture::BoardFixture;
        // The base class is constructed before this member, so cards() and driver() can be used in
        // its initializer.
        ReadCommands readCommands{cards(), driver()};
    };
    // Replaced by init() before each test, so boxes ticked and calls recorded in one test do not
    // reach the next.
    std::unique_ptr<Rig> m_rig;

    ReadCommands &commands() { return m_rig->readCommands; }
    CardModel &card0() { return m_rig->card(0); }

    // Bit 0 stands for input 1, so a digital mask of 4 disables input 3. Boxes whose bit is 0 are
    // unticked, so the masks describe the full state and not a change to it.
    void setReadDisabled(int analogMask, int digitalMask)
    {
        for (int c = 0; c < 2; ++c)
            card0().analogReadDisabled[c]->setChecked(analogMask & (1 << c));
        for (int k = 0; k < 5; ++k)
            card0().digitalReadDisabled[k]->setChecked(digitalMask & (1 << k));
    }

private slots:
    // Qt Test runs this before every test function and again for each data row.
    void init()
    {
        m_rig = std::make_unique<Rig>(QList<int>{0, 1});
        m_rig->search();
        // The set-up talks to the board itself and not through the recorder. The list of calls is
        // thus still empty when a test begins, which the tests for unavailable cards and bad
        // numbers rely on.
        SimulatedBoardDriver &board = *m_rig->board;
        board.SetCurrentDevice(0);
        board.OutputAllAnalog(17, 200);
        // The counters count changes from off to on. 0x03 raises inputs 1 and 2, giving 1 and 1;
        // after 0x00, 0x01 takes counter 1 to 2; after another 0x00, 0xA5 takes it to 3 and leaves
        // counter 2 at 1. The zeros between are needed, as an input that stays on is not counted
        // again.
        for (int pattern : {0x03, 0x00, 0x01, 0x00, 0xA5})
            board.WriteAllDigital(pattern);
        board.SetCurrentDevice(1);
        board.OutputAllAnalog(99, 98);
        board.WriteAllDigital(0x1F);
    }

    // Each row gives a command, its argument, the two disable masks, the expected answer and the
    // expected driver calls on card 0.
    void answersAndBoardCalls_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("analogDisabled");  // bit c-1: analog input c
        QTest::addColumn<int>("digitalDisabled"); // bit k-1: digital input k
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("calls");

        // Stands for no driver call at all, not even the selection of the card.
        const QStringList none;

        QTest::newRow("analog 1") << "readanalogchannel"
                                  << "1" << 0 << 0 << "17" << onCard0({"ReadAnalogChannel(1)"});
        // A leading $ marks a hexadecimal number, and the driver still gets the plain channel 2.
        QTest::newRow("analog 2 as hex")
            << "readanalogchannel"
            << "$2" << 0 << 0 << "200" << onCard0({"ReadAnalogChannel(2)"});
        // A disabled channel answers 0 without touching the board, although the board holds 17.
        QTest::newRow("analog 1 read-disabled") << "readanalogchannel"
                                                << "1" << 1 << 0 << "0" << none;
        QTest::newRow("analog 2 with input 1 read-disabled")
            << "readanalogchannel"
            << "2" << 1 << 0 << "200" << onCard0({"ReadAnalogChannel(2)"});
        // The channels are 1 and 2. The numbers just outside, here 0 and 3 in the next row,
        // convert well but are refused before the card is selected.
        QTest::newRow("analog channel 0") << "readanalogchannel"
                                          << "0" << 0 << 0 << "Error" << none;
        QTest::newRow("analog channel 3") << "readanalogchannel"
                                          << "3" << 0 << 0 << "Error" << none;
        // An empty argument is answered with Error, whereas text that is no number throws, as
        // badNumber() shows.
        QTest::newRow("analog channel empty") << "readanalogchannel"
                                              << "" << 0 << 0 << "Error" << none;

        QTest::newRow("all analog") << "readallanalog"
                                    << "" << 0 << 0 << "17|200" << onCard0({"ReadAllAnalog()"});
        // One driver call fetches both channels, so a disabled one can only be blanked after the
        // read: 17 becomes 0 and 200 stays.
        QTest::newRow("all analog, input 1 read-disabled")
            << "readallanalog"
            << "" << 1 << 0 << "0|200" << onCard0({"ReadAllAnalog()"});
        QTest::newRow("all analog, both read-disabled, still read")
            << "readallanalog"
            << "" << 3 << 0 << "0|0" << onCard0({"ReadAllAnalog()"});

        QTest::newRow("digital 1 on")
            << "readdigitalchannel"
            << "1" << 0 << 0 << "true" << onCard0({"ReadDigitalChannel(1)"});
        QTest::newRow("digital 2 off")
            << "readdigitalchannel"
            << "2" << 0 << 0 << "false" << onCard0({"ReadDigitalChannel(2)"});
        // Mask 4 is input 3, which is on. The answer is false all the same, in the words of an
        // input that is off, and the board is not asked.
        QTest::newRow("digital 3 on but read-disabled") << "readdigitalchannel"
                                                        << "3" << 0 << 4 << "false" << none;
        QTest::newRow("digital input 0") << "readdigitalchannel"
                                         << "0" << 0 << 0 << "Error" << none;
        QTest::newRow("digital input 6") << "readdigitalchannel"
                                         << "6" << 0 << 0 << "Error" << none;
        QTest::newRow("digital input empty") << "readdigitalchannel"
                                             << "" << 0 << 0 << "Error" << none;

        // The outputs hold 165, but there are just five inputs: 165 & 31 = 5, that is input 1 (1)
        // plus input 3 (4).
        QTest::newRow("all digital") << "readalldigital"
                                     << "" << 0 << 0 << "5" << onCard0({"ReadAllDigital()"});
        // Input 3 counts 4, so disabling it leaves 5 - 4 = 1.
        QTest::newRow("all digital, input 3 read-disabled")
            << "readalldigital"
            << "" << 0 << 4 << "1" << onCard0({"ReadAllDigital()"});
        // Unlike the analog command, this one skips the read once all five inputs are disabled.
        // The selection still happens, so the list has one entry with no read after it.
        QTest::newRow("all digital, all read-disabled: selected, not read")
            << "readalldigital"
            << "" << 0 << 0x1F << "0" << QStringList{"SetCurrentDevice(0)"};

        QTest::newRow("counter 1") << "readcounter"
                                   << "1" << 0 << 0 << "3" << onCard0({"ReadCounter(1)"});
        QTest::newRow("counter 2") << "readcounter"
                                   << "2" << 0 << 0 << "1" << onCard0({"ReadCounter(2)"});
        QTest::newRow("counter 3") << "readcounter"
                                   << "3" << 0 << 0 << "Error" << none;
        QTest::newRow("counter empty") << "readcounter"
                                       << "" << 0 << 0 << "Error" << none;
        // All the boxes are ticked, yet the counts come through: read-disabling covers the input
        // values, not the counters.
        QTest::newRow("both counters ignore read-disables")
            << "readbothcounters"
            << "" << 3 << 0x1F << "3|1" << onCard0({"ReadCounter(1)", "ReadCounter(2)"});

        // All eight outputs count here: 128 + 32 + 4 + 1 = 165, for outputs 8, 6, 3 and 1.
        QTest::newRow("digital outputs")
            << "readbackdigitalout"
            << "" << 0 << 0 << "165" << onCard0({"ReadBackDigitalOut()"});
        QTest::newRow("analog outputs ignore read-disables")
            << "readbackanalogout"
            << "" << 3 << 0 << "17|200" << onCard0({"ReadBackAnalogOut()"});

        // The order matters, as the lists are compared entry by entry. It is also the order of the
        // fields in the answer: two analog values, the digital inputs, then the two counters.
        const QStringList inputReads = {"ReadAllAnalog()", "ReadAllDigital()", "ReadCounter(1)",
                                        "ReadCounter(2)"};
        QTest::newRow("all inputs") << "readallinputs"
                                    << "" << 0 << 0 << "17|200|5|3|1" << onCard0(inputReads);
        // The five input fields come first, followed by both analog outputs and the digital
        // outputs, read back in that order.
        QTest::newRow("status") << "readstatus"
                                << "" << 0 << 0 << "17|200|5|3|1|17|200|165"
                                << onCard0(inputReads + QStringList{"ReadBackAnalogOut()",
                                                                    "ReadBackDigitalOut()"});
        // Analog mask 2 is input 2, so 200 becomes 0; digital mask 1 is input 1, so 5 becomes 4.
        // The last three fields are outputs and keep their values.
        QTest::newRow("status with read-disables")
            << "readstatus"
            << "" << 2 << 1 << "17|0|4|3|1|17|200|165"
            << onCard0(inputReads + QStringList{"ReadBackAnalogOut()", "ReadBackDigitalOut()"});
        // With every digital input disabled the card is still selected for the digital read, but
        // the read is left out. Two selections therefore stand in a row, which onCard0() cannot
        // produce, so the first part is written out.
        QTest::newRow("status, all digital inputs read-disabled")
            << "readstatus"
            << "" << 0 << 0x1F << "17|200|0|3|1|17|200|165"
            << QStringList{"SetCurrentDevice(0)", "ReadAllAnalog()", "SetCurrentDevice(0)"} +
                   onCard0({"ReadCounter(1)", "ReadCounter(2)", "ReadBackAnalogOut()",
                            "ReadBackDigitalOut()"});
    }
    void answersAndBoardCalls()
    {
        QFETCH(QString, word);
        QFETCH(QString, argument);
        QFETCH(int, analogDisabled);
        QFETCH(int, digitalDisabled);
        QFETCH(QString, answer);
        QFETCH(QStringList, calls);

        setReadDisabled(analogDisabled, digitalDisabled);
        // Cleared after the boxes are set and right before the command, so the list holds what the
        // command itself did.
        m_rig->recorder->calls.clear();
        QCOMPARE(run(commands(), word, 0, argument), answer);
        QCOMPARE(m_rig->recorder->calls, calls);
    }

    void jsonStatus_data()
    {
        QTest::addColumn<int>("analogDisabled");
        QTest::addColumn<int>("digitalDisabled");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("calls");

        // ReadBackAnalogOut() appears twice because the command calls it anew for each of the two
        // fields A and B, although readstatus gets both values from one call.
        const QStringList outputReads = {"ReadBackAnalogOut()", "ReadBackAnalogOut()",
                                         "ReadBackDigitalOut()"};
        // The analog inputs are read channel by channel here, not with ReadAllAnalog() as in
        // readstatus, and the outputs come before the inputs.
        QTest::newRow("nothing disabled")
            << 0 << 0
            << R"({"OUT":{"ANALOG":{"A":17,"B":200},"DIGITAL":165},)"
               R"("IN":{"ANALOG":{"A":17,"B":200},"DIGITAL":5},"COUNTER":{"A":3,"B":1}})"
            << onCard0(outputReads + QStringList{"ReadAnalogChannel(1)", "ReadAnalogChannel(2)",
                                                 "ReadAllDigital()", "ReadCounter(1)",
                                                 "ReadCounter(2)"});
        // Disabling analog 1 drops its read altogether. The digital read stays, because other
        // inputs are still enabled, and just loses the bit of input 3: 5 - 4 = 1.
        QTest::newRow("analog 1 and digital 3 read-disabled")
            << 1 << 4
            << R"({"OUT":{"ANALOG":{"A":17,"B":200},"DIGITAL":165},)"
               R"("IN":{"ANALOG":{"A":0,"B":200},"DIGITAL":1},"COUNTER":{"A":3,"B":1}})"
            << onCard0(outputReads + QStringList{"ReadAnalogChannel(2)", "ReadAllDigital()",
                                                 "ReadCounter(1)", "ReadCounter(2)"});
    }
    void jsonStatus()
    {
        QFETCH(int, analogDisabled);
        QFETCH(int, digitalDisabled);
        QFETCH(QString, answer);
        QFETCH(QStringList, calls);

        setReadDisabled(analogDisabled, digitalDisabled);
        m_rig->recorder->calls.clear();
        const QString json = commands().JsonStatusCmd(0);
        // Compared as text first, so the order of the fields and the absence of blanks are part of
        // what clients get. The parsing below then shows that this text is valid JSON.
        QCOMPARE(json, answer);
        QCOMPARE(m_rig->recorder->calls, calls);

        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject top = document.object();
        // QJsonObject returns its keys sorted, so COUNTER leads here although the text begins with
        // OUT.
        QCOMPARE(top.keys(), (QStringList{"COUNTER", "IN", "OUT"}));
        QCOMPARE(top["IN"].toObject().keys(), (QStringList{"ANALOG", "DIGITAL"}));
        // A missing value would convert to 0, so expecting a value other than 0 also shows that
        // the field is there.
        QCOMPARE(top["COUNTER"]["B"].toInt(), 1);
        QCOMPARE(top["OUT"]["DIGITAL"].toInt(), 165);
    }

    // Also once read-disabled or given bad numbers: an unavailable card is
    // never read.
    void unavailableCardAnswersError_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("card");
        // The rig has cards 0 and 1, which leaves 2 and 3 as valid numbers with no board behind
        // them.
        for (const QString &word : AllWords) {
            QTest::addRow("%s on card 2 (not found)", qPrintable(word)) << word << 2;
            QTest::addRow("%s on card 3 (not found)", qPrintable(word)) << word << 3;
        }
    }
    void unavailableCardAnswersError()
    {
        QFETCH(QString, word);
        QFETCH(int, card);
        // The argument 1 is valid for each command that takes one, so Error can come from nothing
        // but the card.
        QCOMPARE(run(commands(), word, quint8(card), "1"), QStringLiteral("Error"));
        QVERIFY(m_rig->recorder->calls.isEmpty());
    }

    // Fixes the order in which a command converts its argument and checks the card, which decides
    // whether a bad number throws or is answered with Error.
    void badNumber_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("card");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("throws"); // else the answer is "Error"

        QTest::newRow("analog channel, available card")
            << "readanalogchannel" << 0 << "abc" << true;
        QTest::newRow("analog channel, unavailable card: converted first")
            << "readanalogchannel" << 2 << "abc" << true;
        // This is 2 to the power of 32, plus 1. Cut down to 32 bits it would be 1, a valid
        // channel, so the row shows that overflow is reported and not wrapped.
        QTest::newRow("analog channel beyond 32 bits")
            << "readanalogchannel" << 0 << "4294967297" << true;
        // Empty text does not count as a failed conversion, so even a command that converts first
        // gets as far as answering Error.
        QTest::newRow("analog channel empty, unavailable card")
            << "readanalogchannel" << 2 << "" << false;
        // The number must fill the whole argument; the leading 1 is not accepted on its own.
        QTest::newRow("digital input, available card") << "readdigitalchannel" << 0 << "1x" << true;
        QTest::newRow("digital input, unavailable card: converted first")
            << "readdigitalchannel" << 3 << "1x" << true;
        QTest::newRow("counter, available card") << "readcounter" << 0 << "one" << true;
        // The counter command works the other way round from the two channel commands: it checks
        // the card first, so the bad number is not converted and nothing is thrown.
        QTest::newRow("counter, unavailable card: availability first")
            << "readcounter" << 2 << "one" << false;
    }
    void badNumber()
    {
        QFETCH(QString, word);
        QFETCH(int, card);
        QFETCH(QString, argument);
        QFETCH(bool, throws);

        // The macro also fails when an exception of another type arrives, so the out_of_range from
        // run() cannot pass for a conversion error.
        if (throws)
            QVERIFY_THROWS_EXCEPTION(ConversionError,
                                     run(commands(), word, quint8(card), argument));
        else
            QCOMPARE(run(commands(), word, quint8(card), argument), QStringLiteral("Error"));
        // Whichever way it failed, the command must not have selected or read a card before that.
        QVERIFY(m_rig->recorder->calls.isEmpty());
    }

    // The driver's values are passed on as they come, apart from the digital
    // input byte, of which only the low 8 bits count.
    void rawDriverValues()
    {
        class RawBoard : public SimulatedBoardDriver
        {
        public:
            RawBoard() : SimulatedBoardDriver({0}) {}
            // Has bit 8 set, above the byte that counts, and bits 5 to 7 set, above the five real
            // inputs, to show which of them survive.
            qint32 ReadAllDigital() override { return 0x1E5; }
            qint32 ReadCounter(qint32) override { return -7; }
        };
        // Models and board are declared before the commands that use them, so they are destroyed
        // after them.
        ControlModels models;
        RawBoard board;
        ReadCommands reads(models.cards(), board);
        // No search runs here, so the card is made available by hand. Enabling the box is enough;
        // it need not be ticked, which would mean an open card.
        models.card(0).openBox.setEnabled(true);
        models.card(0).digitalReadDisabled[0]->setChecked(true);
        // 0x1E5 & 0xFF = 0xE5 = 229, and disabled input 1 takes away 1, leaving 228. Bits 5 to 7
        // stay in, so the value is not cut down to the five inputs.
        QCOMPARE(reads.ReadAllDigitalCmd(0), QStringLiteral("228"));
        // A negative count is passed on with its sign, neither clamped to 0 nor turned into an
        // error.
        QCOMPARE(reads.ReadBothCountersCmd(0), QStringLiteral("-7|-7"));
    }
};

DORIX_TEST_SUITE(ReadCommandsTest, "read_commands_test")
#include "read_commands_test.moc"
