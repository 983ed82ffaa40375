// Which addresses the server listens on, and that clients over IPv6 are
// served, logged and limited as clients over IPv4 are.
#include "core/ProtocolLog.h"
#include "server/CommandServer.h"
#include "server/EventStreams.h"
#include "server/ListenAddresses.h"
#include "server/Responses.h"
#include "server/ServerLifecycle.h"
#include "support/LoopbackClient.h"
#include "support/RequestMix.h"
#include "support/RunningServer.h"
#include "support/Suites.h"
#include "support/TestProgram.h"

#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <list>
#include <memory>

namespace
{

const QString Problem = QStringLiteral("Problem with the start of server");
const QByteArray ReadInputs = RequestMix::plainGet("DORIX-COMMAND/CARD0/readallinputs()");

QStringList addressTexts(const ListenPlan &plan)
{
    QStringList texts;
    for (const ListenItem &item : plan.items)
        for (const ListenAddress &address : item.addresses)
            texts << address.text;
    return texts;
}

bool answered(const char *address, quint16 port)
{
    return exchange(address, port, ReadInputs).startsWith(RequestMix::okHead());
}

bool needsIPv6(const QString &text)
{
    return text.contains(u':');
}

// A peer's address as the system lays it out.
platform::SocketAddress peer(int family, const char *text)
{
    sockaddr_storage address{};
    address.ss_family = sa_family_t(family);
    void *bytes = family == AF_INET
                      ? static_cast<void *>(&reinterpret_cast<sockaddr_in &>(address).sin_addr)
                      : static_cast<void *>(&reinterpret_cast<sockaddr_in6 &>(address).sin6_addr);
    ::inet_pton(family, text, bytes);
    platform::SocketAddress peer;
    std::memcpy(peer.bytes.data(), &address, sizeof address);
    peer.length = sizeof address;
    return peer;
}

// A resolver that answers only when the test says so, as one whose name
// server does not answer keeps a look-up waiting; every name stands for
// 127.0.0.1. Copies share one state: the test's, the server's and those of
// the look-ups under way.
struct HeldResolver {
    struct State {
        QSemaphore asked;
        QSemaphore answer;
        std::atomic<int> answered{0};
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    NameResolver resolver() const
    {
        return [state = state](const std::string &, std::uint16_t port) {
            state->asked.release();
            // Bounded, so that a look-up made on the event loop's own thread
            // fails the test instead of hanging it.
            state->answer.tryAcquire(1, WaitMs);
            ++state->answered;
            return platform::resolveAddresses("127.0.0.1", port, true);
        };
    }
    // No look-up holds the resolver any more: each has handed its answer on.
    bool lookUpsOver(int holdersBesideThem) const { return state.use_count() == holdersBesideThem; }
};

// A program with card 0 open whose listen address is a name, looked up by a
// held resolver.
struct NamedStart {
    NamedStart()
    {
        test.open({0});
        server().portEdit.setText(QString::number(port));
        server().setListenAddresses(QStringLiteral("lab-pc.example"));
        test.program->lifecycle().setNameResolver(held.resolver());
        test.program->log().clear();
    }
    ServerModel &server() { return test.program->server(); }
    ServerLifecycle &lifecycle() { return test.program->lifecycle(); }
    // The test's resolver, the server's and those of the look-ups under way.
    bool lookUpsOver() const { return held.lookUpsOver(2); }

    TestProgram test;
    HeldResolver held;
    const quint16 port = freeLoopbackPort();
};

} // namespace

class ListenAddressesTest : public QObject
{
    Q_OBJECT
private slots:
    // exact: the plan holds these addresses and no other; else at least these.
    void plans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QString>("error");
        QTest::newRow("none given: every IPv4 address")
            << "" << QStringList{"0.0.0.0"} << true << "";
        QTest::newRow("IPv4 and IPv6, spaces")
            << " 127.0.0.1 , ::1 " << QStringList{"127.0.0.1", "::1"} << true << "";
        QTest::newRow("IPv6 in brackets") << "[::1]" << QStringList{"::1"} << true << "";
        QTest::newRow("every IPv6 address") << "::" << QStringList{"::"} << true << "";
        QTest::newRow("twice is once")
            << "127.0.0.1,127.0.0.1" << QStringList{"127.0.0.1"} << true << "";
        QTest::newRow("a name resolves") << "localhost" << QStringList{"127.0.0.1"} << false << "";
        QTest::newRow("a name that does not resolve")
            << "127.0.0.1,no-such-host.invalid" << QStringList{} << true
            << "the listen address \"no-such-host.invalid\" is neither an IP address nor a name "
               "that resolves";
    }
    void plans()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, addresses);
        QFETCH(bool, exact);
        QFETCH(QString, error);
        const ListenPlan plan = listenPlan(text, 8080);
        if (error.isEmpty())
            QCOMPARE(plan.error, QString());
        else
            QVERIFY2(plan.error.startsWith(error), qPrintable(plan.error));
        const QStringList found = addressTexts(plan);
        if (exact)
            QCOMPARE(found, addresses);
        for (const QString &address : addresses)
            QVERIFY2(found.contains(address), qPrintable(found.join(u' ')));
    }

    void endpointsAndPeers()
    {
        QCOMPARE(endpointText("127.0.0.1", 8080), QString("127.0.0.1:8080"));
        QCOMPARE(endpointText("::1", 8080), QString("[::1]:8080"));
        QCOMPARE(peerAddressText(peer(AF_INET, "192.0.2.7")), QString("192.0.2.7"));
        QCOMPARE(peerAddressText(peer(AF_INET6, "2001:db8:0:0:0:0:0:1")), QString("2001:db8::1"));
        // An IPv4 client of an IPv6 socket is the same client as over IPv4.
        QCOMPARE(peerAddressText(peer(AF_INET6, "::ffff:192.0.2.7")), QString("192.0.2.7"));
    }

    // Clients on the addresses listened on are answered; others cannot connect.
    void servesTheChosenAddresses_data()
    {
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QStringList>("answered");
        QTest::addColumn<QStringList>("refused");
        QTest::newRow("default: every IPv4 address")
            << "" << QStringList{"127.0.0.1", "127.0.0.2"} << QStringList{"::1"};
        QTest::newRow("one IPv4 address")
            << "127.0.0.1" << QStringList{"127.0.0.1"} << QStringList{"127.0.0.2"};
        QTest::newRow("IPv6 loopback only")
            << "::1" << QStringList{"::1"} << QStringList{"127.0.0.1"};
        QTest::newRow("both loopbacks")
            << "127.0.0.1,::1" << QStringList{"127.0.0.1", "::1"} << QStringList{"127.0.0.2"};
        QTest::newRow("every IPv4 and every IPv6 address side by side")
            << "0.0.0.0,::" << QStringList{"127.0.0.1", "127.0.0.2", "::1"} << QStringList{};
        QTest::newRow("a name") << "localhost" << QStringList{"127.0.0.1"}
                                << QStringList{"127.0.0.2"};
    }
    void servesTheChosenAddresses()
    {
        QFETCH(QString, listen);
        QFETCH(QStringList, answered);
        QFETCH(QStringList, refused);
        if (needsIPv6(listen + answered.join(u' ') + refused.join(u' ')) && !hasIPv6Loopback())
            QSKIP("this machine has no IPv6 loopback address (::1)");
        RunningServer server({0}, listen);
        QVERIFY2(server.listening(), qPrintable(server.program().log().lines().join(u'\n')));
        for (const QString &address : answered)
            QVERIFY2(::answered(qPrintable(address), server.port), qPrintable(address));
        for (const QString &address : refused)
            QVERIFY2(!LoopbackClient(qPrintable(address), server.port).isConnected(),
                     qPrintable(address));
    }

    // The start fails, says which address is why, and nothing listens, not
    // even on the addresses that could be listened on.
    void startFailsNamingTheAddress_data()
    {
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QString>("error");
        QTest::newRow("address of another machine")
            << "127.0.0.1,192.0.2.1"
            << "cannot listen on 192.0.2.1:%1: the address is not one of this machine's";
        QTest::newRow("name that does not resolve")
            << "127.0.0.1,no-such-host.invalid"
            << "the listen address \"no-such-host.invalid\" is neither an IP address nor a name "
               "that resolves";
        QTest::newRow("a wildcard and an address in it")
            << "0.0.0.0,127.0.0.1"
            << "cannot listen on 127.0.0.1:%1: Address already in use";
    }
    void startFailsNamingTheAddress()
    {
        QFETCH(QString, listen);
        QFETCH(QString, error);
        TestProgram test;
        const quint16 port = freeLoopbackPort();
        error.replace("%1", QString::number(port));
        test.program->server().setOpenCardFlag(true);
        test.program->server().portEdit.setText(QString::number(port));
        test.program->server().setListenAddresses(listen);
        test.program->lifecycle().WEBServerBTClick();
        QVERIFY(waitUntil([&] { return !test.program->lifecycle().isStarting(); }));
        const QStringList lines = test.program->log().lines();
        QCOMPARE(lines.value(0), Problem);
        QVERIFY2(lines.value(1).startsWith(error), qPrintable(lines.value(1)));
        QCOMPARE(lines.size(), 2);
        QVERIFY(!test.program->server().isRunning());
        QVERIFY(test.program->server().listenProblem().startsWith(error));
        QVERIFY(!LoopbackClient("127.0.0.1", port).isConnected());
    }

    // A name is looked up off the event loop's thread: the loop goes on
    // (the window repaints, clients of a running server are served) until
    // the answer comes, and then the server listens.
    void eventLoopTurnsWhileANameIsLookedUp()
    {
        NamedStart f;
        f.lifecycle().WEBServerBTClick();
        QVERIFY(f.held.state->asked.tryAcquire(1, WaitMs));
        QCOMPARE(f.held.state->answered.load(), 0);
        QVERIFY(f.lifecycle().isStarting());
        QVERIFY(!f.server().isRunning());
        QCOMPARE(f.server().serverButton.text(), QStringLiteral("STOP Server"));

        bool fired = false;
        QTimer::singleShot(1, [&] { fired = true; });
        QVERIFY(waitUntil([&] { return fired; }));
        QCOMPARE(f.held.state->answered.load(), 0);
        QVERIFY(!LoopbackClient("127.0.0.1", f.port).isConnected());

        f.held.state->answer.release();
        QVERIFY(waitUntil([&] { return f.server().isRunning(); }));
        QVERIFY(!f.lifecycle().isStarting());
        QVERIFY(f.server().indicatorGreen());
        QCOMPARE(f.server().listeningOn(), QStringList{QString("127.0.0.1:%1").arg(f.port)});
        QCOMPARE(f.test.program->log().lines(),
                 QStringList{"The server is running. Waiting for connection..."});
        QVERIFY(answered("127.0.0.1", f.port));
    }

    // A start stopped while its name is looked up does not listen when the
    // answer comes; a start made after it is not disturbed by that answer.
    void answerOfAStoppedStartIsIgnored_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the button pressed again") << "button";
        QTest::newRow("the last card closed") << "card closed";
        QTest::newRow("started again on an address") << "started again";
    }
    void answerOfAStoppedStartIsIgnored()
    {
        QFETCH(QString, how);
        NamedStart f;
        f.lifecycle().WEBServerBTClick();
        QVERIFY(f.held.state->asked.tryAcquire(1, WaitMs));
        if (how == "card closed") {
            f.test.program->card(0).openBox.setChecked(false);
        } else {
            f.lifecycle().WEBServerBTClick();
        }
        QVERIFY(!f.lifecycle().isStarting());
        QCOMPARE(f.server().serverButton.text(), QStringLiteral("START Server"));
        QStringList expected = f.test.program->log().lines();
        QVERIFY(expected.contains("Server stopped"));
        if (how == "started again") {
            f.server().setListenAddresses(QStringLiteral("127.0.0.1"));
            f.lifecycle().WEBServerBTClick();
            QVERIFY(f.server().isRunning());
            expected << "The server is running. Waiting for connection...";
        }

        f.held.state->answer.release();
        QVERIFY(waitUntil([&] { return f.lookUpsOver(); }));
        turnEventLoop();
        QCOMPARE(f.held.state->answered.load(), 1);
        QCOMPARE(f.test.program->log().lines(), expected);
        QCOMPARE(f.server().isRunning(), how == "started again");
        QCOMPARE(LoopbackClient("127.0.0.1", f.port).isConnected(), how == "started again");
        if (how == "started again")
            QCOMPARE(f.server().listeningOn(), QStringList{QString("127.0.0.1:%1").arg(f.port)});
    }

    // A client over IPv6 is logged by its address, may send from a page of
    // an IPv6 origin, and holds its own share of the event streams.
    void ipv6ClientsAreServedLikeOthers()
    {
        if (!hasIPv6Loopback())
            QSKIP("this machine has no IPv6 loopback address (::1)");
        RunningServer server({0, 1}, "127.0.0.1,::1");
        QVERIFY(server.listening());
        Program &program = server.program();
        program.server().allowOriginEdit.setText("http://[::1]:8080");
        const QByteArray fromPage = RequestMix::plainGet("DORIX-COMMAND/CARD0/readallinputs()",
                                                         "Origin: http://[::1]:8080\r\n");
        QVERIFY(exchange("::1", server.port, fromPage).startsWith("HTTP/1.1 200 OK"));
        QCOMPARE(program.log().lines().filter(" - IP: ::1 - CARD: 0").size(), 1);
        program.server().allowOriginEdit.setText("*");

        // Held idle, it waits like any other connection.
        const int waitingBefore = program.commandServer().openConnectionCount();
        LoopbackClient idle("::1", server.port);
        QVERIFY(waitUntil(
            [&] { return program.commandServer().openConnectionCount() == waitingBefore + 1; }));

        const QByteArray stream = RequestMix::plainGet("DORIX-EVENTS/CARD0");
        EventStreams &streams = program.commandServer().eventStreams();
        std::list<LoopbackClient> hoarder;
        for (int i = 0; i < EventStreams::MaxStreamsPerAddress; ++i) {
            hoarder.emplace_back("::1", server.port);
            QVERIFY(hoarder.back().send(stream));
        }
        QVERIFY(waitUntil([&] { return streams.count() == EventStreams::MaxStreamsPerAddress; }));
        QCOMPARE(exchange("::1", server.port, stream), tooManyStreamsAnswer("*"));
        QCOMPARE(program.log().lines().filter("32 event streams from ::/64 are open").size(), 1);
        LoopbackClient other("127.0.0.1", server.port);
        QVERIFY(other.send(stream));
        QVERIFY(
            waitUntil([&] { return streams.count() == EventStreams::MaxStreamsPerAddress + 1; }));
    }
};

DORIX_TEST_SUITE(ListenAddressesTest, "listen_addresses_test")
#include "listen_addresses_test.moc"
