/*
 * Builds the config messages that make one card appear in Home Assistant as a device with its
 * entities. One table lists what differs between the entities, and a second step adds the fields
 * they share and turns each row into a topic and compact JSON. Nothing is sent or remembered here:
 * the result depends only on the arguments. The bridge relies on this when it calls again to get
 * the same topics for removing the configs.
 */
#include "mqtt/HomeAssistantDiscovery.h"

#include "mqtt/MqttTopics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace
{

// Entity ids hold only lower-case letters, digits and "_"; this is only the
// id Home Assistant starts from (it adds a number when one is taken).
QString entityIdText(const QString &text)
{
    // Different prefixes may give the same text: "Lab/R1" and "lab_r1" both become lab_r1. That is
    // allowed here because unique_id is built from the node id instead.
    QString id;
    for (const QChar c : text.toLower())
        id += (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ? c : QChar(u'_');
    return id;
}

// The object id goes into the config topic, unique_id and default_entity_id, so changing one makes
// a new entity. unique_id leaves the component out, so object ids must differ across the whole
// card.
struct Entity {
    QString component; // binary_sensor, sensor, switch, number
    QString objectId;
    QString name;
    QJsonObject fields; // what the kind needs beyond the common fields
};

// Bits count from 0. For bit 4 the mask is 16, so a value of 17 gives ON and a value of 15 gives
// OFF.
QString onWhenBit(const QString &value, int bit)
{
    return QStringLiteral("{{ 'ON' if %1 | int | bitwise_and(%2) else 'OFF' }}")
        .arg(value)
        .arg(1 << bit);
}

QList<Entity> cardEntities(const MqttTopics &topics, int card)
{
    QList<Entity> entities;
    const QString command = topics.command(card);
    // Channels count from 1 and bits from 0, hence k - 1. No payloads are named because ON and OFF
    // are the defaults of a binary sensor.
    for (int k = 1; k <= 5; ++k)
        entities.append({QStringLiteral("binary_sensor"),
                         QStringLiteral("digital_input_%1").arg(k),
                         QStringLiteral("Digital input %1").arg(k),
                         {{QStringLiteral("value_template"),
                           onWhenBit(QStringLiteral("value_json.IN.DIGITAL"), k - 1)}}});
    // The state JSON keys its two analog channels and counters by letter, while ids and commands
    // use 1 and 2.
    const QString letters[] = {QStringLiteral("A"), QStringLiteral("B")};
    for (int c = 1; c <= 2; ++c)
        entities.append({QStringLiteral("sensor"),
                         QStringLiteral("analog_input_%1").arg(c),
                         QStringLiteral("Analog input %1").arg(c),
                         {{QStringLiteral("value_template"),
                           QStringLiteral("{{ value_json.IN.ANALOG.%1 }}").arg(letters[c - 1])},
                          {QStringLiteral("state_class"), QStringLiteral("measurement")}}});
    // With total_increasing a falling value counts as a reset of the counter, not as negative
    // consumption.
    for (int c = 1; c <= 2; ++c)
        entities.append({QStringLiteral("sensor"),
                         QStringLiteral("counter_%1").arg(c),
                         QStringLiteral("Counter %1").arg(c),
                         {{QStringLiteral("value_template"),
                           QStringLiteral("{{ value_json.COUNTER.%1 }}").arg(letters[c - 1])},
                          {QStringLiteral("state_class"), QStringLiteral("total_increasing")}}});
    // state_on and state_off are needed: without them Home Assistant would compare the state with
    // the command payloads, and ON would never match setdigitalchannel(1).
    for (int k = 1; k <= 8; ++k)
        entities.append(
            {QStringLiteral("switch"),
             QStringLiteral("digital_output_%1").arg(k),
             QStringLiteral("Digital output %1").arg(k),
             {{QStringLiteral("command_topic"), command},
              {QStringLiteral("payload_on"), QStringLiteral("setdigitalchannel(%1)").arg(k)},
              {QStringLiteral("payload_off"), QStringLiteral("cleardigitalchannel(%1)").arg(k)},
              {QStringLiteral("value_template"),
               onWhenBit(QStringLiteral("value_json.OUT.DIGITAL"), k - 1)},
              {QStringLiteral("state_on"), QStringLiteral("ON")},
              {QStringLiteral("state_off"), QStringLiteral("OFF")}}});
    // Only %1 is filled in here; the braces are left for Home Assistant. Setting channel 2 to 200
    // sends outputanalogchannel(2,200).
    for (int c = 1; c <= 2; ++c)
        entities.append({QStringLiteral("number"),
                         QStringLiteral("analog_output_%1").arg(c),
                         QStringLiteral("Analog output %1").arg(c),
                         {{QStringLiteral("command_topic"), command},
                          {QStringLiteral("command_template"),
                           QStringLiteral("outputanalogchannel(%1,{{ value | int }})").arg(c)},
                          {QStringLiteral("value_template"),
                           QStringLiteral("{{ value_json.OUT.ANALOG.%1 }}").arg(letters[c - 1])},
                          {QStringLiteral("min"), 0},
                          {QStringLiteral("max"), 255},
                          {QStringLiteral("step"), 1},
                          {QStringLiteral("mode"), QStringLiteral("slider")}}});
    return entities;
}

} // namespace

QString discoveryNodeId(const QString &prefix, int card)
{
    QString id;
    for (const char c : prefix.toUtf8()) {
        // "_" is escaped too, so it can't be confused with the start of an escape. Capitals are
        // escaped rather than lowered, as topics are case-sensitive: "L" becomes _4c.
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            id += QLatin1Char(c);
        else
            id += u'_' + QString::number(uchar(c), 16).rightJustified(2, u'0');
    }
    return id + QStringLiteral("_card") + QString::number(card);
}

QList<DiscoveryMessage> discoveryMessages(const MqttTopics &topics, int card,
                                          const QString &softwareVersion)
{
    const QString node = discoveryNodeId(topics.prefix(), card);
    // For prefix lab/r1 and card 0 this is lab_r1_card0_, while node is lab_2fr1_card0.
    const QString entityBase =
        entityIdText(topics.prefix()) + QStringLiteral("_card") + QString::number(card) + u'_';
    // The shared identifier is what groups the entities into one device. The model's product id is
    // in hex: card 2 gives 10cf:5502.
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{node}},
        {QStringLiteral("name"),
         QStringLiteral("K8055 card %1 (%2)").arg(card).arg(topics.prefix())},
        {QStringLiteral("model"),
         QStringLiteral("K8055 (USB 10cf:%1)").arg(0x5500 + card, 4, 16, QChar(u'0'))},
        {QStringLiteral("sw_version"), softwareVersion},
    };
    const QJsonObject origin{
        {QStringLiteral("name"), QLatin1String(DiscoveryOriginName)},
        {QStringLiteral("sw_version"), softwareVersion},
    };
    // Available only while the program is online and the card open.
    const auto available = [](const QString &topic) {
        // These words must match the payloads the bridge publishes on both topics.
        return QJsonObject{{QStringLiteral("topic"), topic},
                           {QStringLiteral("payload_available"), QStringLiteral("online")},
                           {QStringLiteral("payload_not_available"), QStringLiteral("offline")}};
    };
    const QJsonArray availability{available(topics.status()), available(topics.availability(card))};

    QList<DiscoveryMessage> messages;
    for (const Entity &entity : cardEntities(topics, card)) {
        QJsonObject config = entity.fields;
        config.insert(QStringLiteral("name"), entity.name);
        config.insert(QStringLiteral("unique_id"), node + u'_' + entity.objectId);
        config.insert(QStringLiteral("default_entity_id"),
                      entity.component + u'.' + entityBase + entity.objectId);
        config.insert(QStringLiteral("state_topic"), topics.state(card));
        config.insert(QStringLiteral("availability"), availability);
        // Both must be online: if the program dies, its will changes only the status topic, and
        // the card's retained "online" stays behind.
        config.insert(QStringLiteral("availability_mode"), QStringLiteral("all"));
        config.insert(QStringLiteral("device"), device);
        config.insert(QStringLiteral("origin"), origin);
        messages.append({topics.discoveryPrefix() + u'/' + entity.component + u'/' + node + u'/' +
                             entity.objectId + QStringLiteral("/config"),
                         QJsonDocument(config).toJson(QJsonDocument::Compact)});
    }
    return messages;
}
