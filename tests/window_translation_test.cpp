// Every text the window shows comes from the language file in German and
// Czech: captions, tool tips, tray texts and the operator's notices. A text
// that is still the English built-in one where the file should have replaced
// it is a key missing from the table or from the shipped files.
#include "app/MqttStartup.h"
#include "app/Startup.h"
#include "app/window/Form1.h"
#include "app/window/ModelBinder.h"
#include "app/window/NoticeBox.h"
#include "app/window/WindowFrontEnd.h"
#include "app/window/WindowHooks.h"
#include "core/OperatorNotices.h"
#include "mqtt/MqttBridge.h"
#include "mqtt/MqttConfig.h"
#include "server/ServerLifecycle.h"
#include "settings/IniDocument.h"
#include "settings/SettingsFile.h"
#include "support/LoopbackClient.h"
#include "support/MqttBroker.h"
#include "support/MqttTestClient.h"
#include "support/Suites.h"
#include "support/TestProgram.h"
#include "support/Waits.h"
#include "support/window/WindowInspection.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace
{

// Texts that are the same in every language: names, and the OK of Qt's own
// message box.
const QStringList SameInEveryLanguage = {
    QStringLiteral("OK"),
    // The program's name; the window caption adds its version.
    QStringLiteral("K8055 - D.O.R.I.X."),
    QStringLiteral("K8055-DORIX"),
    QStringLiteral("K8055 \u2013 D.O.R.I.X."),
    // The name of the HTTP header that the edit sets.
    QStringLiteral("Allow-Origin:"),
};

bool needsNoTranslation(const QString &text)
{
    // Digits, bit values, the dashes between limits, the port and origin.
    static const QRegularExpression noWords(QStringLiteral("^[^A-Za-z]*$"));
    // The digital outputs' names on the manual control page.
    static const QRegularExpression outputName(QStringLiteral("^D[1-8]$"));
    return noWords.match(text).hasMatch() || outputName.match(text).hasMatch() ||
           SameInEveryLanguage.contains(text) ||
           text.startsWith(QStringLiteral("Control Server K8055 - D.O.R.I.X. - ver. "));
}

// Where a widget sits, the same in two windows built alike: object names, or
// the class and place among its siblings for a widget without one.
QString placeOf(QObject *object)
{
    QStringList parts;
    for (QObject *at = object; at; at = at->parent()) {
        QString part = at->objectName();
        if (part.isEmpty()) {
            const int index = at->parent() ? at->parent()->children().indexOf(at) : 0;
            part = QStringLiteral("%1#%2")
                       .arg(QLatin1String(at->metaObject()->className()))
                       .arg(index);
        }
        parts.prepend(part);
    }
    return parts.join(u'/');
}

// Every text the window shows, by where it is shown.
QMap<QString, QString> shownTexts(Form1 &window)
{
    QMap<QString, QString> texts;
    const auto note = [&texts](const QString &where, const QString &text) {
        if (!text.isEmpty())
            texts.insert(where, text);
    };
    QList<QWidget *> widgets = window.findChildren<QWidget *>();
    widgets.prepend(&window);
    for (QWidget *widget : widgets) {
        // Qt's own parts: the tab bars repeat the page captions checked below.
        if (widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QString where = placeOf(widget);
        note(where, shownText(widget));
        note(where + QStringLiteral(" (hint)"), widget->toolTip());
        if (widget->isWindow())
            note(where + QStringLiteral(" (title)"), widget->windowTitle());
    }
    note(QStringLiteral("tray (hint)"), window.trayIcon().toolTip());
    note(QStringLiteral("tray (balloon)"), window.trayBalloonText);
    return texts;
}

struct Started {
    TestProgram test{{0, 1, 2, 3}};
    WindowFrontEnd frontEnd{*test.program};
    WindowHooks hooks{frontEnd.window()};
    QTemporaryDir dir;
    SettingsFile settings{test.program->models(), test.program->texts(), test.program->notices(),
                          hooks, dir.filePath("k8055-dorix.ini")};

    // With settings, start-up reads them from the file and reports what it
    // found wrong once the window is shown, as the program does.
    explicit Started(const QByteArray &code, const QByteArray &storedSettings = {},
                     const QList<int> &boards = {0, 1, 2, 3})
        : test(boards)
    {
        for (auto reportSignal :
             {&OperatorNotices::errorReported, &OperatorNotices::noticeReported})
            QObject::connect(&test.program->notices(), reportSignal,
                             [this](const QString &text) { reports << text; });
        if (!storedSettings.isEmpty()) {
            QFile file(settings.path());
            if (!file.open(QIODevice::WriteOnly) || file.write(storedSettings) < 0)
                qWarning("settings not written");
            frontEnd.window().holdErrorsUntilShown();
        }
        CommandLine line;
        line.open = {0, 1, 2, 3};
        qputenv("LC_ALL", code + ".UTF-8");
        FormCreate(*test.program, hooks, settings, line);
        qunsetenv("LC_ALL");
        if (!storedSettings.isEmpty())
            frontEnd.window().showAfterStartUp();
    }
    Form1 &window() { return frontEnd.window(); }
    // A settings file of its own, beside the one start-up read.
    std::unique_ptr<SettingsFile> settingsAt(const QString &path, bool createFolder = false)
    {
        return std::make_unique<SettingsFile>(test.program->models(), test.program->texts(),
                                              test.program->notices(), hooks, path, createFolder);
    }

    // Everything told to the operator since start-up began.
    QStringList reports;
};

IniDocument shippedFile(const QString &code)
{
    QFile file(QStringLiteral("lng/%1.ini").arg(code));
    if (!file.open(QIODevice::ReadOnly))
        qWarning("no language file %s", qPrintable(file.fileName()));
    return IniDocument::parse(QString::fromUtf8(file.readAll()));
}

// Stands in expected texts for a detail from the system (its error text).
const QChar AnyDetail = u'\x01';

// Whether one of the reports is the expected text, AnyDetail matching anything.
bool reported(const QStringList &reports, const QString &expected)
{
    const QString head = expected.section(AnyDetail, 0, 0);
    const QString tail = expected.section(AnyDetail, -1);
    const bool withDetail = expected.contains(AnyDetail);
    for (const QString &report : reports)
        if (withDetail ? report.startsWith(head) && report.endsWith(tail) : report == expected)
            return true;
    return false;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning("%s not written", qPrintable(path));
}

// One message the program gives the operator, provoked: the reports, and the
// text expected from the shipped language file (its notices, by key).
struct Provoked {
    QStringList reports;
    QStringList expected;
};

using Notices = std::function<QString(const char *key)>;
using Provocation = Provoked (*)(const QByteArray &code, const Notices &text);

Provoked portNotANumber(const QByteArray &code, const Notices &text)
{
    Started started(code);
    started.test.program->server().portEdit.setText("80a");
    started.test.program->lifecycle().WEBServerBTClick();
    return {started.reports, {text("Invalid_Integer").arg("80a")}};
}

Provoked cardToOpenMissing(const QByteArray &code, const Notices &text)
{
    Started started(code, {}, {0, 2, 3});
    return {started.reports, {text("Card_Not_Found").arg(1)}};
}

Provoked settingsFolderMissing(const QByteArray &code, const Notices &text)
{
    Started started(code);
    const QString path = started.dir.filePath("missing/k8055-dorix.ini");
    started.settingsAt(path)->load();
    const QString folder = QFileInfo(path).path();
    return {started.reports,
            {text("Settings_Unsavable").arg(path, text("Folder_Missing").arg(folder))}};
}

Provoked settingsFolderNotCreated(const QByteArray &code, const Notices &text)
{
    Started started(code);
    writeFile(started.dir.filePath("plain-file"), "x");
    const QString path = started.dir.filePath("plain-file/sub/k8055-dorix.ini");
    started.settingsAt(path, true)->save();
    return {started.reports,
            {text("Settings_Unsavable")
                 .arg(path, text("Folder_Not_Created").arg(QFileInfo(path).path()))}};
}

// A folder where the file should be: it cannot be read, nor saved over.
Provoked settingsUnreadable(const QByteArray &code, const Notices &text)
{
    Started started(code);
    const QString path = started.dir.filePath("folder.ini");
    QDir(started.dir.path()).mkdir("folder.ini");
    const auto settings = started.settingsAt(path);
    settings->load();
    settings->save();
    return {started.reports,
            {text("Settings_Unreadable").arg(path, AnyDetail),
             text("Settings_Not_Reread").arg(path, AnyDetail)}};
}

// A file that stopped loading early is copied aside at the next save; a
// folder where the copy goes stops the save.
Provoked partlyLoadedAndSaved(const QByteArray &code, bool copyBlocked,
                              const std::function<QString(const QString &copy)> &expected)
{
    Started started(code);
    const QString path = started.dir.filePath("partly.ini");
    writeFile(path, "[General]\nLeft=abc\n");
    if (copyBlocked)
        QDir(started.dir.path()).mkdir("partly.ini.bak");
    const auto settings = started.settingsAt(path);
    settings->load();
    settings->save();
    return {started.reports, {expected(path + ".bak")}};
}

Provoked settingsCopyKept(const QByteArray &code, const Notices &text)
{
    return partlyLoadedAndSaved(
        code, false, [&text](const QString &copy) { return text("Copy_Kept").arg(copy); });
}

Provoked settingsCopyNotWritten(const QByteArray &code, const Notices &text)
{
    return partlyLoadedAndSaved(code, true, [&text](const QString &copy) {
        return text("Copy_Not_Written").arg(copy, AnyDetail);
    });
}

// The shipped file with a byte that is not UTF-8 in a comment.
Provoked languageFileNotUtf8(const QByteArray &code, const Notices &text)
{
    QFile shipped(QStringLiteral("lng/%1.ini").arg(QLatin1String(code)));
    if (!shipped.open(QIODevice::ReadOnly))
        qWarning("no language file");
    QTemporaryDir folder;
    QDir(folder.path()).mkdir("lng");
    const QString name = QStringLiteral("lng/%1.ini").arg(QLatin1String(code));
    writeFile(folder.filePath(name), shipped.readAll() + "\n; \xff\n");
    const QString back = QDir::currentPath();
    QDir::setCurrent(folder.path());
    Started started(code);
    QDir::setCurrent(back);
    return {started.reports, {text("Language_Not_UTF8").arg(name)}};
}

// An action of the operator's that fails with no cause of its own.
Provoked actionFailed(const QByteArray &code, const Notices &text)
{
    Started started(code);
    started.frontEnd.binder().bindOperation("SearchDevBT", [] { throw 1; });
    started.window().findChild<QAbstractButton *>("SearchDevBT")->click();
    return {started.reports, {text("Action_Failed")}};
}

// The broker's password in a settings file others may read. The bridge it
// starts tries a closed loopback port.
Provoked mqttPasswordReadable(const QByteArray &code, const Notices &text)
{
    Started started(code);
    const QString path = started.dir.filePath("mqtt.ini");
    writeFile(path, "[MQTT]\nURL=mqtt://127.0.0.1:1\nPassword=not-a-real-one\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    const auto settings = started.settingsAt(path);
    settings->load();
    qunsetenv(MqttPasswordVariable);
    const auto bridge = startMqttBridge(*started.test.program, CommandLine(), *settings);
    return {started.reports, {text("MQTT_Password_Readable").arg(path)}};
}

// Turns the event loop (and the test client's, when there is one) until
// the condition holds, or until the deadline.
void turnUntil(const std::function<bool()> &condition, MqttTestClient *client = nullptr)
{
    const QDeadlineTimer deadline(WaitMs);
    while (!condition() && !deadline.hasExpired()) {
        if (client)
            client->turn(10);
        else
            QTest::qWait(10);
    }
}

const QString BridgePrefix = QStringLiteral("test/translation");
const QString BridgeClientId = QStringLiteral("translation-test");

// The program's MQTT bridge on a broker of the test's own, started as at
// start-up from a settings file with the broker's URL (and query), connected.
struct BridgeRig {
    Started started;
    MqttBroker broker;
    std::unique_ptr<SettingsFile> settings;
    std::unique_ptr<MqttBridge> bridge;

    BridgeRig(const QByteArray &code, const QString &query = {}) : started(code)
    {
        if (!broker.start())
            qWarning("no broker: %s", qPrintable(broker.output()));
        const QString path = started.dir.filePath("mqtt.ini");
        writeFile(path, "[MQTT]\nURL=" + url(query).toUtf8() +
                            "\nClientId=" + BridgeClientId.toUtf8() + "\n");
        settings = started.settingsAt(path);
        settings->load();
        bridge = startBridge();
        turnUntil([this] { return log().contains(QLatin1String("MQTT: connected")); });
    }
    QString url(const QString &query = {}) const { return broker.url(BridgePrefix) + query; }
    std::unique_ptr<MqttBridge> startBridge()
    {
        return startMqttBridge(*started.test.program, CommandLine(), *settings);
    }
    QString log() const { return started.test.program->log().lines().join(u'\n'); }
    // Publishes a command for card 0 and waits until the expected report.
    QStringList reportsAfterCommand(const QByteArray &payload, bool retained,
                                    const QString &responseTopic, const QString &expected)
    {
        MqttTestClient client(broker.port());
        if (!client.publish(bridge->topics().command(0), payload, retained, responseTopic))
            qWarning("command not published");
        turnUntil([&] { return reported(started.reports, expected); }, &client);
        return started.reports;
    }
};

// Another client with the bridge's client id: here a second bridge.
Provoked mqttClientIdTaken(const QByteArray &code, const Notices &text)
{
    BridgeRig rig(code);
    QString error;
    const QString expected = text("MQTT_Client_Id_Taken")
                                 .arg(parseBrokerUrl(rig.url(), error)->display(), BridgeClientId);
    const auto other = rig.startBridge();
    turnUntil([&] { return reported(rig.started.reports, expected); });
    return {rig.started.reports, {expected}};
}

Provoked mqttRetainedCommand(const QByteArray &code, const Notices &text)
{
    BridgeRig rig(code);
    const QString expected = text("MQTT_Retained_Command").arg(rig.bridge->topics().command(0));
    return {rig.reportsAfterCommand("readalldigital()", true, {}, expected), {expected}};
}

Provoked mqttCommandTooLong(const QByteArray &code, const Notices &text)
{
    BridgeRig rig(code);
    const QString expected =
        text("MQTT_Command_Too_Long")
            .arg(QString::number(MaxCommandPayload + 1), rig.bridge->topics().command(0),
                 QString::number(MaxCommandPayload));
    return {rig.reportsAfterCommand(QByteArray(MaxCommandPayload + 1, 'A'), false, {}, expected),
            {expected}};
}

// A response topic outside the program's prefix, without and with a second
// prefix allowed.
Provoked mqttResponseTopicRefused(const QByteArray &code, const Notices &text)
{
    BridgeRig rig(code);
    const QString expected =
        text("MQTT_Response_Topic_Refused")
            .arg(rig.bridge->topics().answer(0), "shelf/lamp", BridgePrefix + u'/');
    return {rig.reportsAfterCommand("readalldigital()", false, "shelf/lamp", expected), {expected}};
}

Provoked mqttResponseTopicRefusedEither(const QByteArray &code, const Notices &text)
{
    BridgeRig rig(code, "?response_prefix=replies");
    const QString expected =
        text("MQTT_Response_Topic_Refused_Either")
            .arg(rig.bridge->topics().answer(0), "shelf/lamp", BridgePrefix + u'/', "replies/");
    return {rig.reportsAfterCommand("readalldigital()", false, "shelf/lamp", expected), {expected}};
}

const QMap<QString, Provocation> Provocations = {
    {"port not a number", portNotANumber},
    {"card to open missing", cardToOpenMissing},
    {"settings folder missing", settingsFolderMissing},
    {"settings folder not created", settingsFolderNotCreated},
    {"settings unreadable", settingsUnreadable},
    {"settings copy kept", settingsCopyKept},
    {"settings copy not written", settingsCopyNotWritten},
    {"language file not UTF-8", languageFileNotUtf8},
    {"action failed", actionFailed},
    {"MQTT password readable", mqttPasswordReadable},
    {"MQTT client id taken", mqttClientIdTaken},
    {"MQTT retained command", mqttRetainedCommand},
    {"MQTT command too long", mqttCommandTooLong},
    {"MQTT response topic refused", mqttResponseTopicRefused},
    {"MQTT response topic refused, two prefixes", mqttResponseTopicRefusedEither},
};

} // namespace

class WindowTranslationTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Language files are looked up relative to the current directory.
        QVERIFY(QDir::setCurrent(DORIX_SOURCE_DIR));
    }

    void languages_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("de") << QByteArray("de");
        QTest::newRow("cs") << QByteArray("cs");
    }

    void noEnglishTextIsLeft_data() { languages_data(); }
    void noEnglishTextIsLeft()
    {
        QFETCH(QByteArray, code);
        Started english("en");
        Started translated(code);
        // A notice on screen, too: its title and button.
        english.test.program->notices().reportError("404");
        translated.test.program->notices().reportError("404");

        const QMap<QString, QString> before = shownTexts(english.window());
        const QMap<QString, QString> after = shownTexts(translated.window());
        QCOMPARE(after.keys(), before.keys());
        QStringList untranslated;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (after.value(it.key()) == it.value() && !needsNoTranslation(it.value()))
                untranslated
                    << QStringLiteral("%1: \"%2\"").arg(it.key().section(u'/', -1), it.value());
        QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(u'\n')));
        // The walk did find the texts: captions, hints and the tray's.
        QVERIFY(before.size() > 100);
        QCOMPARE(before.value(placeOf(english.window().findChild<QWidget *>("SamplePeriodLA"))),
                 QStringLiteral("Live (ms):"));
        QVERIFY(before.contains("tray (hint)"));
    }

    // A settings value that does not convert: the report names the value,
    // the file, the section and the key, in the window's language.
    void startUpReportInTheLanguage_data() { languages_data(); }
    void startUpReportInTheLanguage()
    {
        QFETCH(QByteArray, code);
        Started translated(code, "[General]\nTop=12\nLeft=abc\n");
        QMessageBox *report = translated.window().startUpReport();
        QVERIFY(report);
        const IniDocument file = shippedFile(code);
        const QString expected = file.value("Notices", "Setting_At")
                                     ->arg(file.value("Notices", "Invalid_Integer")->arg("abc"),
                                           translated.settings.path(), "General", "Left");
        QCOMPARE(report->text(), expected);
        QVERIFY(!report->text().contains("invalid integer"));
        report->done(0);
    }

    // Each of the program's own messages to the operator, provoked, is the
    // shipped file's text for it: none stays English.
    void operatorMessagesInTheLanguage_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QString>("message");
        for (const char *code : {"de", "cs"})
            for (const QString &message : Provocations.keys())
                QTest::addRow("%s %s", code, qPrintable(message)) << QByteArray(code) << message;
    }
    void operatorMessagesInTheLanguage()
    {
        QFETCH(QByteArray, code);
        QFETCH(QString, message);
        const IniDocument file = shippedFile(code);
        QStringList missing;
        const Notices text = [&file, &missing](const char *key) {
            const auto value = file.value("Notices", QLatin1String(key));
            if (!value)
                missing << QLatin1String(key);
            return value.value_or(QString());
        };
        const Provoked provoked = Provocations.value(message)(code, text);
        QVERIFY2(missing.isEmpty(), qPrintable("not in the file: " + missing.join(", ")));
        for (const QString &expected : provoked.expected)
            QVERIFY2(reported(provoked.reports, expected),
                     qPrintable(QStringLiteral("expected \"%1\", reported:\n%2")
                                    .arg(expected, provoked.reports.join(u'\n'))));
    }

    // The refused-request notice, as a page gets it from the running server,
    // names the page in the window's language.
    void refusedRequestNoticeInTheLanguage_data() { languages_data(); }
    void refusedRequestNoticeInTheLanguage()
    {
        QFETCH(QByteArray, code);
        Started translated(code);
        Program &program = *translated.test.program;
        const quint16 port = freeLoopbackPort();
        program.server().portEdit.setText(QString::number(port));
        program.server().allowOriginEdit.setText("http://lab.example");
        program.lifecycle().WEBServerBTClick();
        QVERIFY(program.server().isRunning());
        exchange(port, "GET /DORIX-COMMAND/CARD0/readstatus() HTTP/1.1\r\n"
                       "Origin: http://evil.example\r\n\r\n");
        program.lifecycle().WEBServerBTClick();

        QVERIFY(translated.window().errorNotice());
        const QString notice = translated.window().errorNotice()->text();
        const QString page = *shippedFile(code).value("CardPanels", "Remote_Server");
        QVERIFY2(notice.contains(page), qPrintable(notice));
        QVERIFY2(!notice.contains("Remote Server"), qPrintable(notice));
        for (const char *detail : {"http://evil.example", "127.0.0.1", "http://lab.example"})
            QVERIFY2(notice.contains(detail), qPrintable(notice));
        QVERIFY2(!notice.contains("No answer"), qPrintable(notice));
    }
};

DORIX_TEST_SUITE(WindowTranslationTest, "window_translation_test")
#include "window_translation_test.moc"
