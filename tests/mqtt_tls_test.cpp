// The bridge over TLS to a Mosquitto of the test's own whose certificate a
// private CA (made here with openssl) signed: the CA and a client certificate
// named in the broker URL's options or in the [MQTT] section, and what the
// operator is told when the broker cannot be trusted or will not have us.
#include "core/ProtocolLog.h"
#include "mqtt/MqttBridge.h"
#include "mqtt/MqttConfig.h"
#include "settings/IniDocument.h"
#include "support/MqttBroker.h"
#include "support/MqttTestClient.h"
#include "support/Suites.h"
#include "support/TestCertificates.h"
#include "support/TestProgram.h"
#include "support/Waits.h"

#include <QDeadlineTimer>
#include <QTest>

namespace
{

const QString Prefix = QStringLiteral("test/tls");

bool logHas(const ProtocolLog &log, const QString &text)
{
    for (const QString &line : log.lines())
        if (line.contains(text))
            return true;
    return false;
}

// The first line of the log that holds one of the texts, within the deadline.
QString waitForLine(const ProtocolLog &log, const QStringList &texts, int timeoutMs = WaitMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        for (const QString &line : log.lines())
            for (const QString &text : texts)
                if (line.contains(text))
                    return line;
        QTest::qWait(20);
    } while (!deadline.hasExpired());
    return {};
}

} // namespace

class MqttTlsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void connects_data();
    void connects();

private:
    TestCertificates m_certificates;
};

void MqttTlsTest::initTestCase()
{
    QVERIFY2(m_certificates.make(), qPrintable(m_certificates.error()));
}

void MqttTlsTest::connects_data()
{
    const TestCertificates &files = m_certificates;
    QTest::addColumn<bool>("requireCertificate");
    QTest::addColumn<QString>("query");    // the broker URL's options
    QTest::addColumn<QString>("settings"); // the [MQTT] section's TLS keys
    QTest::addColumn<QString>("failure");  // empty: it connects; else in the reason
    const QString ca = "cafile=" + files.caFile();
    const QString client = "&cert=" + files.clientCertFile() + "&key=" + files.clientKeyFile();
    QTest::newRow("private CA in the URL") << false << ca << ""
                                           << "";
    QTest::newRow("private CA in the settings") << false << ""
                                                << "CAFile=" + files.caFile() << "";
    QTest::newRow("system store only") << false << ""
                                       << ""
                                       << "certificate verify failed";
    QTest::newRow("another CA") << false << "cafile=" + files.otherCaFile() << ""
                                << "certificate verify failed";
    QTest::newRow("URL wins over the settings")
        << false << ca << "CAFile=" + files.otherCaFile() << "";
    QTest::newRow("client certificate required, none shown") << true << ca << ""
                                                             << "TLS";
    QTest::newRow("client certificate in the URL") << true << ca + client << ""
                                                   << "";
    QTest::newRow("client certificate in the settings")
        << true << ca << "CertFile=" + files.clientCertFile() + "\nKeyFile=" + files.clientKeyFile()
        << "";
    QTest::newRow("key behind a passphrase")
        << true << ca + "&cert=" + files.clientCertFile() + "&key=" + files.lockedClientKeyFile()
        << ""
        << "key";
}

void MqttTlsTest::connects()
{
    QFETCH(bool, requireCertificate);
    QFETCH(QString, query);
    QFETCH(QString, settings);
    QFETCH(QString, failure);
    MqttBroker broker;
    broker.addTlsListener(m_certificates.caFile(), m_certificates.serverCertFile(),
                          m_certificates.serverKeyFile(), requireCertificate);
    QVERIFY2(broker.start(), qPrintable(broker.output()));

    const IniDocument section = IniDocument::parse("[MQTT]\n" + settings + "\n");
    QString url = broker.tlsUrl(Prefix);
    if (!query.isEmpty())
        url += u'?' + query;
    const MqttConfigResult config = readMqttConfig({&section, url, std::nullopt, "pc"});
    QVERIFY2(config.config, qPrintable(config.error));

    TestProgram test;
    test.open({0});
    Program &program = *test.program;
    QStringList errors;
    MqttBridge bridge(*config.config, program.requestHandler(), program.stateSampler(),
                      program.log(), program.texts(),
                      [&errors](const QString &text) { errors.append(text); });
    bridge.start();

    const QString line =
        waitForLine(program.log(), {"MQTT: connected", "MQTT: cannot connect", "MQTT: connection"});
    QVERIFY2(!line.isEmpty(), qPrintable(broker.output()));
    if (failure.isEmpty()) {
        QVERIFY2(line.contains("MQTT: connected"), qPrintable(line));
        // The broker passes on what the bridge says.
        MqttTestClient client(broker.port());
        QVERIFY(client.subscribe(Prefix + "/status"));
        QVERIFY(client.waitFor(Prefix + "/status", [](auto &m) { return m.payload == "online"; }));
    } else {
        QVERIFY2(line.contains(failure, Qt::CaseInsensitive), qPrintable(line));
        QTest::qWait(1500); // a retry or two
        QVERIFY2(!logHas(program.log(), "MQTT: connected"), qPrintable(line));
    }
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    // Files are named, never shown.
    for (const QString &logged : program.log().lines())
        QVERIFY2(!logged.contains("PRIVATE KEY"), qPrintable(logged));
}

DORIX_TEST_SUITE(MqttTlsTest, "mqtt_tls_test")
#include "mqtt_tls_test.moc"
