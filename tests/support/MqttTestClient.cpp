/*
 * Wraps libmosquitto for tests on a single thread. Callbacks set by the constructor record the
 * connection, acknowledgements and messages in members, and they run while mosquitto_loop() is
 * being called, mainly from turn(). The waiting methods therefore call turn() repeatedly and look
 * at those members in between, with no locking needed.
 */
#include "support/MqttTestClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUuid>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cstdlib>

MqttTestClient::MqttTestClient(quint16 port)
{
    mosquitto_lib_init();
    // A broker drops an older client when a new one connects with the same id, so each client gets
    // 16 random hex digits of its own.
    const QByteArray id = "test-" + QUuid::createUuid().toByteArray(QUuid::Id128).left(16);
    // Asks for a clean session, and passes this object as the pointer that each callback receives
    // as self.
    m_mosq = mosquitto_new(id.constData(), true, this);
    // Response topics and correlation data are properties, which exist only from MQTT 5 on.
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_v5_callback_set(
        m_mosq, [](mosquitto *, void *self, int rc, int, const mosquitto_property *) {
            static_cast<MqttTestClient *>(self)->m_connected = rc == 0;
        });
    mosquitto_subscribe_v5_callback_set(
        m_mosq, [](mosquitto *, void *self, int, int, const int *, const mosquitto_property *) {
            // Counts acknowledgements without looking at the result codes inside them.
            ++static_cast<MqttTestClient *>(self)->m_acknowledged;
        });
    mosquitto_message_v5_callback_set(m_mosq, [](mosquitto *, void *self,
                                                 const mosquitto_message *message,
                                                 const mosquitto_property *properties) {
        // Topic and payload are copied, since the library's message is not ours to keep after the
        // callback.
        Message received{
            QString::fromUtf8(message->topic),
            QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
            message->retain,
            {}};
        void *data = nullptr;
        uint16_t length = 0;
        // The library allocates the copy in data, which we must free. Without the property,
        // correlation stays empty.
        if (mosquitto_property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &data, &length,
                                           false)) {
            received.correlation = QByteArray(static_cast<const char *>(data), length);
            std::free(data);
        }
        static_cast<MqttTestClient *>(self)->m_received.append(received);
    });
    if (mosquitto_connect(m_mosq, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS)
        return;
    const QDeadlineTimer deadline(WaitMs);
    // mosquitto_connect() does not wait for the broker's reply; m_connected changes only when the
    // loop handles it.
    while (!m_connected && !deadline.hasExpired())
        turn(10);
}

MqttTestClient::~MqttTestClient()
{
    mosquitto_disconnect(m_mosq);
    // One more pass of the network loop gives the disconnect a chance to go out before the client
    // is destroyed.
    mosquitto_loop(m_mosq, 10, 1);
    mosquitto_destroy(m_mosq);
}

void MqttTestClient::turn(int ms)
{
    const QDeadlineTimer deadline(ms);
    // The body runs before the deadline is checked, so even turn(0) serves both loops once.
    do {
        mosquitto_loop(m_mosq, 2, 10);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    } while (!deadline.hasExpired());
}

bool MqttTestClient::subscribe(const QString &filter)
{
    // Any acknowledgement beyond this count ends the wait: with 2 before, the third one does.
    // Subscribing one at a time keeps the match right.
    const int before = m_acknowledged;
    if (mosquitto_subscribe_v5(m_mosq, nullptr, filter.toUtf8().constData(), 1, 0, nullptr) !=
        MOSQ_ERR_SUCCESS)
        return false;
    const QDeadlineTimer deadline(WaitMs);
    while (m_acknowledged == before && !deadline.hasExpired())
        turn(5);
    return m_acknowledged > before;
}

bool MqttTestClient::publish(const QString &topic, const QByteArray &payload, bool retain,
                             const QString &responseTopic, const QByteArray &correlation)
{
    mosquitto_property *properties = nullptr;
    if (!responseTopic.isEmpty())
        mosquitto_property_add_string(&properties, MQTT_PROP_RESPONSE_TOPIC,
                                      responseTopic.toUtf8().constData());
    if (!correlation.isEmpty())
        mosquitto_property_add_binary(&properties, MQTT_PROP_CORRELATION_DATA,
                                      correlation.constData(), uint16_t(correlation.size()));
    const int rc =
        mosquitto_publish_v5(m_mosq, nullptr, topic.toUtf8().constData(), int(payload.size()),
                             payload.constData(), 1, retain, properties);
    // The properties remain the caller's to free, whether or not publishing worked.
    mosquitto_property_free_all(&properties);
    turn(1);
    // Tells that the library accepted the message, not that the broker acknowledged it.
    return rc == MOSQ_ERR_SUCCESS;
}

std::optional<MqttTestClient::Message> MqttTestClient::waitFor(const QString &topic,
                                                               const Test &test, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Searches what has already arrived before looking at the deadline, so a timeout of 0
        // still finds it. Messages that do not match stay in the list for later calls.
        for (qsizetype i = 0; i < m_received.size(); ++i) {
            const Message &message = m_received.at(i);
            if (message.topic == topic && (!test || test(message)))
                return m_received.takeAt(i);
        }
        if (deadline.hasExpired())
            return std::nullopt;
        turn(5);
    }
}

QList<MqttTestClient::Message> MqttTestClient::drain(int settleMs)
{
    turn(settleMs);
    // Hands over the list and leaves an empty one, so no message is returned twice.
    return std::exchange(m_received, {});
}

QList<MqttTestClient::Message>
MqttTestClient::drainUntil(const std::function<bool(const QList<Message> &)> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The condition sees the whole list, including messages left over from before this call.
    while (!done(m_received) && !deadline.hasExpired())
        turn(5);
    return std::exchange(m_received, {});
}
