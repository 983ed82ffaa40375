#pragma once

#include "mqtt/BrokerUrl.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

struct mosquitto;
struct mosquitto_message;
typedef struct mqtt5__property mosquitto_property;

// One connection to a broker, kept up by libmosquitto on a thread of its
// own: name lookups, connects, TLS handshakes and slow brokers never hold up
// the event thread. What happens there reaches the event thread by queued
// calls, as signals of this object; publish() may be called from the event
// thread at any time (libmosquitto queues the packet and wakes its thread).
// After a failed attempt or a lost connection it tries again, waiting twice
// as long each time up to maxRetryMs; only a connection that lasted
// steadyMs brings the wait back to firstRetryMs, so a broker that keeps
// closing the connection right after it is made (another client with the
// same id) is not hammered.
class MosquittoLink : public QObject
{
    Q_OBJECT
public:
    struct Options {
        BrokerUrl broker;
        QString password;
        QString clientId;
        QString willTopic; // retained, sent by the broker when the link dies
        QByteArray willPayload;
        QStringList subscriptions; // renewed at every connect
        int keepAliveSeconds = 30;
        int firstRetryMs = 500;
        int maxRetryMs = 30000;
        int steadyMs = 10000;
        // A message payload longer than this is not copied: it arrives empty,
        // with its size, so that it can be refused without a copy.
        int maxPayload = std::numeric_limits<int>::max();
        // Messages handed to the event thread and not yet taken there. At
        // this many the connection's thread waits until one is taken, and
        // reads nothing from the broker meanwhile: a client that publishes
        // faster than the event thread takes is held back by the broker and
        // TCP instead of filling this program's memory. Each message keeps
        // up to maxPayload bytes and a response topic and correlation data
        // of up to 64 KiB each.
        int maxInTransit = 32;
    };
    static constexpr int ShortRunLength = 3;

    explicit MosquittoLink(Options options, QObject *parent = nullptr);
    // stop() with nothing to say, if it has not run.
    ~MosquittoLink() override;

    void start();
    // False when not connected or the broker would not take it. Correlation
    // data, when given, goes along as the MQTT 5 property.
    bool publish(const QString &topic, const QByteArray &payload, int qos, bool retain,
                 const QByteArray &correlation = {});

    // Publishes the last words (when connected), disconnects cleanly and ends
    // the thread, waiting at most timeoutMs for the broker.
    void stop(const QString &lastTopic = {}, const QByteArray &lastPayload = {},
              int timeoutMs = 2000);

signals:
    void connected();
    void connectionLost(const QString &reason);
    // Each failed attempt to connect.
    void connectFailed(const QString &reason);
    // The broker keeps closing the connection right after it is made
    // (ShortRunLength connections in a row shorter than steadyMs, or one it
    // said another client took over): most likely another client connects
    // with the same id. Once, until a connection lasts five minutes.
    void displaced();
    void messageReceived(const QString &topic, const QByteArray &payload, qsizetype payloadSize,
                         bool retained, const QString &responseTopic,
                         const QByteArray &correlation);

private:
    void run();
    void waitBeforeRetry(int ms);
    // Worker thread: waits for room to hand one more message over; false
    // when stopping instead.
    bool reserveTransit();
    // Event thread: a message handed over has been taken.
    void releaseTransit();

    static void onConnect(mosquitto *, void *self, int reason, int flags,
                          const mosquitto_property *);
    static void onDisconnect(mosquitto *, void *self, int reason, const mosquitto_property *);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *message,
                          const mosquitto_property *properties);
    static void onLog(mosquitto *, void *self, int level, const char *text);
    void sessionEnded(int &retryMs);

    Options m_options;
    mosquitto *m_mosq = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<qint64> m_stopDeadline{0};
    std::mutex m_waitMutex;
    std::condition_variable m_wake;
    // Messages handed to the event thread and not yet taken (maxInTransit).
    std::mutex m_transitMutex;
    std::condition_variable m_transitRoom;
    int m_inTransit = 0;
    bool m_connected = false; // event thread only

    // Worker thread only.
    bool m_sessionUp = false;
    qint64 m_sessionStartMs = 0;
    bool m_takenOver = false; // the broker said so (MQTT 5 reason code)
    int m_shortRun = 0;       // connections in a row that did not last
    bool m_displacedReported = false;
    QString m_lastReason;
    QString m_setupError; // set in the constructor, read by the worker
    std::mutex m_errorMutex;
    QString m_lastLibraryError; // libmosquitto's own words on a failed TLS set-up
};
