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

// A payload that does not parse, or whose top level is not an object, comes back as an empty
// object; everyEntityIsComplete tests for that before it reads a key.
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
    // Steps one key deeper each round: for IN.ANALOG.A it looks up IN, then ANALOG inside it, then
    // A. A missing key, or a plain value with keys still to come, ends the walk.
    QJsonValue value = root;
    for (const QString &key : path.split(u'.')) {
        if (!value.isObject() || !value.toObject().contains(key))
            return false;
        value = value.toObject().value(key);
    }
    // The path must end at a value: IN.DIGITAL passes when it holds a number, while IN alone, an
    // object with further keys, does not.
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
    void idsDifferForEveryPrefix();
};

void MqttDiscoveryTest::everyEntityIsComplete()
{
    // The slash and the blank are allowed in an MQTT prefix but not in the id parts topicForm
    // accepts, so this prefix shows that such characters get replaced.
    const MqttTopics topics(QStringLiteral("lab/room 1"), QStringLiteral("ha/discovery"));
    // These sets outlive the card loop, so an id used by card 0 and again by card 3 is caught too.
    QSet<QString> uniqueIds;
    QSet<QString> entityIds;
    QSet<QString> configTopics;
    // Group 1 is the component, which below decides the entity id's domain and whether a command
    // topic is due. A slash copied from the prefix into an id would add a topic level and fail the
    // match.
    const QRegularExpression topicForm(
        QStringLiteral("^ha/discovery/(binary_sensor|sensor|switch|number)/[A-Za-z0-9_-]+/"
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
            // The entity id Home Assistant starts from: the domain, a dot and
            // what an entity id may hold. object_id is no longer honoured.
            QVERIFY(!config.contains("object_id"));
            const QString entityId = config.value("default_entity_id").toString();
            // The domain has to equal the component in the topic, and the rest must be lower case
            // letters, digits and underscores: switch.lab_r1 would pass, switch.Lab-r1 would not.
            QVERIFY2(QRegularExpression("^" + form.captured(1) + "\\.[a-z0-9_]+$")
                         .match(entityId)
                         .hasMatch(),
                     qPrintable(entityId));
            QVERIFY2(!entityIds.contains(entityId), qPrintable(entityId));
            entityIds.insert(entityId);
            QVERIFY(!config.value("name").toString().isEmpty());
            QCOMPARE(config.value("state_topic").toString(), topics.state(card));

            // Available only while both the program and the card are.
            QVERIFY(!config.contains("availability_topic"));
            QCOMPARE(config.value("availability_mode").toString(), QStringLiteral("all"));
            QStringList availability;
            for (const QJsonValue &item : config.value("availability").toArray()) {
                availability.append(item.toObject().value("topic").toString());
                QCOMPARE(item.toObject().value("payload_available").toString(), "online");
                QCOMPARE(item.toObject().value("payload_not_available").toString(), "offline");
            }
            QCOMPARE(availability, (QStringList{topics.status(), topics.availability(card)}));

            const QJsonObject origin = config.value("origin").toObject();
            QCOMPARE(origin.value("name").toString(), QStringLiteral("k8055-dorix"));
            QCOMPARE(origin.value("sw_version").toString(), QStringLiteral("1.0"));

            // Switches and numbers take commands on their card's topic; for the two sensor kinds
            // the key must be absent, not merely empty.
            if (form.captured(1) == QLatin1String("switch") ||
                form.captured(1) == QLatin1String("number"))
                QCOMPARE(config.value("command_topic").toString(), topics.command(card));
            else
                QVERIFY(!config.contains("command_topic"));

            const QJsonObject device = config.value("device").toObject();
            QVERIFY(!device.value("name").toString().isEmpty());
            QVERIFY(device.value("identifiers").isArray());
            // With exactly one identifier, the first is the device's whole identity, and the set
            // below stays at size 1 when a card's messages agree on it.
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
    // A card has 5 + 4 + 8 + 2 = 19 entities, so four cards need 76 topics. The set drops repeats:
    // two entities sharing a topic would leave it smaller.
    QCOMPARE(configTopics.size(), 4 * 19);
}

void MqttDiscoveryTest::templatesReadTheStateJson()
{
    TestProgram test;
    test.open({0});
    const QJsonObject state =
        QJsonDocument::fromJson(test.program->readCommands().JsonStatusCmd(0).toUtf8()).object();
    QVERIFY(!state.isEmpty());

    // The last character has to be a letter, so a trailing dot is not taken along:
    // "value_json.IN.DIGITAL | bitwise_and(4)" would give the path IN.DIGITAL here and the mask 4
    // below.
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
        // A template without a mask has had its path checked and adds no bit; a masked one that
        // reads anything but IN.DIGITAL is counted as an output.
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
    // No card is opened, since the command table is only searched and no command is run.
    TestProgram test;
    for (const DiscoveryMessage &message :
         discoveryMessages(MqttTopics(QStringLiteral("p")), 1, "1.0")) {
        const QJsonObject config = configOf(message);
        QStringList payloads;
        for (const char *key : {"payload_on", "payload_off"})
            if (config.contains(key))
                payloads.append(config.value(key).toString());
        // Home Assistant puts the chosen number in place of the expression; 7 plays that number
        // here. Text spelled differently would stay as it is and go on to the parser.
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

// Prefixes that once gave the same ids ("lab/r1" and "lab_r1"), so that a
// second program took over the first one's entities.
void MqttDiscoveryTest::idsDifferForEveryPrefix()
{
    // The near misses differ in one separator, in case, in an extra level or in a longer ending.
    // "lab_2fr1" is what "lab/r1" becomes when its slash is written as _2f, so the two stay apart
    // only if the underscore is escaped as well.
    const QStringList prefixes{"lab/r1",   "lab_r1",   "lab-r1",   "lab r1", "Lab/r1",
                               "lab/r1/x", "lab/r1_x", "lab_2fr1", "läb/r1", "lab/r12"};
    QMap<QString, QString> owners; // unique id, device, config topic -> prefix
    for (const QString &prefix : prefixes) {
        for (int card = 0; card < 2; ++card) {
            for (const DiscoveryMessage &message :
                 discoveryMessages(MqttTopics(prefix), card, "1.0")) {
                const QJsonObject config = configOf(message);
                // The word "device " keeps device identifiers apart from unique ids in the one
                // map, so an equal text in both roles is not taken for a clash.
                for (const QString &id : {config.value("unique_id").toString(),
                                          "device " + config.value("device")
                                                          .toObject()
                                                          .value("identifiers")
                                                          .toArray()
                                                          .first()
                                                          .toString(),
                                          message.topic}) {
                    // Repeats within one prefix are expected, because the entities of a card share
                    // their device identifier. Only an id already owned by another prefix fails;
                    // everyEntityIsComplete looks for doubles within a prefix.
                    QVERIFY2(!owners.contains(id) || owners.value(id) == prefix,
                             qPrintable(id + " of " + prefix + " and " + owners.value(id)));
                    owners.insert(id, prefix);
                }
            }
        }
    }
    // And they stay readable.
    QCOMPARE(discoveryNodeId("lab/r1", 0), QStringLiteral("lab_2fr1_card0"));
    QCOMPARE(discoveryNodeId("lab_r1", 0), QStringLiteral("lab_5fr1_card0"));
    // The suggested entity id uses a plain underscore for the slash, without the code, and so is
    // not among the ids compared above; unique_id is what tells entities apart.
    for (const DiscoveryMessage &message : discoveryMessages(MqttTopics("lab/r1"), 0, "1.0"))
        if (message.topic.endsWith("/digital_output_3/config"))
            QCOMPARE(configOf(message).value("default_entity_id").toString(),
                     QStringLiteral("switch.lab_r1_card0_digital_output_3"));
}

DORIX_TEST_SUITE(MqttDiscoveryTest, "mqtt_discovery_test")
#include "mqtt_discovery_test.moc"
