#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class MqttTopics;

// Home Assistant MQTT discovery as its MQTT integration documents it (as of
// 2026): configs at <discovery prefix>/<component>/<node id>/<object id>/config,
// default_entity_id (object_id is no longer honoured), an origin block, and an
// availability list with availability_mode "all".

struct DiscoveryMessage {
    QString topic;
    QByteArray payload; // the config as compact JSON
};

// The name Home Assistant shows as the origin of the configs.
inline constexpr char DiscoveryOriginName[] = "k8055-dorix";

// The node id of a card: the topic prefix with every byte outside [a-z0-9]
// written as "_" and two hex digits, then "_card<n>". Readable, and distinct
// for distinct prefixes ("lab/r1" gives lab_2fr1, "lab_r1" lab_5fr1), so two
// programs never share unique ids, device identifiers or config topics.
QString discoveryNodeId(const QString &prefix, int card);

// The config messages of one card: binary sensors for the five digital
// inputs, sensors for the two analog inputs and the two counters, switches
// for the eight digital outputs and numbers for the two analog outputs, one
// device per card, available while both the program's status and the card's
// availability are "online". States come from the card's state topic;
// commands go to its command topic. Publishing the same topics with an empty
// payload removes them.
QList<DiscoveryMessage> discoveryMessages(const MqttTopics &topics, int card,
                                          const QString &softwareVersion);
