// The settings file through the window: its position and the boxes the
// operator ticks reach the file, and what the file holds reaches the window.
#include "app/Startup.h"
#include "app/window/Form1.h"
#include "app/window/WindowFrontEnd.h"
#include "app/window/WindowHooks.h"
#include "settings/IniDocument.h"
#include "settings/SettingsFile.h"
#include "support/Suites.h"
#include "support/TestProgram.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

// Takes one settings file through a full round trip. The test writes a small file, lets FormCreate
// load it into a real window, checks the controls, then changes them as an operator would, saves,
// and parses the file again. SettingsFile reaches the window through WindowHooks, so the program,
// front end, hooks and settings are built in that order and destroyed in reverse.
class WindowSettingsTest : public QObject
{
    Q_OBJECT
private slots:
    // The language follows LC_ALL at FormCreate, so a fixed value keeps the machine's own locale
    // out of the run.
    void initTestCase() { qputenv("LC_ALL", "C"); }

    void positionAndControlsBothWays()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("k8055-dorix.ini");
        {
            // The inner block destroys the QFile, which flushes and closes it before start-up
            // reads the same path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\nLeft=100\nTop=200\n[Server]\nOrigin=http://lab.example\n"
                       "TimeOUT2=77\n[DigitalOUT]\nDFilter3Enabled1=-1\n");
        }
        TestProgram test({0, 1, 2});
        WindowFrontEnd frontEnd(*test.program);
        Form1 &window = frontEnd.window();
        WindowHooks hooks(window);
        SettingsFile settings(test.program->models(), test.program->texts(),
                              test.program->notices(), hooks, path);
        FormCreate(*test.program, hooks, settings, CommandLine());

        QCOMPARE(window.pos(), QPoint(100, 200));
        QCOMPARE(window.findChild<QLineEdit *>("AllowOriginE")->text(),
                 QString("http://lab.example"));
        QCOMPARE(window.findChild<QSpinBox *>("TimeOutSE2")->value(), 77);
        QVERIFY(window.findChild<QCheckBox *>("DD3CB1")->isChecked());

        // The operator moves the window and ticks boxes; the save takes them.
        window.move(150, 250);
        // click() toggles and emits clicked(), which setChecked() would not. The first two boxes
        // have no key in the file and end up as -1; DD3CB1 was loaded ticked from -1, so its click
        // stores 0.
        window.findChild<QCheckBox *>("NextStartCB")->click();
        window.findChild<QCheckBox *>("Card1EnbCB")->click();
        window.findChild<QCheckBox *>("DD3CB1")->click();
        QVERIFY(settings.save());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const IniDocument saved = IniDocument::parse(QString::fromUtf8(file.readAll()));
        QCOMPARE(saved.value("General", "Left"), QString("150"));
        QCOMPARE(saved.value("General", "Top"), QString("250"));
        QCOMPARE(saved.value("General", "AutoStart"), QString("-1"));
        QCOMPARE(saved.value("USB", "EnableCard1"), QString("-1"));
        QCOMPARE(saved.value("DigitalOUT", "DFilter3Enabled1"), QString("0"));
        // Not touched since loading: a save must also keep values the operator left alone.
        QCOMPARE(saved.value("Server", "TimeOUT2"), QString("77"));
    }
};

DORIX_TEST_SUITE(WindowSettingsTest, "window_settings_test")
#include "window_settings_test.moc"
