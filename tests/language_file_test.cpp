/*
 * Checks how the user's language is found and how its translation file changes the captions and
 * messages. The locale's names give a short code, the code names a file lng/<code>.ini, and
 * applying that file writes to the control models, the message texts and the front end's hooks.
 * Most tests write such a file into a temporary current directory, apply it to fresh targets and
 * compare everything that was set with what was expected. The last test reads the translations in
 * the source tree and checks them against the language table.
 */
#include "core/ControlModels.h"
#include "core/MessageTexts.h"
#include "core/OperatorNotices.h"
#include "platform/UserLocale.h"
#include "settings/DataFolder.h"
#include "settings/FrontEndHooks.h"
#include "settings/IniDocument.h"
#include "settings/LanguageCode.h"
#include "settings/LanguageFile.h"
#include "settings/LanguageTable.h"
#include "support/Suites.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// What a language file writes to: the controls' models and the message
// texts; and where it reports a file it cannot read.
struct LanguageTargets {
    ControlModels models;
    MessageTexts texts;
    OperatorNotices notices;
};

// A window that only notes what it was told.
struct RecordingWindow : FrontEndHooks {
    // Keyed by control name, so a caption set twice keeps its last text, and comparing the whole
    // map also finds captions that should not have been set.
    QVariantMap captions;
    // Both start empty, which is how a test can tell that the tray texts were not touched.
    QString balloon, hint;
    void setCaption(const QString &name, const QString &text) override { captions[name] = text; }
    void setTrayBalloonText(const QString &text) override { balloon = text; }
    void setTrayHint(const QString &text) override { hint = text; }
};

// Links the names used in the test rows to the members of MessageTexts. applying() walks this
// list, so a message that isn't in it goes unchecked there.
const QList<QPair<const char *, QString MessageTexts::*>> MessageFields = {
    {"startServer", &MessageTexts::startServer},
    {"stopServer", &MessageTexts::stopServer},
    {"waitConnection", &MessageTexts::waitConnection},
    {"startProblem", &MessageTexts::startProblem},
    {"serverNotStart", &MessageTexts::serverNotStart},
    {"connectUsb", &MessageTexts::connectUsb},
    {"unexpectedError", &MessageTexts::unexpectedError},
    {"serverStopped", &MessageTexts::serverStopped},
    {"noDeviceFound", &MessageTexts::noDeviceFound},
    {"cardFound", &MessageTexts::cardFound},
    {"statusChecked", &MessageTexts::statusChecked},
};

// QVERIFY in a helper returns from the helper alone: the failure is recorded, but the calling test
// runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates the lng folder again, since init() removes it before each run.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Four captions "<value> <digit>" or with a suffix, by name pattern.
QVariantMap fourOf(const QString &pattern, const QStringList &parts, const QString &text)
{
    // The pattern's %1 takes the card's entry in parts, while the text's %1 takes the card number.
    // With S, "CKeyLA%1" and "Karte %1" give CKeyLA = "Karte 0", CKeyLA1 = "Karte 1" and so on.
    QVariantMap map;
    for (int card = 0; card < 4; ++card)
        map[pattern.arg(parts[card])] = text.contains("%1") ? text.arg(card) : text;
    return map;
}

// Works on its own copy of the first map. On a name found in both, the second map wins.
QVariantMap merged(QVariantMap a, const QVariantMap &b)
{
    a.insert(b);
    return a;
}

// Endings for control names that number the cards from 0.
const QStringList Digit = {"0", "1", "2", "3"};
// Endings for control names where the first card has no number at all.
const QStringList S = {"", "1", "2", "3"};

} // namespace

class LanguageFileTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each row, so a file written by
    // one row can't be found by the next.
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The tests name their files relative to the current directory, so this must come before
        // any of them is written or looked up.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        QDir("lng").removeRecursively();
    }

    void languageCodeFromTheLocale_data()
    {
        QTest::addColumn<QString>("lcAll");
        QTest::addColumn<QString>("lcMessages");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("code");
        // An empty variable counts as not set; with nothing set, the language is English.
        QTest::newRow("nothing set") << ""
                                     << ""
                                     << ""
                                     << "en";
        QTest::newRow("LANG") << ""
                              << ""
                              << "de_DE.UTF-8"
                              << "de";
        QTest::newRow("LC_MESSAGES before LANG") << ""
                                                 << "cs_CZ.UTF-8"
                                                 << "de_DE"
                                                 << "cs";
        // LC_ALL comes before LC_MESSAGES, and that before LANG; the first one that isn't empty
        // decides.
        QTest::newRow("LC_ALL before all") << "cs_CZ"
                                           << "de_DE"
                                           << "fr_FR"
                                           << "cs";
        // C is a real answer and not a gap: it ends the search with English even though LANG asks
        // for German.
        QTest::newRow("C is English") << "C"
                                      << ""
                                      << "de_DE"
                                      << "en";
        QTest::newRow("C.UTF-8 is English") << ""
                                            << ""
                                            << "C.UTF-8"
                                            << "en";
        QTest::newRow("POSIX is English") << ""
                                          << "POSIX"
                                          << "cs_CZ"
                                          << "en";
        QTest::newRow("English") << ""
                                 << ""
                                 << "en_GB.UTF-8"
                                 << "en";
        QTest::newRow("language alone") << ""
                                        << ""
                                        << "de"
                                        << "de";
        // Everything after the language is dropped, both the country and the modifier.
        QTest::newRow("modifier") << ""
                                  << ""
                                  << "sr_RS@latin"
                                  << "sr";
        QTest::newRow("upper case") << ""
                                    << ""
                                    << "DE_de"
                                    << "de";
        // Codes of three letters are kept whole and not cut to two.
        QTest::newRow("three letters") << ""
                                       << ""
                                       << "fil_PH"
                                       << "fil";
        // The code becomes part of a file name, so text that is not a plain language code gives an
        // empty one instead of a path.
        QTest::newRow("no path") << ""
                                 << ""
                                 << "../../etc/x"
                                 << "";
        QTest::newRow("one letter") << ""
                                    << ""
                                    << "x_Y"
                                    << "";
    }
    void languageCodeFromTheLocale()
    {
        QFETCH(QString, lcAll);
        QFETCH(QString, lcMessages);
        QFETCH(QString, lang);
        QFETCH(QString, code);
        QCOMPARE(languageCodeOf(lcAll, lcMessages, lang), code);
    }

    // Windows abbreviates a language to three letters, of which the first two name the language
    // and the third the variant: DEU and DES both give de.
    void languageCodeOnWindows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::newRow("German") << "DEU"
                                << "de";
        QTest::newRow("Swiss German") << "DES"
                                      << "de";
        QTest::newRow("Czech") << "CSY"
                               << "cs";
        QTest::newRow("US English") << "ENU"
                                    << "en";
        QTest::newRow("lower case") << "fra"
                                    << "fr";
        QTest::newRow("none") << ""
                              << "";
        QTest::newRow("no path") << "../"
                                 << "";
        // A name of the wrong length is refused and not cut down to its first letters.
        QTest::newRow("too long") << "DEUX"
                                  << "";
    }
    void languageCodeOnWindows()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QCOMPARE(languageCodeOfAbbreviatedName(name), code);
    }

    void languageCodeReadsTheEnvironment()
    {
        // Where the system supplies the name itself, the variables set below would have no effect
        // on the result.
        if (!platform::userLocale().abbreviatedLanguageName.empty())
            QSKIP("the system names the user's language itself, not through the environment");
        // Emptied because the tester's own LC_ALL would otherwise win over the two variables
        // below.
        qputenv("LC_ALL", "");
        qputenv("LC_MESSAGES", "cs_CZ.UTF-8");
        qputenv("LANG", "de_DE.UTF-8");
        QCOMPARE(languageCode(), QString("cs"));
        // With LC_MESSAGES gone, the search goes on to LANG.
        qunsetenv("LC_MESSAGES");
        QCOMPARE(languageCode(), QString("de"));
    }

    void applying_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QVariantMap>("captions"); // exactly these, besides the server button
        QTest::addColumn<QVariantMap>("messages"); // these changed, the others built in

        QTest::newRow("only No_USB") << QByteArray("[Texts]\nNo_USB=Keine Karte\n") << QVariantMap{}
                                     << QVariantMap{{"noDeviceFound", "Keine Karte"}};
        // On its own, Card0 sets the first card's caption, without a number.
        QTest::newRow("Card0 without Card")
            << QByteArray("[USB-Com_Card]\nCard0=Karte\n") << QVariantMap{{"CardEnbGB0", "Karte"}}
            << QVariantMap{};
        // Card sets all four captions with the card number added, and so replaces the plain text
        // that Card0 gives the first one.
        QTest::newRow("Card0 and Card")
            << QByteArray("[USB-Com_Card]\nCard0=Karte\nCard=Karte\n")
            << fourOf("CardEnbGB%1", Digit, "Karte %1") << QVariantMap{};
        // The same winner with the lines swapped, so the order of the keys in the file doesn't
        // matter.
        QTest::newRow("Card before Card0 in the file")
            << QByteArray("[USB-Com_Card]\nCard=Gerät\nCard0=Karte\n")
            << fourOf("CardEnbGB%1", Digit, "Gerät %1") << QVariantMap{};
        QTest::newRow("Card_found with lower-case %a")
            << QByteArray("[USB-Com_Card]\nCard_found=Karte %a gefunden\n")
            << fourOf("CKeyLA%1", S, "Karte %1 gefunden") << QVariantMap{};
        // All the placeholders in a text are filled, in either case: card 2 gets "2/2".
        QTest::newRow("Card_found with two %A") << QByteArray("[USB-Com_Card]\nCard_found=%A/%a\n")
                                                << fourOf("CKeyLA%1", S, "%1/%1") << QVariantMap{};
        // The key holds just the word; the range " 0-255" is added by the program.
        QTest::newRow("Enable gets a plain hyphen")
            << QByteArray("[K8055-Config_Card]\nEnable=Zulassen\n")
            << fourOf("ClearAnalogFilterBT%1", S, "Zulassen 0-255") << QVariantMap{};
        // An empty value counts as no translation. The built-in start text stays in the messages
        // and on the button, while the next key still applies.
        QTest::newRow("empty Start_server keeps the start caption")
            << QByteArray("[Server_Card]\nStart_server=\nStop_server=HALT\n") << QVariantMap{}
            << QVariantMap{{"stopServer", "HALT"}};
        // One key with two targets: the button's caption and the message used later.
        QTest::newRow("Start_server also on the button")
            << QByteArray("[Server_Card]\nStart_server=LOS\n")
            << QVariantMap{{"WEBServerBT", "LOS"}} << QVariantMap{{"startServer", "LOS"}};
        // One key gives eight captions. The number at the end is the output, not the card.
        QTest::newRow("AnalogOUT gets 1 and 2")
            << QByteArray("[Server_Card]\nAnalogOUT=Analogausgang\n")
            << merged(fourOf("EnableTimeOutAO1CB%1", Digit, "Analogausgang 1"),
                      fourOf("EnableTimeOutAO2CB%1", Digit, "Analogausgang 2"))
            << QVariantMap{};
        QTest::newRow("Device on both page controls")
            << QByteArray("[Main]\nDevice=Gerät\n")
            << merged(fourOf("DivT%1TS", Digit, "Gerät %1"), fourOf("ConD%1TS", Digit, "Gerät %1"))
            << QVariantMap{};
        QTest::newRow("Channel on filter and manual labels")
            << QByteArray("[K8055-Config_Card]\nChannel=Kanal\n")
            << merged(merged(fourOf("AnalChan1LA%1", S, "Kanal 1"),
                             fourOf("channel1LA%1", S, "Kanal 1")),
                      merged(fourOf("AnalChan2LA%1", S, "Kanal 2"),
                             fourOf("channel2LA%1", S, "Kanal 2")))
            << QVariantMap{};
        // Sixteen headings in groups of four per card: (i - 1) / 4 gives 0 for nadpis1 to nadpis4,
        // 1 for nadpis5 and 3 for nadpis16.
        QVariantMap headings;
        for (int i = 1; i <= 16; ++i)
            headings[QString("nadpis%1").arg(i)] = QString("Zugriff %1").arg((i - 1) / 4);
        QTest::newRow("Remote_Access headings by card")
            << QByteArray("[K8055-Config_Card]\nRemote_Access=Zugriff\n") << headings
            << QVariantMap{};
        // Carries on the same numbering, now with one heading per card.
        QTest::newRow("Manual_Access headings")
            << QByteArray("[K8055-Config_Card]\nManual_Access=Hand\n")
            << QVariantMap{{"nadpis17", "Hand 0"},
                           {"nadpis18", "Hand 1"},
                           {"nadpis19", "Hand 2"},
                           {"nadpis20", "Hand 3"}}
            << QVariantMap{};
        QVariantMap digitalInputs;
        // The text already has its input number when fourOf() gets it, so all four cards share it:
        // DigitIN2CB0 to DigitIN2CB3 all read "Sperre 2".
        for (int k = 1; k <= 5; ++k)
            digitalInputs = merged(digitalInputs, fourOf("DigitIN" + QString::number(k) + "CB%1",
                                                         Digit, QString("Sperre %1").arg(k)));
        QTest::newRow("Disable_Digital_Ch by input")
            << QByteArray("[K8055-Config_Card]\nDisable_Digital_Ch=Sperre\n") << digitalInputs
            << QVariantMap{};
        // These controls are numbered unlike the others, so neither Digit nor S fits.
        QTest::newRow("digital filter buttons use 4, 5, 6")
            << QByteArray("[K8055-Config_Card]\nEnable_All_Digital_OUT=Alle\n")
            << fourOf("ClearDigitalFilterBT%1", {"", "4", "5", "6"}, "Alle") << QVariantMap{};
        // Card0 and No_USB are real keys, but each stands in a section where it has no meaning.
        QTest::newRow("keys in the wrong section do nothing")
            << QByteArray("[Texts]\nCard0=Karte\n[Main]\nNo_USB=Keine\n[Unknown]\nX=1\n")
            << QVariantMap{} << QVariantMap{};
        QTest::newRow("names in any case, blanks trimmed")
            << QByteArray("  [texts]  \n  no_usb  =  Keine Karte  \n") << QVariantMap{}
            << QVariantMap{{"noDeviceFound", "Keine Karte"}};
        QTest::newRow("byte-order mark and CRLF")
            << QByteArray("\xEF\xBB\xBF[Texts]\r\nNo_USB=Žádná karta\r\n") << QVariantMap{}
            << QVariantMap{{"noDeviceFound", "Žádná karta"}};
        // Translations are not passed through unquote(), so quotes in the file appear on the
        // screen.
        QTest::newRow("values as they stand")
            << QByteArray("[Texts]\nNo_USB=\"quoted\"\n;Status_OK=comment\n") << QVariantMap{}
            << QVariantMap{{"noDeviceFound", "\"quoted\""}};
        // The %A of USB_Found stays in the message, unlike in captions, where the card number is
        // put in at once.
        QTest::newRow("all texts")
            << QByteArray("[Texts]\nWait_Connection=a\nStart_Problem=b\nServer_not_start=c\n"
                          "Connect_USB=d\nUnexpected_Error=e\nNo_USB=f\nUSB_Found=g %A\n"
                          "Status_OK=h\nServer_Stopped=i\n")
            << QVariantMap{} << QVariantMap{{"waitConnection", "a"},  {"startProblem", "b"},
                                            {"serverNotStart", "c"},  {"connectUsb", "d"},
                                            {"unexpectedError", "e"}, {"noDeviceFound", "f"},
                                            {"cardFound", "g %A"},    {"statusChecked", "h"},
                                            {"serverStopped", "i"}};
    }
    void applying()
    {
        QFETCH(QByteArray, file);
        QFETCH(QVariantMap, captions);
        QFETCH(QVariantMap, messages);
        // No real language has the code xx, so the file can't be mixed up with a shipped one.
        writeFile("lng/xx.ini", file);
        LanguageTargets test;
        RecordingWindow window;
        QVERIFY(applyLanguageFile(test.models, test.texts, test.notices, window, "xx"));

        // Having read a file, the server button shows the start caption.
        if (!captions.contains("WEBServerBT"))
            captions["WEBServerBT"] = "START Server";
        // Compares the whole map, so a caption too many fails as well as a missing one.
        QCOMPARE(window.captions, captions);
        QCOMPARE(test.models.server().serverButton.text(), captions["WEBServerBT"].toString());
        // Supplies the expected text of each message that the row doesn't mention.
        const MessageTexts builtIn;
        for (const auto &[name, field] : MessageFields)
            QCOMPARE(test.texts.*field, messages.value(name, builtIn.*field).toString());
        // No row sets the two tray keys, so nothing may reach the tray.
        QVERIFY(window.balloon.isEmpty());
        QVERIFY(window.hint.isEmpty());
    }

    // Some captions are also kept in the card models, which must change even when the front end
    // does nothing with them.
    void captionsKeptByTheCoreChangeThere()
    {
        writeFile("lng/xx.ini", "[USB-Com_Card]\nCard_found=Karte %A gefunden\n");
        LanguageTargets test;
        // The base class itself serves as a front end, with none of its hooks overridden.
        FrontEndHooks headless;
        QVERIFY(applyLanguageFile(test.models, test.texts, test.notices, headless, "xx"));
        QCOMPARE(test.models.card(0).foundLabel.text(), QString("Karte 0 gefunden"));
        QCOMPARE(test.models.card(3).foundLabel.text(), QString("Karte 3 gefunden"));
    }

    void trayTexts()
    {
        writeFile("lng/xx.ini", "[Main]\nMinimize=Minimiert.\nClick=Klicken.\n");
        LanguageTargets test;
        RecordingWindow window;
        QVERIFY(applyLanguageFile(test.models, test.texts, test.notices, window, "xx"));
        // The key Minimize gives the balloon text and Click the hint.
        QCOMPARE(window.balloon, QString("Minimiert."));
        QCOMPARE(window.hint, QString("Klicken."));
    }

    // In these cases applyLanguageFile() returns false and leaves all the targets as they were.
    void englishAndMissingFilesReadNothing_data()
    {
        QTest::addColumn<QString>("code");
        // English is built in, so its file isn't read even when there is one.
        QTest::newRow("en, although lng/en.ini exists") << "en";
        QTest::newRow("no file for the code") << "fr";
        QTest::newRow("no code") << "";
    }
    void englishAndMissingFilesReadNothing()
    {
        QFETCH(QString, code);
        writeFile("lng/en.ini", "[Texts]\nNo_USB=changed\n[Server_Card]\nStart_server=X\n");
        // This is the file name an empty code would lead to; it exists so that the last row would
        // fail if it were opened.
        writeFile("lng/.ini", "[Texts]\nNo_USB=changed\n");
        LanguageTargets test;
        RecordingWindow window;
        QVERIFY(!applyLanguageFile(test.models, test.texts, test.notices, window, code));
        // Not even the start caption is sent to the server button, as happens once a file has been
        // read.
        QVERIFY(window.captions.isEmpty());
        QCOMPARE(test.texts.noDeviceFound, MessageTexts().noDeviceFound);
        QCOMPARE(test.models.server().serverButton.text(), QString("START Server"));
    }

    // An installed program finds its files beside the binary's share folder,
    // whatever the current directory; a file there still wins.
    void languageFileFromTheCurrentDirectoryOrTheDataFolder_data()
    {
        QTest::addColumn<bool>("inCurrent");
        QTest::addColumn<bool>("inData");
        QTest::addColumn<QString>("found");
        QTest::newRow("only in the current directory") << true << false << "current";
        QTest::newRow("only in the data folder") << false << true << "data";
        QTest::newRow("in both: the current directory wins") << true << true << "current";
        QTest::newRow("in neither") << false << false << "";
    }
    void languageFileFromTheCurrentDirectoryOrTheDataFolder()
    {
        QFETCH(bool, inCurrent);
        QFETCH(bool, inData);
        QFETCH(QString, found);
        // A folder of its own, apart from the current directory, so the two places can't be
        // confused.
        QTemporaryDir data;
        if (inCurrent)
            writeFile("lng/xx.ini", "[Texts]\nNo_USB=current\n");
        if (inData) {
            QVERIFY(QDir(data.path()).mkpath("lng"));
            writeFile(data.filePath("lng/xx.ini"), "[Texts]\nNo_USB=data\n");
        }
        // A hit in the current directory comes back as a relative path, one in the data folder
        // with that folder in front, and no hit as an empty string.
        const QString expected = found == "current" ? QString("lng/xx.ini")
                                 : found == "data"  ? data.filePath("lng/xx.ini")
                                                    : QString();
        QCOMPARE(findLanguageFile("xx", data.path()), expected);
    }

    // The last part of the program's folder is replaced by share/k8055-dorix, whatever it is
    // called: /usr/bin leads to /usr/share/k8055-dorix.
    void dataFolderIsTheShareFolderBesideTheBinary_data()
    {
        QTest::addColumn<QString>("programFolder");
        QTest::addColumn<QString>("dataFolder");
        QTest::newRow("/usr/bin") << "/usr/bin"
                                  << "/usr/share/k8055-dorix";
        // A slash at the end must not count as one more folder level.
        QTest::newRow("unpacked, trailing slash") << "/tmp/root/usr/bin/"
                                                  << "/tmp/root/usr/share/k8055-dorix";
        QTest::newRow("a local build") << "/home/u/dorix/build/src/app"
                                       << "/home/u/dorix/build/src/share/k8055-dorix";
    }
    void dataFolderIsTheShareFolderBesideTheBinary()
    {
        QFETCH(QString, programFolder);
        QFETCH(QString, dataFolder);
        QCOMPARE(dataFolderOf(programFolder), dataFolder);
    }

    void aFileThatIsNotUtf8IsReportedAndUsed()
    {
        // \xe4 starts a longer UTF-8 sequence, but the t after it can't continue one. The second
        // section adds more bad bytes to show that the file is still reported once.
        writeFile("lng/xx.ini", "[Texts]\nNo_USB=Kein Ger\xe4t\n[Main]\nDevice=\x81\x82\xff\n");
        LanguageTargets test;
        RecordingWindow window;
        QStringList errors;
        // Must be connected before the file is applied, as the report is sent during that call.
        connect(&test.notices, &OperatorNotices::errorReported, this,
                [&errors](const QString &text) { errors << text; });
        QVERIFY(applyLanguageFile(test.models, test.texts, test.notices, window, "xx"));
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors[0].contains("lng/xx.ini"));
        // The bad byte becomes the replacement character, and the text around it is still used.
        QCOMPARE(test.texts.noDeviceFound, QString("Kein Ger") + QChar(0xFFFD) + "t");
    }

    // The shipped translations give every key a text, and the address where it belongs.
    void shippedFilesAreComplete_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("cs") << "cs";
        QTest::newRow("de") << "de";
    }
    void shippedFilesAreComplete()
    {
        QFETCH(QString, code);
        // The path starts at the source tree, because init() has moved the current directory to
        // the temporary folder.
        QFile file(QStringLiteral(DORIX_SOURCE_DIR "/lng/%1.ini").arg(code));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(file.readAll());
        // Has to follow the decoding above, as it tells whether that met any bad bytes. A shipped
        // file with any is refused here.
        QVERIFY(!utf8.hasError());
        const IniDocument document = IniDocument::parse(text);
        const MessageTexts english;
        static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
        // Lists the placeholders of a text in sorted order, since a translation may need them in
        // another order: "%2 of %1" and "%1 of %2" both give %1, %2. A placeholder used twice is
        // listed twice, so the number of uses must match as well.
        const auto placeholders = [](const QString &text) {
            QStringList found;
            for (const QRegularExpressionMatch &match : placeholder.globalMatch(text))
                found << match.captured();
            found.sort();
            return found;
        };
        // Goes by the program's own table, so a key added there fails this test until both files
        // have a text for it.
        for (const LanguageKey &key : languageTable()) {
            // A missing key and an empty one are treated alike: both fail the next check.
            const QString value = document.value(key.section, key.key).value_or(QString());
            QVERIFY2(!value.isEmpty(), qPrintable(key.section + "/" + key.key));
            // A message keeps every place where the program puts its details.
            for (const LanguageTarget &target : key.targets)
                if (target.kind == LanguageTarget::Message)
                    QVERIFY2(placeholders(value) == placeholders(english.*target.text),
                             qPrintable(key.section + "/" + key.key + ": " + value));
        }
        // The pattern above looks for digits after the percent sign, so %A, where the card's
        // address goes, needs a check of its own.
        QVERIFY(document.value("Texts", "USB_Found")->contains("%A"));
        QVERIFY(document.value("USB-Com_Card", "Card_found")->contains("%A"));
    }

private:
    // One folder for the whole run, removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

DORIX_TEST_SUITE(LanguageFileTest, "language_file_test")
#include "language_file_test.moc"
