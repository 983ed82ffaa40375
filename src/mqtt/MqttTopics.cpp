#include "mqtt/MqttTopics.h"

#include "core/Cards.h"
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

namespace
{

bool isUnder(const QString &topic, const QString &prefix)
{
    return !prefix.isEmpty() && topic.size() > prefix.size() + 1 && topic.startsWith(prefix) &&
           topic.at(prefix.size()) == u'/';
}

} // namespace

bool MqttTopics::isResponseTopicAllowed(const QString &topic) const
{
    if (topic.contains(u'+') || topic.contains(u'#') || topic.contains(QChar(0)))
        return false;
    if (!isUnder(topic, m_prefix) && !isUnder(topic, m_responsePrefix))
        return false;
    if (topic == status() || isUnder(topic, m_discoveryPrefix))
        return false;
    for (int card = 0; card < CardCount; ++card)
        if (topic == state(card) || topic == command(card) || topic == availability(card))
            return false;
    return true;
}

CommandPath commandPathFromPayload(int card, QByteArrayView payload)
{
    const QString path = CommandMarker.toString() + QString::number(card) + u'/' +
                         QString::fromUtf8(payload.data(), payload.size());
    return parseCommandPath(path);
}
