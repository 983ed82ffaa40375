#pragma once

#include "mqtt/MqttConfig.h"
#include "mqtt/MqttTopics.h"
#include "server/RequestHandler.h"

#include <QObject>

#include <array>
#include <functional>
#include <memory>

class CardStateSampler;
class MosquittoLink;
class ProtocolLog;
struct MessageTexts;

// The boards on an MQTT broker: the program's status (with the offline one
// as last will), each card's availability (offline while closed, and during
// an input outage) and each open card's state as the shared sampler sees it,
// Home Assistant discovery for each open card (when on), and commands taken from the card's command
// topic through the same handling as a remote request. Every command gets an answer, in the order
// of the card's commands: what HTTP leaves unanswered (a failed conversion) and what the bridge
// refuses (too long, retained) answer "Error: <reason>".
class MqttBridge : public QObject
{
    Q_OBJECT
public:
    using ErrorReport = std::function<void(const QString &text)>;

    MqttBridge(const MqttConfig &config, RequestHandler &requests, CardStateSampler &sampler,
               ProtocolLog &log, const MessageTexts &texts, ErrorReport reportError,
               QObject *parent = nullptr);
    // Says "offline" and disconnects (waiting briefly for the broker).
    ~MqttBridge() override;

    void start();
    const MqttTopics &topics() const { return m_topics; }

    // The card's state as it is now, retained, on the way out: called once its
    // outputs have been cleared, before the board is closed. Nothing the
    // sampler says of the card is published after it.
    void publishFinalState(int card);

    // What a command for no row of the table gets (over HTTP the 403 page).
    static constexpr const char *UnknownCommandAnswer = "Forbidden";
    // What a command gets that HTTP leaves unanswered or the bridge refuses:
    // this and the reason.
    static constexpr const char *ErrorAnswerPrefix = "Error: ";

private:
    enum class LinkState { Starting, Up, Down };

    void onConnected();
    void onConnectionLost(const QString &reason);
    void onConnectFailed(const QString &reason);
    void onDisplaced();
    void onMessage(const QString &topic, const QByteArray &payload, qsizetype payloadSize,
                   bool retained, const QString &responseTopic, const QByteArray &correlation);
    void onStateChanged(int card, const QByteArray &json);
    void onCardClosed(int card);
    void onInputsOutChanged(int card, bool out);

    void runCommand(int card, const QByteArray &payload, const QString &responseTopic,
                    const QByteArray &correlation);
    void refuseCommand(int card, const QString &reason, const QString &notice,
                       const QString &responseTopic, const QByteArray &correlation);
    void publishAnswer(int card, const RequestHandler::CommandResult &result,
                       const QString &responseTopic, const QByteArray &correlation);
    QString responseTopicRefused(int card, const QString &responseTopic) const;
    RequestHandler::CommandLater answerLater(int card, const QString &responseTopic,
                                             const QByteArray &correlation);
    void announce(int card);
    void withdraw(int card);
    void removeDiscovery(int card);
    void setLinkState(LinkState state, const QString &line);

    MqttConfig m_config;
    MqttTopics m_topics;
    RequestHandler &m_requests;
    CardStateSampler &m_sampler;
    ProtocolLog &m_log;
    const MessageTexts &m_texts;
    ErrorReport m_reportError;
    QString m_peer;
    std::unique_ptr<MosquittoLink> m_link;
    LinkState m_state = LinkState::Starting;
    // Cards whose state the sampler delivers (open cards).
    std::array<bool, CardCount> m_live{};
    // Cards whose final state has been published.
    std::array<bool, CardCount> m_final{};
    // Live cards said to be unavailable for an input outage.
    std::array<bool, CardCount> m_saidInputsOut{};
    // Cards whose discovery configs this run published and has not removed
    // yet: only those are removed (never configs it did not announce).
    std::array<bool, CardCount> m_announced{};
};
