// The bridge's configuration and topics: the broker URL, the [MQTT] section,
// the password's sources, and how a command payload becomes a command path.
#include "mqtt/BrokerUrl.h"
#include "mqtt/MqttConfig.h"
#include "mqtt/MqttTopics.h"
#include "server/CommandPath.h"
#include "settings/IniDocument.h"
#include "support/Suites.h"

#include <QTest>

class MqttConfigTest : public QObject
{
    Q_OBJECT
private slots:
    void brokerUrl_data();
    void brokerUrl();
    void badBrokerUrl_data();
    void badBrokerUrl();
    void displayNeverShowsThePassword();
    void configSources();
    void passwordPrecedence_data();
    void passwordPrecedence();
    void badSection_data();
    void badSection();
    void tlsFiles_data();
    void tlsFiles();
    void discoveryAndResponseOptions();
    void commandTopics();
    void responseTopics_data();
    void responseTopics();
    void payloadAsCommandPath_data();
    void payloadAsCommandPath();
};

void MqttConfigTest::brokerUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("plain") << "mqtt://broker"
                           << "broker" << 1883 << false << ""
                           << "";
    QTest::newRow("full") << "mqtt://lab@host:1884/lab/room1"
                          << "host" << 1884 << false << "lab"
                          << "lab/room1";
    QTest::newRow("tls default port") << "mqtts://host/x"
                                      << "host" << 8883 << true << ""
                                      << "x";
    QTest::newRow("slashes dropped") << "mqtt://h//a/b/"
                                     << "h" << 1883 << false << ""
                                     << "a/b";
    QTest::newRow("scheme case") << "MQTT://h:1"
                                 << "h" << 1 << false << ""
                                 << "";
    QTest::newRow("ipv6") << "mqtt://[::1]:1883"
                          << "::1" << 1883 << false << ""
                          << "";
    QTest::newRow("encoded prefix") << "mqtt://h/lab%20one"
                                    << "h" << 1883 << false << ""
                                    << "lab one";
}

void MqttConfigTest::brokerUrl()
{
    QFETCH(QString, url);
    QString error;
    const auto broker = parseBrokerUrl(url, error);
    QVERIFY2(broker, qPrintable(error));
    QTEST(broker->host, "host");
    QTEST(int(broker->port), "port");
    QTEST(broker->tls, "tls");
    QTEST(broker->user, "user");
    QTEST(broker->topicPrefix, "prefix");
    QVERIFY(!broker->passwordInUrl);
}

void MqttConfigTest::badBrokerUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("http") << "http://host";
    QTest::newRow("no host") << "mqtt:///prefix";
    QTest::newRow("no scheme") << "host:1883";
    QTest::newRow("port 0") << "mqtt://host:0";
    QTest::newRow("port too big") << "mqtt://host:70000";
    QTest::newRow("wildcard +") << "mqtt://host/a/+/b";
    QTest::newRow("wildcard #") << "mqtt://host/a/%23";
    QTest::newRow("empty level") << "mqtt://host/a//b";
    QTest::newRow("unknown option") << "mqtts://host/a?x=1";
    QTest::newRow("option without a file") << "mqtts://host/a?cafile=";
    QTest::newRow("TLS files without TLS") << "mqtt://host/a?cafile=/etc/hosts";
    QTest::newRow("discovery neither on nor off") << "mqtt://host/a?discovery=maybe";
    QTest::newRow("wildcard discovery prefix") << "mqtt://host/a?discovery_prefix=ha/%23";
    QTest::newRow("empty response prefix") << "mqtt://host/a?response_prefix=";
    QTest::newRow("fragment") << "mqtt://host/a#x";
    QTest::newRow("empty") << "";
}

void MqttConfigTest::badBrokerUrl()
{
    QFETCH(QString, url);
    QString error;
    QVERIFY(!parseBrokerUrl(url, error));
    QVERIFY(!error.isEmpty());
}

void MqttConfigTest::displayNeverShowsThePassword()
{
    QString error;
    const auto broker = parseBrokerUrl(QStringLiteral("mqtt://lab:s3cret@host:1884/p"), error);
    QVERIFY(broker);
    QVERIFY(broker->passwordInUrl);
    QCOMPARE(broker->password, QStringLiteral("s3cret"));
    QCOMPARE(broker->display(), QStringLiteral("mqtt://lab@host:1884/p"));
}

void MqttConfigTest::configSources()
{
    // Nothing asked for: no MQTT, and no complaint.
    const IniDocument empty;
    MqttConfigResult none = readMqttConfig({&empty, std::nullopt, std::nullopt, "pc1"});
    QVERIFY(!none.config);
    QVERIFY(none.error.isEmpty());

    const IniDocument settings = IniDocument::parse(QStringLiteral(
        "[MQTT]\nURL=mqtt://stored:1883\nTopicPrefix=/lab/room2/\nClientId=bench-3\n"));
    const MqttConfigResult stored = readMqttConfig({&settings, std::nullopt, std::nullopt, "pc1"});
    QVERIFY2(stored.config, qPrintable(stored.error));
    QCOMPARE(stored.config->broker.host, QStringLiteral("stored"));
    QCOMPARE(stored.config->topicPrefix, QStringLiteral("lab/room2"));
    QCOMPARE(stored.config->clientId, QStringLiteral("bench-3"));

    // The option wins over the stored URL; its path wins over the stored prefix.
    const MqttConfigResult option =
        readMqttConfig({&settings, QStringLiteral("mqtt://option:1999/x/y"), std::nullopt, "pc1"});
    QVERIFY(option.config);
    QCOMPARE(option.config->broker.host, QStringLiteral("option"));
    QCOMPARE(option.config->topicPrefix, QStringLiteral("x/y"));

    // Defaults: the host name in the prefix and the client id.
    const MqttConfigResult defaults =
        readMqttConfig({&empty, QStringLiteral("mqtt://h"), std::nullopt, "pc1"});
    QVERIFY(defaults.config);
    QCOMPARE(defaults.config->topicPrefix, QStringLiteral("k8055/pc1"));
    const QString id = defaults.config->clientId;
    QVERIFY2(id.startsWith(QLatin1String("k8055-dorix-pc1-")) && id.size() <= 23, qPrintable(id));

    // Two programs on one machine under different prefixes get different
    // ids; the same prefix, the same id (it is the same program's).
    const auto idFor = [](const QString &url, const QString &host) {
        const IniDocument none;
        return readMqttConfig({&none, url, std::nullopt, host}).config->clientId;
    };
    QCOMPARE(idFor("mqtt://h", "pc1"), id);
    QVERIFY(idFor("mqtt://h/lab/a", "pc1") != idFor("mqtt://h/lab/b", "pc1"));
    QVERIFY(idFor("mqtt://h/lab/a", "pc1") != idFor("mqtt://h/lab/a", "pc2"));
}

void MqttConfigTest::passwordPrecedence_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("warned");
    QTest::newRow("none") << "mqtt://u@h"
                          << ""
                          << ""
                          << "" << false;
    QTest::newRow("url only") << "mqtt://u:inurl@h"
                              << ""
                              << ""
                              << "inurl" << true;
    QTest::newRow("stored beats url") << "mqtt://u:inurl@h"
                                      << "filed"
                                      << ""
                                      << "filed" << true;
    QTest::newRow("variable beats stored") << "mqtt://u@h"
                                           << "filed"
                                           << "env"
                                           << "env" << false;
}

void MqttConfigTest::passwordPrecedence()
{
    QFETCH(QString, url);
    QFETCH(QString, stored);
    QFETCH(QString, variable);
    const IniDocument settings =
        IniDocument::parse(stored.isEmpty() ? QString() : "[MQTT]\nPassword=" + stored + "\n");
    const MqttConfigResult result = readMqttConfig(
        {&settings, url, variable.isEmpty() ? std::nullopt : std::optional<QString>(variable),
         "pc"});
    QVERIFY(result.config);
    QTEST(result.config->password, "password");
    QTEST(!result.warnings.isEmpty(), "warned");
    // The password travels only in its own field, and no warning repeats it.
    QVERIFY(result.config->broker.password.isEmpty());
    for (const QString &warning : result.warnings)
        QVERIFY(!warning.contains(QLatin1String("inurl")));
}

void MqttConfigTest::badSection_data()
{
    QTest::addColumn<QString>("section");
    QTest::newRow("bad url") << "URL=http://h";
    QTest::newRow("bad prefix") << "URL=mqtt://h\nTopicPrefix=a/#";
    QTest::newRow("empty level in the prefix") << "URL=mqtt://h\nTopicPrefix=a//b";
    QTest::newRow("discovery neither on nor off") << "URL=mqtt://h\nDiscovery=sometimes";
    QTest::newRow("bad discovery prefix") << "URL=mqtt://h\nDiscoveryPrefix=ha/+";
    QTest::newRow("bad response prefix") << "URL=mqtt://h\nResponsePrefix=#";
}

void MqttConfigTest::badSection()
{
    QFETCH(QString, section);
    const IniDocument settings = IniDocument::parse("[MQTT]\n" + section + "\n");
    const MqttConfigResult result = readMqttConfig({&settings, std::nullopt, std::nullopt, "pc"});
    QVERIFY(!result.config);
    QVERIFY(result.error.startsWith(QLatin1String("MQTT: ")));
}

// Where the TLS files come from, and what is said when they cannot be used.
void MqttConfigTest::tlsFiles_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("ca"); // the files in use, when it is accepted
    QTest::addColumn<QString>("cert");
    QTest::addColumn<QString>("error"); // part of the error, when not
    const QString readable = QStringLiteral("/etc/hostname");
    const QString other = QStringLiteral("/etc/passwd");
    QTest::newRow("none") << "mqtts://h"
                          << ""
                          << ""
                          << ""
                          << "";
    QTest::newRow("from the URL") << "mqtts://h/p?cafile=" + readable + "&cert=" + readable +
                                         "&key=" + other
                                  << "" << readable << readable << "";
    QTest::newRow("from the section")
        << "mqtts://h"
        << "CAFile=" + readable + "\nCertFile=" + other + "\nKeyFile=" + readable << readable
        << other << "";
    QTest::newRow("the URL wins") << "mqtts://h?cafile=" + readable << "CAFile=" + other << readable
                                  << ""
                                  << "";
    QTest::newRow("encoded path") << "mqtts://h?cafile=%2Fetc%2Fhostname"
                                  << "" << readable << ""
                                  << "";
    QTest::newRow("missing CA file") << "mqtts://h?cafile=/nonexistent/ca.pem"
                                     << ""
                                     << ""
                                     << ""
                                     << "the CA file \"/nonexistent/ca.pem\" cannot be read";
    QTest::newRow("unreadable key file")
        << "mqtts://h"
        << "CertFile=" + readable + "\nKeyFile=/nonexistent/key.pem"
        << ""
        << ""
        << "the key file \"/nonexistent/key.pem\" cannot be read";
    QTest::newRow("certificate without key") << "mqtts://h?cert=" + readable << ""
                                             << ""
                                             << ""
                                             << "needs both";
}

void MqttConfigTest::tlsFiles()
{
    QFETCH(QString, url);
    QFETCH(QString, section);
    QFETCH(QString, error);
    const IniDocument settings = IniDocument::parse("[MQTT]\n" + section + "\n");
    const MqttConfigResult result = readMqttConfig({&settings, url, std::nullopt, "pc"});
    if (!error.isEmpty()) {
        QVERIFY(!result.config);
        QVERIFY2(result.error.startsWith(QLatin1String("MQTT: ")) && result.error.contains(error),
                 qPrintable(result.error));
        return;
    }
    QVERIFY2(result.config, qPrintable(result.error));
    QTEST(result.config->broker.caFile, "ca");
    QTEST(result.config->broker.certFile, "cert");
    // Files are not part of what the log shows of the URL.
    QVERIFY(!result.config->broker.display().contains(u'?'));

    // Without TLS the section's files are not used, and the operator is told.
    const MqttConfigResult plain = readMqttConfig({&settings, "mqtt://h", std::nullopt, "pc"});
    QVERIFY(plain.config);
    QVERIFY(plain.config->broker.caFile.isEmpty());
    QCOMPARE(plain.warnings.size(), section.isEmpty() ? 0 : 1);
}

// Discovery on by default under homeassistant, answers only under the own
// prefix; the section's keys change that, the URL's options win over them.
void MqttConfigTest::discoveryAndResponseOptions()
{
    const IniDocument empty;
    const auto defaults =
        readMqttConfig({&empty, QStringLiteral("mqtt://h/p"), std::nullopt, "pc"});
    QVERIFY(defaults.config);
    QVERIFY(defaults.config->discovery);
    QCOMPARE(defaults.config->discoveryPrefix, QStringLiteral("homeassistant"));
    QCOMPARE(defaults.config->responsePrefix, QString());

    const IniDocument settings = IniDocument::parse(
        QStringLiteral("[MQTT]\nURL=mqtt://h/p\nDiscovery=off\nDiscoveryPrefix=/ha/test/\n"
                       "ResponsePrefix=replies\n"));
    const auto stored = readMqttConfig({&settings, std::nullopt, std::nullopt, "pc"});
    QVERIFY2(stored.config, qPrintable(stored.error));
    QVERIFY(!stored.config->discovery);
    QCOMPARE(stored.config->discoveryPrefix, QStringLiteral("ha/test"));
    QCOMPARE(stored.config->responsePrefix, QStringLiteral("replies"));

    const auto option = readMqttConfig(
        {&settings,
         QStringLiteral("mqtt://h/p?discovery=ON&discovery_prefix=hass&response_prefix=a%2Fb"),
         std::nullopt, "pc"});
    QVERIFY2(option.config, qPrintable(option.error));
    QVERIFY(option.config->discovery);
    QCOMPARE(option.config->discoveryPrefix, QStringLiteral("hass"));
    QCOMPARE(option.config->responsePrefix, QStringLiteral("a/b"));
    QCOMPARE(option.config->topicPrefix, QStringLiteral("p"));
}

void MqttConfigTest::commandTopics()
{
    const MqttTopics topics(QStringLiteral("lab/room1"));
    QCOMPARE(topics.status(), QStringLiteral("lab/room1/status"));
    QCOMPARE(topics.state(2), QStringLiteral("lab/room1/card2/state"));
    QCOMPARE(topics.answer(3), QStringLiteral("lab/room1/card3/answer"));
    QCOMPARE(topics.availability(1), QStringLiteral("lab/room1/card1/availability"));
    QCOMPARE(topics.commandCard(QStringLiteral("lab/room1/card3/command")), std::optional<int>(3));
    for (const char *other : {"lab/room1/card4/command", "lab/room1/card0/state",
                              "lab/room1/card0/command/x", "lab/room2/card0/command"})
        QVERIFY2(!topics.commandCard(QString::fromLatin1(other)), other);
}

void MqttConfigTest::responseTopics_data()
{
    QTest::addColumn<QString>("responsePrefix");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("under the prefix") << ""
                                      << "lab/room1/replies/abc" << true;
    QTest::newRow("another answer topic") << ""
                                          << "lab/room1/card2/answer" << true;
    QTest::newRow("another device") << ""
                                    << "shelf/lamp/set" << false;
    QTest::newRow("a client's own topic") << ""
                                          << "clients/abc/reply" << false;
    QTest::newRow("the prefix itself") << ""
                                       << "lab/room1" << false;
    QTest::newRow("a longer prefix") << ""
                                     << "lab/room10/x" << false;
    QTest::newRow("allowed prefix") << "clients"
                                    << "clients/abc/reply" << true;
    QTest::newRow("beside the allowed prefix") << "clients"
                                               << "clientsx/abc" << false;
    QTest::newRow("still under the own prefix") << "clients"
                                                << "lab/room1/r" << true;
    QTest::newRow("status") << ""
                            << "lab/room1/status" << false;
    QTest::newRow("availability") << ""
                                  << "lab/room1/card3/availability" << false;
    QTest::newRow("state") << ""
                           << "lab/room1/card1/state" << false;
    QTest::newRow("command") << ""
                             << "lab/room1/card0/command" << false;
    QTest::newRow("discovery") << "homeassistant"
                               << "homeassistant/switch/x/config" << false;
    QTest::newRow("discovery under the prefix") << ""
                                                << "lab/room1/ha/switch/x/config" << false;
    QTest::newRow("wildcard") << "clients"
                              << "clients/+/reply" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
}

void MqttConfigTest::responseTopics()
{
    QFETCH(QString, responsePrefix);
    QFETCH(QString, topic);
    // Discovery under the program's own prefix, to show it is refused there too.
    const MqttTopics topics(QStringLiteral("lab/room1"),
                            responsePrefix == QLatin1String("homeassistant")
                                ? QStringLiteral("homeassistant")
                                : QStringLiteral("lab/room1/ha"),
                            responsePrefix);
    QTEST(topics.isResponseTopicAllowed(topic), "allowed");
}

void MqttConfigTest::payloadAsCommandPath_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("cardText");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("one argument") << 0 << QByteArray("setdigitalchannel(3)") << "0"
                                  << "setdigitalchannel" << QStringList{"3"};
    QTest::newRow("two arguments") << 2 << QByteArray("outputallanalog(10,20)") << "2"
                                   << "outputallanalog" << QStringList{"10", "20"};
    QTest::newRow("none") << 1 << QByteArray("readallinputs()") << "1"
                          << "readallinputs" << QStringList{"", ""};
    QTest::newRow("trailing line end") << 1 << QByteArray("setalldigital()\n") << "1"
                                       << "setalldigital" << QStringList{"", ""};
    // A payload cannot name another card: the first marker is the topic's.
    QTest::newRow("another card inside")
        << 0 << QByteArray("DORIX-COMMAND/CARD3/setalldigital()") << "0"
        << "DORIX-COMMAND/CARD3/setalldigital" << QStringList{"", ""};
    QTest::newRow("no parenthesis") << 0 << QByteArray("setalldigital") << "0"
                                    << "" << QStringList{"", ""};
    QTest::newRow("not text") << 0 << QByteArray("\xff\xfe(1)") << "0"
                              << "\uFFFD\uFFFD" << QStringList{"1"};
}

void MqttConfigTest::payloadAsCommandPath()
{
    QFETCH(int, card);
    QFETCH(QByteArray, payload);
    const CommandPath path = commandPathFromPayload(card, payload);
    QTEST(path.cardText, "cardText");
    QTEST(path.commandWord, "word");
    QTEST(path.arguments, "arguments");
}

DORIX_TEST_SUITE(MqttConfigTest, "mqtt_config_test")
#include "mqtt_config_test.moc"
