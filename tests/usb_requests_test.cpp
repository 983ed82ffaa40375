// Requests that read a USB board after a write wait for the board's reports
// in the event loop: the server goes on serving meanwhile and never blocks
// in a read. The boards are the C++ stand-in of the bus; they send a report
// only when the test says so, so every wait ends exactly when the test wants.
#include "board/CardStateSampler.h"
#include "board/DeviceSearch.h"
#include "board/usb/UsbBoardDriver.h"
#include "program/Program.h"
#include "server/CardCommandOrder.h"
#include "server/RequestHandler.h"
#include "server/Responses.h"
#include "server/ServerLifecycle.h"
#include "supervision/TimeOutWatchdog.h"
#include "support/EmulatedK8055Bus.h"
#include "support/LoopbackClient.h"
#include "support/ManualClock.h"
#include "support/RequestMix.h"
#include "support/Suites.h"
#include "support/Waits.h"

#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

namespace
{

// Long enough that a wait ended by its deadline fails the test.
constexpr int NoDeadlineMs = 600000;

QByteArray command(const QByteArray &words)
{
    return RequestMix::plainGet("DORIX-COMMAND/CARD0/" + words);
}

QByteArray busyAnswer()
{
    return tooManyCommandsAnswer(QStringLiteral("*"));
}

// The digital outputs of every output report the board received, in order.
QList<int> digitalWrites(EmulatedK8055Bus &bus)
{
    QList<int> values;
    for (const K8055::Report &report : bus.received(0))
        if (K8055::isOutputReport(report))
            values.append(report[1]);
    return values;
}

// Card 0 on an emulated board, opened, and the server listening.
struct Rig {
    Rig()
    {
        auto owned = std::make_unique<EmulatedK8055Bus>(QList<int>{0});
        bus = owned.get();
        program = std::make_unique<Program>(
            std::make_unique<UsbBoardDriver>(std::move(owned), usbClock, NoDeadlineMs));
        program->deviceSearch().SearchDevBTClick();
        program->card(0).openBox.setChecked(true);
        for (int attempt = 0; attempt < 3 && !program->server().isRunning(); ++attempt) {
            port = freeLoopbackPort();
            program->server().portEdit.setText(QString::number(port));
            program->lifecycle().WEBServerBTClick();
        }
        // Let the first writes land and be shown, then count afresh.
        bus->completeTransfers();
        bus->sendReport(0);
        bus->sendReport(0);
        turnEventLoop();
        bus->resetCounts();
    }
    int commandsLogged() { return int(program->log().lines().filter("CARD: 0 - COM:").size()); }
    // Sends words on a new connection from 127.0.0.host and waits until the
    // server has it, so that commands arrive in the order they are sent.
    std::unique_ptr<LoopbackClient> send(const QByteArray &words, quint8 host = 1)
    {
        const int before = commandsLogged();
        auto client = std::make_unique<LoopbackClient>(port, 0, host);
        if (!client->send(command(words)) || !waitUntil([&] { return commandsLogged() > before; }))
            return nullptr;
        return client;
    }
    // Lets the board report until done() holds.
    bool serveUntil(const std::function<bool()> &done)
    {
        return waitUntil([&] {
            showWrites();
            return done();
        });
    }
    // The write reaches the board and the board reports twice after it.
    void showWrites()
    {
        bus->completeTransfers();
        bus->sendReport(0);
        bus->sendReport(0);
    }

    ManualClock usbClock; // never moved: the board reports only when the test says
    EmulatedK8055Bus *bus = nullptr;
    std::unique_ptr<Program> program;
    quint16 port = 0;
};

} // namespace

class UsbRequestsTest : public QObject
{
    Q_OBJECT
private slots:
    void readAfterWriteIsAnsweredOnceTheBoardShowsIt()
    {
        Rig rig;
        QVERIFY(rig.program->server().isRunning());
        QCOMPARE(exchange(rig.port, command("writealldigital(5)")), RequestMix::okHead() + "OK");

        LoopbackClient reader(rig.port);
        QVERIFY(reader.send(command("readalldigital()")));
        // Meanwhile the server answers what does not follow the read on its card.
        QCOMPARE(
            exchange(rig.port, RequestMix::plainGet("DORIX-COMMAND/CARD1/readbackdigitalout()")),
            RequestMix::okHead() + "Error");
        reader.readToEnd(50);
        QVERIFY(!reader.endOfStream());

        rig.showWrites();
        QCOMPARE(reader.readToEnd(), RequestMix::okHead() + "5");
        QCOMPARE(rig.bus->inputWaits(0), 0); // nothing waited in a read
        // Both requests were logged when they arrived.
        QCOMPARE(rig.program->log().lines().filter("readalldigital").size(), 1);
    }

    void answerWaitingForTheBoardHasNobodyToGoTo_data()
    {
        QTest::addColumn<bool>("stopServer");
        QTest::newRow("the client went away") << false;
        QTest::newRow("the server was stopped") << true;
    }
    void answerWaitingForTheBoardHasNobodyToGoTo()
    {
        QFETCH(bool, stopServer);
        Rig rig;
        QCOMPARE(exchange(rig.port, command("setalldigital()")), RequestMix::okHead() + "OK");
        {
            LoopbackClient reader(rig.port);
            QVERIFY(reader.send(command("jsonstatus()")));
            // Logged: the server has the request, its answer waits for the board.
            QVERIFY(waitUntil(
                [&] { return !rig.program->log().lines().filter("jsonstatus").isEmpty(); }));
            if (stopServer) {
                rig.program->lifecycle().WEBServerBTClick();
                QVERIFY(!rig.program->server().isRunning());
                QVERIFY(reader.readToEnd().isEmpty());
                QVERIFY(reader.endOfStream());
            }
        }
        turnEventLoop();
        rig.showWrites();
        turnEventLoop();
        turnEventLoop();
        if (stopServer) {
            rig.program->lifecycle().WEBServerBTClick();
            QVERIFY(rig.program->server().isRunning());
        }
        QCOMPARE(exchange(rig.port, command("readalldigital()")), RequestMix::okHead() + "31");
    }

    // What a client sends behind a request waits until its answer is out.
    void nextRequestOnTheConnectionWaitsForTheAnswer()
    {
        Rig rig;
        QCOMPARE(exchange(rig.port, command("writealldigital(3)")), RequestMix::okHead() + "OK");
        LoopbackClient reader(rig.port);
        QVERIFY(reader.send(command("readalldigital()")));
        QVERIFY(waitUntil(
            [&] { return !rig.program->log().lines().filter("readalldigital").isEmpty(); }));
        QVERIFY(reader.send(command("writealldigital(0)")));
        reader.readToEnd(50);
        QCOMPARE(rig.program->driver().ReadBackDigitalOut(), 3);

        rig.showWrites();
        QCOMPARE(reader.readToEnd(), RequestMix::okHead() + "3");
        QCOMPARE(rig.program->driver().ReadBackDigitalOut(), 3);
    }

    // Commands of the card that arrive while a read waits for the board take
    // effect and are answered after it, in order; other cards go on.
    void commandsOfTheCardWaitBehindAReadThatWaits()
    {
        Rig rig;
        QCOMPARE(exchange(rig.port, command("writealldigital(5)")), RequestMix::okHead() + "OK");
        // Every command is logged on arrival: each one is sent once the one
        // before it has arrived, so that they arrive in this order.
        int logged = 1;
        const auto sendAndWaitForArrival = [&](LoopbackClient &client, const QByteArray &words) {
            ++logged;
            return client.send(command(words)) && waitUntil([&] {
                       return rig.program->log().lines().filter("CARD: 0").size() == logged;
                   });
        };
        LoopbackClient firstRead(rig.port);
        QVERIFY(sendAndWaitForArrival(firstRead, "readalldigital()"));
        LoopbackClient write(rig.port);
        QVERIFY(sendAndWaitForArrival(write, "writealldigital(9)"));
        LoopbackClient readBack(rig.port);
        QVERIFY(sendAndWaitForArrival(readBack, "readbackdigitalout()"));
        LoopbackClient unknown(rig.port);
        QVERIFY(sendAndWaitForArrival(unknown, "nosuchword()"));
        LoopbackClient secondRead(rig.port);
        QVERIFY(sendAndWaitForArrival(secondRead, "readalldigital()"));
        readBack.readToEnd(50);
        QVERIFY(!write.endOfStream() && !readBack.endOfStream() && !unknown.endOfStream());
        QCOMPARE(rig.program->driver().ReadBackDigitalOut(), 5);
        // Another card is not held (card 1 is not open).
        QCOMPARE(exchange(rig.port, RequestMix::plainGet("DORIX-COMMAND/CARD1/setalldigital()")),
                 RequestMix::okHead() + "Error");
        // Every command was logged on arrival.
        QCOMPARE(rig.program->log().lines().filter("CARD: 0").size(), 6);

        rig.showWrites();
        QCOMPARE(firstRead.readToEnd(), RequestMix::okHead() + "5");
        QCOMPARE(write.readToEnd(), RequestMix::okHead() + "OK");
        QCOMPARE(readBack.readToEnd(), RequestMix::okHead() + "9");
        QCOMPARE(unknown.readToEnd(), ForbiddenAnswer());
        // The second read shows the write before it once the board has it.
        secondRead.readToEnd(50);
        QVERIFY(!secondRead.endOfStream());
        rig.showWrites();
        QCOMPARE(secondRead.readToEnd(), RequestMix::okHead() + "9");
        QCOMPARE(rig.bus->inputWaits(0), 0);
    }

    // One address floods the card with write/read pairs, each on a
    // connection of its own and none of them read: it fills its own share of
    // the held commands and the rest of its flood is refused at once, while
    // another address still gets in, behind no more than that share, and
    // sees exactly the writes held before it.
    void floodFillsOnlyItsOwnShare()
    {
        Rig rig;
        constexpr int Pairs = 20;
        std::vector<std::unique_ptr<LoopbackClient>> flood;
        for (int i = 1; i <= Pairs; ++i)
            for (const QByteArray &words : {"writealldigital(" + QByteArray::number(i) + ")",
                                            QByteArray("readalldigital()")}) {
                flood.push_back(rig.send(words));
                QVERIFY(flood.back());
            }
        // The first write ran; its read waits for the board and holds the
        // share's commands behind it; every later one was refused.
        const int held = CardCommandOrder::MaxHeldPerSource;
        for (int i = 1 + held; i < 2 * Pairs; ++i)
            QCOMPARE(flood[i]->readToEnd(), busyAnswer());
        QCOMPARE(rig.program->log().lines().filter("busy:").size(), 1);

        const auto newcomer = rig.send("readalldigital()", 2);
        QVERIFY(newcomer);
        newcomer->readToEnd(50);
        QVERIFY(!newcomer->endOfStream());
        QVERIFY(rig.serveUntil([&] { return newcomer->waitForData(10); }));
        // The share held writes 2 to held / 2 + 1 between its reads.
        const int lastHeldWrite = held / 2 + 1;
        QCOMPARE(newcomer->readToEnd(), RequestMix::okHead() + QByteArray::number(lastHeldWrite));
        QCOMPARE(flood[0]->readToEnd(), RequestMix::okHead() + "OK");
        for (int i = 1; i <= held; ++i)
            QCOMPARE(flood[i]->readToEnd(),
                     RequestMix::okHead() + (i % 2 ? QByteArray::number((i + 1) / 2) : "OK"));
        // No refused write reached the board.
        for (int value : digitalWrites(*rig.bus))
            QVERIFY2(value <= lastHeldWrite, qPrintable(QString::number(value)));
        QCOMPARE(rig.program->log().lines().filter("busy:").size(), 1);
    }

    // Who gets a place among the commands held for a card: P held, B refused
    // as busy, for each command in the order sent.
    void sharesOfHeldCommands_data()
    {
        QTest::addColumn<QStringList>("peers");
        QTest::addColumn<QString>("expected");
        const auto times = [](int n, const QString &peer) { return QStringList(n, peer); };
        QTest::newRow("one address fills its share")
            << times(10, "192.0.2.1") << QString(8, 'P') + "BB";
        QTest::newRow("an IPv6 /64 is one client")
            << times(5, "2001:db8::1") + times(5, "2001:db8::2") << QString(8, 'P') + "BB";
        QTest::newRow("another address still gets in")
            << times(9, "192.0.2.1") + times(1, "192.0.2.2") << QString(8, 'P') + "BP";
        QStringList newcomers;
        for (int host = 5; host <= 11; ++host)
            newcomers << QStringLiteral("192.0.2.%1").arg(host);
        QTest::newRow("the last places go to addresses holding none")
            << times(8, "192.0.2.1") + times(8, "192.0.2.2") + times(8, "192.0.2.3") +
                   times(2, "192.0.2.4") + newcomers + times(1, "192.0.2.12")
            << QString(24, 'P') + "PB" + QString(7, 'P') + "B";
    }
    void sharesOfHeldCommands()
    {
        QFETCH(QStringList, peers);
        QFETCH(QString, expected);
        Rig rig;
        RequestHandler &handler = rig.program->requestHandler();
        // The read behind this write waits for the board, which never reports.
        QCOMPARE(handler.handle("192.0.2.99", command("writealldigital(1)")).response,
                 RequestMix::okHead() + "OK");
        QString got;
        for (const QString &peer : peers) {
            const RequestOutcome outcome =
                handler.handle(peer, command("readalldigital()"), [](const RequestOutcome &) {});
            got += outcome.kind == RequestOutcome::Kind::Pending ? u'P'
                   : outcome.response == busyAnswer()            ? u'B'
                                                                 : u'?';
        }
        QCOMPARE(got, expected);
    }

    // A write held behind a read whose client has reset its connection is
    // dropped, not run: the client cannot learn whether it ran, and would
    // have it take effect at a time it cannot know. One whose client only
    // closed its side runs: a client that shuts its sending side after the
    // request still reads the answer, and looks the same.
    void heldCommandOfAClientThatLeftDoesNotRun_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("outputs");
        QTest::newRow("the client closed") << false << 9;
        QTest::newRow("the client reset the connection") << true << 3;
    }
    void heldCommandOfAClientThatLeftDoesNotRun()
    {
        QFETCH(bool, reset);
        QFETCH(int, outputs);
        if (reset && QSysInfo::kernelType() == QLatin1String("winnt"))
            QSKIP("under Wine a reset connection reads as its end, like one the client closed; "
                  "not tried on Windows itself");
        Rig rig;
        QCOMPARE(exchange(rig.port, command("writealldigital(3)")), RequestMix::okHead() + "OK");
        const auto reader = rig.send("readalldigital()");
        QVERIFY(reader);
        {
            const auto writer = rig.send("writealldigital(9)");
            QVERIFY(writer);
            if (reset)
                writer->reset();
        }
        const auto readBack = rig.send("readbackdigitalout()");
        QVERIFY(readBack);

        QVERIFY(rig.serveUntil([&] { return readBack->waitForData(10); }));
        QCOMPARE(reader->readToEnd(), RequestMix::okHead() + "3");
        QCOMPARE(readBack->readToEnd(), RequestMix::okHead() + QByteArray::number(outputs));
        QCOMPARE(rig.program->driver().ReadBackDigitalOut(), outputs);
        // A write that ran reaches the board after its answer.
        if (outputs == 9)
            QVERIFY(rig.serveUntil([&] { return digitalWrites(*rig.bus).contains(9); }));
        else
            QVERIFY(!digitalWrites(*rig.bus).contains(9));
    }

    // A flood whose held commands outlast the card's command time-out: once
    // it has run out, nothing held from before takes the outputs out of the
    // safe state, and their clients learn that they did not run.
    void timeOutCancelsWhatWasHeld()
    {
        Rig rig;
        TimeOutModel &timeOut = rig.program->card(0).timeOut;
        timeOut.enableBox.setChecked(true);
        timeOut.seconds.setValue(1);
        timeOut.action(TimeOutModel::Digital).enabled->setChecked(true);
        timeOut.action(TimeOutModel::Digital).value->setValue(0);

        QCOMPARE(exchange(rig.port, command("writealldigital(1)")), RequestMix::okHead() + "OK");
        std::vector<std::unique_ptr<LoopbackClient>> held;
        for (int i = 0; i < CardCommandOrder::MaxHeldPerSource / 2; ++i)
            for (const QByteArray &words :
                 {QByteArray("readalldigital()"),
                  "writealldigital(" + QByteArray::number(255 - i) + ")"}) {
                held.push_back(rig.send(words));
                QVERIFY(held.back());
            }
        QVERIFY(
            waitUntil([&] { return !rig.program->log().lines().filter("TimeOUT 0").isEmpty(); }));
        for (const auto &client : held)
            QCOMPARE(client->readToEnd(), RequestMix::okHead() + "Error");

        rig.showWrites();
        turnEventLoop();
        rig.showWrites();
        QCOMPARE(rig.program->driver().ReadBackDigitalOut(), 0);
        const QList<int> written = digitalWrites(*rig.bus);
        QVERIFY(!written.isEmpty());
        QCOMPARE(written.last(), 0);
        for (int value : written)
            QVERIFY2(value < 200, qPrintable(QString::number(value)));
        // The next command is served again.
        QCOMPARE(exchange(rig.port, command("readbackdigitalout()")), RequestMix::okHead() + "0");
    }

    // A generator writes the card every millisecond: reads of it do not wait
    // for those writes, or every read would wait for the board.
    void generatorHoldsNoReadBack()
    {
        Rig rig;
        QCOMPARE(exchange(rig.port, command("generatorfrequency(1,10)")),
                 RequestMix::okHead() + "OK");
        QCOMPARE(exchange(rig.port, command("generatortimeinterval(1,60)")),
                 RequestMix::okHead() + "OK");
        QCOMPARE(exchange(rig.port, command("generatorstart(1)")), RequestMix::okHead() + "OK");
        QTRY_VERIFY_WITH_TIMEOUT(rig.bus->outputTransfers(0) >= 3, WaitMs);
        // No report comes unless the test sends one: an answer now waited for nothing.
        QCOMPARE(exchange(rig.port, command("readalldigital()")), RequestMix::okHead() + "0");
        QCOMPARE(exchange(rig.port, command("generatorstop(1)")), RequestMix::okHead() + "OK");
    }

    // The live state waits for the board in the event loop as well.
    void liveStateShowsAWriteWithoutBlocking()
    {
        Rig rig;
        CardStateSampler &sampler = rig.program->stateSampler();
        QSignalSpy states(&sampler, &CardStateSampler::stateChanged);
        sampler.addWatcher(0);
        QCOMPARE(states.size(), 1);

        QCOMPARE(exchange(rig.port, command("outputanalogchannel(2,99)")),
                 RequestMix::okHead() + "OK");
        QTest::qWait(3 * sampler.period());
        QCOMPARE(states.size(), 1);
        rig.showWrites();
        QTRY_COMPARE_WITH_TIMEOUT(states.size(), 2, WaitMs);
        QVERIFY(states.last().at(1).toByteArray().contains(R"("IN":{"ANALOG":{"A":0,"B":99})"));
        QCOMPARE(rig.bus->inputWaits(0), 0);
    }
};

DORIX_TEST_SUITE(UsbRequestsTest, "usb_requests_test")
#include "usb_requests_test.moc"
