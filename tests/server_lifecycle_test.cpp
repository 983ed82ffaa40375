#include "server/CommandServer.h"
#include "server/ServerLifecycle.h"
#include "support/LoopbackClient.h"
#include "support/RunningServer.h"
#include "support/TestCore.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace
{

const QString Waiting = QStringLiteral("The server is running. Waiting for connection...");
const QString Stopped = QStringLiteral("Server stopped");
const QString Problem = QStringLiteral("Problem with the start of server");
const QString NoStart = QStringLiteral("Server can not start!");
const QString Connect = QStringLiteral("First connect the K8055 board...");
const QString Restart =
    QStringLiteral("An unexpected error occurred - the server will be restarted!");

bool accepts(quint16 port)
{
    return LoopbackClient(port).isConnected();
}

} // namespace

// Start, stop, refusals and the self-restart, as the protocol log and the
// server controls show them.
class ServerLifecycleTest : public QObject
{
    Q_OBJECT
private slots:
    void startThenStop()
    {
        RunningServer server;
        Core &core = server.core();
        QVERIFY(core.server().isRunning());
        QVERIFY(core.server().indicatorGreen());
        QCOMPARE(core.server().serverButton.text(), QStringLiteral("STOP Server"));
        QVERIFY(accepts(server.port));

        core.lifecycle().WEBServerBTClick();
        QCOMPARE(core.log().lines(), (QStringList{Waiting, Stopped}));
        QVERIFY(!core.server().isRunning());
        QVERIFY(!core.server().indicatorGreen());
        QCOMPARE(core.server().serverButton.text(), QStringLiteral("START Server"));
        QVERIFY(!accepts(server.port));
    }

    void noOpenCard()
    {
        TestCore test;
        test.core->lifecycle().WEBServerBTClick();
        QCOMPARE(test.core->log().lines(), (QStringList{NoStart, Connect}));
        QVERIFY(!test.core->server().isRunning());
        QVERIFY(!test.core->server().indicatorGreen());
        QCOMPARE(test.core->server().serverButton.text(), QStringLiteral("START Server"));
    }

    void portInUse()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost));
        TestCore test;
        test.core->server().setOpenCardFlag(true);
        test.core->server().portEdit.setText(QString::number(other.serverPort()));
        test.core->lifecycle().WEBServerBTClick();
        QCOMPARE(test.core->log().lines(), QStringList{Problem});
        QVERIFY(!test.core->server().isRunning());
        QVERIFY(!test.core->server().indicatorGreen());
        QCOMPARE(test.core->server().serverButton.text(), QStringLiteral("START Server"));
    }

    void portOutsideTheRange_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("0") << "0";
        QTest::newRow("negative") << "-80";
        QTest::newRow("above 65535") << "65536";
        QTest::newRow("wraps to a valid port when cut to 16 bits") << "73616";
    }
    void portOutsideTheRange()
    {
        QFETCH(QString, port);
        TestCore test;
        test.core->server().setOpenCardFlag(true);
        test.core->server().portEdit.setText(port);
        test.core->lifecycle().WEBServerBTClick();
        QCOMPARE(test.core->log().lines(), QStringList{Problem});
        QVERIFY(!test.core->server().isRunning());
        QVERIFY(!test.core->commandServer().isListening());
    }

    void portTextNotANumber()
    {
        TestCore test;
        test.core->server().setOpenCardFlag(true);
        test.core->server().portEdit.setText(QStringLiteral("80a"));
        QSignalSpy errors(test.core.get(), &Core::errorReported);
        test.core->lifecycle().WEBServerBTClick();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("\"80a\" is an invalid integer"));
        QVERIFY(test.core->log().lines().isEmpty());
        QVERIFY(!test.core->server().isRunning());
        QCOMPARE(test.core->server().serverButton.text(), QStringLiteral("START Server"));
    }

    void portChangeTakesEffectAtTheNextStart()
    {
        RunningServer server;
        const quint16 newPort = freeLoopbackPort();
        server.core().server().portEdit.setText(QString::number(newPort));
        QVERIFY(accepts(server.port));
        QVERIFY(!accepts(newPort));
        server.core().lifecycle().WEBServerBTClick();
        server.core().lifecycle().WEBServerBTClick();
        QVERIFY(server.core().server().isRunning());
        QVERIFY(accepts(newPort));
        QVERIFY(!accepts(server.port));
    }

    void restartListensAgainASecondLater()
    {
        RunningServer server;
        Core &core = server.core();
        core.lifecycle().ServerRestart();
        QCOMPARE(core.log().lines(), (QStringList{Waiting, Stopped, Restart}));
        QVERIFY(!core.server().isRunning());
        QVERIFY(!core.server().indicatorGreen());
        QCOMPARE(core.server().serverButton.text(), QStringLiteral("START Server"));
        QVERIFY(core.lifecycle().timer1().isActive());
        QCOMPARE(core.lifecycle().timer1().interval(), 1000);
        QVERIFY(!accepts(server.port));

        QTRY_VERIFY_WITH_TIMEOUT(core.server().isRunning(), 5000);
        QCOMPARE(core.log().lines(), (QStringList{Waiting, Stopped, Restart, Waiting}));
        QVERIFY(core.server().indicatorGreen());
        QVERIFY(!core.lifecycle().timer1().isActive());
        QVERIFY(accepts(server.port));
    }

    void restartWithNoCardOpenAnyMore()
    {
        RunningServer server;
        Core &core = server.core();
        core.lifecycle().ServerRestart();
        core.server().setOpenCardFlag(false);
        QTRY_VERIFY_WITH_TIMEOUT(!core.lifecycle().timer1().isActive(), 5000);
        QCOMPARE(core.log().lines(), (QStringList{Waiting, Stopped, Restart, NoStart, Connect}));
        QVERIFY(!core.server().isRunning());
    }

    void manualStartWhileRestartPendingIsUndoneByTheTimer()
    {
        RunningServer server;
        Core &core = server.core();
        core.lifecycle().ServerRestart();
        core.lifecycle().WEBServerBTClick();
        QVERIFY(core.server().isRunning());
        QVERIFY(core.lifecycle().timer1().isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!core.lifecycle().timer1().isActive(), 5000);
        QCOMPARE(core.log().lines(), (QStringList{Waiting, Stopped, Restart, Waiting, Stopped}));
        QVERIFY(!core.server().isRunning());
        QVERIFY(!accepts(server.port));
    }

    void badPortTextDuringRestartIsReportedOnce()
    {
        RunningServer server;
        Core &core = server.core();
        QSignalSpy errors(&core, &Core::errorReported);
        core.lifecycle().ServerRestart();
        core.server().portEdit.setText(QStringLiteral("x"));
        QTRY_VERIFY_WITH_TIMEOUT(!core.lifecycle().timer1().isActive(), 5000);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(core.log().lines(), (QStringList{Waiting, Stopped, Restart}));
        QVERIFY(!core.server().isRunning());
    }

    void closingTheLastOpenCardStopsTheServer()
    {
        RunningServer server({0, 1});
        Core &core = server.core();
        core.card(0).openBox.setChecked(false);
        QVERIFY(core.server().isRunning());
        core.card(1).openBox.setChecked(false);
        QCOMPARE(core.log().lines(), (QStringList{Waiting, Stopped}));
        QVERIFY(!core.server().isRunning());
        QVERIFY(!accepts(server.port));
    }

    void clearProtocol()
    {
        TestCore test;
        test.core->log().append(QStringLiteral("one"));
        test.core->log().append(QStringLiteral("two"));
        test.core->lifecycle().ClearProtocolBTClick();
        QVERIFY(test.core->log().lines().isEmpty());
        test.core->lifecycle().WEBServerBTClick();
        QCOMPARE(test.core->log().lines().first(), NoStart);
    }
};

QTEST_GUILESS_MAIN(ServerLifecycleTest)
#include "server_lifecycle_test.moc"
