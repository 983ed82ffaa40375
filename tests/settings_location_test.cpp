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
    // An installed program (its data folder beside its bin folder) keeps its
    // settings in the configuration folder even where it may write its own
    // folder, as root may; one in a build tree keeps them beside itself while
    // its folder is writable. The tree is made in a temporary folder, "~"
    // stands for the home and "cfg" for an absolute XDG_CONFIG_HOME.
    void whereTheSettingsLie_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("xdgConfigHome");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("besideProgram");
        const QString build = "build/src/app/k8055-dorix";
        const QString installed = "usr/bin/k8055-dorix";
        const QString inConfig = "cfg/k8055-dorix/k8055-dorix.ini";
        const QString inHome = "~/.config/k8055-dorix/k8055-dorix.ini";
        QTest::newRow("build tree, writable") << build << true << "cfg"
                                              << "build/src/app/k8055-dorix.ini" << true;
        QTest::newRow("build tree, not writable") << build << false << "cfg" << inConfig << false;
        QTest::newRow("installed, writable (root)")
            << installed << true << "cfg" << inConfig << false;
        QTest::newRow("installed, not writable")
            << installed << false << "cfg" << inConfig << false;
        QTest::newRow("installed, XDG_CONFIG_HOME unset")
            << installed << true << "" << inHome << false;
        QTest::newRow("installed, XDG_CONFIG_HOME relative (ignored)")
            << installed << false << "relative" << inHome << false;
    }
    void whereTheSettingsLie()
    {
        QFETCH(QString, program);
        QFETCH(bool, writable);
        QFETCH(QString, xdgConfigHome);
        QFETCH(QString, path);
        QFETCH(bool, besideProgram);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("usr/share/k8055-dorix"));
        QVERIFY(QDir(root.path()).mkpath("build/src/app"));
        const QString home = root.filePath("home");
        const auto inTree = [&](const QString &relative) {
            if (relative.startsWith("~/"))
                return home + relative.mid(1);
            return relative == "relative" || relative.isEmpty() ? relative
                                                                : root.filePath(relative);
        };
        const SettingsLocation where =
            settingsLocationFor(inTree(program), writable, inTree(xdgConfigHome), home);
        QCOMPARE(where.path, inTree(path));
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
