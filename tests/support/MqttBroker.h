#pragma once

#include "support/Waits.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Debian's mosquitto as a broker of the test's own: a config file in a
// temporary folder, a free loopback port, no persistence, no system service,
// small packets sent at once (no Nagle delay behind an acknowledgement),
// and, started as root, running as root (the test's files are private).
// Stopped when the fixture ends. The port is chosen at construction, so a
// client can be pointed at a broker that is not there yet, and start()
// after stop() uses it again.
class MqttBroker
{
public:
    MqttBroker();
    ~MqttBroker();
    MqttBroker(const MqttBroker &) = delete;
    MqttBroker &operator=(const MqttBroker &) = delete;

    // A second listener, for TLS only, with this CA and server certificate;
    // with requireCertificate, clients must show a certificate the CA signed.
    // Before start().
    void addTlsListener(const QString &caFile, const QString &certFile, const QString &keyFile,
                        bool requireCertificate);

    // False when the broker did not take connections within the deadline.
    bool start(int timeoutMs = WaitMs);
    void stop();
    quint16 port() const { return m_port; }
    // mqtt://127.0.0.1:<port>/<prefix>
    QString url(const QString &prefix) const;
    // mqtts://127.0.0.1:<TLS port>/<prefix>
    QString tlsUrl(const QString &prefix) const;
    // What the broker printed (for messages).
    QString output();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    QString m_tlsListener; // its lines of the config file
    QByteArray m_output;
};
