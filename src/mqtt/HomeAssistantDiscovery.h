#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class MqttTopics;

// Home Assistant finds MQTT devices by retained config messages under this prefix.
inline const QString HomeAssistantDiscoveryPrefix = QStringLiteral("homeassistant");

struct DiscoveryMessage {
    QString topic;
    QByteArray payload; // the config as compact JSON
};

// The config messages of one card: binary sensors for the five digital
// inputs, sensors for the two analog inputs and the two counters, switches
// for the eight digital outputs and numbers for the two analog outputs, one
// device per card, available while the program's status is "online". States
// come from the card's state topic; commands go to its command topic.
// Publishing the same topics with an empty payload removes them.
QList<DiscoveryMessage> discoveryMessages(const MqttTopics &topics, int card,
                                          const QString &softwareVersion);
