#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

struct CommandPath;

// The topics of one program under its prefix (default k8055/<hostname>).
class MqttTopics
{
public:
    explicit MqttTopics(const QString &prefix) : m_prefix(prefix) {}

    const QString &prefix() const { return m_prefix; }
    QString status() const { return m_prefix + QStringLiteral("/status"); }
    QString state(int card) const { return cardTopic(card, QStringLiteral("state")); }
    QString command(int card) const { return cardTopic(card, QStringLiteral("command")); }
    QString answer(int card) const { return cardTopic(card, QStringLiteral("answer")); }

    // The card whose command topic this is; nullopt for any other topic.
    std::optional<int> commandCard(const QString &topic) const;

    // Whether an answer may go to a response topic a requester named: not to
    // the topics others rely on for status, state, commands and discovery.
    bool isResponseTopicAllowed(const QString &topic) const;

private:
    QString cardTopic(int card, const QString &leaf) const;

    QString m_prefix;
};

// A command payload is at most this long; a well-formed command is far
// shorter (each number converts only with at most 255 characters).
inline constexpr qsizetype MaxCommandPayload = 1024;

// The payload of a command topic as the command path of a request for that
// card: "setdigitalchannel(3)" on card 0 reads as
// /DORIX-COMMAND/CARD0/setdigitalchannel(3).
CommandPath commandPathFromPayload(int card, QByteArrayView payload);
