#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

struct CommandPath;

// Where Home Assistant looks for discovery configs unless told otherwise.
inline const QString DefaultDiscoveryPrefix = QStringLiteral("homeassistant");

// The topics of one program under its prefix (default k8055/<hostname>).
class MqttTopics
{
public:
    // responsePrefix: where else requesters may ask for answers (none: only
    // under the program's own prefix).
    explicit MqttTopics(const QString &prefix,
                        const QString &discoveryPrefix = DefaultDiscoveryPrefix,
                        const QString &responsePrefix = {})
        : m_prefix(prefix), m_discoveryPrefix(discoveryPrefix), m_responsePrefix(responsePrefix)
    {
    }

    const QString &prefix() const { return m_prefix; }
    const QString &discoveryPrefix() const { return m_discoveryPrefix; }
    QString status() const { return m_prefix + QStringLiteral("/status"); }
    QString availability(int card) const { return cardTopic(card, QStringLiteral("availability")); }
    QString state(int card) const { return cardTopic(card, QStringLiteral("state")); }
    QString command(int card) const { return cardTopic(card, QStringLiteral("command")); }
    QString answer(int card) const { return cardTopic(card, QStringLiteral("answer")); }

    // The card whose command topic this is; nullopt for any other topic.
    std::optional<int> commandCard(const QString &topic) const;

    // Whether an answer may go to a response topic a requester named: only
    // under the program's own prefix or the response prefix, so a client that
    // may only send commands cannot make the program write on other devices'
    // topics with its broker rights; and never to the topics others rely on
    // for status, availability, state, commands and discovery.
    bool isResponseTopicAllowed(const QString &topic) const;

private:
    QString cardTopic(int card, const QString &leaf) const;

    QString m_prefix;
    QString m_discoveryPrefix;
    QString m_responsePrefix;
};

// A command payload is at most this long; a well-formed command is far
// shorter (each number converts only with at most 255 characters).
inline constexpr qsizetype MaxCommandPayload = 1024;

// The payload of a command topic as the command path of a request for that
// card: "setdigitalchannel(3)" on card 0 reads as
// /DORIX-COMMAND/CARD0/setdigitalchannel(3).
CommandPath commandPathFromPayload(int card, QByteArrayView payload);
