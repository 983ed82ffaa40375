// Requests that read a USB board after a write wait for the board's reports
// in the event loop: the server goes on serving meanwhile and never blocks
// in a read. The boards are the C++ stand-in of the bus; they send a report
// only when the test says so, so every wait ends exactly when the test wants.
#include "board/CardStateSampler.h"
#include "board/DeviceSearch.h"
#include "board/usb/UsbBoardDriver.h"
#include "program/Program.h"
#include "server/Responses.h"
#include "server/ServerLifecycle.h"
#include "support/EmulatedK8055Bus.h"
#include "support/LoopbackClient.h"
#include "support/ManualClock.h"
#include "support/RequestMix.h"
#include "support/Suites.h"
#include "support/Waits.h"

#include <QSignalSpy>
#include <QTest>

namespace
{

// Long enough that a wait ended by its deadline fails the test.
constexpr int NoDeadlineMs = 600000;

QByteArray command(const QByteArray &words)
{
    return RequestMix::plainGet("DORIX-COMMAND/CARD0/" + words);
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
