#pragma once

#include "mqtt/BrokerUrl.h"
#include "mqtt/MqttTopics.h"

#include <QString>
#include <QStringList>

#include <optional>

class IniDocument;

// Everything the bridge needs to know before it connects.
struct MqttConfig {
    BrokerUrl broker;
    QString password; // never logged
    QString topicPrefix;
    QString clientId;

    // Home Assistant discovery, and where else answers may go: [MQTT]
    // Discovery=on|off, DiscoveryPrefix=, ResponsePrefix=; the URL's options
    // discovery=, discovery_prefix=, response_prefix= win over them.
    bool discovery = true;
    QString discoveryPrefix = DefaultDiscoveryPrefix;
    QString responsePrefix; // empty: answers only under topicPrefix
};

// What the configuration is read from: the [MQTT] section of the settings
// file (URL, TopicPrefix, ClientId, Password, the keys above; for TLS CAFile,
// CertFile and KeyFile, which the URL's options win over), the --mqtt
// option, which wins over the section's URL, and the password variable
// K8055_MQTT_PASSWORD, which wins over the section's Password, which wins
// over a password inside the URL.
struct MqttConfigSources {
    const IniDocument *settings = nullptr;
    std::optional<QString> urlOption;
    std::optional<QString> passwordVariable;
    QString hostname;
};

struct MqttConfigResult {
    std::optional<MqttConfig> config; // nullopt: no MQTT (none asked for, or error)
    QString error;                    // set when MQTT was asked for but cannot run
    QStringList warnings;             // for the operator, once
    bool passwordInSettings = false;  // the settings file holds a password
};

MqttConfigResult readMqttConfig(const MqttConfigSources &sources);

inline constexpr const char *MqttPasswordVariable = "K8055_MQTT_PASSWORD";
