/*
 * Runs a mosquitto process for a test. The ports are chosen before start(), which writes them into
 * a config file, launches the broker and probes until it accepts connections. What the broker
 * prints gathers in m_output across restarts.
 */
#include "support/MqttBroker.h"

#include "support/LoopbackClient.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <unistd.h>

MqttBroker::MqttBroker() : m_port(freeLoopbackPort()) {}

MqttBroker::~MqttBroker()
{
    // Ends the broker while the folder with its config file still exists.
    stop();
}

void MqttBroker::addTlsListener(const QString &caFile, const QString &certFile,
                                const QString &keyFile, bool requireCertificate)
{
    // Choosing a port does not reserve it, so the same one could come up twice.
    do
        m_tlsPort = freeLoopbackPort();
    while (m_tlsPort == m_port);
    // The port goes in first, then the three paths and the flag in one arg() call, so a "%1"
    // inside a path is not taken for a placeholder.
    m_tlsListener = QStringLiteral("listener %1 127.0.0.1\n"
                                   "cafile %2\n"
                                   "certfile %3\n"
                                   "keyfile %4\n"
                                   "require_certificate %5\n")
                        .arg(m_tlsPort)
                        .arg(caFile, certFile, keyFile,
                             requireCertificate ? QStringLiteral("true") : QStringLiteral("false"));
}

bool MqttBroker::start(int timeoutMs)
{
    const QString config = m_dir.filePath(QStringLiteral("mosquitto.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QString text = QStringLiteral("listener %1 127.0.0.1\n"
                                  "allow_anonymous true\n"
                                  "persistence false\n"
                                  "set_tcp_nodelay true\n"
                                  "log_dest stderr\n"
                                  "log_type error\n"
                                  "log_type warning\n")
                       .arg(m_port);
    // Started as root it would read the certificates as the user mosquitto,
    // who may not enter the test's private folder.
    if (geteuid() == 0)
        text += QStringLiteral("user root\n");
    // The TLS lines must come last: mosquitto applies the certificate options to the listener
    // named just before them. Without addTlsListener() they are empty.
    file.write((text + m_tlsListener).toUtf8());
    file.close();
    // The log goes to standard error; merging lets a single readAll() fetch both streams.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), config});
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    // A started process is not listening yet, so real connections are tried every 20 ms or so. A
    // TLS port of 0 means there is no second listener to wait for.
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        LoopbackClient probe(m_port);
        if (probe.isConnected() && (!m_tlsPort || LoopbackClient(m_tlsPort).isConnected()))
            return true;
        QThread::msleep(20);
    }
    return false;
}

void MqttBroker::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // A broker that ignores the polite request for five seconds is killed, so stop() does not wait
    // without limit.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    m_output += m_process.readAll();
}

QString MqttBroker::url(const QString &prefix) const
{
    return QStringLiteral("mqtt://127.0.0.1:%1/%2").arg(m_port).arg(prefix);
}

QString MqttBroker::tlsUrl(const QString &prefix) const
{
    return QStringLiteral("mqtts://127.0.0.1:%1/%2").arg(m_tlsPort).arg(prefix);
}

QString MqttBroker::output()
{
    // Reading takes the bytes out of the process, so they are added to what earlier calls saved.
    m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}
