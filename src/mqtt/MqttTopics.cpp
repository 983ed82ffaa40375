#include "mqtt/MqttTopics.h"

#include "core/Cards.h"
#include "mqtt/HomeAssistantDiscovery.h"
#include "server/CommandPath.h"

QString MqttTopics::cardTopic(int card, const QString &leaf) const
{
    return m_prefix + QStringLiteral("/card") + QString::number(card) + u'/' + leaf;
}

std::optional<int> MqttTopics::commandCard(const QString &topic) const
{
    for (int card = 0; card < CardCount; ++card)
        if (topic == command(card))
            return card;
    return std::nullopt;
}

bool MqttTopics::isResponseTopicAllowed(const QString &topic) const
{
    if (topic.isEmpty() || topic.contains(u'+') || topic.contains(u'#'))
        return false;
    if (topic == status() || topic.startsWith(HomeAssistantDiscoveryPrefix + u'/'))
        return false;
    for (int card = 0; card < CardCount; ++card)
        if (topic == state(card) || topic == command(card))
            return false;
    return true;
}

CommandPath commandPathFromPayload(int card, QByteArrayView payload)
{
    const QString path = CommandMarker.toString() + QString::number(card) + u'/' +
                         QString::fromUtf8(payload.data(), payload.size());
    return parseCommandPath(path);
}
