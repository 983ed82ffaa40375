// The shipped translations on the real window, through the real start-up:
// every text of the language file reaches its control, and none is cut off or
// covers another control. With DORIX_SCREENSHOTS=<folder> set, every page is
// also saved there as a picture, for a person to look at.
#include "app/Startup.h"
#include "app/window/Form1.h"
#include "app/window/WindowFrontEnd.h"
#include "app/window/WindowHooks.h"
#include "core/Control.h"
#include "platform/UserLocale.h"
#include "settings/IniDocument.h"
#include "settings/LanguageFile.h"
#include "settings/LanguageTable.h"
#include "settings/SettingsFile.h"
#include "support/Suites.h"
#include "support/TestProgram.h"
#include "support/window/WindowInspection.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// The text the loader is to put on a control, straight from the file.
QString expectedText(const QString &value, const LanguageTarget &target)
{
    // The placeholder is replaced in either letter case, and the suffix is added afterwards, so a
    // %A inside the suffix would stay as it is. With address 2, "Card %a" becomes "Card 2" plus
    // the suffix. A negative address means the value is taken without any replacement.
    QString text = value;
    if (target.address >= 0)
        text.replace("%A", QString::number(target.address), Qt::CaseInsensitive);
    return text + target.suffix;
}

// Every page of the window as a picture, for a person to check the texts.
void saveScreenshots(Form1 &window, const QString &folder, const QString &code)
{
    window.show();
    auto *panel = window.findChild<QTabWidget *>("CardsPanel");
    auto *cardPages = window.findChild<QTabWidget *>("CardsConfig0");
    for (int tab = 0; tab < panel->count(); ++tab) {
        panel->setCurrentIndex(tab);
        // The K8055Config page holds further tabs, so it gets one picture for each page of card 0;
        // the other tabs get one each. With code "de" the names run like de-1.png, and de-3-5.png
        // for the fifth inner page of the third tab.
        const int pages =
            panel->widget(tab)->objectName() == "K8055Config" ? cardPages->count() : 1;
        for (int page = 0; page < pages; ++page) {
            cardPages->setCurrentIndex(page);
            // Runs the event loop for a moment, so that the page just selected is laid out and
            // painted before it is grabbed.
            QTest::qWait(20);
            QString name = QString("%1/%2-%3").arg(folder, code).arg(tab + 1);
            if (pages > 1)
                name += QString("-%1").arg(page + 1);
            // Saving does not create the folder. If it does not exist, save() returns false and
            // the test fails here.
            QVERIFY(window.grab().save(name + ".png"));
        }
    }
    panel->setCurrentIndex(3);
}

} // namespace

// Each language row builds its own program, window and settings inside translation(), so no
// caption put there for one language can pass for the other.
class WindowLanguageTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Language files are looked up relative to the current directory.
        QVERIFY(QDir::setCurrent(DORIX_SOURCE_DIR));
    }

    void translation_data()
    {
        // The code names the language file, forms the locale for the start-up and begins the names
        // of the pictures.
        QTest::addColumn<QString>("code");
        QTest::newRow("de") << "de";
        QTest::newRow("cs") << "cs";
    }
    void translation()
    {
        QFETCH(QString, code);
        // The order of these objects matters: each later one holds on to or is built from earlier
        // ones, and they are destroyed in reverse. The settings path lies in a new temporary
        // directory, so the start-up finds no saved settings there.
        TestProgram test({0, 1, 2, 3});
        WindowFrontEnd frontEnd(*test.program);
        Form1 &window = frontEnd.window();
        WindowHooks hooks(window);
        QTemporaryDir dir;
        SettingsFile settings(test.program->models(), test.program->texts(),
                              test.program->notices(), hooks, dir.filePath("k8055-dorix.ini"));
        CommandLine line;
        line.open = {0, 1, 2, 3};
        // A name reported here means the language is not taken from LC_ALL, so the rows below
        // could not choose it. The skip comes before the variable is set and leaves the
        // environment as it was.
        if (!platform::userLocale().abbreviatedLanguageName.empty())
            QSKIP("the language follows the system's user locale, which a process cannot change "
                  "for itself");
        // For "de" this is de.UTF-8. It has to be set before FormCreate, which picks the language,
        // and is removed again right after it.
        qputenv("LC_ALL", code.toLatin1() + ".UTF-8");
        FormCreate(*test.program, hooks, settings, line);
        qunsetenv("LC_ALL");

        // The file is read a second time here, apart from the loader, so that the expected texts
        // do not come from the code under test.
        QFile file(languageFileName(code));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const IniDocument document = IniDocument::parse(QString::fromUtf8(file.readAll()));
        for (const LanguageKey &key : languageTable()) {
            // The result is dereferenced unchecked, so a key added to the table needs an entry in
            // both language files.
            const QString value = *document.value(key.section, key.key);
            for (const LanguageTarget &target : key.targets) {
                switch (target.kind) {
                case LanguageTarget::Caption: {
                    QWidget *widget = window.findChild<QWidget *>(target.control);
                    QVERIFY2(widget, qPrintable("no control " + target.control));
                    QCOMPARE(shownText(widget), expectedText(value, target));
                    break;
                }
                case LanguageTarget::Hint: {
                    // A hint is compared with the plain value: neither a card number nor a suffix
                    // is applied to it.
                    QWidget *widget = window.findChild<QWidget *>(target.control);
                    QVERIFY2(widget, qPrintable("no control " + target.control));
                    QCOMPARE(widget->toolTip(), value);
                    break;
                }
                case LanguageTarget::TrayBalloon:
                    QCOMPARE(window.trayBalloonText, value);
                    break;
                case LanguageTarget::TrayHint:
                    QCOMPARE(window.trayIcon().toolTip(), value);
                    break;
                // The target holds a pointer to a member, which picks the field of the texts. The
                // stored message still has its %A; the number goes in when the message is used, as
                // the log line below shows.
                case LanguageTarget::Message:
                    QCOMPARE(test.program->texts().*target.text, value);
                    break;
                }
            }
        }
        QCOMPARE(shownText(window.findChild<QWidget *>("WEBServerBT")),
                 *document.value("Server_Card", "Start_server"));
        // The search already logs in the language.
        QCOMPARE(test.program->log().lines().value(2),
                 document.value("Texts", "USB_Found")->replace("%A", "0"));

        // Every text whole, no control over another, no tab row scrolling.
        const QList<QWidget *> named = namedWidgets(window);
        for (QWidget *widget : named) {
            const QString name = widget->objectName();
            // Tabs wider than their widget would make Qt add scroll arrows. This check stands
            // before the skip below so that it reaches a tab widget wherever it sits.
            if (auto *tabs = qobject_cast<QTabWidget *>(widget))
                QVERIFY2(tabs->tabBar()->sizeHint().width() <= tabs->width(),
                         qPrintable(name + ": the tabs do not fit"));
            // Qt keeps tab pages in an inner QStackedWidget, which sizes them itself, so their
            // geometry says nothing about this layout.
            if (qobject_cast<QStackedWidget *>(widget->parentWidget()))
                continue;
            QVERIFY2(widget->parentWidget()->rect().contains(widget->geometry()),
                     qPrintable(name + " reaches out of its parent"));
            // A push button's text needs only a little air; a label or a
            // check box, its whole natural width.
            if (auto *button = qobject_cast<QPushButton *>(widget))
                QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) + 8 <=
                             button->width(),
                         qPrintable(QString("%1 cuts \"%2\"").arg(name, button->text())));
            else if (qobject_cast<QLabel *>(widget) || qobject_cast<QAbstractButton *>(widget))
                QVERIFY2(widget->width() >= widget->sizeHint().width(),
                         qPrintable(QString("%1 cuts \"%2\": %3 < %4")
                                        .arg(name, shownText(widget))
                                        .arg(widget->width())
                                        .arg(widget->sizeHint().width())));
            // A title needs 16 pixels beyond its text: one 120 pixels wide needs a group box of at
            // least 136.
            if (auto *group = qobject_cast<QGroupBox *>(widget))
                QVERIFY2(group->fontMetrics().horizontalAdvance(group->title()) + 16 <=
                             group->width(),
                         qPrintable(name + " cuts its title"));
        }
        const QStringList covered = coveredWidgets(named);
        QVERIFY2(covered.isEmpty(), qPrintable(covered.join(", ")));
        // The maker's notice in the status bar, too.
        for (QLabel *panel :
             window.findChild<QStatusBar *>("StatusBarSB")->findChildren<QLabel *>())
            QVERIFY2(panel->width() >= panel->sizeHint().width(), qPrintable(panel->text()));

        // A failed check above has already left the function, so pictures are saved just for a
        // language that passed.
        if (qEnvironmentVariableIsSet("DORIX_SCREENSHOTS"))
            saveScreenshots(window, qEnvironmentVariable("DORIX_SCREENSHOTS"), code);
    }
};

DORIX_TEST_SUITE(WindowLanguageTest, "window_language_test")
#include "window_language_test.moc"
