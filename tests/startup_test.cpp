#include "app/Startup.h"
#include "board/CardStateSampler.h"
#include "board/SimulatedBoardDriver.h"
#include "board/TracingDriver.h"
#include "platform/UserLocale.h"
#include "program/Program.h"
#include "server/ServerLifecycle.h"
#include "settings/FrontEndHooks.h"
#include "settings/SettingsFile.h"
#include "support/LoopbackClient.h"
#include "support/Suites.h"
#include "support/TestProgram.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace
{

const QString ProgramLine = "K8055 - D.O.R.I.X. - ver. 2.72b-KRT3.0";
const QString DriverLine = "(powered by K8055D.dll - ver. 2.7.2.0)";
const QString Waiting = "The server is running. Waiting for connection...";
const QString StatusOk = "Status checked - O.K.";

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The window's side of start-up, noted in one list with the log lines, so
// the order of both shows.
struct RecordingWindow : FrontEndHooks {
    QStringList events;
    void fillControlTables() override { events << "fill tables"; }
    void showMakersNotice(const QString &) override { events << "maker's notice"; }
    void setWindowCaption(const QString &text) override { events << "caption: " + text; }
    void setWindowLeft(int left) override
    {
        events << QString("left %1").arg(left);
        FrontEndHooks::setWindowLeft(left);
    }
    void setWindowTop(int top) override
    {
        events << QString("top %1").arg(top);
        FrontEndHooks::setWindowTop(top);
    }
    void rememberWindowState() override { events << "remember state"; }
};

struct Fixture {
    explicit Fixture(const QList<int> &boards) : test(boards)
    {
        QObject::connect(&test.program->log(), &ProtocolLog::lineAppended,
                         [this](const QString &line) { window.events << "log: " + line; });
        QObject::connect(&test.program->notices(), &OperatorNotices::errorReported,
                         [this](const QString &text) { errors << text; });
    }
    QTemporaryDir dir;
    TestProgram test;
    RecordingWindow window;
    QString path = dir.filePath("k8055-dorix.ini");
    SettingsFile settings{test.program->models(), test.program->texts(), test.program->notices(),
                          window, path};
    QStringList errors;
    Program &program() { return *test.program; }
    QStringList logLines()
    {
        QStringList lines;
        for (const QString &event : window.events)
            if (event.startsWith("log: "))
                lines << event.mid(5);
        return lines;
    }
};

// Saved with the automatic-start box ticked, card 1 open and the server running.
QByteArray savedRun(quint16 port, bool nextStart = true, bool serverRunning = true)
{
    return QString("[General]\nAutoStart=%1\nLeft=100\nTop=200\n"
                   "[Server]\nHostPort=%2\nAutoStart=%3\nOrigin=http://lab.example\n"
                   "TimeOUTEnable1=-1\nTimeOUT1=45\nAO1TimeOUTEnable1=-1\n"
                   "[USB]\nEnableCard0=0\nEnableCard1=-1\n"
                   "[AnalogOUT]\nA1Filter1Low1=10\nA1Filter1High1=20\nA1Filter1Enabled1=-1\n")
        .arg(nextStart ? "-1" : "0")
        .arg(port)
        .arg(serverRunning ? "-1" : "0")
        .toUtf8();
}

// A board driver that reports a version of our choosing.
class VersionDriver : public SimulatedBoardDriver
{
public:
    explicit VersionDriver(qint32 version) : SimulatedBoardDriver({}), m_version(version) {}
    qint32 Version() override { return m_version; }

private:
    qint32 m_version;
};

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // English unless a test asks for another language.
        qputenv("LC_ALL", "C");
    }

    void automaticStart_data()
    {
        QTest::addColumn<QList<int>>("boards");
        QTest::addColumn<bool>("nextStart");
        QTest::addColumn<bool>("serverWasRunning");
        QTest::addColumn<bool>("cardOpen");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QStringList>("log");

        QTest::newRow("card 1 found")
            << QList<int>{1} << true << true << true << true
            << QStringList{ProgramLine, DriverLine, "K8055 Card Addr. 1 found", StatusOk, Waiting};
        QTest::newRow("card 1 not found")
            << QList<int>{0, 2} << true << true << false << false
            << QStringList{ProgramLine, DriverLine, "K8055 Card Addr. 0 found",
                           "K8055 Card Addr. 2 found", StatusOk};
        QTest::newRow("automatic-start box unticked")
            << QList<int>{1} << false << true << false << false
            << QStringList{ProgramLine, DriverLine, "K8055 Card Addr. 1 found", StatusOk};
        QTest::newRow("server was stopped")
            << QList<int>{1} << true << false << true << false
            << QStringList{ProgramLine, DriverLine, "K8055 Card Addr. 1 found", StatusOk};
        QTest::newRow("no board") << QList<int>{} << true << true << false << false
                                  << QStringList{ProgramLine, DriverLine,
                                                 "No USB device found Error!"};
    }
    void automaticStart()
    {
        QFETCH(QList<int>, boards);
        QFETCH(bool, nextStart);
        QFETCH(bool, serverWasRunning);
        QFETCH(bool, cardOpen);
        QFETCH(bool, running);
        QFETCH(QStringList, log);
        Fixture f(boards);
        const quint16 port = freeLoopbackPort();
        writeFile(f.path, savedRun(port, nextStart, serverWasRunning));

        FormCreate(f.program(), f.window, f.settings, CommandLine());

        QCOMPARE(f.logLines(), log);
        QCOMPARE(f.program().card(1).isOpen(), cardOpen);
        QVERIFY(!f.program().card(0).isOpen());
        QCOMPARE(f.program().server().isRunning(), running);
        QVERIFY(f.errors.isEmpty());
        // The other settings are loaded whatever happens to the cards.
        QCOMPARE(f.program().server().portEdit.text(), QString::number(port));
        QCOMPARE(f.program().server().allowOriginEdit.text(), QString("http://lab.example"));
        QCOMPARE(f.program().card(1).timeOut.seconds.value(), 45);
        QVERIFY(f.program().card(1).outputFilters.isBlocked(1, 15));
        QCOMPARE(f.window.windowLeft(), 100);
        QVERIFY(f.window.events.contains("remember state"));
        if (running)
            f.program().lifecycle().WEBServerBTClick(); // stop
    }

    void windowStepsInOrder()
    {
        Fixture f({1});
        writeFile(f.path, savedRun(freeLoopbackPort()));
        FormCreate(f.program(), f.window, f.settings, CommandLine());
        QCOMPARE(f.window.events,
                 (QStringList{"fill tables", "maker's notice", "log: " + ProgramLine,
                              "caption: Control Server " + ProgramLine, "log: " + DriverLine,
                              "log: K8055 Card Addr. 1 found", "log: " + StatusOk, "left 100",
                              "top 200", "log: " + Waiting, "remember state"}));
        f.program().lifecycle().WEBServerBTClick();
    }

    void aBadSettingSkipsReopeningAndStart()
    {
        Fixture f({1});
        const quint16 port = freeLoopbackPort();
        writeFile(f.path, savedRun(port) + "[DigitIN]\nD1Disabled1=maybe\n");
        CommandLine line;
        line.origin = "http://preset.example";
        FormCreate(f.program(), f.window, f.settings, line);
        QCOMPARE(f.errors, QStringList{"\"maybe\" is not a valid boolean. (settings file \"" +
                                       QDir::toNativeSeparators(f.path) +
                                       "\", section [DigitIN], key D1Disabled1)"});
        QVERIFY(!f.program().card(1).isOpen());
        QVERIFY(!f.program().server().isRunning());
        QVERIFY(!f.window.events.contains("remember state"));
        // What was read before the bad key stays, and the presets still act.
        QCOMPARE(f.program().card(1).timeOut.seconds.value(), 45);
        QCOMPARE(f.program().server().allowOriginEdit.text(), QString("http://preset.example"));
    }

    void commandLinePortActsBeforeTheAutomaticStart()
    {
        Fixture f({1});
        // The stored port is taken; the one on the command line is free.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::Any, 0));
        writeFile(f.path, savedRun(taken.serverPort()));
        const quint16 port = freeLoopbackPort();
        CommandLine line;
        line.port = QString::number(port);
        FormCreate(f.program(), f.window, f.settings, line);
        QVERIFY(f.program().server().isRunning());
        QCOMPARE(f.program().server().portEdit.text(), QString::number(port));
        QCOMPARE(f.logLines().last(), Waiting);
        f.program().lifecycle().WEBServerBTClick();
    }

    // The stored addresses are not this machine's; the command line's are,
    // and they apply to the automatic start.
    void commandLineListenActsBeforeTheAutomaticStart()
    {
        Fixture f({1});
        const quint16 port = freeLoopbackPort();
        writeFile(f.path, savedRun(port) + "[Server]\nListen=192.0.2.1\n");
        CommandLine line;
        line.listen = "127.0.0.1";
        FormCreate(f.program(), f.window, f.settings, line);
        QVERIFY2(f.program().server().isRunning(), qPrintable(f.logLines().join(u'\n')));
        QCOMPARE(f.program().server().listeningOn(),
                 QStringList{QString("127.0.0.1:%1").arg(port)});
        f.program().lifecycle().WEBServerBTClick();
    }

    void commandLineOpensAndStartsWithoutSettings()
    {
        Fixture f({0, 3});
        CommandLine line;
        line.port = QString::number(freeLoopbackPort());
        line.open = {3};
        line.start = true;
        FormCreate(f.program(), f.window, f.settings, line);
        QVERIFY(f.program().card(3).isOpen());
        QVERIFY(!f.program().card(0).isOpen());
        QVERIFY(f.program().server().isRunning());
        QVERIFY(!QFile::exists(f.path)); // start-up writes nothing
        f.program().lifecycle().WEBServerBTClick();
    }

    // The settings file sets the sample period; the command line wins.
    void samplePeriodFromSettingsAndCommandLine()
    {
        Fixture f({0});
        writeFile(f.path, "[Server]\nSamplePeriod=200\n");
        FormCreate(f.program(), f.window, f.settings, CommandLine());
        QCOMPARE(f.program().stateSampler().period(), 200);

        Fixture g({0});
        writeFile(g.path, "[Server]\nSamplePeriod=5000\n"); // clamped as a spin edit would
        CommandLine line;
        FormCreate(g.program(), g.window, g.settings, line);
        QCOMPARE(g.program().stateSampler().period(), SamplePeriod::MaxMs);
        line.samplePeriod = 30;
        Fixture h({0});
        writeFile(h.path, "[Server]\nSamplePeriod=200\n");
        FormCreate(h.program(), h.window, h.settings, line);
        QCOMPARE(h.program().stateSampler().period(), 30);
    }

    void searchLogsInTheUsersLanguage_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("foundLine");
        QTest::newRow("de") << QByteArray("de_DE.UTF-8") << "Karte 2 gefunden";
        QTest::newRow("en ignores lng/en.ini")
            << QByteArray("en_US.UTF-8") << "K8055 Card Addr. 2 found";
    }
    void searchLogsInTheUsersLanguage()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QString, foundLine);
        if (!platform::userLocale().abbreviatedLanguageName.empty())
            QSKIP("the language follows the system's user locale, which a process cannot change "
                  "for itself");
        QTemporaryDir cwd;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(cwd.path()));
        writeFile("lng/de.ini", "[Texts]\nUSB_Found=Karte %A gefunden\n");
        writeFile("lng/en.ini", "[Texts]\nUSB_Found=Changed %A\n");
        qputenv("LC_ALL", locale);
        Fixture f({2});
        FormCreate(f.program(), f.window, f.settings, CommandLine());
        qputenv("LC_ALL", "C");
        QDir::setCurrent(previous);
        QCOMPARE(f.logLines().value(2), foundLine);
    }

    void driverVersionLine_data()
    {
        QTest::addColumn<quint32>("version");
        QTest::addColumn<QString>("line");
        QTest::newRow("4.0.0.0") << 0x04000000u << "(powered by K8055D.dll - ver. 4.0.0.0)";
        QTest::newRow("1.2.3.4") << 0x01020304u << "(powered by K8055D.dll - ver. 1.2.3.4)";
        QTest::newRow("high bit") << 0xFF00FE01u << "(powered by K8055D.dll - ver. 255.0.254.1)";
    }
    void driverVersionLine()
    {
        QFETCH(quint32, version);
        QFETCH(QString, line);
        Program program(std::make_unique<VersionDriver>(qint32(version)));
        FrontEndHooks headless;
        QTemporaryDir dir;
        SettingsFile settings(program.models(), program.texts(), program.notices(), headless,
                              dir.filePath("x.ini"));
        FormCreate(program, headless, settings, CommandLine());
        QCOMPARE(program.log().lines().value(1), line);
    }

    // Boards 0 and 2 found, only card 0 open: both are cleared and closed,
    // card 0 first, after the settings are on disk.
    void closeClearsEveryFoundBoardAfterSaving()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("k8055-dorix.ini");
        QStringList calls;
        auto driver = std::make_unique<TracingDriver>(
            std::make_unique<SimulatedBoardDriver>(QList<int>{0, 2}), [&](const QString &call) {
                calls << (QFile::exists(path) ? "saved: " : "") + call.section(" = ", 0, 0);
            });
        Program program(std::move(driver));
        FrontEndHooks headless;
        SettingsFile settings(program.models(), program.texts(), program.notices(), headless, path);
        FormCreate(program, headless, settings, CommandLine());
        program.card(0).openBox.setChecked(true);
        calls.clear();

        CloseSequence close(program.models().cards(), program.driver(), settings);
        close.run();
        close.run(); // a second request (signal after the window closed) does nothing
        QCOMPARE(calls, (QStringList{"saved: SetCurrentDevice(0)", "saved: ClearAllAnalog()",
                                     "saved: ClearAllDigital()", "saved: CloseDevice()",
                                     "saved: SetCurrentDevice(2)", "saved: ClearAllAnalog()",
                                     "saved: ClearAllDigital()", "saved: CloseDevice()"}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        QVERIFY(saved.contains("EnableCard0=-1"));
        QVERIFY(saved.contains("EnableCard2=0"));

        // Whoever is told of a cleared board (the MQTT bridge) is told
        // between the clearing and the close, and may read the board.
        calls.clear();
        CloseSequence told(program.models().cards(), program.driver(), settings);
        told.setCardCleared([&](int card) {
            calls << QStringLiteral("cleared %1").arg(card);
            program.driver().SetCurrentDevice(0);
        });
        told.run();
        QCOMPARE(calls,
                 (QStringList{"saved: SetCurrentDevice(0)", "saved: ClearAllAnalog()",
                              "saved: ClearAllDigital()", "cleared 0", "saved: SetCurrentDevice(0)",
                              "saved: SetCurrentDevice(0)", "saved: CloseDevice()",
                              "saved: SetCurrentDevice(2)", "saved: ClearAllAnalog()",
                              "saved: ClearAllDigital()", "cleared 2", "saved: SetCurrentDevice(0)",
                              "saved: SetCurrentDevice(2)", "saved: CloseDevice()"}));
    }

    void closeWithoutBoardsOnlySaves()
    {
        TestProgram test(QList<int>{});
        test.search();
        QTemporaryDir dir;
        FrontEndHooks headless;
        SettingsFile settings(test.program->models(), test.program->texts(),
                              test.program->notices(), headless, dir.filePath("x.ini"));
        FormClose(test.program->models().cards(), test.program->driver(), settings);
        QVERIFY(test.recorder->calls.isEmpty());
        QVERIFY(QFile::exists(dir.filePath("x.ini")));
    }
};

DORIX_TEST_SUITE(StartupTest, "startup_test")
#include "startup_test.moc"
