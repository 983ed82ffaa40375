// The Home Assistant discovery messages: what Home Assistant needs to make
// one device per card with working entities, checked against the program's
// own state JSON and command table rather than against our expectations of
// the texts.
#include "board/ReadCommands.h"
#include "mqtt/HomeAssistantDiscovery.h"
#include "mqtt/MqttTopics.h"
#include "server/CommandPath.h"
#include "server/CommandTable.h"
#include "support/Suites.h"
#include "support/TestProgram.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace
{

QJsonObject configOf(const DiscoveryMessage &message)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message.payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

// Follows a dotted path such as IN.ANALOG.A through an object.
bool hasPath(const QJsonObject &root, const QString &path)
{
    QJsonValue value = root;
    for (const QString &key : path.split(u'.')) {
        if (!value.isObject() || !value.toObject().contains(key))
            return false;
        value = value.toObject().value(key);
    }
    return !value.isObject();
}

} // namespace

class MqttDiscoveryTest : public QObject
{
    Q_OBJECT
private slots:
    void everyEntityIsComplete();
    void templatesReadTheStateJson();
    void commandsAreTableCommands();
};

void MqttDiscoveryTest::everyEntityIsComplete()
{
    const MqttTopics topics(QStringLiteral("lab/room 1"));
    QSet<QString> uniqueIds;
    QSet<QString> configTopics;
    const QRegularExpression topicForm(
        QStringLiteral("^homeassistant/(binary_sensor|sensor|switch|number)/[A-Za-z0-9_-]+/"
                       "[A-Za-z0-9_-]+/config$"));
    for (int card = 0; card < 4; ++card) {
        QMap<QString, int> kinds;
        QSet<QString> devices;
        for (const DiscoveryMessage &message : discoveryMessages(topics, card, "1.0")) {
            const QJsonObject config = configOf(message);
            QVERIFY2(!config.isEmpty(), message.payload.constData());
            const auto form = topicForm.match(message.topic);
            QVERIFY2(form.hasMatch(), qPrintable(message.topic));
            ++kinds[form.captured(1)];
            configTopics.insert(message.topic);

            const QString uniqueId = config.value("unique_id").toString();
            QVERIFY(!uniqueId.isEmpty());
            QVERIFY2(!uniqueIds.contains(uniqueId), qPrintable(uniqueId));
            uniqueIds.insert(uniqueId);
            QVERIFY(!config.value("name").toString().isEmpty());
            QCOMPARE(config.value("state_topic").toString(), topics.state(card));
            QCOMPARE(config.value("availability_topic").toString(), topics.status());
            QCOMPARE(config.value("payload_available").toString(), QStringLiteral("online"));
            QCOMPARE(config.value("payload_not_available").toString(), QStringLiteral("offline"));
            if (form.captured(1) == QLatin1String("switch") ||
                form.captured(1) == QLatin1String("number"))
                QCOMPARE(config.value("command_topic").toString(), topics.command(card));
            else
                QVERIFY(!config.contains("command_topic"));

            const QJsonObject device = config.value("device").toObject();
            QVERIFY(!device.value("name").toString().isEmpty());
            QVERIFY(device.value("identifiers").isArray());
            QCOMPARE(device.value("identifiers").toArray().size(), 1);
            devices.insert(device.value("identifiers").toArray().first().toString());
            QVERIFY(
                device.value("model").toString().contains(QStringLiteral("10cf:550%1").arg(card)));
        }
        // One device per card, with all its channels.
        QCOMPARE(devices.size(), 1);
        QCOMPARE(kinds.value("binary_sensor"), 5);
        QCOMPARE(kinds.value("sensor"), 4);
        QCOMPARE(kinds.value("switch"), 8);
        QCOMPARE(kinds.value("number"), 2);
    }
    QCOMPARE(configTopics.size(), 4 * 19);
}

void MqttDiscoveryTest::templatesReadTheStateJson()
{
    TestProgram test;
    test.open({0});
    const QJsonObject state =
        QJsonDocument::fromJson(test.program->readCommands().JsonStatusCmd(0).toUtf8()).object();
    QVERIFY(!state.isEmpty());

    const QRegularExpression field(QStringLiteral("value_json\\.([A-Z.]+[A-Z])"));
    const QRegularExpression bit(QStringLiteral("bitwise_and\\((\\d+)\\)"));
    QSet<int> inputBits;
    QSet<int> outputBits;
    for (const DiscoveryMessage &message :
         discoveryMessages(MqttTopics(QStringLiteral("p")), 0, "1.0")) {
        const QString valueTemplate = configOf(message).value("value_template").toString();
        const auto used = field.match(valueTemplate);
        QVERIFY2(used.hasMatch(), qPrintable(valueTemplate));
        QVERIFY2(hasPath(state, used.captured(1)), qPrintable(used.captured(1)));
        const auto mask = bit.match(valueTemplate);
        if (mask.hasMatch())
            (used.captured(1) == QLatin1String("IN.DIGITAL") ? inputBits : outputBits)
                .insert(mask.captured(1).toInt());
    }
    // Each digital channel has its own bit.
    QCOMPARE(inputBits, (QSet<int>{1, 2, 4, 8, 16}));
    QCOMPARE(outputBits, (QSet<int>{1, 2, 4, 8, 16, 32, 64, 128}));
}

void MqttDiscoveryTest::commandsAreTableCommands()
{
    TestProgram test;
    for (const DiscoveryMessage &message :
         discoveryMessages(MqttTopics(QStringLiteral("p")), 1, "1.0")) {
        const QJsonObject config = configOf(message);
        QStringList payloads;
        for (const char *key : {"payload_on", "payload_off"})
            if (config.contains(key))
                payloads.append(config.value(key).toString());
        if (config.contains("command_template"))
            payloads.append(config.value("command_template")
                                .toString()
                                .replace(QLatin1String("{{ value | int }}"), QLatin1String("7")));
        for (const QString &payload : payloads) {
            const CommandPath path = commandPathFromPayload(1, payload.toUtf8());
            const CommandRow *row = test.program->commandTable().find(path.commandWord);
            QVERIFY2(row && row->run, qPrintable(payload));
            QVERIFY2(path.arguments.size() >= row->arguments, qPrintable(payload));
        }
    }
}

DORIX_TEST_SUITE(MqttDiscoveryTest, "mqtt_discovery_test")
#include "mqtt_discovery_test.moc"
