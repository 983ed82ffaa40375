// Every text the window shows comes from the language file in German and
// Czech: captions, tool tips, tray texts and the operator's notices. A text
// that is still the English built-in one where the file should have replaced
// it is a key missing from the table or from the shipped files.
#include "app/Startup.h"
#include "app/window/Form1.h"
#include "app/window/NoticeBox.h"
#include "app/window/WindowFrontEnd.h"
#include "app/window/WindowHooks.h"
#include "server/ServerLifecycle.h"
#include "settings/IniDocument.h"
#include "settings/SettingsFile.h"
#include "support/LoopbackClient.h"
#include "support/Suites.h"
#include "support/TestProgram.h"
#include "support/window/WindowInspection.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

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
    explicit Started(const QByteArray &code, const QByteArray &storedSettings = {})
    {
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
};

IniDocument shippedFile(const QString &code)
{
    QFile file(QStringLiteral("lng/%1.ini").arg(code));
    if (!file.open(QIODevice::ReadOnly))
        qWarning("no language file %s", qPrintable(file.fileName()));
    return IniDocument::parse(QString::fromUtf8(file.readAll()));
}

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
