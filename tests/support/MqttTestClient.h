#pragma once

#include "support/Waits.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct mosquitto;

// An MQTT 5 client for tests, on the test's own thread: every wait turns the
// client's network loop and the Qt event loop in turns, so a bridge running
// in the test process is served while the test waits for its messages.
class MqttTestClient
{
public:
    struct Message {
        QString topic;
        QByteArray payload;
        bool retained = false;
        QByteArray correlation;
    };

    explicit MqttTestClient(quint16 port);
    ~MqttTestClient();
    MqttTestClient(const MqttTestClient &) = delete;
    MqttTestClient &operator=(const MqttTestClient &) = delete;

    bool isConnected() const { return m_connected; }
    // Subscribes and waits for the broker's acknowledgement.
    bool subscribe(const QString &filter);
    bool publish(const QString &topic, const QByteArray &payload, bool retain = false,
                 const QString &responseTopic = {}, const QByteArray &correlation = {});

    // The first message received so far (or until the deadline) on topic
    // that satisfies the test; it is taken out of the received list.
    using Test = std::function<bool(const Message &)>;
    std::optional<Message> waitFor(const QString &topic, const Test &test = {},
                                   int timeoutMs = WaitMs);
    // Everything received so far, oldest first, after turning the loops for
    // settleMs.
    QList<Message> drain(int settleMs = 0);
    // Everything received once done(everything received) holds, or at the
    // deadline.
    QList<Message> drainUntil(const std::function<bool(const QList<Message> &)> &done,
                              int timeoutMs = WaitMs);

    // Turns both loops for about ms.
    void turn(int ms);

private:
    mosquitto *m_mosq = nullptr;
    bool m_connected = false;
    int m_acknowledged = 0;
    QList<Message> m_received;
};
