/*
 * Drives the server through its start, stop and restart handlers and checks what an operator would
 * see: the lines of the log, the indicator and the button text. Real loopback connections show
 * whether the port is open, whatever the program says about itself. One handler, WEBServerBTClick,
 * both starts and stops, so its effect depends on the state before the call. Tests of refused
 * starts begin with a stopped program, the others with a server that is already running.
 */
#include "server/CommandServer.h"
#include "server/ServerLifecycle.h"
#include "support/LoopbackClient.h"
#include "support/RunningServer.h"
#include "support/Suites.h"
#include "support/TestProgram.h"
#include "support/Waits.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace
{

// These texts are compared whole and in order with the log, so a change of wording in the program
// has to be made here too.
const QString Waiting = QStringLiteral("The server is running. Waiting for connection...");
const QString Stopped = QStringLiteral("Server stopped");
const QString Problem = QStringLiteral("Problem with the start of server");
const QString NoStart = QStringLiteral("Server can not start!");
const QString Connect = QStringLiteral("First connect the K8055 board...");
const QString Restart =
    QStringLiteral("An unexpected error occurred - the server will be restarted!");

// The connection lasts only for this call; the temporary client is gone when it returns.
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
        Program &program = server.program();
        QVERIFY(program.server().isRunning());
        QVERIFY(program.server().indicatorGreen());
        QCOMPARE(program.server().serverButton.text(), QStringLiteral("STOP Server"));
        QVERIFY(accepts(server.port));

        // The server is running, so this click stops it. The Waiting line in the log stems from
        // the start made by RunningServer.
        program.lifecycle().WEBServerBTClick();
        QCOMPARE(program.log().lines(), (QStringList{Waiting, Stopped}));
        QVERIFY(!program.server().isRunning());
        QVERIFY(!program.server().indicatorGreen());
        QCOMPARE(program.server().serverButton.text(), QStringLiteral("START Server"));
        QVERIFY(!accepts(server.port));
    }

    // A start with no card open is refused with two lines, the refusal and then what to do about
    // it.
    void noOpenCard()
    {
        TestProgram test;
        test.program->lifecycle().WEBServerBTClick();
        QCOMPARE(test.program->log().lines(), (QStringList{NoStart, Connect}));
        QVERIFY(!test.program->server().isRunning());
        QVERIFY(!test.program->server().indicatorGreen());
        QCOMPARE(test.program->server().serverButton.text(), QStringLiteral("START Server"));
    }

    void portInUse()
    {
        // Holds a port chosen by the system until the test ends, so the start below is bound to
        // collide with it.
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost));
        TestProgram test;
        // Without this flag the start would be refused for the missing card before the port
        // matters.
        test.program->server().setOpenCardFlag(true);
        test.program->server().portEdit.setText(QString::number(other.serverPort()));
        test.program->lifecycle().WEBServerBTClick();
        // The reason is the system's own wording ("Address already in use").
        const QStringList lines = test.program->log().lines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.value(0), Problem);
        const QString prefix = QString("cannot listen on 0.0.0.0:%1: ").arg(other.serverPort());
        // The size check demands that some reason follows the prefix, without fixing its wording,
        // which differs between systems.
        QVERIFY2(lines.value(1).startsWith(prefix) && lines.value(1).size() > prefix.size(),
                 qPrintable(lines.value(1)));
        QVERIFY(!test.program->server().isRunning());
        QVERIFY(!test.program->server().indicatorGreen());
        QCOMPARE(test.program->server().serverButton.text(), QStringLiteral("START Server"));
    }

    void portOutsideTheRange_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("0") << "0";
        QTest::newRow("negative") << "-80";
        QTest::newRow("above 65535") << "65536";
        // 73616 - 65536 = 8080, so a check made after narrowing to quint16 would let this value
        // pass. The message must also show the number as typed.
        QTest::newRow("wraps to a valid port when cut to 16 bits") << "73616";
    }
    void portOutsideTheRange()
    {
        QFETCH(QString, port);
        TestProgram test;
        test.program->server().setOpenCardFlag(true);
        test.program->server().portEdit.setText(port);
        test.program->lifecycle().WEBServerBTClick();
        QCOMPARE(test.program->log().lines(),
                 (QStringList{Problem, QString("port %1 is not one of 1..65535").arg(port)}));
        QVERIFY(!test.program->server().isRunning());
        QVERIFY(!test.program->commandServer().isListening());
    }

    // Text that is no number takes another path than a number out of range: one operator notice
    // and no log line. "80a" must not be read as 80.
    void portTextNotANumber()
    {
        TestProgram test;
        test.program->server().setOpenCardFlag(true);
        test.program->server().portEdit.setText(QStringLiteral("80a"));
        // The spy has to be connected before the click, as it records only signals emitted after
        // that.
        QSignalSpy errors(&test.program->notices(), &OperatorNotices::errorReported);
        test.program->lifecycle().WEBServerBTClick();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("\"80a\" is an invalid integer"));
        QVERIFY(test.program->log().lines().isEmpty());
        QVERIFY(!test.program->server().isRunning());
        QCOMPARE(test.program->server().serverButton.text(), QStringLiteral("START Server"));
    }

    // Editing the port leaves a running server where it is; the text is used at the next start.
    void portChangeTakesEffectAtTheNextStart()
    {
        RunningServer server;
        const quint16 newPort = freeLoopbackPort();
        server.program().server().portEdit.setText(QString::number(newPort));
        QVERIFY(accepts(server.port));
        QVERIFY(!accepts(newPort));
        // The first click stops the server on the old port, the second starts it on the new one.
        server.program().lifecycle().WEBServerBTClick();
        server.program().lifecycle().WEBServerBTClick();
        QVERIFY(server.program().server().isRunning());
        QVERIFY(accepts(newPort));
        QVERIFY(!accepts(server.port));
    }

    void restartListensAgainASecondLater()
    {
        RunningServer server;
        Program &program = server.program();
        // The stop takes effect within this call; only the new start is left to timer1.
        program.lifecycle().ServerRestart();
        QCOMPARE(program.log().lines(), (QStringList{Waiting, Stopped, Restart}));
        QVERIFY(!program.server().isRunning());
        QVERIFY(!program.server().indicatorGreen());
        QCOMPARE(program.server().serverButton.text(), QStringLiteral("START Server"));
        QVERIFY(program.lifecycle().timer1().isActive());
        QCOMPARE(program.lifecycle().timer1().interval(), 1000);
        QVERIFY(!accepts(server.port));

        // The timer needs a running event loop, which this macro provides while it waits. Up to
        // here none has run, so the checks above see the pause itself.
        QTRY_VERIFY_WITH_TIMEOUT(program.server().isRunning(), WaitMs);
        QCOMPARE(program.log().lines(), (QStringList{Waiting, Stopped, Restart, Waiting}));
        QVERIFY(program.server().indicatorGreen());
        QVERIFY(!program.lifecycle().timer1().isActive());
        QVERIFY(accepts(server.port));
    }

    void restartWithNoCardOpenAnyMore()
    {
        RunningServer server;
        Program &program = server.program();
        program.lifecycle().ServerRestart();
        // The card goes away during the pause. The start made by the timer meets the same check as
        // a click and logs the same two lines.
        program.server().setOpenCardFlag(false);
        QTRY_VERIFY_WITH_TIMEOUT(!program.lifecycle().timer1().isActive(), WaitMs);
        QCOMPARE(program.log().lines(), (QStringList{Waiting, Stopped, Restart, NoStart, Connect}));
        QVERIFY(!program.server().isRunning());
    }

    // A manual start does not cancel the pending timer. When it fires, it acts like another click:
    // it finds the server running and stops it, hence the second Stopped line.
    void manualStartWhileRestartPendingIsUndoneByTheTimer()
    {
        RunningServer server;
        Program &program = server.program();
        program.lifecycle().ServerRestart();
        program.lifecycle().WEBServerBTClick();
        QVERIFY(program.server().isRunning());
        QVERIFY(program.lifecycle().timer1().isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!program.lifecycle().timer1().isActive(), WaitMs);
        QCOMPARE(program.log().lines(), (QStringList{Waiting, Stopped, Restart, Waiting, Stopped}));
        QVERIFY(!program.server().isRunning());
        QVERIFY(!accepts(server.port));
    }

    void badPortTextDuringRestartIsReportedOnce()
    {
        RunningServer server;
        Program &program = server.program();
        QSignalSpy errors(&program.notices(), &OperatorNotices::errorReported);
        program.lifecycle().ServerRestart();
        program.server().portEdit.setText(QStringLiteral("x"));
        QTRY_VERIFY_WITH_TIMEOUT(!program.lifecycle().timer1().isActive(), WaitMs);
        // One notice with the timer already off shows that the failed start is not tried again
        // every second.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(program.log().lines(), (QStringList{Waiting, Stopped, Restart}));
        QVERIFY(!program.server().isRunning());
    }

    // With cards 0 and 1 open, closing card 0 changes nothing for the server. Closing card 1
    // leaves none open and stops it without a click on the button.
    void closingTheLastOpenCardStopsTheServer()
    {
        RunningServer server({0, 1});
        Program &program = server.program();
        program.card(0).openBox.setChecked(false);
        QVERIFY(program.server().isRunning());
        program.card(1).openBox.setChecked(false);
        QCOMPARE(program.log().lines(), (QStringList{Waiting, Stopped}));
        QVERIFY(!program.server().isRunning());
        QVERIFY(!accepts(server.port));
    }

    void clearProtocol()
    {
        TestProgram test;
        test.program->log().append(QStringLiteral("one"));
        test.program->log().append(QStringLiteral("two"));
        test.program->lifecycle().ClearProtocolBTClick();
        QVERIFY(test.program->log().lines().isEmpty());
        // No card is open, so this click logs a refusal. Finding it as the first line shows that
        // the old lines are gone and that the log still takes new ones.
        test.program->lifecycle().WEBServerBTClick();
        QCOMPARE(test.program->log().lines().first(), NoStart);
    }
};

DORIX_TEST_SUITE(ServerLifecycleTest, "server_lifecycle_test")
#include "server_lifecycle_test.moc"
