// The real program with --mqtt against a Mosquitto broker of the test's own:
// what a user sees with mosquitto_sub and does with mosquitto_pub, the last
// will when the program is killed, the password kept out of every output, and
// failing commands reported to the operator without flooding.
#include "support/MqttBroker.h"
#include "support/MqttTestClient.h"
#include "support/ProgramProcess.h"
#include "support/Suites.h"
#include "support/Waits.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace
{

const QString Prefix = QStringLiteral("lab/room1");

int inputs(const QByteArray &state)
{
    return QJsonDocument::fromJson(state).object().value("IN").toObject().value("DIGITAL").toInt(
        -1);
}

// Digital outputs and the two analog outputs, e.g. "255 10 20".
QString outputs(const QByteArray &state)
{
    const QJsonObject out = QJsonDocument::fromJson(state).object().value("OUT").toObject();
    const QJsonObject analog = out.value("ANALOG").toObject();
    return QStringLiteral("%1 %2 %3")
        .arg(out.value("DIGITAL").toInt(-1))
        .arg(analog.value("A").toInt(-1))
        .arg(analog.value("B").toInt(-1));
}

QStringList programArguments(const QString &url)
{
    return {QStringLiteral("--simulate=0"), QStringLiteral("--open=0"),
            QStringLiteral("--origin=*"), QStringLiteral("--mqtt=") + url};
}

QString withUserInfo(QString url, const QString &userInfo)
{
    if (!userInfo.isEmpty())
        url.replace(QStringLiteral("mqtt://"), QStringLiteral("mqtt://") + userInfo + u'@');
    return url;
}

// A broker of the test's own and the program connected to it (the broker's
// port is chosen at construction, so the program's URL is known from the start).
struct BrokerAndProgram {
    explicit BrokerAndProgram(const QString &userInfo = {})
        : program(programArguments(withUserInfo(broker.url(Prefix), userInfo)))
    {
    }

    // True when both run and the program has connected; else `failure` says
    // what went wrong.
    bool start()
    {
        if (!broker.start())
            failure = QStringLiteral("the broker did not start: ") + broker.output();
        else if (!program.start() || !program.waitForLogLine(QStringLiteral("MQTT: connected")))
            failure = QStringLiteral("the program did not connect: ") + program.output();
        return failure.isEmpty();
    }

    MqttBroker broker;
    ProgramProcess program;
    QString failure;
};

// Subscribes to the status and waits for "online".
bool seesOnline(MqttTestClient &client)
{
    return client.subscribe(Prefix + "/status") &&
           client.waitFor(Prefix + "/status", [](auto &m) { return m.payload == "online"; });
}

} // namespace

class MqttProgramTest : public QObject
{
    Q_OBJECT
private slots:
    void inputsFollowOutputsDrivenOverMqtt();
    void lastWillWhenKilled();
    void passwordStaysHiddenAndStopSaysOffline();
    void cleanStopLeavesTheFinalState();
    void repeatedFailuresAreReportedOnce();
};

void MqttProgramTest::inputsFollowOutputsDrivenOverMqtt()
{
    BrokerAndProgram rig;
    QVERIFY2(rig.start(), qPrintable(rig.failure));
    ProgramProcess &program = rig.program;

    MqttTestClient client(rig.broker.port());
    QVERIFY(client.subscribe(Prefix + "/#"));
    const auto first = client.waitFor(Prefix + "/card0/state");
    QVERIFY2(first, qPrintable(program.output()));
    QCOMPARE(inputs(first->payload), 0);

    QVERIFY(client.publish(Prefix + "/card0/command", "setdigitalchannel(2)"));
    const auto answer = client.waitFor(Prefix + "/card0/answer");
    QVERIFY(answer);
    QCOMPARE(answer->payload, QByteArray("OK"));
    const auto changed =
        client.waitFor(Prefix + "/card0/state", [](auto &m) { return inputs(m.payload) == 2; });
    QVERIFY2(changed, qPrintable(program.output()));
    QVERIFY(program.waitForLogLine("COM: setdigitalchannel(2)"));
}

void MqttProgramTest::lastWillWhenKilled()
{
    BrokerAndProgram rig;
    QVERIFY2(rig.start(), qPrintable(rig.failure));
    ProgramProcess &program = rig.program;

    MqttTestClient client(rig.broker.port());
    QVERIFY(seesOnline(client));
    program.kill();
    const auto will = client.waitFor(Prefix + "/status");
    QVERIFY(will);
    QCOMPARE(will->payload, QByteArray("offline"));

    // And it stays for whoever asks later.
    MqttTestClient later(rig.broker.port());
    QVERIFY(later.subscribe(Prefix + "/status"));
    const auto retained = later.waitFor(Prefix + "/status");
    QVERIFY(retained && retained->retained);
    QCOMPARE(retained->payload, QByteArray("offline"));
}

void MqttProgramTest::passwordStaysHiddenAndStopSaysOffline()
{
    BrokerAndProgram rig(QStringLiteral("lab:hunter2"));
    QVERIFY2(rig.start(), qPrintable(rig.failure));
    ProgramProcess &program = rig.program;
    QVERIFY(program.waitForLogLine("MQTT: connected to mqtt://lab@127.0.0.1:"));

    MqttTestClient client(rig.broker.port());
    QVERIFY(seesOnline(client));
    QCOMPARE(program.stop(), 0);
    const auto offline = client.waitFor(Prefix + "/status");
    QVERIFY(offline);
    QCOMPARE(offline->payload, QByteArray("offline"));

    const QString output = program.output();
    QVERIFY(!output.contains("hunter2"));
    QCOMPARE(output.count("password inside the broker URL"), 1);
}

// The program clears the outputs on its way out; the retained state says so,
// published before "offline".
void MqttProgramTest::cleanStopLeavesTheFinalState()
{
    BrokerAndProgram rig;
    QVERIFY2(rig.start(), qPrintable(rig.failure));
    ProgramProcess &program = rig.program;
    MqttTestClient client(rig.broker.port());
    QVERIFY(client.subscribe(Prefix + "/#"));
    QVERIFY(seesOnline(client));
    QVERIFY(client.publish(Prefix + "/card0/command", "writealldigital(255)"));
    QVERIFY(client.publish(Prefix + "/card0/command", "outputallanalog(10,20)"));
    QVERIFY2(client.waitFor(Prefix + "/card0/state",
                            [](auto &m) { return outputs(m.payload) == "255 10 20"; }),
             qPrintable(program.output()));

    client.drain(); // what came before

    QCOMPARE(program.stop(), 0);
    // In the order of arrival: the last state before "offline".
    QString lastState;
    bool offline = false;
    const QDeadlineTimer deadline(WaitMs);
    while (!offline && !deadline.hasExpired()) {
        for (const auto &message : client.drain(10)) {
            if (message.topic == Prefix + "/card0/state" && !offline)
                lastState = outputs(message.payload);
            offline =
                offline || (message.topic == Prefix + "/status" && message.payload == "offline");
        }
    }
    QVERIFY(offline);
    QCOMPARE(lastState, QStringLiteral("0 0 0"));

    MqttTestClient later(rig.broker.port());
    QVERIFY(later.subscribe(Prefix + "/card0/state"));
    const auto retained = later.waitFor(Prefix + "/card0/state");
    QVERIFY(retained && retained->retained);
    QCOMPARE(outputs(retained->payload), QStringLiteral("0 0 0"));
}

// A command whose number does not convert, sent again and again: the operator
// is told once, quoting the first 100 characters of the number; another
// failure is told too.
void MqttProgramTest::repeatedFailuresAreReportedOnce()
{
    BrokerAndProgram rig;
    QVERIFY2(rig.start(), qPrintable(rig.failure));
    ProgramProcess &program = rig.program;
    MqttTestClient client(rig.broker.port());
    QVERIFY(client.subscribe(Prefix + "/card0/answer"));

    const QByteArray longNumber(300, '9');
    for (int i = 0; i < 3; ++i)
        QVERIFY(client.publish(Prefix + "/card0/command", "readanalogchannel(" + longNumber + ")"));
    QVERIFY(client.publish(Prefix + "/card0/command", "readanalogchannel(x)"));
    // Commands run in order: once this one is answered, the others have run.
    QVERIFY(client.publish(Prefix + "/card0/command", "readdigitalchannel(1)"));
    QVERIFY(client.waitFor(Prefix + "/card0/answer"));

    // The program's log reaches this process through a pipe, after the answer
    // may have: wait for the lines, then see that none is told twice.
    const QString cut = u'"' + QString(100, u'9') + "...\" is an invalid integer";
    QTRY_VERIFY_WITH_TIMEOUT(program.output().count("COM: readanalogchannel(999") >= 3 &&
                                 program.output().count("\"x\" is an invalid integer") >= 1,
                             WaitMs);
    const QString output = program.output();
    QCOMPARE(output.count("COM: readanalogchannel(999"), 3);
    QCOMPARE(output.count(cut), 1);
    QCOMPARE(output.count("\"x\" is an invalid integer"), 1);
}

DORIX_TEST_SUITE(MqttProgramTest, "mqtt_program_test")
#include "mqtt_program_test.moc"
