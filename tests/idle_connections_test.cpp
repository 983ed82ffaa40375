#include "server/CommandServer.h"
#include "support/FileLoggedProgram.h"
#include "support/IdleConnections.h"
#include "support/LoopbackClient.h"
#include "support/RequestMix.h"
#include "support/Suites.h"
#include "support/Waits.h"

#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace
{

// Many more idle connections than the program has descriptors for: the
// program gets the soft limit a desktop session or a service gets by default.
constexpr int ProgramFileLimit = 1024;
constexpr int IdleConnections = 3000;
// How many waiting connections the program keeps with that limit.
constexpr int WaitingCap = std::min(CommandServer::MaxWaitingConnections, ProgramFileLimit / 2);

} // namespace

// Clients that open connections and never finish a request (nothing sent, or a
// request abandoned on a bad card number, which keeps its connection open by
// design) must not stop the server from accepting and answering others.
class IdleConnectionsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // This process holds every client end.
        if (!raiseOwnFileLimit(IdleConnections + 256))
            QSKIP("the hard limit of open files is too low for this test");
    }

    void othersAreStillServed_data()
    {
        QTest::addColumn<QByteArray>("sentOnIdle");
        QTest::newRow("nothing sent") << QByteArray();
        QTest::newRow("abandoned requests")
            << RequestMix::get("DORIX-COMMAND/CARDx/readallinputs()");
    }
    void othersAreStillServed()
    {
        QFETCH(QByteArray, sentOnIdle);
        FileLoggedProgram program;
        program.setOpenFileLimit(ProgramFileLimit);
        QVERIFY2(program.start(), qPrintable(program.errorOutput()));

        const std::vector<int> idle = openIdleConnections(program.port(), IdleConnections);
        QCOMPARE(int(idle.size()), IdleConnections);
        // Connections already closed for room may refuse the bytes; that is fine.
        for (int fd : idle)
            if (!sentOnIdle.isEmpty())
                ::send(fd, sentOnIdle.constData(), size_t(sentOnIdle.size()), MSG_NOSIGNAL);

        // Newcomers are answered, one after the other.
        const QByteArray request = RequestMix::get("DORIX-COMMAND/CARD0/readdigitalchannel(1)");
        const QByteArray answer = RequestMix::okHead() + "false";
        for (int i = 0; i < 20; ++i)
            QCOMPARE(exchange(program.port(), request), answer);

        // The longest-idle connections made room; the latest are still open.
        // (The close may reach this end after the answer.)
        QTRY_VERIFY_WITH_TIMEOUT(closedByServer(idle.front()), WaitMs);
        QVERIFY(!closedByServer(idle.back()));

        for (int fd : idle)
            ::close(fd);
        QVERIFY(program.isRunning());
        QCOMPARE(program.stop(), 0);
    }

    // Above the cap the connection idle for the longest time goes first; a
    // request on a connection (even an abandoned one) counts as activity.
    void longestIdleIsClosedFirst()
    {
        FileLoggedProgram program;
        program.setOpenFileLimit(ProgramFileLimit);
        QVERIFY2(program.start(), qPrintable(program.errorOutput()));

        const int first = WaitingCap - 100;
        const std::vector<int> older = openIdleConnections(program.port(), first);
        QCOMPARE(int(older.size()), first);
        // Connections are accepted in order: once a later one is answered, the
        // server holds all of the older ones, and older[0]'s request below is
        // activity after theirs (not a request read at its own accept).
        QCOMPARE(
            exchange(program.port(), RequestMix::get("DORIX-COMMAND/CARD0/readdigitalchannel(1)")),
            RequestMix::okHead() + "false");
        const QByteArray abandoned = RequestMix::get("DORIX-COMMAND/CARDx/readallinputs()");
        QCOMPARE(::send(older[0], abandoned.constData(), size_t(abandoned.size()), MSG_NOSIGNAL),
                 abandoned.size());
        QTRY_VERIFY_WITH_TIMEOUT(program.errorOutput().contains("invalid integer"), WaitMs);

        // 150 more: 50 over the cap, so the 50 longest idle are closed, which
        // are older[1..50] now that older[0] has been active.
        const std::vector<int> newer = openIdleConnections(program.port(), 150);
        QCOMPARE(int(newer.size()), 150);
        QCOMPARE(
            exchange(program.port(), RequestMix::get("DORIX-COMMAND/CARD0/readdigitalchannel(1)")),
            RequestMix::okHead() + "false");

        QVERIFY(!closedByServer(older[0]));
        for (int i = 1; i <= 50; ++i)
            QTRY_VERIFY2_WITH_TIMEOUT(closedByServer(older[size_t(i)]),
                                      qPrintable(QString::number(i)), WaitMs);
        for (size_t i = 51; i < older.size(); ++i)
            QVERIFY2(!closedByServer(older[i]), qPrintable(QString::number(i)));
        for (int fd : newer)
            QVERIFY(!closedByServer(fd));

        for (int fd : older)
            ::close(fd);
        for (int fd : newer)
            ::close(fd);
        QCOMPARE(program.stop(), 0);
    }
};

DORIX_TEST_SUITE(IdleConnectionsTest, "idle_connections_test")
#include "idle_connections_test.moc"
