// The MQTT bridge in the test's own process, against a real Mosquitto broker
// of its own: state published from the sampler, commands through the same
// handling as HTTP requests, discovery, and a broker that goes away and
// comes back. The card's sampler runs on the test's manual clock, so a state
// is published exactly when the test moves the clock.
#include "board/CardStateSampler.h"
#include "board/DeviceSearch.h"
#include "board/InputOutages.h"
#include "board/ReadCommands.h"
#include "board/usb/UsbBoardDriver.h"
#include "core/IntervalTimer.h"
#include "core/ProtocolLog.h"
#include "mqtt/HomeAssistantDiscovery.h"
#include "mqtt/MqttBridge.h"
#include "program/Program.h"
#include "server/CardCommandOrder.h"
#include "server/CommandServer.h"
#include "support/EmulatedK8055Bus.h"
#include "support/LoopbackClient.h"
#include "support/ManualClock.h"
#include "support/MqttBroker.h"
#include "support/MqttTestClient.h"
#include "support/RequestMix.h"
#include "support/RunningServer.h"
#include "support/Suites.h"
#include "support/Waits.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>
#include <QUuid>

#include <algorithm>

namespace
{

const QString Prefix = QStringLiteral("test/bridge");

// A bridge's settings for the broker under Prefix, with a client id of its own.
MqttConfig bridgeConfig(const MqttBroker &broker, const QString &clientIdStart)
{
    QString error;
    MqttConfig config;
    config.broker = *parseBrokerUrl(broker.url(Prefix), error);
    config.topicPrefix = Prefix;
    config.clientId = clientIdStart + QUuid::createUuid().toString(QUuid::Id128);
    return config;
}

// The first analog input of a state; -1 for no state.
int inputA(const QByteArray &json)
{
    const QJsonObject in = QJsonDocument::fromJson(json).object()["IN"].toObject();
    return in.isEmpty() ? -1 : in["ANALOG"].toObject()["A"].toInt();
}

QByteArray httpGet(quint16 port, const QString &card, const QByteArray &command)
{
    return exchange(port,
                    RequestMix::plainGet("DORIX-COMMAND/CARD" + card.toUtf8() + "/" + command));
}

// The body of an HTTP answer; the 403 page as the bridge says it.
QByteArray httpAnswer(const QByteArray &response)
{
    if (response.startsWith("HTTP/1.1 403"))
        return MqttBridge::UnknownCommandAnswer;
    if (!response.startsWith(RequestMix::okHead()))
        return "(no answer)";
    return response.mid(RequestMix::okHead().size());
}

int json(const QByteArray &state, const QString &outer, const QString &inner)
{
    return QJsonDocument::fromJson(state).object().value(outer).toObject().value(inner).toInt(-1);
}

bool isBoardWrite(const QString &call)
{
    for (const char *write :
         {"OutputAnalogChannel", "OutputAllAnalog", "ClearAllAnalog", "SetAllAnalog",
          "WriteAllDigital", "ClearAllDigital", "ResetCounter", "SetCounterDebounceTime"})
        if (call.startsWith(QLatin1String(write)))
            return true;
    return false;
}

int logCount(const ProtocolLog &log, const QString &text)
{
    int n = 0;
    for (const QString &line : log.lines())
        n += line.contains(text);
    return n;
}

// A broker, a program with card 0 open and its HTTP server listening, and a
// bridge between them.
struct Rig {
    MqttBroker broker;
    RunningServer server;
    QStringList errors;
    std::unique_ptr<MqttBridge> bridge;
    MqttTopics topics{Prefix};
    QString clientId = QStringLiteral("bridge-test-") + QUuid::createUuid().toString(QUuid::Id128);

    Rig()
    {
        QObject::connect(&program().notices(), &OperatorNotices::errorReported,
                         [this](const QString &text) { errors.append(text); });
    }
    Program &program() { return server.program(); }

    MqttConfig config(const QString &prefix = Prefix)
    {
        QString error;
        MqttConfig config;
        config.broker = *parseBrokerUrl(broker.url(prefix), error);
        config.topicPrefix = prefix;
        config.clientId = clientId;
        return config;
    }

    bool startBridge(bool waitForConnection = true,
                     const std::function<void(MqttConfig &)> &adjust = {})
    {
        MqttConfig config = this->config();
        if (adjust)
            adjust(config);
        topics = MqttTopics(config.topicPrefix, config.discoveryPrefix, config.responsePrefix);
        bridge = std::make_unique<MqttBridge>(
            config, program().requestHandler(), program().stateSampler(), program().log(),
            program().texts(),
            [this](const QString &text) { program().notices().reportError(text); });
        bridge->start();
        return !waitForConnection || waitForLogCount(QStringLiteral("MQTT: connected"), 1);
    }

    int logCount(const QString &text) { return ::logCount(program().log(), text); }
    bool waitForLogCount(const QString &text, int count, int timeoutMs = WaitMs)
    {
        return waitUntil([&] { return logCount(text) >= count; }, timeoutMs);
    }

    // One sampling period on the manual clock: one sample of every open card.
    void sample() { server.test.clock->advance(program().stateSampler().period()); }

    qint32 digitalOutputs()
    {
        program().driver().SetCurrentDevice(0);
        return program().driver().ReadBackDigitalOut();
    }
};

bool payloadIs(const MqttTestClient::Message &message, const QByteArray &payload)
{
    return message.payload == payload;
}

// Waits until the client has received discovery messages of card 0 that
// announce it (or, with removals, that remove it) on n topics, retained or
// not, and says on how many; what it received on the way is dropped. Topics,
// not messages: the bridge says everything again at every connect, so a
// client may get a topic more than once.
int discoveryCount(MqttTestClient &client, int n, bool removals = false)
{
    QSet<QString> topics;
    const QDeadlineTimer deadline(WaitMs);
    while (topics.size() < n && !deadline.hasExpired()) {
        client.turn(10);
        for (const auto &message : client.drain()) {
            if (message.topic.startsWith(DefaultDiscoveryPrefix + "/") &&
                message.topic.contains("_card0/") && message.payload.isEmpty() == removals)
                topics.insert(message.topic);
        }
    }
    return int(topics.size());
}

} // namespace

class MqttBridgeTest : public QObject
{
    Q_OBJECT
private slots:
    void stateRetainedAndPublishedOnChange();
    void commandsAnsweredAsOverHttp();
    void mqttCommandsRestartTheTimeOut();
    void failedConversionAnswersError();
    void refusalsKeepTheCardsOrder();
    void floodTakesOnlyTheBridgesShare();
    void garbageReachesNoBoard();
    void responseTopicWithCorrelationData();
    void retainedCommandIsNotRun();
    void sameClientIdBacksOffAndSaysSo();
    void closingACardRemovesItsDiscovery();
    void inputOutageMakesTheCardUnavailable();
    void silentUsbBoardMakesTheCardUnavailable();
    void onlyWhatWasAnnouncedIsRemoved();
    void discoveryPrefixAndSwitch_data();
    void discoveryPrefixAndSwitch();
    void brokerRestartIsSurvived();
    void brokerAbsentAtStart();
};

void MqttBridgeTest::stateRetainedAndPublishedOnChange()
{
    Rig rig;
    QVERIFY2(rig.broker.start(), qPrintable(rig.broker.output()));
    QVERIFY(rig.startBridge());
    MqttTestClient observer(rig.broker.port());
    QVERIFY(observer.subscribe(rig.topics.state(0)));
    rig.sample();
    QVERIFY(observer.waitFor(rig.topics.state(0))); // the broker has it now

    // A subscriber that comes later gets the retained status and state.
    MqttTestClient late(rig.broker.port());
    QVERIFY(late.subscribe(Prefix + "/#"));
    const auto status = late.waitFor(rig.topics.status());
    QVERIFY(status);
    QCOMPARE(status->payload, QByteArray("online"));
    QVERIFY(status->retained);
    const auto state = late.waitFor(rig.topics.state(0));
    QVERIFY(state);
    QVERIFY(state->retained);
    QCOMPARE(state->payload, rig.program().readCommands().JsonStatusCmd(0).toUtf8());

    // The loopback rig: writing outputs 1 and 3 turns inputs 1 and 3 on.
    QVERIFY(late.publish(rig.topics.command(0), "writealldigital(5)"));
    QVERIFY(late.waitFor(rig.topics.answer(0), [](auto &m) { return payloadIs(m, "OK"); }));
    rig.sample();
    const auto changed = late.waitFor(rig.topics.state(0));
    QVERIFY(changed);
    QCOMPARE(json(changed->payload, "IN", "DIGITAL"), 5);
    QCOMPARE(json(changed->payload, "OUT", "DIGITAL"), 5);

    // Nothing changes, nothing is published.
    rig.sample();
    rig.sample();
    QVERIFY(!late.waitFor(rig.topics.state(0), {}, 300));
    // Nor is any other card's state: only card 0 is open; card 1 is only
    // said to be unavailable.
    for (const auto &message : late.drain())
        QVERIFY2(!message.topic.contains("/card1/") ||
                     (message.topic == rig.topics.availability(1) && message.payload == "offline"),
                 qPrintable(message.topic));
}

void MqttBridgeTest::commandsAnsweredAsOverHttp()
{
    // Two cores with the same restrictions: one driven over HTTP, the other
    // over MQTT, command by command; answers and boards must stay alike.
    Rig rig;
    RunningServer http;
    QVERIFY2(rig.broker.start(), qPrintable(rig.broker.output()));
    for (Program *program : {&rig.program(), &http.program()}) {
        program->card(0).outputFilters.protectionBox(3)->setChecked(true);
        AnalogFilter &filter = program->card(0).outputFilters.filter(1, 1);
        filter.low->setValue(100);
        filter.high->setValue(200);
        filter.enabled->setChecked(true);
        program->card(0).analogReadDisabled[0]->setChecked(true);
    }
    QVERIFY(rig.startBridge());
    MqttTestClient client(rig.broker.port());
    QVERIFY(client.subscribe(rig.topics.answer(0)));

    const QList<QByteArray> commands{"setdigitalchannel(3)",
                                     "writealldigital(255)",
                                     "cleardigitalchannel(1)",
                                     "outputanalogchannel(1,150)",
                                     "outputanalogchannel(1,99)",
                                     "outputallanalog(150,30)",
                                     "outputallanalog(60,170)",
                                     "readanalogchannel(1)",
                                     "readallinputs()",
                                     "jsonstatus()",
                                     "outputanalogchannel(1,300)",
                                     "ReadAllAnalog()",
                                     "nosuchcommand(1)",
                                     "setdigitalchannel(9)",
                                     "resetcounter(3)"};
    for (const QByteArray &command : commands) {
        QVERIFY(client.publish(rig.topics.command(0), command));
        const auto answer = client.waitFor(rig.topics.answer(0));
        QVERIFY2(answer, command.constData());
        QCOMPARE(answer->payload, httpAnswer(httpGet(http.port, "0", command)));

        qint32 mqttAnalog[2] = {};
        qint32 httpAnalog[2] = {};
        rig.program().driver().SetCurrentDevice(0);
        rig.program().driver().ReadBackAnalogOut(mqttAnalog);
        http.program().driver().SetCurrentDevice(0);
        http.program().driver().ReadBackAnalogOut(httpAnalog);
        QCOMPARE(rig.digitalOutputs(), http.program().driver().ReadBackDigitalOut());
        QCOMPARE(mqttAnalog[0], httpAnalog[0]);
        QCOMPARE(mqttAnalog[1], httpAnalog[1]);
        // And the restrictions held: output 3 protected, 100..200 blocked on output 1.
        QVERIFY2(!(rig.digitalOutputs() & 4), command.constData());
        QVERIFY2(mqttAnalog[0] < 100 || mqttAnalog[0] > 200, command.constData());
    }
    // Each command has its protocol line, with the broker as the peer.
    QCOMPARE(
        rig.logCount(
            QStringLiteral(" - IP: MQTT 127.0.0.1:%1 - CARD: 0 - COM: ").arg(rig.broker.port())),
        commands.size());
    QVERIFY(rig.logCount(QStringLiteral("COM: setdigitalchannel(3)")) == 1);
    QVERIFY(rig.errors.isEmpty());
}

void MqttBridgeTest::mqttCommandsRestartTheTimeOut()
{
    Rig rig;
    QVERIFY2(rig.broker.start(), qPrintable(rig.broker.output()));
    TimeOutModel &timeOut = rig.program().card(0).timeOut;
    timeOut.enableBox.setChecked(true);
    timeOut.seconds.setValue(2);
    timeOut.action(TimeOutModel::Digital).enabled->setChecked(true);
    timeOut.action(TimeOutModel::Digital).value->setValue(0);
    QVERIFY(rig.startBridge());
    MqttTestClient client(rig.broker.port());
    QVERIFY(client.subscribe(rig.topics.answer(0)));

    QVERIFY(client.publish(rig.topics.command(0), "writealldigital(255)"));
    QVERIFY(client.waitFor(rig.topics.answer(0)));
    rig.server.test.clock->advance(1500);
    QVERIFY(client.publish(rig.topics.command(0), "readalldigital()"));
    QVERIFY(client.waitFor(rig.topics.answer(0)));
    rig.server.test.clock->advance(1000); // 2.5 s after the first command
    QCOMPARE(rig.digitalOutputs(), 255);
    rig.server.test.clock->advance(1100); // 2.1 s after the second
    QCOMPARE(rig.digitalOutputs(), 0);
}

void MqttBridgeTest::failedConversionAnswersError()
{
    Rig rig;
    QVERIFY2(rig.broker.start(), qPrintable(rig.broker.output()));
    QVERIFY(rig.startBridge());
    MqttTestClient client(rig.broker.port());
    QVERIFY(client.subscribe(rig.topics.answer(0)));

    QVERIFY(client.publish(rig.topics.command(0), "outputanalogchannel(1,abc)"));
    QVERIFY(client.publish(rig.topics.command(0), "setdigitalchannel(2)"));
    // Over HTTP the first gets no answer; here it gets the reason, in order.
    const auto error = client.waitFor(rig.topics.answer(0));
    QVERIFY(error);
    QVERIFY2(error->payload.startsWith("Error: ") && error->payload.contains("\"abc\""),
             error->payload.constData());
    const auto answer = client.waitFor(rig.topics.answer(0));
    QVERIFY(answer);
    QCOMPARE(answer->payload, QByteArray("OK"));
    // The operator is told too.
    QCOMPARE(rig.errors.size(), 1);
    QVERIFY2(rig.errors.first().contains("abc"), qPrintable(rig.errors.first()));
    // As over HTTP, the failed command was logged before it failed.
    QCOMPARE(rig.logCount("COM: outputanalogchannel(1,abc)"), 1);
    QCOMPARE(rig.digitalOutputs(), 2);
}

// A read of a USB board that waits for its report holds the card's later
// commands; the bridge's own refusal of a command among them (too long) and
// the answer to a failed conversion come after the read's answer, in order.
void MqttBridgeTest::refusalsKeepTheCardsOrder()
{
    MqttBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.output()));
    auto owned = std::make_unique<EmulatedK8055Bus>(QList<int>{0});
    EmulatedK8055Bus *bus = owned.get();
    ManualClock usbClock; // never moved: the board reports only when waited for
    Program program(std::make_unique<UsbBoardDriver>(std::move(owned), usbClock, 600000));
    program.deviceSearch().SearchDevBTClick();
    program.card(0).openBox.setChecked(true);
    const auto showWrites = [bus] {
        bus->completeTransfers();
        bus->sendReport(0);
        bus->sendReport(0);
        turnEventLoop();
    };
    showWrites();

    const MqttConfig config = bridgeConfig(broker, QStringLiteral("order-test-"));
    QStringList notices;
    MqttBridge bridge(config, program.requestHandler(), program.stateSampler(), program.log(),
                      program.texts(), [&notices](const QString &text) { notices.append(text); });
    bridge.start();
    MqttTestClient client(broker.port());
    QVERIFY(client.subscribe(bridge.topics().answer(0)));
    const QDeadlineTimer deadline(WaitMs);
    while (!program.log().lines().join('\n').contains("MQTT: connected") && !deadline.hasExpired())
        client.turn(10);

    QVERIFY(client.publish(bridge.topics().command(0), "writealldigital(5)"));
    const auto written = client.waitFor(bridge.topics().answer(0));
    QVERIFY(written);
    QCOMPARE(written->payload, QByteArray("OK"));
    QVERIFY(client.publish(bridge.topics().command(0), "readalldigital()"));
    QVERIFY(client.publish(bridge.topics().command(0), QByteArray(2000, 'A')));
    QVERIFY(client.publish(bridge.topics().command(0), "outputanalogchannel(1,abc)"));
    QVERIFY(client.publish(bridge.topics().command(0), "setdigitalchannel(8)"));
    // All held behind the read, which waits for the board.
    const auto early = client.drain(300);
    QVERIFY2(early.isEmpty(), early.value(0).payload.constData());
    QCOMPARE(notices.size(), 1); // the operator hears of the long one at once

    showWrites();
    QList<QByteArray> answers;
    while (answers.size() < 4) {
        const auto answer = client.waitFor(bridge.topics().answer(0));
        if (!answer)
            break;
        answers.append(answer->payload);
    }
    QCOMPARE(answers.size(), 4);
    QCOMPARE(answers.at(0), QByteArray("5"));
    QCOMPARE(answers.at(1),
             QByteArray("Error: a command is at most 1024 bytes, this one has 2000"));
    QVERIFY2(answers.at(2).startsWith("Error: ") && answers.at(2).contains("abc"),
             answers.at(2).constData());
    QCOMPARE(answers.at(3), QByteArray("OK"));
}

// The bridge is one client for the card's share of held commands: an MQTT
// flood of write/read pairs fills that share, the rest is answered as busy at
// once and never runs, and an HTTP client still gets in and sees exactly the
// writes held before it.
void MqttBridgeTest::floodTakesOnlyTheBridgesShare()
{
    MqttBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.output()));
    auto owned = std::make_unique<EmulatedK8055Bus>(QList<int>{0});
    EmulatedK8055Bus *bus = owned.get();
    ManualClock usbClock; // never moved: the board reports only when waited for
    Program program(std::make_unique<UsbBoardDriver>(std::move(owned), usbClock, 600000));
    program.deviceSearch().SearchDevBTClick();
    program.card(0).openBox.setChecked(true);
    const auto showWrites = [bus] {
        bus->completeTransfers();
        bus->sendReport(0);
        bus->sendReport(0);
        turnEventLoop();
    };
    showWrites();

    const MqttConfig config = bridgeConfig(broker, QStringLiteral("flood-test-"));
    MqttBridge bridge(config, program.requestHandler(), program.stateSampler(), program.log(),
                      program.texts(), [](const QString &) {});
    bridge.start();
    MqttTestClient client(broker.port());
    QVERIFY(client.subscribe(bridge.topics().answer(0)));
    QVERIFY(waitUntil([&] { return logCount(program.log(), "MQTT: connected") > 0; }));

    constexpr int Pairs = 20;
    for (int i = 1; i <= Pairs; ++i) {
        QVERIFY(client.publish(bridge.topics().command(0),
                               "writealldigital(" + QByteArray::number(i) + ")"));
        QVERIFY(client.publish(bridge.topics().command(0), "readalldigital()"));
    }
    // The first write ran; its read waits for the board with the share behind it.
    const int held = CardCommandOrder::MaxHeldPerSource;
    const QByteArray busy = "Error: too many commands wait for card 0; try again later";
    QList<QByteArray> expected{"OK"};
    for (int i = 1 + held; i < 2 * Pairs; ++i)
        expected.append(busy);
    const auto answers = [&client](qsizetype count) {
        QList<QByteArray> payloads;
        for (const auto &message :
             client.drainUntil([count](const auto &received) { return received.size() >= count; }))
            payloads.append(message.payload);
        return payloads;
    };
    QCOMPARE(answers(expected.size()), expected);
    QCOMPARE(logCount(program.log(), "busy:"), 1);

    std::optional<RequestOutcome> http;
    const RequestOutcome now = program.requestHandler().handle(
        QStringLiteral("192.0.2.10"), RequestMix::plainGet("DORIX-COMMAND/CARD0/readalldigital()"),
        [&http](const RequestOutcome &late) { http = late; });
    QCOMPARE(now.kind, RequestOutcome::Kind::Pending);
    QVERIFY(waitUntil([&] {
        showWrites();
        return http.has_value();
    }));
    const int lastHeldWrite = held / 2 + 1;
    QCOMPARE(http->response, RequestMix::okHead() + QByteArray::number(lastHeldWrite));
    QList<QByteArray> heldAnswers;
    for (int i = 1; i <= held; ++i)
        heldAnswers.append(i % 2 ? QByteArray::number((i + 1) / 2) : QByteArray("OK"));
    QCOMPARE(answers(held), heldAnswers);
    program.driver().SetCurrentDevice(0);
    QCOMPARE(program.driver().ReadBackDigitalOut(), lastHeldWrite);
}

void MqttBridgeTest::garbageReachesNoBoard()
{
    Rig rig;
    QVERIFY2(rig.broker.start(), qPrintable(rig.broker.output()));
    QVERIFY(rig.startBridge());
    MqttTestClient client(rig.broker.port());
    QVERIFY(client.subscribe(rig.topics.answer(0)));
    rig.server.test.recorder->calls.clear();

    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary.append(char(i));
    const QList<QByteArray> garbage{
        "",
        binary,
        "(((",
        ")",
        "setdigitalchannel(",
        "setalldigital",
        " setalldigital()",
        QByteArray(MaxCommandPayload + 1, 'A'),
        "setalldigital()" + QByteArray(MaxCommandPayload, ' '),
        QByteArray(200000, '('),
    };
    for (const QByteArray &payload : garbage)
        QVERIFY(client.publish(rig.topics.command(0), payload));
    // A good command after the garbage is still served, and last.
    QVERIFY(client.publish(rig.topics.command(0), "readalldigital()"));
    QVERIFY(client.waitFor(rig.topics.answer(0), [](auto &m) { return payloadIs(m, "0"); }));

    for (const QString &call : rig.server.test.recorder->calls)
        QVERIFY2(!isBoardWrite(call), qPrintable(call));
    QCOMPARE(rig.digitalOutputs(), 0);
    // The three oversized ones were not run, were answered, and the operator
    // was told; every command got an answer before the last one's (the empty
    // message is no command).
    const auto answers = client.drain();
    QCOMPARE(answers.size(), garbage.size() - 1);
    QStringList refusals;
    for (const auto &answer : answers)
        if (answer.payload.startsWith("Error: a command is at most 1024 bytes"))
            refusals.append(QString::fromUtf8(answer.payload));
    QCOMPARE(refusals,
             (QStringList{"Error: a command is at most 1024 bytes, this one has 1025",
                          "Error: a command is at most 1024 bytes, this one has 1039",
                          "Error: a command is at most 1024 bytes, this one has 200000"}));
    int oversized = 0;
    for (const QString &error : rig.errors)
        oversized += error.contains(QLatin1String("bytes"));
    QCOMPARE(oversized, 3);
}

void MqttBridgeTest::responseTopicWithCorrelationData()
{
    Rig rig;
    QVERIFY2(rig.broker.start(), qPrintable(rig.broker.output()));
    QVERIFY(rig.startBridge(true, [](MqttConfig &config) { config.responsePrefix = "replies"; }));
    MqttTestClient client(rig.broker.port());
    QVERIFY(client.subscribe("replies/#"));
    QVERIFY(client.subscribe("shelf/#"));
    QVERIFY(client.subscribe(Prefix + "/#"));
    QVERIFY(client.waitFor(rig.topics.status())); // the retained "online"

    // Under the allowed prefix and under the program's own.
    for (const QString &replyTo : {QStringLiteral("replies/me"), Prefix + "/replies/me"}) {
        QVERIFY(client.publish(rig.topics.command(0), "setalldigital()", false, replyTo, "id-17"));
        const auto reply = client.waitFor(replyTo);
        QVERIFY2(reply, qPrintable(replyTo));
        QCOMPARE(reply->payload, QByteArray("OK"));
        QCOMPARE(reply->correlation, QByteArray("id-17"));
    }
    client.drain();

    // Another device's topic, and one that others rely on, are not written to;
    // the answer topic still has the answer, and the operator learns why.
    for (const QString &replyTo : {QStringLiteral("shelf/lamp/set"), rig.topics.status()}) {
        QVERIFY(client.publish(rig.topics.command(0), "setalldigital()", false, replyTo));
        const auto answer = client.waitFor(rig.topics.answer(0));
        QVERIFY(answer);
        QCOMPARE(answer->payload, QByteArray("OK"));
        QVERIFY2(!client.waitFor(replyTo, {}, 300), qPrintable(replyTo));
        QVERIFY2(!rig.errors.isEmpty() && rig.errors.last().contains(replyTo),
                 qPrintable(rig.errors.value(0)));
    }
}

void MqttBridgeTest::retainedCommandIsNotRun()
{
    Rig rig;
    QVERIFY2(rig.broker.start(), qPrintable(rig.broker.output()));
    {
        MqttTestClient earlier(rig.broker.port());
        QVERIFY(earlier.publish(rig.topics.command(0), "setalldigital()", true));
        earlier.turn(50);
    }
    QVERIFY(rig.startBridge());
    MqttTestClient client(rig.broker.port());
    QVERIFY(client.subscribe(rig.topics.answer(0)));
    QVERIFY(!client.waitFor(rig.topics.answer(0), {}, 300));
    QCOMPARE(rig.digitalOutputs(), 0);
    QCOMPARE(rig.logCount("COM: setalldigital"), 0);

    // Published retained while the program is connected: refused too, with
    // an answer that says so, and the operator is told. Clearing it (an
    // empty retained message) and an empty message run nothing and say
    // nothing.
    QVERIFY(client.publish(rig.topics.command(0), "setdigitalchannel(4)", true));
    QVERIFY(client.publish(rig.topics.command(0), "", true));
    QVERIFY(client.publish(rig.topics.command(0), ""));
    QVERIFY(client.publish(rig.topics.command(0), "readalldigital()"));
    const auto refusal = client.waitFor(rig.topics.answer(0));
    QVERIFY(refusal);
    QCOMPARE(refusal->payload, QByteArray("Error: a retained command is not run"));
    const auto answer = client.waitFor(rig.topics.answer(0));
    QVERIFY(answer);
    QCOMPARE(answer->payload, QByteArray("0"));
    QVERIFY(!client.waitFor(rig.topics.answer(0), {}, 300));
    QCOMPARE(rig.digitalOutputs(), 0);
    QCOMPARE(rig.logCount(" - COM: "), 1);
    QCOMPARE(rig.errors.size(), 1);
    QVERIFY2(rig.errors.first().contains("retained command"), qPrintable(rig.errors.first()));
}

// Two programs with one client id (here two bridges of one process, under
// different prefixes): each connect makes the broker close the other's
// connection. Each waits longer and longer instead of coming straight back,
// and each says once which id is taken.
void MqttBridgeTest::sameClientIdBacksOffAndSaysSo()
{
    Rig rig;
    QVERIFY2(rig.broker.start(), qPrintable(rig.broker.output()));
    QVERIFY(rig.startBridge());
    ProtocolLog otherLog;
    QStringList otherErrors;
    MqttBridge other(rig.config(QStringLiteral("test/other")), rig.program().requestHandler(),
                     rig.program().stateSampler(), otherLog, rig.program().texts(),
                     [&otherErrors](const QString &text) { otherErrors.append(text); });
    other.start();

    // Waits of 0.5, 1, 2 and 4 s each: about eight connects in 10 s (coming
    // straight back after 0.5 s, it was about twenty). A loaded machine only
    // makes fewer: at most so many in 10 s, and the attempts go on.
    const QString connected = QStringLiteral("MQTT: connected");
    const auto connects = [&] { return rig.logCount(connected) + logCount(otherLog, connected); };
    QTest::qWait(10000);
    QVERIFY2(connects() <= 12, qPrintable(QString::number(connects())));
    QVERIFY2(waitUntil([&] { return connects() >= 4; }), qPrintable(QString::number(connects())));
    for (const QStringList *errors : {&rig.errors, &otherErrors}) {
        QCOMPARE(errors->size(), 1);
        QVERIFY2(errors->first().contains(QStringLiteral("another client")) &&
                     errors->first().contains(u'"' + rig.clientId + u'"'),
                 qPrintable(errors->first()));
    }
    QCOMPARE(rig.logCount("another client"), 1);
    QCOMPARE(logCount(otherLog, "another client"), 1);
}

void MqttBridgeTest::closingACardRemovesItsDiscovery()
{
    Rig rig;
    QVERIFY2(rig.broker.start(), qPrintable(rig.broker.output()));
    QVERIFY(rig.startBridge());
    MqttTestClient observer(rig.broker.port());
    QVERIFY(observer.subscribe(DefaultDiscoveryPrefix + "/#"));
    rig.sample();
    QCOMPARE(discoveryCount(observer, 19), 19);
    {
        MqttTestClient client(rig.broker.port());
        QVERIFY(client.subscribe(DefaultDiscoveryPrefix + "/#"));
        // All of them, and nothing more for a while.
        QList<MqttTestClient::Message> retained =
            client.drainUntil([](const auto &got) { return got.size() >= 19; });
        retained += client.drain(300);
        QCOMPARE(retained.size(), 19);
        for (const auto &message : retained)
            QVERIFY(message.retained && !message.payload.isEmpty());
    }

    MqttTestClient availability(rig.broker.port());
    QVERIFY(availability.subscribe(rig.topics.availability(0)));
    QVERIFY(availability.waitFor(rig.topics.availability(0),
                                 [](auto &m) { return m.retained && payloadIs(m, "online"); }));

    rig.program().card(0).openBox.setChecked(false);
    QCOMPARE(discoveryCount(observer, 19, true), 19);
    QVERIFY(availability.waitFor(rig.topics.availability(0),
                                 [](auto &m) { return payloadIs(m, "offline"); }));
    {
        MqttTestClient client(rig.broker.port());
        QVERIFY(client.subscribe(DefaultDiscoveryPrefix + "/#"));
        QVERIFY(client.subscribe(rig.topics.state(0)));
        const auto retained = client.drain(300);
        QVERIFY2(retained.isEmpty(), qPrintable(retained.value(0).topic));
    }
}

// A card never opened in this run keeps whatever config another run left
// (only what this run announced is removed), and reads as unavailable.
// While the card's inputs do not come its reads answer 0: the card is
// unavailable and no state is published until fresh reports flow (Home
// Assistant would take zeros for a reset of its counters), then it is
// available again with its state.
void MqttBridgeTest::inputOutageMakesTheCardUnavailable()
{
    Rig rig;
    QVERIFY2(rig.broker.start(), qPrintable(rig.broker.output()));
    SimulatedBoardDriver &board = *rig.server.test.board;
    board.SetCurrentDevice(0);
    board.OutputAnalogChannel(1, 140);
    MqttTestClient observer(rig.broker.port());
    QVERIFY(observer.subscribe(rig.topics.state(0)));
    QVERIFY(observer.subscribe(rig.topics.availability(0)));
    QVERIFY(rig.startBridge());
    rig.sample();
    QVERIFY(
        observer.waitFor(rig.topics.state(0), [](auto &m) { return inputA(m.payload) == 140; }));
    observer.drain(); // the card's announcement

    board.setInputsStopped(0, true);
    for (int i = 0; i < 10; ++i)
        rig.sample();
    board.setInputsStopped(0, false);
    rig.server.test.clock->advance(InputOutages::SettleMs);
    rig.sample();
    const QList<MqttTestClient::Message> received =
        observer.drainUntil([&](const QList<MqttTestClient::Message> &got) {
            return std::any_of(got.begin(), got.end(), [&](const auto &message) {
                return message.topic == rig.topics.state(0);
            });
        });
    // The availability's and the states' topics each in their own order.
    QStringList availability;
    QList<int> states;
    for (const MqttTestClient::Message &message : received) {
        if (message.topic == rig.topics.state(0))
            states.append(inputA(message.payload));
        else
            availability.append(QString::fromUtf8(message.payload));
    }
    QCOMPARE(availability, QStringList({"offline", "online"}));
    QCOMPARE(states, QList<int>{140});
    QCOMPARE(received.first().payload, QByteArray("offline"));
}

// The same with the USB driver, whose board falls silent (its input
// transfers neither end nor fail): unavailable at once, no state published
// meanwhile (the sampler reads zeros all along), available with one state
// once it reports again.
void MqttBridgeTest::silentUsbBoardMakesTheCardUnavailable()
{
    MqttBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.output()));
    auto owned = std::make_unique<EmulatedK8055Bus>(QList<int>{0});
    EmulatedK8055Bus *bus = owned.get();
    bus->setReportIntervalMs(UsbBoardDriver::ReportIntervalMs); // reports on its own
    PreciseTimerSource usbTimers;
    Program program(std::make_unique<UsbBoardDriver>(std::move(owned), usbTimers));
    program.deviceSearch().SearchDevBTClick();
    program.card(0).openBox.setChecked(true);

    const MqttConfig config = bridgeConfig(broker, QStringLiteral("silent-test-"));
    MqttBridge bridge(config, program.requestHandler(), program.stateSampler(), program.log(),
                      program.texts(), [](const QString &) {});
    MqttTestClient observer(broker.port());
    QVERIFY(observer.subscribe(bridge.topics().state(0)));
    QVERIFY(observer.subscribe(bridge.topics().availability(0)));
    bridge.start();
    QVERIFY(
        observer.waitFor(bridge.topics().state(0), [](auto &m) { return !m.payload.isEmpty(); }));
    observer.drain(); // the announcement

    bus->setSilent(0, true);
    QVERIFY(observer.waitFor(bridge.topics().availability(0),
                             [](auto &m) { return payloadIs(m, "offline"); }));
    QVERIFY(waitUntil(
        [&] { return logCount(program.log(), "inputs stopped coming (board silent)") == 1; }));
    bus->setSilent(0, false);
    const QList<MqttTestClient::Message> received =
        observer.drainUntil([&](const QList<MqttTestClient::Message> &got) {
            return std::any_of(got.begin(), got.end(), [&](const auto &message) {
                return message.topic == bridge.topics().state(0);
            });
        });
    QStringList availability;
    int states = 0;
    for (const MqttTestClient::Message &message : received) {
        if (message.topic == bridge.topics().state(0))
            ++states;
        else
            availability.append(QString::fromUtf8(message.payload));
    }
    QCOMPARE(availability, QStringList{"online"});
    QCOMPARE(states, 1);
    QCOMPARE(logCount(program.log(), "inputs are back"), 1);
}

void MqttBridgeTest::onlyWhatWasAnnouncedIsRemoved()
{
    Rig rig;
    QVERIFY2(rig.broker.start(), qPrintable(rig.broker.output()));
    const QString leftOver = DefaultDiscoveryPrefix + "/switch/" + discoveryNodeId(Prefix, 1) +
                             "/digital_output_1/config";
    MqttTestClient observer(rig.broker.port());
    QVERIFY(observer.publish(leftOver, "{\"name\":\"left over\"}", true));
    QVERIFY(observer.subscribe("#"));
    QVERIFY(observer.waitFor(leftOver));
    observer.drain();

    // Connecting announces card 0, the one open, and removes nothing: all of
    // the announcements, and nothing more for a while.
    QVERIFY(rig.startBridge());
    rig.sample();
    const auto isDiscovery = [](const MqttTestClient::Message &message) {
        return message.topic.startsWith(DefaultDiscoveryPrefix + "/");
    };
    QList<MqttTestClient::Message> received = observer.drainUntil(
        [&](const auto &got) { return std::count_if(got.begin(), got.end(), isDiscovery) >= 19; });
    received += observer.drain(300);
    int announced = 0;
    for (const auto &message : received) {
        if (!isDiscovery(message))
            continue;
        QVERIFY2(message.topic.contains("_card0/") && !message.payload.isEmpty(),
                 qPrintable(message.topic));
        ++announced;
    }
    QCOMPARE(announced, 19);
    rig.program().card(0).openBox.setChecked(false);
    QCOMPARE(discoveryCount(observer, 19, true), 19);

    MqttTestClient later(rig.broker.port());
    QVERIFY(later.subscribe(DefaultDiscoveryPrefix + "/#"));
    QVERIFY(later.subscribe(Prefix + "/+/availability"));
    // The left-over config and the availability of the four cards.
    QList<MqttTestClient::Message> retained =
        later.drainUntil([](const auto &got) { return got.size() >= 5; });
    retained += later.drain(300);
    QMap<QString, QByteArray> seen;
    for (const auto &message : retained)
        seen.insert(message.topic, message.payload);
    QCOMPARE(seen.value(leftOver), QByteArray("{\"name\":\"left over\"}"));
    for (int card = 0; card < 4; ++card)
        QCOMPARE(seen.value(rig.topics.availability(card)), QByteArray("offline"));
}

void MqttBridgeTest::discoveryPrefixAndSwitch_data()
{
    QTest::addColumn<bool>("discovery");
    QTest::addColumn<QString>("discoveryPrefix");
    QTest::addColumn<int>("configs");
    QTest::newRow("off") << false << DefaultDiscoveryPrefix << 0;
    QTest::newRow("own prefix") << true << "ha/lab" << 19;
}

void MqttBridgeTest::discoveryPrefixAndSwitch()
{
    QFETCH(bool, discovery);
    QFETCH(QString, discoveryPrefix);
    QFETCH(int, configs);
    Rig rig;
    QVERIFY2(rig.broker.start(), qPrintable(rig.broker.output()));
    MqttTestClient observer(rig.broker.port());
    QVERIFY(observer.subscribe("#"));
    QVERIFY(rig.startBridge(true, [&](MqttConfig &config) {
        config.discovery = discovery;
        config.discoveryPrefix = discoveryPrefix;
    }));
    rig.sample();
    QVERIFY(observer.waitFor(rig.topics.state(0)));
    rig.program().card(0).openBox.setChecked(false);
    // Availability is published either way.
    QVERIFY(observer.waitFor(rig.topics.availability(0),
                             [](auto &m) { return payloadIs(m, "online"); }));
    QVERIFY(observer.waitFor(rig.topics.availability(0),
                             [](auto &m) { return payloadIs(m, "offline"); }));
    // Announced and removed, and nothing more for a while.
    QList<MqttTestClient::Message> received = observer.drainUntil([&](const auto &got) {
        return std::count_if(got.begin(), got.end(), [&](const auto &message) {
                   return message.topic.startsWith(discoveryPrefix + "/");
               }) >= 2 * configs;
    });
    received += observer.drain(300);
    int announced = 0;
    int removed = 0;
    for (const auto &message : received) {
        QVERIFY2(!message.topic.startsWith(QLatin1String("homeassistant/")) ||
                     discoveryPrefix == DefaultDiscoveryPrefix,
                 qPrintable(message.topic));
        if (message.topic.startsWith(discoveryPrefix + "/"))
            ++(message.payload.isEmpty() ? removed : announced);
    }
    QCOMPARE(announced, configs);
    QCOMPARE(removed, configs);
}

void MqttBridgeTest::brokerRestartIsSurvived()
{
    Rig rig;
    QVERIFY2(rig.broker.start(), qPrintable(rig.broker.output()));
    QVERIFY(rig.startBridge());
    rig.sample();

    rig.broker.stop();
    QVERIFY(rig.waitForLogCount("MQTT: connection to", 1));
    // While the broker is away the HTTP server answers as ever, and the
    // attempts to reconnect are not logged one by one.
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(httpAnswer(httpGet(rig.server.port, "0", "readalldigital()")), QByteArray("0"));
        QTest::qWait(300);
    }
    QCOMPARE(rig.logCount("MQTT: "), 3); // connecting, connected, lost

    QVERIFY2(rig.broker.start(), qPrintable(rig.broker.output()));
    QVERIFY(rig.waitForLogCount("MQTT: connected", 2));
    // The broker kept nothing; the bridge says it all again.
    MqttTestClient client(rig.broker.port());
    QVERIFY(client.subscribe("#"));
    QVERIFY(client.waitFor(rig.topics.status(), [](auto &m) { return payloadIs(m, "online"); }));
    QVERIFY(client.waitFor(rig.topics.state(0), [](auto &m) { return !m.payload.isEmpty(); }));
    QCOMPARE(discoveryCount(client, 19), 19);
    QVERIFY(rig.errors.isEmpty());
}

void MqttBridgeTest::brokerAbsentAtStart()
{
    Rig rig;
    QVERIFY(rig.startBridge(false));
    QVERIFY(rig.waitForLogCount("MQTT: cannot connect", 1));
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(httpAnswer(httpGet(rig.server.port, "0", "setdigitalchannel(1)")),
                 QByteArray("OK"));
        QTest::qWait(300);
    }
    rig.sample();
    QCOMPARE(rig.logCount("MQTT: "), 2); // connecting, cannot connect

    QVERIFY2(rig.broker.start(), qPrintable(rig.broker.output()));
    QVERIFY(rig.waitForLogCount("MQTT: connected", 1));
    // The state sampled while the broker was away is published on connecting.
    MqttTestClient client(rig.broker.port());
    QVERIFY(client.subscribe(rig.topics.state(0)));
    const auto state = client.waitFor(rig.topics.state(0));
    QVERIFY(state);
    QCOMPARE(json(state->payload, "OUT", "DIGITAL"), 1);
}

DORIX_TEST_SUITE(MqttBridgeTest, "mqtt_bridge_test")
#include "mqtt_bridge_test.moc"
