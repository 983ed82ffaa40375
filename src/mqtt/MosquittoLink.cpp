#include "mqtt/MosquittoLink.h"

#include <QDateTime>
#include <QFile>
#include <QMetaObject>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace
{

std::once_flag libraryInit;

QString errorText(int rc)
{
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

// What the disconnect callback gets: the broker's MQTT 5 reason code when it
// closed the connection itself, else one of libmosquitto's error numbers.
QString disconnectText(int reason)
{
    if (reason >= 0x80)
        return QString::fromUtf8(mosquitto_reason_string(reason));
    return errorText(reason);
}

// A key file protected by a passphrase cannot be used: without this OpenSSL
// would ask for it on the terminal, from the connection's thread.
int noPassphrase(char *, int, int, void *)
{
    return 0;
}

// After a connection this long, being displaced again is said again.
constexpr qint64 DisplacedQuietMs = 5 * 60 * 1000;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

MosquittoLink::MosquittoLink(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    std::call_once(libraryInit, [] { mosquitto_lib_init(); });
    const QByteArray id = m_options.clientId.toUtf8();
    m_mosq = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, this);
    if (!m_mosq)
        return;
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_threaded_set(m_mosq, true);
    mosquitto_connect_v5_callback_set(m_mosq, &MosquittoLink::onConnect);
    mosquitto_disconnect_v5_callback_set(m_mosq, &MosquittoLink::onDisconnect);
    mosquitto_message_v5_callback_set(m_mosq, &MosquittoLink::onMessage);
    if (!m_options.broker.user.isEmpty() || !m_options.password.isEmpty()) {
        const QByteArray user = m_options.broker.user.toUtf8();
        const QByteArray password = m_options.password.toUtf8();
        mosquitto_username_pw_set(m_mosq, user.isEmpty() ? nullptr : user.constData(),
                                  password.isEmpty() ? nullptr : password.constData());
    }
    if (m_options.broker.tls) {
        // The broker's certificate is checked against the CA file when one is
        // named (a private CA), else against the system's store; its name is
        // checked either way. A client certificate when one is named.
        const BrokerUrl &broker = m_options.broker;
        const QByteArray caFile = QFile::encodeName(broker.caFile);
        const QByteArray certFile = QFile::encodeName(broker.certFile);
        const QByteArray keyFile = QFile::encodeName(broker.keyFile);
        const auto orNull = [](const QByteArray &path) {
            return path.isEmpty() ? nullptr : path.constData();
        };
        const int rc =
            mosquitto_tls_set(m_mosq, orNull(caFile), caFile.isEmpty() ? "/etc/ssl/certs" : nullptr,
                              orNull(certFile), orNull(keyFile), &noPassphrase);
        if (rc != MOSQ_ERR_SUCCESS)
            m_setupError = QStringLiteral("the TLS files cannot be used: ") + errorText(rc);
        if (caFile.isEmpty())
            mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        // Why a handshake failed is only said in libmosquitto's log.
        mosquitto_log_callback_set(m_mosq, &MosquittoLink::onLog);
    }
    if (!m_options.willTopic.isEmpty())
        mosquitto_will_set_v5(m_mosq, m_options.willTopic.toUtf8().constData(),
                              int(m_options.willPayload.size()), m_options.willPayload.constData(),
                              1, true, nullptr);
}

MosquittoLink::~MosquittoLink()
{
    stop();
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

void MosquittoLink::start()
{
    if (!m_mosq || m_thread.joinable())
        return;
    m_thread = std::thread([this] { run(); });
}

bool MosquittoLink::publish(const QString &topic, const QByteArray &payload, int qos, bool retain,
                            const QByteArray &correlation)
{
    if (!m_connected || m_stopping)
        return false;
    mosquitto_property *properties = nullptr;
    if (!correlation.isEmpty())
        mosquitto_property_add_binary(&properties, MQTT_PROP_CORRELATION_DATA,
                                      correlation.constData(), uint16_t(correlation.size()));
    const int rc =
        mosquitto_publish_v5(m_mosq, nullptr, topic.toUtf8().constData(), int(payload.size()),
                             payload.constData(), qos, retain, properties);
    mosquitto_property_free_all(&properties);
    return rc == MOSQ_ERR_SUCCESS;
}

void MosquittoLink::stop(const QString &lastTopic, const QByteArray &lastPayload, int timeoutMs)
{
    if (!m_thread.joinable())
        return;
    // QoS 0: it is written at once, ahead of the disconnect, even when QoS 1
    // messages wait for room in flight.
    if (m_connected && !lastTopic.isEmpty())
        publish(lastTopic, lastPayload, 0, true);
    // Without a session there is nobody to say goodbye to.
    m_stopDeadline = nowMs() + (m_connected ? timeoutMs : 0);
    m_stopping = true;
    if (m_connected)
        mosquitto_disconnect_v5(m_mosq, MQTT_RC_NORMAL_DISCONNECTION, nullptr);
    {
        std::lock_guard lock(m_waitMutex);
        m_wake.notify_all();
    }
    {
        std::lock_guard lock(m_transitMutex);
        m_transitRoom.notify_all();
    }
    m_thread.join();
    m_connected = false;
}

void MosquittoLink::run()
{
    if (!m_setupError.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, reason = m_setupError] { emit connectFailed(reason); },
            Qt::QueuedConnection);
        return;
    }
    const QByteArray host = m_options.broker.host.toUtf8();
    int retryMs = m_options.firstRetryMs;
    while (!m_stopping) {
        m_sessionUp = false;
        m_takenOver = false;
        m_lastReason.clear();
        {
            std::lock_guard lock(m_errorMutex);
            m_lastLibraryError.clear();
        }
        int rc = mosquitto_connect_async(m_mosq, host.constData(), m_options.broker.port,
                                         m_options.keepAliveSeconds);
        if (rc == MOSQ_ERR_SUCCESS) {
            // Turns until the connection ends; after stop() only as long as
            // the clean disconnect needs, and never past its deadline.
            while (!m_stopping || nowMs() < m_stopDeadline) {
                rc = mosquitto_loop(m_mosq, 100, 1);
                if (rc != MOSQ_ERR_SUCCESS)
                    break;
            }
        }
        if (m_stopping)
            break;
        QString reason = m_lastReason.isEmpty() ? errorText(rc) : m_lastReason;
        {
            std::lock_guard lock(m_errorMutex);
            if (!m_lastLibraryError.isEmpty()) {
                if (reason.endsWith(u'.'))
                    reason.chop(1);
                reason += QStringLiteral(": ") + m_lastLibraryError;
            }
        }
        if (m_sessionUp) {
            sessionEnded(retryMs);
            QMetaObject::invokeMethod(
                this,
                [this, reason] {
                    m_connected = false;
                    emit connectionLost(reason);
                },
                Qt::QueuedConnection);
        } else {
            QMetaObject::invokeMethod(
                this, [this, reason] { emit connectFailed(reason); }, Qt::QueuedConnection);
        }
        waitBeforeRetry(retryMs);
        retryMs = std::min(retryMs * 2, m_options.maxRetryMs);
    }
}

void MosquittoLink::sessionEnded(int &retryMs)
{
    const qint64 lasted = nowMs() - m_sessionStartMs;
    if (lasted >= DisplacedQuietMs)
        m_displacedReported = false;
    // Only a connection that held starts the waits afresh.
    if (lasted >= m_options.steadyMs) {
        m_shortRun = 0;
        retryMs = m_options.firstRetryMs;
    } else {
        ++m_shortRun;
    }
    if ((m_takenOver || m_shortRun >= ShortRunLength) && !m_displacedReported) {
        m_displacedReported = true;
        QMetaObject::invokeMethod(
            this, [this] { emit displaced(); }, Qt::QueuedConnection);
    }
}

void MosquittoLink::waitBeforeRetry(int ms)
{
    std::unique_lock lock(m_waitMutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping.load(); });
}

bool MosquittoLink::reserveTransit()
{
    std::unique_lock lock(m_transitMutex);
    m_transitRoom.wait(
        lock, [this] { return m_inTransit < m_options.maxInTransit || m_stopping.load(); });
    if (m_stopping)
        return false;
    ++m_inTransit;
    return true;
}

void MosquittoLink::releaseTransit()
{
    std::lock_guard lock(m_transitMutex);
    --m_inTransit;
    m_transitRoom.notify_one();
}

void MosquittoLink::onConnect(mosquitto *mosq, void *self, int reason, int,
                              const mosquitto_property *)
{
    auto *link = static_cast<MosquittoLink *>(self);
    if (reason != 0) {
        link->m_lastReason =
            QStringLiteral("refused: ") + QString::fromUtf8(mosquitto_reason_string(reason));
        return;
    }
    link->m_sessionUp = true;
    link->m_sessionStartMs = nowMs();
    QList<QByteArray> topics;
    for (const QString &topic : link->m_options.subscriptions)
        topics.append(topic.toUtf8());
    std::vector<char *> pointers;
    for (QByteArray &topic : topics)
        pointers.push_back(topic.data());
    // Commands are for now: a retained one would run again at every connect,
    // so none is sent at subscribing, and one published retained while we
    // are connected keeps its flag (else the broker clears it on delivery)
    // so that it can be refused. Our own answers never come back to us.
    if (!pointers.empty())
        mosquitto_subscribe_multiple(mosq, nullptr, int(pointers.size()), pointers.data(), 1,
                                     MQTT_SUB_OPT_NO_LOCAL | MQTT_SUB_OPT_SEND_RETAIN_NEVER |
                                         MQTT_SUB_OPT_RETAIN_AS_PUBLISHED,
                                     nullptr);
    QMetaObject::invokeMethod(
        link,
        [link] {
            link->m_connected = !link->m_stopping;
            if (link->m_connected)
                emit link->connected();
        },
        Qt::QueuedConnection);
}

void MosquittoLink::onDisconnect(mosquitto *, void *self, int reason, const mosquitto_property *)
{
    auto *link = static_cast<MosquittoLink *>(self);
    // Mosquitto closes the old connection without saying why; brokers that
    // say so are believed at once.
    if (reason == MQTT_RC_SESSION_TAKEN_OVER)
        link->m_takenOver = true;
    if (reason != 0 && link->m_lastReason.isEmpty())
        link->m_lastReason = disconnectText(reason);
}

void MosquittoLink::onLog(mosquitto *, void *self, int level, const char *text)
{
    if (!(level & MOSQ_LOG_ERR) || !text)
        return;
    auto *link = static_cast<MosquittoLink *>(self);
    std::lock_guard lock(link->m_errorMutex);
    // The first lines say what went wrong; a long OpenSSL list adds little.
    if (link->m_lastLibraryError.size() > 400)
        return;
    if (!link->m_lastLibraryError.isEmpty())
        link->m_lastLibraryError += QStringLiteral("; ");
    link->m_lastLibraryError += QString::fromUtf8(text);
}

void MosquittoLink::onMessage(mosquitto *, void *self, const mosquitto_message *message,
                              const mosquitto_property *properties)
{
    auto *link = static_cast<MosquittoLink *>(self);
    if (!link->reserveTransit())
        return;
    const QString topic = QString::fromUtf8(message->topic);
    const qsizetype payloadSize = message->payloadlen;
    const QByteArray payload =
        message->payloadlen <= link->m_options.maxPayload
            ? QByteArray(static_cast<const char *>(message->payload), message->payloadlen)
            : QByteArray();
    QString responseTopic;
    char *text = nullptr;
    if (mosquitto_property_read_string(properties, MQTT_PROP_RESPONSE_TOPIC, &text, false)) {
        responseTopic = QString::fromUtf8(text);
        free(text);
    }
    QByteArray correlation;
    void *data = nullptr;
    uint16_t length = 0;
    if (mosquitto_property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &data, &length,
                                       false)) {
        correlation = QByteArray(static_cast<const char *>(data), length);
        free(data);
    }
    const bool retained = message->retain;
    QMetaObject::invokeMethod(
        link,
        [=] {
            link->releaseTransit();
            emit link->messageReceived(topic, payload, payloadSize, retained, responseTopic,
                                       correlation);
        },
        Qt::QueuedConnection);
}
