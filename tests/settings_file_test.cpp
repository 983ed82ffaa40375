/*
 * Checks how settings travel between the control models and the ini file, from the order of the
 * key tables to the bytes on disk and the reports to the operator. A typical test builds a
 * Fixture, writes a file by hand or sets controls, calls load() or save(), then looks at the
 * controls, the file and the collected error texts. Round trips use a second Fixture with its own
 * folder, so that what it shows can only come from the copied file. The order in which keys are
 * read matters throughout, because handlers run during loading and a bad value ends it.
 */
#include "core/Control.h"
#include "settings/FrontEndHooks.h"
#include "settings/IniDocument.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "supervision/ChannelConfiguration.h"
#include "supervision/ManualControl.h"
#include "supervision/TimeOutWatchdog.h"
#include "support/BoardFixture.h"
#include "support/Suites.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look the
// same to the caller.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content of the file. The QFile closes on return, so a load() that follows
// sees the bytes. A failing QVERIFY leaves only this helper: the test is marked as failed, but its
// next lines still run.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The models of four cards on simulated boards, with the handlers that chain
// to the filters and the time-out boxes, and the settings file in a fresh folder.
struct Fixture {
    // Members are built from top to bottom and destroyed in reverse, so the folder exists before
    // path is derived from it and is removed after the objects below are gone. Keep that order:
    // the watchdog needs manualControl, and the settings need the models, the window and the path.
    QTemporaryDir dir;
    BoardFixture test{{0, 1, 2, 3}};
    ChannelConfiguration configuration{test.cards()};
    ManualControl manualControl{test.cards(), test.driver(), test.manualWrite};
    TimeOutWatchdog watchdog{test.cards(), test.driver(), manualControl, test.log, test.clock};
    FrontEndHooks window;
    QString path = dir.filePath(QStringLiteral("k8055-dorix.ini"));
    SettingsFile settings{test.models, test.texts, test.notices, window, path};
    QStringList errors;

    Fixture()
    {
        // The lambda holds this, so a Fixture must stay where it was built. Reports made while the
        // members were being constructed are not collected, as the connection is made only here.
        QObject::connect(&test.notices, &OperatorNotices::errorReported,
                         [this](const QString &text) { errors << text; });
    }
    // Both the name and the type must match, otherwise the result is null and the warning names
    // the control. The helpers checked() and value() use the pointer directly, so they must be
    // given names that exist with their type.
    template <typename T> T *control(const QString &name)
    {
        T *found = test.models.findChild<T *>(name);
        if (!found)
            qWarning("no control %s", qPrintable(name));
        return found;
    }
    bool checked(const QString &name) { return control<BoolControl>(name)->isChecked(); }
    int value(const QString &name) { return control<IntControl>(name)->value(); }
};

// Picks one card's keys and keeps their order in the table, written as "section/key". Keys that
// belong to no card carry a card number outside 0 to 3, so they do not show up in the lists
// compared here.
QStringList keyNames(const QList<SettingKey> &keys, int card)
{
    QStringList names;
    for (const SettingKey &key : keys)
        if (key.card == card)
            names << key.section + u'/' + key.key;
    return names;
}

// Card 0's keys as the file format lays them down, with {n} = 0.
QStringList spelledOut(const QStringList &keys)
{
    QStringList names;
    for (const QString &key : keys)
        names << key + u'0';
    return names;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table of rows for
// the slot of the same name without that ending. Tests that load or save build their own Fixture,
// so no state passes from one to the next.
class SettingsFileTest : public QObject
{
    Q_OBJECT
private slots:
    void keyTablesFollowTheFileFormat()
    {
        const QStringList analogOut = {
            "AnalogOUT/A1Filter1Low", "AnalogOUT/A1Filter1High", "AnalogOUT/A1Filter1Enabled",
            "AnalogOUT/A1Filter2Low", "AnalogOUT/A1Filter2High", "AnalogOUT/A1Filter2Enabled",
            "AnalogOUT/A1Filter3Low", "AnalogOUT/A1Filter3High", "AnalogOUT/A1Filter3Enabled",
            "AnalogOUT/A2Filter1Low", "AnalogOUT/A2Filter1High", "AnalogOUT/A2Filter1Enabled",
            "AnalogOUT/A2Filter2Low", "AnalogOUT/A2Filter2High", "AnalogOUT/A2Filter2Enabled",
            "AnalogOUT/A2Filter3Low", "AnalogOUT/A2Filter3High", "AnalogOUT/A2Filter3Enabled"};
        // The part in which reading and writing agree. It holds 2 + 18 + 13 = 33 keys for a card.
        const QStringList tail =
            QStringList{"AnalogIN/A1Disable", "AnalogIN/A2Disable"} + analogOut +
            QStringList{"DigitIN/D1Disabled",         "DigitIN/D2Disabled",
                        "DigitIN/D3Disabled",         "DigitIN/D4Disabled",
                        "DigitIN/D5Disabled",         "DigitalOUT/DFilter1Enabled",
                        "DigitalOUT/DFilter2Enabled", "DigitalOUT/DFilter3Enabled",
                        "DigitalOUT/DFilter4Enabled", "DigitalOUT/DFilter5Enabled",
                        "DigitalOUT/DFilter6Enabled", "DigitalOUT/DFilter7Enabled",
                        "DigitalOUT/DFilter8Enabled"};
        // Reading takes the three action boxes before their values and EnableCard after the
        // time-out keys. Writing starts with EnableCard and puts each action's value right behind
        // its box. Both lists hold the same 9 keys, only in a different order.
        const QStringList readCard0 = spelledOut(
            QStringList{"Server/TimeOUTEnable", "Server/TimeOUT", "Server/AO1TimeOUTEnable",
                        "Server/AO2TimeOUTEnable", "Server/DOTimeOUTEnable",
                        "Server/AO1TimeOUTValue", "Server/AO2TimeOUTValue", "Server/DOTimeOUTValue",
                        "USB/EnableCard"} +
            tail);
        const QStringList writeCard0 =
            spelledOut(QStringList{"USB/EnableCard", "Server/TimeOUTEnable", "Server/TimeOUT",
                                   "Server/AO1TimeOUTEnable", "Server/AO1TimeOUTValue",
                                   "Server/AO2TimeOUTEnable", "Server/AO2TimeOUTValue",
                                   "Server/DOTimeOUTEnable", "Server/DOTimeOUTValue"} +
                       tail);

        const QList<SettingKey> reading = settingsReadOrder();
        const QList<SettingKey> writing = settingsWriteOrder();
        // 8 keys for the whole program and 9 + 33 = 42 for a card give 8 + 4 * 42 = 176.
        QCOMPARE(writing.size(), 176);
        QCOMPARE(reading.size(), 176);
        QCOMPARE(keyNames(reading, 0), readCard0);
        QCOMPARE(keyNames(writing, 0), writeCard0);
        for (int card = 1; card < 4; ++card) {
            QStringList read = readCard0, written = writeCard0;
            // The pattern is tied to the end of the name, so only the card digit added by
            // spelledOut() changes: "Server/TimeOUT0" becomes "Server/TimeOUT2" for card 2.
            read.replaceInStrings(QRegularExpression("0$"), QString::number(card));
            written.replaceInStrings(QRegularExpression("0$"), QString::number(card));
            QCOMPARE(keyNames(reading, card), read);
            QCOMPARE(keyNames(writing, card), written);
        }
        QStringList globalRead, globalWrite;
        // The keys for the whole program must be the first eight in both tables. Origin and
        // Server/AutoStart change places between the two orders.
        for (int i = 0; i < 8; ++i) {
            globalRead << reading[i].section + u'/' + reading[i].key;
            globalWrite << writing[i].section + u'/' + writing[i].key;
        }
        QCOMPARE(globalRead, (QStringList{"General/AutoStart", "General/Left", "General/Top",
                                          "Server/HostPort", "Server/Origin", "Server/AutoStart",
                                          "Server/SamplePeriod", "Server/Listen"}));
        QCOMPARE(globalWrite, (QStringList{"General/AutoStart", "General/Left", "General/Top",
                                           "Server/HostPort", "Server/AutoStart", "Server/Origin",
                                           "Server/SamplePeriod", "Server/Listen"}));
        // Keys and controls by card index, also where the names are irregular.
        QMap<QString, QString> controls;
        // The map is keyed without the section, so of the two AutoStart keys the later one wins.
        // The names looked up below end in a card digit and do not clash.
        for (const SettingKey &key : writing)
            controls[key.key] = key.control;
        // The numbers of the limit controls do not show the card: DAL20 belongs to card 3 and
        // DAL25 to card 1. The box names do, as DA13CB2 is output 1, filter 3, card 2. The
        // spelling may differ too, as in TimeOUT against TimeOut.
        QCOMPARE(controls["A1Filter1Low3"], "DAL20");
        QCOMPARE(controls["A1Filter2High3"], "DAH30");
        QCOMPARE(controls["A2Filter3High3"], "DAH34");
        QCOMPARE(controls["A2Filter2Low1"], "DAL25");
        QCOMPARE(controls["A1Filter3Enabled2"], "DA13CB2");
        QCOMPARE(controls["AO2TimeOUTValue3"], "AO2TimeOutSE3");
        QCOMPARE(controls["D4Disabled1"], "DigitIN4CB1");
        QCOMPARE(controls["DFilter8Enabled0"], "DD8CB0");
    }

    void everyKeyHasItsControl()
    {
        // The lookup is by the base type Control, so it proves that the name exists but not which
        // kind of control it is. Keys with an empty control name are stored by other means and are
        // skipped.
        ControlModels test;
        for (const SettingKey &key : settingsWriteOrder())
            if (!key.control.isEmpty())
                QVERIFY2(test.findChild<Control *>(key.control), qPrintable(key.control));
    }

    void newFileHasEveryKeyWithDefaults()
    {
        Fixture f;
        QVERIFY(f.settings.save());
        QVERIFY(f.errors.isEmpty());
        const QStringList lines = QString::fromUtf8(readAll(f.path)).split(u'\n');
        QStringList sections;
        int keys = 0;
        // A key with an empty value, such as "Listen=", still counts, because only the equals sign
        // is looked for.
        for (const QString &line : lines) {
            if (line.startsWith(u'['))
                sections << line;
            else if (line.contains(u'='))
                ++keys;
        }
        // Sections appear in the order in which the write order first needs them, so [Server]
        // comes before [USB] although EnableCard is written ahead of a card's time-out keys.
        QCOMPARE(sections, (QStringList{"[General]", "[Server]", "[USB]", "[AnalogIN]",
                                        "[AnalogOUT]", "[DigitIN]", "[DigitalOUT]"}));
        QCOMPARE(keys, 176);
        QCOMPARE(lines.mid(0, 20), (QStringList{"[General]",
                                                "AutoStart=0",
                                                "Left=444",
                                                "Top=333",
                                                "",
                                                "[Server]",
                                                "HostPort=8080",
                                                "AutoStart=0",
                                                "Origin=*",
                                                "SamplePeriod=50",
                                                "Listen=",
                                                "TimeOUTEnable0=0",
                                                "TimeOUT0=30",
                                                "AO1TimeOUTEnable0=0",
                                                "AO1TimeOUTValue0=0",
                                                "AO2TimeOUTEnable0=0",
                                                "AO2TimeOUTValue0=0",
                                                "DOTimeOUTEnable0=0",
                                                "DOTimeOUTValue0=0",
                                                "TimeOUTEnable1=0"}));
        // Looks at the last card as well, since the lines compared above reach only as far as card
        // 1's first time-out key.
        const IniDocument file = IniDocument::parse(QString::fromUtf8(readAll(f.path)));
        QCOMPARE(file.value("USB", "EnableCard3"), QString("0"));
        QCOMPARE(file.value("AnalogOUT", "A2Filter3High3"), QString("255"));
        QCOMPARE(file.value("DigitalOUT", "DFilter8Enabled3"), QString("0"));
    }

    // Every control of the table gets a value of its own, survives a save and
    // comes back in a fresh program, on every card.
    void roundTripOfEveryKey()
    {
        Fixture saved;
        // A negative position and a large one, so that a sign or a range limit lost on the way
        // would show.
        saved.window.setWindowLeft(-20);
        saved.window.setWindowTop(1700);
        // Open cards and the running server are saved as state and come back in load.flags, not
        // through the controls compared further down. This is why both loops leave out the
        // CardOpen keys.
        saved.test.open({1, 3});
        saved.test.server().setRunning(true);
        int i = 0;
        // The controls are set in reading order because changing a filter limit unticks the
        // filter's box. With Low, High, Enabled in that order, the value given to the box is the
        // one that remains.
        for (const SettingKey &key : settingsReadOrder()) {
            // Counts skipped keys too, so that a key's value depends on its place in the table
            // alone.
            ++i;
            Control *control = saved.test.models.findChild<Control *>(key.control);
            if (key.role == KeyRole::CardOpen || !control)
                continue;
            // On card 0, i = 9 gives 63 % 3 = 0 and leaves a box unticked, while i = 11 gives 77 %
            // 3 = 2 and ticks it. A Low limit lies between 1 and 100, and other numbers lie at
            // most 96 below their maximum: i = 20 gives a Low of 21, and i = 21 gives a High of
            // the maximum less 21. Text other than the port has outer blanks and quotes, which
            // must survive although loading strips a pair of quotes.
            if (auto *box = qobject_cast<BoolControl *>(control))
                box->setChecked((i * 7 + key.card) % 3 != 0);
            else if (auto *spin = qobject_cast<IntControl *>(control))
                // Low limits stay below High limits, which the filter rules demand.
                spin->setValue(key.key.contains("Low") ? 1 + i % 100 : spin->maximum() - i % 97);
            else if (auto *edit = qobject_cast<TextControl *>(control))
                edit->setText(key.key == "HostPort" ? "4321" : " 'http://x.example' ");
        }
        QVERIFY(saved.settings.save());

        Fixture loaded;
        // QFile::copy() refuses to overwrite, which is no obstacle here because the second fixture
        // has not saved anything yet.
        QVERIFY(QFile::copy(saved.path, loaded.path));
        const SettingsLoad load = loaded.settings.load();
        QVERIFY(load.complete);
        QVERIFY(loaded.errors.isEmpty());
        QCOMPARE(loaded.window.windowLeft(), -20);
        QCOMPARE(loaded.window.windowTop(), 1700);
        QVERIFY(load.flags.serverStart);
        QCOMPARE(load.flags.cardStart, (std::array<bool, 4>{false, true, false, true}));
        for (const SettingKey &key : settingsReadOrder()) {
            if (key.control.isEmpty() || key.role == KeyRole::CardOpen)
                continue;
            const Control *before = saved.test.models.findChild<Control *>(key.control);
            const Control *after = loaded.test.models.findChild<Control *>(key.control);
            QVERIFY2(before && after, qPrintable(key.control));
            if (auto *box = qobject_cast<const BoolControl *>(before)) {
                bool expected = box->isChecked();
                // A time-out without an action is written as disabled, so the loaded box may
                // rightly differ from the saved one. With the main box ticked and the AO1, AO2 and
                // DO boxes unticked, the expected value is false.
                if (key.role == KeyRole::TimeOutEnable) {
                    const QString n = QString::number(key.card);
                    expected = expected && (saved.checked("EnableTimeOutAO1CB" + n) ||
                                            saved.checked("EnableTimeOutAO2CB" + n) ||
                                            saved.checked("EnableTimeOutDOCB" + n));
                }
                QVERIFY2(qobject_cast<const BoolControl *>(after)->isChecked() == expected,
                         qPrintable(key.key));
            } else if (auto *spin = qobject_cast<const IntControl *>(before)) {
                QVERIFY2(qobject_cast<const IntControl *>(after)->value() == spin->value(),
                         qPrintable(key.key));
            } else {
                QCOMPARE(qobject_cast<const TextControl *>(after)->text(),
                         qobject_cast<const TextControl *>(before)->text());
            }
        }
        // The handlers ran while loading: the filters block what they store,
        // and the time-out pages are editable where the time-out is enabled.
        for (int card = 0; card < 4; ++card) {
            const OutputFilterModel &filters = loaded.test.card(card).outputFilters;
            for (int output = 1; output <= 2; ++output) {
                // Compares the loaded filters' answer for all 256 output values with one worked
                // out from the saved controls. Both limits belong to the blocked range, and a
                // value is blocked as soon as one enabled filter covers it.
                for (int value = 0; value < 256; ++value) {
                    bool blocked = false;
                    for (int filter = 1; filter <= 3; ++filter) {
                        const AnalogFilter &fl =
                            saved.test.card(card).outputFilters.filter(output, filter);
                        blocked = blocked || (fl.enabled->isChecked() && value >= fl.low->value() &&
                                              value <= fl.high->value());
                    }
                    QCOMPARE(filters.isBlocked(output, value), blocked);
                }
            }
            const QString n = QString::number(card);
            QCOMPARE(loaded.control<IntControl>("TimeOutSE" + n)->isEnabled(),
                     loaded.checked("EnableTimeOutCB" + n));
        }
    }

    void readingValues_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        // Because the text goes into the file unchanged, a row can also carry quotes or a line
        // break followed by a second key.
        QTest::addColumn<QString>("stored"); // the whole right-hand side of the line
        QTest::addColumn<QString>("control");
        QTest::addColumn<QVariant>("expected");

        // An empty value leaves the control as it was, here at its default of 30, and is not an
        // error.
        QTest::newRow("empty time-out keeps 30") << "Server"
                                                 << "TimeOUT1"
                                                 << ""
                                                 << "TimeOutSE1" << QVariant(30);
        // Numbers outside the control's range are moved to the nearest limit without a report. For
        // the time-out this range is 1 to 600, so 1000 becomes 600 and 0 in the next row becomes
        // 1.
        QTest::newRow("1000 clamps to 600") << "Server"
                                            << "TimeOUT1"
                                            << "1000"
                                            << "TimeOutSE1" << QVariant(600);
        QTest::newRow("0 clamps to 1") << "Server"
                                       << "TimeOUT1"
                                       << "0"
                                       << "TimeOutSE1" << QVariant(1);
        // A leading dollar sign marks a hexadecimal number: $20 is 2 * 16 = 32.
        QTest::newRow("hexadecimal") << "Server"
                                     << "TimeOUT2"
                                     << "$20"
                                     << "TimeOutSE2" << QVariant(32);
        QTest::newRow("quoted number") << "Server"
                                       << "TimeOUT2"
                                       << "\"45\""
                                       << "TimeOutSE2" << QVariant(45);
        QTest::newRow("value above 255 clamps") << "Server"
                                                << "AO1TimeOUTValue3"
                                                << "300"
                                                << "AO1TimeOutSE3" << QVariant(255);
        QTest::newRow("negative clamps to 0") << "AnalogOUT"
                                              << "A2Filter1High0"
                                              << "-5"
                                              << "DAH21" << QVariant(0);
        // The word is accepted in any mix of cases, and numbers other than 0 count as true as
        // well, which the rows with 1, -1 and 7 show. Saving itself writes -1 for true.
        QTest::newRow("True") << "AnalogIN"
                              << "A1Disable2"
                              << "True"
                              << "AnalogIN1CB2" << QVariant(true);
        QTest::newRow("true") << "AnalogIN"
                              << "A1Disable2"
                              << "true"
                              << "AnalogIN1CB2" << QVariant(true);
        QTest::newRow("TRUE") << "AnalogIN"
                              << "A1Disable2"
                              << "TRUE"
                              << "AnalogIN1CB2" << QVariant(true);
        QTest::newRow("1") << "AnalogIN"
                           << "A1Disable2"
                           << "1"
                           << "AnalogIN1CB2" << QVariant(true);
        QTest::newRow("-1") << "AnalogIN"
                            << "A1Disable2"
                            << "-1"
                            << "AnalogIN1CB2" << QVariant(true);
        QTest::newRow("7") << "AnalogIN"
                           << "A1Disable2"
                           << "7"
                           << "AnalogIN1CB2" << QVariant(true);
        QTest::newRow("single-quoted -1") << "AnalogIN"
                                          << "A1Disable2"
                                          << "'-1'"
                                          << "AnalogIN1CB2" << QVariant(true);
        // The box starts unticked, so this row and the next two check mainly that the text is
        // accepted: the load must complete without an error.
        QTest::newRow("0") << "DigitIN"
                           << "D5Disabled3"
                           << "0"
                           << "DigitIN5CB3" << QVariant(false);
        QTest::newRow("False") << "DigitIN"
                               << "D5Disabled3"
                               << "False"
                               << "DigitIN5CB3" << QVariant(false);
        QTest::newRow("empty boolean unchanged") << "DigitIN"
                                                 << "D5Disabled3"
                                                 << ""
                                                 << "DigitIN5CB3" << QVariant(false);
        QTest::newRow("port text") << "Server"
                                   << "HostPort"
                                   << "81"
                                   << "PortE" << QVariant("81");
        QTest::newRow("empty port keeps 8080") << "Server"
                                               << "HostPort"
                                               << ""
                                               << "PortE" << QVariant("8080");
        QTest::newRow("origin unquoted") << "Server"
                                         << "Origin"
                                         << "'http://a.example'"
                                         << "AllowOriginE" << QVariant("http://a.example");
        QTest::newRow("names in any case") << "analogin"
                                           << "a1disable2"
                                           << "-1"
                                           << "AnalogIN1CB2" << QVariant(true);
        // The same key name in another section has no effect and gives no report.
        QTest::newRow("wrong section ignored") << "Server"
                                               << "A1Disable2"
                                               << "-1"
                                               << "AnalogIN1CB2" << QVariant(false);
        // The stored text holds a line break and so adds a second key. Low is read first and
        // becomes 200 while High is still at 255. Then High is set to 100 and pulls Low down with
        // it, so both end at 100.
        QTest::newRow("Low above High ends Low = High") << "AnalogOUT"
                                                        << "A1Filter2Low1"
                                                        << "200\nA1Filter2High1=100"
                                                        << "DAL15" << QVariant(100);
    }
    void readingValues()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, control);
        QFETCH(QVariant, expected);
        Fixture f;
        // This arg() with three texts fills the markers in one pass, so a percent sign inside a
        // stored value would not be taken for a marker.
        writeAll(f.path, QStringLiteral("[%1]\n%2=%3\n").arg(section, key, stored).toUtf8());
        QVERIFY(f.settings.load().complete);
        QVERIFY(f.errors.isEmpty());
        Control *target = f.test.models.findChild<Control *>(control);
        QVERIFY(target);
        // The expected value is converted to suit the kind of control found, so one table can
        // serve boxes, numbers and texts.
        if (auto *box = qobject_cast<BoolControl *>(target))
            QCOMPARE(box->isChecked(), expected.toBool());
        else if (auto *spin = qobject_cast<IntControl *>(target))
            QCOMPARE(spin->value(), expected.toInt());
        else
            QCOMPARE(qobject_cast<TextControl *>(target)->text(), expected.toString());
    }

    void aFilterComesBackEnabledAfterItsLimits()
    {
        Fixture f;
        // Enabled stands first in the file on purpose. Keys are applied in the order of the table
        // and not of the file; otherwise the limits would untick the box again.
        writeAll(f.path, "[AnalogOUT]\nA1Filter3Enabled2=-1\nA1Filter3Low2=100\n"
                         "A1Filter3High2=100\n");
        QVERIFY(f.settings.load().complete);
        // The limits are read first and untick the box; the box is read last.
        QVERIFY(f.checked("DA13CB2"));
        const OutputFilterModel &filters = f.test.card(2).outputFilters;
        // With Low = High = 100 exactly one value is blocked, on output 1 only. The values 99 and
        // 101 and the other output stay free.
        QVERIFY(filters.isBlocked(1, 100));
        QVERIFY(!filters.isBlocked(1, 99));
        QVERIFY(!filters.isBlocked(1, 101));
        QVERIFY(!filters.isBlocked(2, 100));
    }

    // A bad value stops loading at its key: what came before stays, nothing
    // after is read. The report names the value, the file, the section and the key.
    void conversionFailureStopsAtItsKey_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("appliedBefore");
        QTest::addColumn<QStringList>("notApplied");

        // Ticks boxes on cards 0 and 3, which serve as marks of how far the loading got.
        const QByteArray tail = "[AnalogIN]\nA1Disable0=-1\nA2Disable0=-1\n"
                                "[DigitIN]\nD1Disabled0=-1\nD2Disabled3=-1\n"
                                "[USB]\nEnableCard0=-1\n";
        // A2Disable0 follows A1Disable0 in the reading order, so the first box is ticked, while
        // the digital inputs of card 0 and of card 3 are never reached.
        QTest::newRow("yes is no boolean")
            << QByteArray(tail).replace("A2Disable0=-1", "A2Disable0=yes")
            << "\"yes\" is not a valid boolean."
            << "AnalogIN"
            << "A2Disable0" << QStringList{"AnalogIN1CB0"}
            << QStringList{"AnalogIN2CB0", "DigitIN1CB0", "DigitIN2CB3"};
        // Although TimeOUT1 stands at the top of the file, card 0's inputs are already applied,
        // because card 0 is read before card 1. TimeOUTEnable1 comes just before the bad key and
        // stays ticked; AO1TimeOUTEnable1 comes after it and is not read.
        QTest::newRow("bad integer")
            << "[Server]\nTimeOUTEnable1=-1\nTimeOUT1=12x\nAO1TimeOUTEnable1=-1\n" + tail
            << "\"12x\" is an invalid integer"
            << "Server"
            << "TimeOUT1"
            << QStringList{"AnalogIN1CB0", "AnalogIN2CB0", "DigitIN1CB0", "EnableTimeOutCB1"}
            << QStringList{"EnableTimeOutAO1CB1", "DigitIN2CB3"};
        // Left is the second key read, so only NextStartCB has been set. HostPort=99 is not
        // reached, which the port check at the end of the test relies on.
        QTest::newRow("bad window position")
            << "[General]\nAutoStart=-1\nLeft=abc\n[Server]\nHostPort=99\n" + tail
            << "\"abc\" is an invalid integer"
            << "General"
            << "Left" << QStringList{"NextStartCB"} << QStringList{"AnalogIN1CB0"};
        // The quotes in the message belong to the message and not to the file. Nothing shared by
        // the rows is applied before Top, hence the empty list.
        QTest::newRow("quoted bad value shows the unquoted text")
            << "[General]\nTop=\"1.5\"\n" + tail << "\"1.5\" is an invalid integer"
            << "General"
            << "Top" << QStringList{} << QStringList{"AnalogIN1CB0"};
    }
    void conversionFailureStopsAtItsKey()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QStringList, appliedBefore);
        QFETCH(QStringList, notApplied);
        Fixture f;
        writeAll(f.path, file);
        const SettingsLoad load = f.settings.load();
        QVERIFY(!load.complete);
        // Comparing the whole list also proves that there is exactly one report: loading does not
        // go on to complain about later keys.
        QCOMPARE(f.errors,
                 QStringList{QString("%1 (settings file \"%2\", section [%3], key %4)")
                                 .arg(error, QDir::toNativeSeparators(f.path), section, key)});
        for (const QString &name : appliedBefore)
            QVERIFY2(f.checked(name), qPrintable(name));
        for (const QString &name : notApplied)
            QVERIFY2(!f.checked(name), qPrintable(name));
        // The port keeps its default in each row, either because the file does not set it or
        // because loading stopped before it.
        QCOMPARE(f.test.server().portEdit.text(), QString("8080"));
    }

    // The report comes in the language of the message texts, which the
    // language file has set before the settings are read.
    void conversionFailureIsReportedInTheLanguageOfTheTexts()
    {
        Fixture f;
        // The settings object was built before these texts change, so it has to read them when it
        // reports. The second text puts the value last, which shows that the markers may stand in
        // any order.
        f.test.texts.invalidInteger = "„%1“ ist keine gültige Ganzzahl";
        f.test.texts.settingAt = "Einstellungsdatei „%2“, Abschnitt [%3], Schlüssel %4: %1";
        // The value itself contains %2. Had the report been filled in step by step, that part
        // would be replaced by the file name.
        writeAll(f.path, "[General]\nLeft=4%2x\n");
        QVERIFY(!f.settings.load().complete);
        // A single arg() replaces only the lowest marker, here %1, so the %2 of the bad value
        // stays in the expected text.
        QCOMPARE(f.errors,
                 QStringList{QString("Einstellungsdatei „%1“, Abschnitt [General], Schlüssel Left: "
                                     "„4%2x“ ist keine gültige Ganzzahl")
                                 .arg(QDir::toNativeSeparators(f.path))});
    }

    void timeOutWithoutActionIsSavedDisabled()
    {
        Fixture f;
        // Card 2 gets the main box without an action, card 3 the main box with the digital output
        // action. Only card 3 may be stored as enabled.
        f.control<BoolControl>("EnableTimeOutCB2")->setChecked(true);
        f.control<BoolControl>("EnableTimeOutCB3")->setChecked(true);
        f.control<BoolControl>("EnableTimeOutDOCB3")->setChecked(true);
        QVERIFY(f.settings.save());
        const IniDocument file = IniDocument::parse(QString::fromUtf8(readAll(f.path)));
        QCOMPARE(file.value("Server", "TimeOUTEnable2"), QString("0"));
        QCOMPARE(file.value("Server", "TimeOUTEnable3"), QString("-1"));

        // The tick on card 2 is therefore lost after the next load, while card 3 keeps its own.
        Fixture g;
        QVERIFY(QFile::copy(f.path, g.path));
        QVERIFY(g.settings.load().complete);
        QVERIFY(!g.checked("EnableTimeOutCB2"));
        QVERIFY(g.checked("EnableTimeOutCB3"));
    }

    void serverAutoStartFollowsTheRunningServer()
    {
        Fixture f;
        QVERIFY(f.settings.save());
        QCOMPARE(
            IniDocument::parse(QString::fromUtf8(readAll(f.path))).value("Server", "AutoStart"),
            QString("0"));
        // The key records whether the server runs at the moment of saving. The second save must
        // also replace the 0 that is already in the file.
        f.test.server().setRunning(true);
        QVERIFY(f.settings.save());
        QCOMPARE(
            IniDocument::parse(QString::fromUtf8(readAll(f.path))).value("Server", "AutoStart"),
            QString("-1"));
    }

    void foreignContentSurvivesASave()
    {
        Fixture f;
        // Mixes what a save has to preserve: comments, a section and key in lower case, blanks
        // around the equals sign, an unknown key, an unknown section, and [General] behind the
        // others.
        const QByteArray before = "; written by hand\n"
                                  "[server]\n"
                                  "; the port the lab uses\n"
                                  "hostport = 9000\n"
                                  "Comment=keep this key\n"
                                  "[Lab]\n"
                                  "Room=B12\n"
                                  "[General]\n"
                                  "Left=10\n";
        writeAll(f.path, before);
        QVERIFY(f.settings.load().complete);
        f.test.server().portEdit.setText("9001");
        QVERIFY(f.settings.save());
        const QStringList lines = QString::fromUtf8(readAll(f.path)).split(u'\n');
        // Own keys stay in place, new ones go to the end of their section,
        // and new sections after the existing ones.
        QCOMPARE(lines.mid(0, 7),
                 (QStringList{"; written by hand", "", "[server]", "; the port the lab uses",
                              "hostport=9001", "Comment=keep this key", "AutoStart=0"}));
        QCOMPARE(lines[7], QString("Origin=*"));
        const qsizetype lab = lines.indexOf("[Lab]");
        // indexOf() gives -1 for a missing line, so this guards the index arithmetic below.
        QVERIFY(lab > 0);
        QCOMPARE(lines.mid(lab, 4), (QStringList{"[Lab]", "Room=B12", "", "[General]"}));
        QCOMPARE(lines.mid(lab + 3, 5),
                 (QStringList{"[General]", "Left=10", "AutoStart=0", "Top=333", ""}));
        // Counted from [Lab], the section has two lines and a blank, and [General] has its
        // heading, three keys and a blank, which puts the first new section at 3 + 5 = 8.
        QCOMPARE(lines[lab + 8], QString("[USB]"));
    }

    // The listen addresses are kept as written. A file from before they
    // were stored gets the key at the end of its Server section.
    void listenAddressesAreKeptAsText()
    {
        Fixture f;
        QVERIFY(f.settings.save());
        // Makes a file without the Listen key by taking its line out of a fresh one, and adds a
        // foreign section at the end.
        QByteArray older = readAll(f.path).replace("Listen=\n", "") + "\n[Lab]\nRoom=B12\n";
        writeAll(f.path, older);
        QVERIFY(f.settings.load().complete);
        // A missing key leaves the empty default and is not an error.
        QCOMPARE(f.test.server().listenAddresses(), QString());
        f.test.server().setListenAddresses("localhost, ::1");
        QVERIFY(f.settings.save());
        const QStringList lines = QString::fromUtf8(readAll(f.path)).split(u'\n');
        const qsizetype listen = lines.indexOf("Listen=localhost, ::1");
        QVERIFY2(listen > 0, qPrintable(lines.join(u'\n')));
        // DOTimeOUTValue3 is the last Server key in writing order, so the new key must follow it
        // directly and stay ahead of the blank line before [USB].
        QCOMPARE(lines[listen - 1], QString("DOTimeOUTValue3=0"));
        QCOMPARE(lines[listen + 1], QString());
        QCOMPARE(lines[listen + 2], QString("[USB]"));
        QVERIFY(lines.contains("Room=B12"));

        Fixture loaded;
        QVERIFY(QFile::copy(f.path, loaded.path));
        QVERIFY(loaded.settings.load().complete);
        QCOMPARE(loaded.test.server().listenAddresses(), QString("localhost, ::1"));
    }

    void missingFileReadsNothing()
    {
        Fixture f;
        // A missing file counts as a complete load with default flags. Loading must not create it
        // either; only save() writes.
        const SettingsLoad load = f.settings.load();
        QVERIFY(load.complete);
        QVERIFY(!load.flags.serverStart);
        QVERIFY(f.errors.isEmpty());
        QVERIFY(!QFile::exists(f.path));
        QCOMPARE(f.window.windowLeft(), 444);
    }

    // Reported at the start, while the operator can still make the folder,
    // and again when the save fails.
    void aFolderThatDoesNotExistIsReported()
    {
        Fixture f;
        const QString path = f.dir.filePath("no/such/folder/x.ini");
        // A second settings object on the same models, with a path of its own. The fixture's
        // errors still collect its reports, because both share the notices.
        SettingsFile settings(f.test.models, f.test.texts, f.test.notices, f.window, path);
        // The load counts as complete, since there is nothing to read, but the missing folder is
        // reported already here.
        QVERIFY(settings.load().complete);
        QCOMPARE(f.errors,
                 QStringList{"The settings cannot be saved to \"" + path + "\": the folder \"" +
                             f.dir.filePath("no/such/folder") + "\" does not exist"});
        QVERIFY(!settings.save());
        QCOMPARE(f.errors.size(), 2);
        // Only the beginning is compared, because the reason that follows may be worded
        // differently from the one given at the start.
        QVERIFY2(f.errors[1].startsWith("The settings cannot be saved to \"" + path + "\": "),
                 qPrintable(f.errors[1]));
    }

    void aFileInPlaceOfTheFolderIsReportedAndKept()
    {
        Fixture f;
        // An ordinary file takes the place of the folder, so nothing can be created below it. The
        // failed save has to leave its content untouched.
        const QString notAFolder = f.dir.filePath("plain");
        writeAll(notAFolder, "keep");
        SettingsFile settings(f.test.models, f.test.texts, f.test.notices, f.window,
                              notAFolder + "/x.ini");
        QVERIFY(!settings.save());
        QCOMPARE(f.errors.size(), 1);
        QCOMPARE(readAll(notAFolder), QByteArray("keep"));
    }

    void loadThatStoppedKeepsACopyAtTheNextSave()
    {
        Fixture f;
        // Loading stops at TimeOUT0, so D1Disabled3 is never read, and the save would replace its
        // -1 with the control's default. The copy keeps such unread values.
        const QByteArray before = "[Server]\nTimeOUT0=oops\n[DigitIN]\nD1Disabled3=-1\n";
        writeAll(f.path, before);
        QVERIFY(!f.settings.load().complete);
        // Drops the report of the failed load, so that the one counted below comes from the save.
        // That save succeeds and still reports, to tell the operator where the copy is.
        f.errors.clear();
        QVERIFY(f.settings.save());
        QCOMPARE(readAll(f.path + ".bak"), before);
        QCOMPARE(f.errors.size(), 1);
        QVERIFY(f.errors[0].contains(f.path + ".bak"));
        // Only once: later saves have nothing unread to keep.
        writeAll(f.path + ".bak", "older");
        // The marker text must survive this save, which shows that the first successful save ended
        // the need for a copy.
        QVERIFY(f.settings.save());
        QCOMPARE(readAll(f.path + ".bak"), QByteArray("older"));
    }
};

// The class with Q_OBJECT is declared in a source file, so the moc output has to be included here,
// after the declaration.
DORIX_TEST_SUITE(SettingsFileTest, "settings_file_test")
#include "settings_file_test.moc"
