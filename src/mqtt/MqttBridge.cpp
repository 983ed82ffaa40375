#include "mqtt/MqttBridge.h"

#include "board/CardStateSampler.h"
#include "core/Cards.h"
#include "core/MessageTexts.h"
#include "core/ProtocolLog.h"
#include "core/ServerVersion.h"
#include "mqtt/HomeAssistantDiscovery.h"
#include "mqtt/MosquittoLink.h"
#include "server/CommandPath.h"
#include "server/RequestHandler.h"

#include <QPointer>

#include <utility>

namespace
{

const QByteArray Online = QByteArrayLiteral("online");
const QByteArray Offline = QByteArrayLiteral("offline");

// What is said once and must arrive goes at QoS 1; states and answers, which
// are soon out of date and said again after a reconnect, at QoS 0.
constexpr int Once = 1;
constexpr int Current = 0;

// A requester's topic in a notice: its start is enough.
QString shortened(const QString &topic)
{
    return topic.size() <= 100 ? topic : topic.left(100) + QLatin1String("...");
}

} // namespace

MqttBridge::MqttBridge(const MqttConfig &config, RequestHandler &requests,
                       CardStateSampler &sampler, ProtocolLog &log, const MessageTexts &texts,
                       ErrorReport reportError, QObject *parent)
    : QObject(parent), m_config(config),
      m_topics(config.topicPrefix, config.discoveryPrefix, config.responsePrefix),
      m_requests(requests), m_sampler(sampler), m_log(log), m_texts(texts),
      m_reportError(std::move(reportError)),
      m_peer(QStringLiteral("MQTT %1:%2").arg(config.broker.host).arg(config.broker.port))
{
    MosquittoLink::Options options;
    options.broker = config.broker;
    options.password = config.password;
    options.clientId = config.clientId;
    options.willTopic = m_topics.status();
    options.willPayload = Offline;
    for (int card = 0; card < CardCount; ++card)
        options.subscriptions.append(m_topics.command(card));
    options.maxPayload = int(MaxCommandPayload);
    m_link = std::make_unique<MosquittoLink>(std::move(options));

    connect(m_link.get(), &MosquittoLink::connected, this, &MqttBridge::onConnected);
    connect(m_link.get(), &MosquittoLink::connectionLost, this, &MqttBridge::onConnectionLost);
    connect(m_link.get(), &MosquittoLink::connectFailed, this, &MqttBridge::onConnectFailed);
    connect(m_link.get(), &MosquittoLink::messageReceived, this, &MqttBridge::onMessage);
    connect(m_link.get(), &MosquittoLink::displaced, this, &MqttBridge::onDisplaced);
    connect(&m_sampler, &CardStateSampler::stateChanged, this, &MqttBridge::onStateChanged);
    connect(&m_sampler, &CardStateSampler::cardClosed, this, &MqttBridge::onCardClosed);
    connect(&m_sampler, &CardStateSampler::inputsOutChanged, this, &MqttBridge::onInputsOutChanged);
}

MqttBridge::~MqttBridge()
{
    m_link->stop(m_topics.status(), Offline);
    for (int card = 0; card < CardCount; ++card)
        m_sampler.removeWatcher(card);
}

void MqttBridge::start()
{
    m_log.append(QStringLiteral("MQTT: connecting to %1 as %2, topics under %3, %4")
                     .arg(m_config.broker.display(), m_config.clientId, m_topics.prefix(),
                          m_config.discovery ? QStringLiteral("Home Assistant discovery under ") +
                                                   m_topics.discoveryPrefix()
                                             : QStringLiteral("Home Assistant discovery off")));
    for (int card = 0; card < CardCount; ++card)
        m_sampler.addWatcher(card);
    m_link->start();
}

void MqttBridge::setLinkState(LinkState state, const QString &line)
{
    // One line per change, however often the link retries.
    if (m_state == state)
        return;
    m_state = state;
    m_log.append(line);
}

void MqttBridge::onConnected()
{
    setLinkState(LinkState::Up,
                 QStringLiteral("MQTT: connected to %1").arg(m_config.broker.display()));
    m_link->publish(m_topics.status(), Online, Once, true);
    // The broker may have lost what was retained (a restart without
    // persistence): everything is said again, removals included; but only
    // configs this run announced are removed.
    for (int card = 0; card < CardCount; ++card) {
        if (m_live[card])
            announce(card);
        else
            withdraw(card);
    }
}

void MqttBridge::onConnectionLost(const QString &reason)
{
    setLinkState(LinkState::Down, QStringLiteral("MQTT: connection to %1 lost (%2); reconnecting")
                                      .arg(m_config.broker.display(), reason));
}

void MqttBridge::onConnectFailed(const QString &reason)
{
    setLinkState(LinkState::Down, QStringLiteral("MQTT: cannot connect to %1 (%2); trying again")
                                      .arg(m_config.broker.display(), reason));
}

void MqttBridge::onDisplaced()
{
    const QString text =
        m_texts.mqttClientIdTaken.arg(m_config.broker.display(), m_config.clientId);
    m_log.append(text);
    m_reportError(text);
}

void MqttBridge::publishFinalState(int card)
{
    if (card < 0 || card >= CardCount || !m_live[card])
        return;
    const QByteArray state = m_sampler.currentState(card);
    if (state.isEmpty())
        return;
    m_final[card] = true;
    m_link->publish(m_topics.state(card), state, Current, true);
}

void MqttBridge::onStateChanged(int card, const QByteArray &json)
{
    if (card < 0 || card >= CardCount || m_final[card])
        return;
    if (!m_live[card]) {
        m_live[card] = true;
        announce(card);
        return;
    }
    // The first state after an outage: the card is available again.
    if (std::exchange(m_saidInputsOut[card], false))
        m_link->publish(m_topics.availability(card), Online, Once, true);
    m_link->publish(m_topics.state(card), json, Current, true);
}

void MqttBridge::onInputsOutChanged(int card, bool out)
{
    // What the card reads meanwhile is no measurement: it is unavailable
    // until its next state (never a state of zeros, which Home Assistant
    // would take for a reset of its counters).
    if (!out || card < 0 || card >= CardCount || !m_live[card] || m_final[card])
        return;
    m_saidInputsOut[card] = true;
    m_link->publish(m_topics.availability(card), Offline, Once, true);
}

void MqttBridge::onCardClosed(int card)
{
    if (card < 0 || card >= CardCount || !m_live[card] || m_final[card])
        return;
    m_live[card] = false;
    withdraw(card);
}

void MqttBridge::announce(int card)
{
    m_saidInputsOut[card] = m_sampler.inputsOutSinceMs(card) != 0;
    m_link->publish(m_topics.availability(card), m_saidInputsOut[card] ? Offline : Online, Once,
                    true);
    if (m_config.discovery) {
        // Remembered once any config reached the link, to be removed later.
        for (const DiscoveryMessage &message :
             discoveryMessages(m_topics, card, QLatin1String(ServerVersion)))
            if (m_link->publish(message.topic, message.payload, Once, true))
                m_announced[card] = true;
    }
    const QByteArray state = m_sampler.lastState(card);
    if (!state.isEmpty())
        m_link->publish(m_topics.state(card), state, Current, true);
}

void MqttBridge::withdraw(int card)
{
    m_link->publish(m_topics.availability(card), Offline, Once, true);
    if (m_announced[card])
        removeDiscovery(card);
    // An empty retained message removes what was retained.
    m_link->publish(m_topics.state(card), {}, Current, true);
}

void MqttBridge::removeDiscovery(int card)
{
    // Not sent (no connection): tried again at the next connect.
    bool sent = true;
    for (const DiscoveryMessage &message :
         discoveryMessages(m_topics, card, QLatin1String(ServerVersion)))
        sent = m_link->publish(message.topic, {}, Once, true) && sent;
    m_announced[card] = !sent;
}

void MqttBridge::onMessage(const QString &topic, const QByteArray &payload, qsizetype payloadSize,
                           bool retained, const QString &responseTopic,
                           const QByteArray &correlation)
{
    const auto card = m_topics.commandCard(topic);
    // Empty is no command: it is also what clears a retained one. (An
    // oversized payload arrives uncopied, empty but with its size.)
    if (!card || payloadSize == 0)
        return;
    if (retained) {
        // Left on the broker from some earlier time: not a command for now.
        refuseCommand(*card, QStringLiteral("a retained command is not run"),
                      m_texts.mqttRetainedCommand.arg(topic), responseTopic, correlation);
        return;
    }
    if (payloadSize > MaxCommandPayload) {
        // Its bytes were never copied (see MosquittoLink::Options::maxPayload).
        refuseCommand(*card,
                      QStringLiteral("a command is at most %1 bytes, this one has %2")
                          .arg(MaxCommandPayload)
                          .arg(payloadSize),
                      m_texts.mqttCommandTooLong.arg(QString::number(payloadSize), topic,
                                                     QString::number(MaxCommandPayload)),
                      responseTopic, correlation);
        return;
    }
    runCommand(*card, payload, responseTopic, correlation);
}

RequestHandler::CommandLater MqttBridge::answerLater(int card, const QString &responseTopic,
                                                     const QByteArray &correlation)
{
    return [bridge = QPointer<MqttBridge>(this), card, responseTopic,
            correlation](const RequestHandler::CommandResult &late) {
        if (bridge)
            bridge->publishAnswer(card, late, responseTopic, correlation);
    };
}

void MqttBridge::runCommand(int card, const QByteArray &payload, const QString &responseTopic,
                            const QByteArray &correlation)
{
    const RequestHandler::CommandResult result =
        m_requests.runCommand(m_peer, commandPathFromPayload(card, payload),
                              answerLater(card, responseTopic, correlation));
    publishAnswer(card, result, responseTopic, correlation);
}

void MqttBridge::refuseCommand(int card, const QString &reason, const QString &notice,
                               const QString &responseTopic, const QByteArray &correlation)
{
    m_reportError(notice);
    // Behind the card's held commands, if any: answers keep the commands' order.
    const RequestHandler::CommandResult refusal{
        RequestHandler::CommandResult::Kind::Answer, QLatin1String(ErrorAnswerPrefix) + reason, {}};
    publishAnswer(card,
                  m_requests.answerInOrder(m_peer, card, refusal,
                                           answerLater(card, responseTopic, correlation)),
                  responseTopic, correlation);
}

void MqttBridge::publishAnswer(int card, const RequestHandler::CommandResult &result,
                               const QString &responseTopic, const QByteArray &correlation)
{
    QByteArray answer;
    switch (result.kind) {
    case RequestHandler::CommandResult::Kind::Answer:
        answer = result.answer.toUtf8();
        break;
    case RequestHandler::CommandResult::Kind::Unknown:
        answer = UnknownCommandAnswer;
        break;
    case RequestHandler::CommandResult::Kind::Abandon:
        // Over HTTP no answer; here the requester learns why, and the
        // operator too (throttled by the caller's report).
        m_reportError(result.error);
        answer = (QLatin1String(ErrorAnswerPrefix) + result.error).toUtf8();
        break;
    case RequestHandler::CommandResult::Kind::Busy:
    case RequestHandler::CommandResult::Kind::Cancelled:
        // The protocol log has the busy card, once per episode.
        answer = (QLatin1String(ErrorAnswerPrefix) + result.error).toUtf8();
        break;
    case RequestHandler::CommandResult::Kind::Pending:
        return; // answered when the board has reported
    }
    m_link->publish(m_topics.answer(card), answer, Current, false);
    if (responseTopic.isEmpty())
        return;
    if (m_topics.isResponseTopicAllowed(responseTopic))
        m_link->publish(responseTopic, answer, Current, false, correlation);
    else
        m_reportError(responseTopicRefused(card, responseTopic));
}

QString MqttBridge::responseTopicRefused(int card, const QString &responseTopic) const
{
    const QString answerTopic = m_topics.answer(card);
    const QString own = m_topics.prefix() + u'/';
    if (m_config.responsePrefix.isEmpty())
        return m_texts.mqttResponseTopicRefused.arg(answerTopic, shortened(responseTopic), own);
    return m_texts.mqttResponseTopicRefusedEither.arg(answerTopic, shortened(responseTopic), own,
                                                      m_config.responsePrefix + u'/');
}
