#include "settings/FrontEndHooks.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLocation.h"
#include "support/Suites.h"
#include "support/TestProgram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// A program and a settings file in a fresh home's configuration folder, which
// the save is to create, with the errors it reports.
struct ConfigFolderFixture {
    QTemporaryDir home;
    QString path = home.filePath(".config/k8055-dorix/k8055-dorix.ini");
    TestProgram test;
    FrontEndHooks window;
    SettingsFile settings{
        test.program->models(), test.program->texts(), test.program->notices(), window, path, true};
    QStringList errors;

    ConfigFolderFixture()
    {
        QObject::connect(&test.program->notices(), &OperatorNotices::errorReported,
                         [this](const QString &text) { errors << text; });
    }
};

} // namespace

class SettingsLocationTest : public QObject
{
    Q_OBJECT
private slots:
    // Beside a program whose folder the user may write (a local build), in
    // the user's configuration folder for an installed one.
    void whereTheSettingsLie_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("xdgConfigHome");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("besideProgram");
        QTest::newRow("writable program folder")
            << "/home/u/dorix/build/src/app/k8055-dorix" << true << "/home/u/cfg"
            << "/home/u/dorix/build/src/app/k8055-dorix.ini" << true;
        QTest::newRow("installed, XDG_CONFIG_HOME set")
            << "/usr/bin/k8055-dorix" << false << "/home/u/cfg"
            << "/home/u/cfg/k8055-dorix/k8055-dorix.ini" << false;
        QTest::newRow("installed, XDG_CONFIG_HOME unset")
            << "/usr/bin/k8055-dorix" << false << ""
            << "/home/u/.config/k8055-dorix/k8055-dorix.ini" << false;
        QTest::newRow("installed, XDG_CONFIG_HOME relative (ignored)")
            << "/usr/bin/k8055-dorix" << false << "cfg"
            << "/home/u/.config/k8055-dorix/k8055-dorix.ini" << false;
    }
    void whereTheSettingsLie()
    {
        QFETCH(QString, program);
        QFETCH(bool, writable);
        QFETCH(QString, xdgConfigHome);
        QFETCH(QString, path);
        QFETCH(bool, besideProgram);
        const SettingsLocation where =
            settingsLocationFor(program, writable, xdgConfigHome, "/home/u");
        QCOMPARE(where.path, path);
        QCOMPARE(where.besideProgram, besideProgram);
        QCOMPARE(where.createFolder, !besideProgram);
    }

    void aNamedFileIsUsedAsGiven()
    {
        const SettingsLocation where = settingsLocation(QString("/var/lib/k8055-dorix/x.ini"));
        QCOMPARE(where.path, QString("/var/lib/k8055-dorix/x.ini"));
        QVERIFY(!where.besideProgram);
        QVERIFY(!where.createFolder);
    }

    // The configuration folder need not exist: nothing is reported at the
    // start and the first save makes it.
    void theFirstSaveCreatesTheConfigurationFolder()
    {
        ConfigFolderFixture f;
        QVERIFY(f.settings.load().complete);
        QCOMPARE(f.errors, QStringList());
        QVERIFY(f.settings.save());
        QCOMPARE(f.errors, QStringList());
        QFile saved(f.path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().contains("[Server]\nHostPort=8080\n"));
    }

    // Where the folder cannot be made, the save fails and says so.
    void aFolderThatCannotBeMadeIsReported()
    {
        ConfigFolderFixture f;
        QFile blocker(f.home.filePath(".config"));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        QVERIFY(!f.settings.save());
        QCOMPARE(f.errors.size(), 1);
        QVERIFY2(f.errors[0].contains("cannot be created"), qPrintable(f.errors[0]));
        QVERIFY(f.errors[0].contains(f.path));
    }
};

DORIX_TEST_SUITE(SettingsLocationTest, "settings_location_test")
#include "settings_location_test.moc"
