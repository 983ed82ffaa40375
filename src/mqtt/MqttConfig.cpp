#include "mqtt/MqttConfig.h"

#include "settings/IniDocument.h"

#include <QCryptographicHash>

namespace
{

const QString Section = QStringLiteral("MQTT");

QString setting(const IniDocument *settings, const QString &key)
{
    if (!settings)
        return {};
    return unquote(settings->value(Section, key).value_or(QString()));
}

// The TLS files: the URL's options win over the section's keys.
bool readTlsFiles(const IniDocument *settings, BrokerUrl &broker, MqttConfigResult &result)
{
    const QString caFile = setting(settings, QStringLiteral("CAFile"));
    const QString certFile = setting(settings, QStringLiteral("CertFile"));
    const QString keyFile = setting(settings, QStringLiteral("KeyFile"));
    if (!broker.tls) {
        if (!(caFile + certFile + keyFile).isEmpty())
            result.warnings.append(
                QStringLiteral("MQTT: [MQTT] CAFile, CertFile and KeyFile are for TLS and the "
                               "broker URL is not mqtts://; they are not used"));
        return true;
    }
    if (broker.caFile.isEmpty())
        broker.caFile = caFile;
    if (broker.certFile.isEmpty() && broker.keyFile.isEmpty()) {
        broker.certFile = certFile;
        broker.keyFile = keyFile;
    }
    QString error;
    if (checkTlsFiles(broker, error))
        return true;
    result.error = QStringLiteral("MQTT: %1").arg(error);
    return false;
}

// Two programs with one id knock each other off the broker, so the default
// differs for every topic prefix, not only for every machine.
QString defaultClientId(const QString &hostname, const QString &prefix)
{
    const QByteArray hash = QCryptographicHash::hash(prefix.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("k8055-dorix-%1-%2")
        .arg(hostname, QString::fromLatin1(hash.toHex().left(6)));
}

// Discovery and response topics: the URL's option, else the section's key.
bool readBridgeKeys(const IniDocument *settings, const BrokerUrl &broker, MqttConfig &config,
                    QString &error)
{
    if (broker.discovery) {
        config.discovery = *broker.discovery;
    } else if (const QString stored = setting(settings, QStringLiteral("Discovery"));
               !stored.isEmpty()) {
        const auto on = parseOnOff(stored);
        if (!on) {
            error = QStringLiteral("MQTT: Discovery= takes on or off, not \"%1\"").arg(stored);
            return false;
        }
        config.discovery = *on;
    }
    const auto prefixOf = [&](const QString &fromUrl,
                              const QString &key) -> std::optional<QString> {
        if (!fromUrl.isEmpty())
            return fromUrl;
        QString reason;
        const auto stored = normalizedTopicPrefix(setting(settings, key), reason);
        if (!stored)
            error = QStringLiteral("MQTT: %1: %2").arg(key, reason);
        return stored;
    };
    const auto discoveryPrefix =
        prefixOf(broker.discoveryPrefix, QStringLiteral("DiscoveryPrefix"));
    const auto responsePrefix = prefixOf(broker.responsePrefix, QStringLiteral("ResponsePrefix"));
    if (!discoveryPrefix || !responsePrefix)
        return false;
    config.discoveryPrefix = discoveryPrefix->isEmpty() ? DefaultDiscoveryPrefix : *discoveryPrefix;
    config.responsePrefix = *responsePrefix;
    return true;
}

} // namespace

MqttConfigResult readMqttConfig(const MqttConfigSources &sources)
{
    MqttConfigResult result;
    const QString url =
        sources.urlOption.value_or(setting(sources.settings, QStringLiteral("URL")));
    if (url.isEmpty())
        return result;

    QString error;
    const auto broker = parseBrokerUrl(url, error);
    if (!broker) {
        result.error = QStringLiteral("MQTT: %1").arg(error);
        return result;
    }
    MqttConfig config;
    config.broker = *broker;

    const QString storedPassword = setting(sources.settings, QStringLiteral("Password"));
    result.passwordInSettings = !storedPassword.isEmpty();
    if (broker->passwordInUrl)
        result.warnings.append(
            QStringLiteral("MQTT: the password inside the broker URL can be read by every user "
                           "of this machine; put it in the settings file ([MQTT] Password) or "
                           "in %1 instead")
                .arg(QLatin1String(MqttPasswordVariable)));
    if (sources.passwordVariable && !sources.passwordVariable->isEmpty())
        config.password = *sources.passwordVariable;
    else if (!storedPassword.isEmpty())
        config.password = storedPassword;
    else
        config.password = broker->password;
    config.broker.password.clear();

    QString prefix = broker->topicPrefix;
    if (prefix.isEmpty()) {
        const auto stored =
            normalizedTopicPrefix(setting(sources.settings, QStringLiteral("TopicPrefix")), error);
        if (!stored) {
            result.error = QStringLiteral("MQTT: %1").arg(error);
            return result;
        }
        prefix = *stored;
    }
    if (prefix.isEmpty())
        prefix = QStringLiteral("k8055/") + sources.hostname;
    config.topicPrefix = prefix;

    config.clientId = setting(sources.settings, QStringLiteral("ClientId"));
    if (config.clientId.isEmpty())
        config.clientId = defaultClientId(sources.hostname, prefix);

    if (!readTlsFiles(sources.settings, config.broker, result))
        return result;

    if (!readBridgeKeys(sources.settings, *broker, config, result.error))
        return result;

    result.config = config;
    return result;
}
