/*
 * Turns a broker URL into a BrokerUrl and back into a text for display. parseBrokerUrl goes
 * through scheme, host, port, fragment, options and topic prefix in turn; the first failure sets
 * the error text and yields no result. Parsing looks only at the text of the TLS options, while
 * checkTlsFiles, a separate call, opens the files.
 */
#include "mqtt/BrokerUrl.h"

#include <QFile>
#include <QUrl>
#include <QUrlQuery>

namespace
{

// The query option that names a TLS file, or nullptr.
QString *tlsFileOption(BrokerUrl &broker, const QString &key)
{
    // The pointer leads into the caller's broker, so writing through it stores the option; nullptr
    // makes the caller report an unknown key.
    if (key == QLatin1String("cafile"))
        return &broker.caFile;
    if (key == QLatin1String("cert"))
        return &broker.certFile;
    if (key == QLatin1String("key"))
        return &broker.keyFile;
    return nullptr;
}

bool checkReadable(const QString &path, const QString &what, QString &error)
{
    // Opening the file is the test itself, so the error carries the system's own reason. The file
    // closes again on return.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return true;
    error = QStringLiteral("the %1 \"%2\" cannot be read: %3").arg(what, path, file.errorString());
    return false;
}

} // namespace

QString BrokerUrl::display() const
{
    QString text = (tls ? QStringLiteral("mqtts://") : QStringLiteral("mqtt://"));
    if (!user.isEmpty())
        text += user + u'@';
    // A host with colons is an IPv6 address; the brackets keep its colons apart from the one
    // before the port, as in [::1]:8883.
    text += host.contains(u':') ? u'[' + host + u']' : host;
    text += u':' + QString::number(port);
    if (!topicPrefix.isEmpty())
        text += u'/' + topicPrefix;
    return text;
}

namespace
{

// Discovery and response topics, the same as the [MQTT] keys Discovery,
// DiscoveryPrefix and ResponsePrefix; the TLS files, as CAFile, CertFile and
// KeyFile.
bool readBridgeOptions(const QUrl &url, BrokerUrl &broker, QString &error)
{
    // Options are taken in URL order, and a repeated one overwrites the earlier value. On failure
    // those already stored stay in broker, which parseBrokerUrl then discards.
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("discovery")) {
            broker.discovery = parseOnOff(value);
            // Tests whether the word was understood, not whether it means on: "off" gives an
            // optional holding false and passes.
            if (!broker.discovery) {
                error = QStringLiteral("the broker URL's discovery= takes on or off");
                return false;
            }
        } else if (key == QLatin1String("discovery_prefix") ||
                   key == QLatin1String("response_prefix")) {
            const auto prefix = normalizedTopicPrefix(value, error);
            if (!prefix)
                return false;
            // A value such as "/" normalizes to an empty prefix without an error. That is accepted
            // for the URL's path but not for these options.
            if (prefix->isEmpty()) {
                error = QStringLiteral("the broker URL's %1= names no topic prefix").arg(key);
                return false;
            }
            (key == QLatin1String("discovery_prefix") ? broker.discoveryPrefix
                                                      : broker.responsePrefix) = *prefix;
        } else if (QString *file = tlsFileOption(broker, key)) {
            if (value.isEmpty()) {
                error = QStringLiteral("the broker URL's option %1 names no file").arg(key);
                return false;
            }
            *file = value;
        } else {
            error = QStringLiteral("the broker URL has no option \"%1\"").arg(key);
            return false;
        }
    }
    // Checked after the loop, so that all the options have been read; the joined text is empty
    // only when none of the three files is named.
    if (!broker.tls && !(broker.caFile + broker.certFile + broker.keyFile).isEmpty()) {
        error = QStringLiteral("the broker URL's cafile, cert and key are for TLS: start it "
                               "with mqtts://");
        return false;
    }
    return true;
}

} // namespace

std::optional<bool> parseOnOff(const QString &text)
{
    // Blanks around the word and its letter case do not count. An empty text or an unlisted word
    // gives nullopt, which callers must tell apart from false.
    const QString word = text.trimmed().toLower();
    for (const char *on : {"on", "true", "yes", "1"})
        if (word == QLatin1String(on))
            return true;
    for (const char *off : {"off", "false", "no", "0"})
        if (word == QLatin1String(off))
            return false;
    return std::nullopt;
}

std::optional<BrokerUrl> parseBrokerUrl(const QString &text, QString &error)
{
    // StrictMode refuses malformed text that QUrl's default tolerant mode would try to repair.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        error = QStringLiteral("\"%1\" is not a URL").arg(text);
        return std::nullopt;
    }
    BrokerUrl broker;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mqtts")) {
        broker.tls = true;
        broker.port = 8883;
    } else if (scheme != QLatin1String("mqtt")) {
        error = QStringLiteral("the broker URL must start with mqtt:// or mqtts://");
        return std::nullopt;
    }
    broker.host = url.host();
    if (broker.host.isEmpty()) {
        error = QStringLiteral("the broker URL names no host");
        return std::nullopt;
    }
    // port() gives -1 when the URL names none, which keeps the default set above. A port over
    // 65535 has already made the URL invalid, so the cast to quint16 loses nothing.
    if (url.port() == 0) {
        error = QStringLiteral("the broker URL's port must be 1..65535");
        return std::nullopt;
    }
    if (url.port() > 0)
        broker.port = quint16(url.port());
    if (url.hasFragment()) {
        error = QStringLiteral("the broker URL takes no fragment");
        return std::nullopt;
    }
    if (!readBridgeOptions(url, broker, error))
        return std::nullopt;
    broker.user = url.userName(QUrl::FullyDecoded);
    broker.password = url.password(QUrl::FullyDecoded);
    broker.passwordInUrl = !url.password().isEmpty();
    // The path comes with its leading slash, which the call strips: /home/io/ becomes home/io. No
    // path at all gives an empty prefix, which is valid.
    const auto prefix = normalizedTopicPrefix(url.path(QUrl::FullyDecoded), error);
    if (!prefix)
        return std::nullopt;
    broker.topicPrefix = *prefix;
    return broker;
}

std::optional<QString> normalizedTopicPrefix(const QString &text, QString &error)
{
    QString prefix = text;
    // Outer slashes go before the checks, so only an inner empty level is refused: "//a/b/"
    // becomes "a/b", but "a//b" fails.
    while (prefix.startsWith(u'/'))
        prefix.remove(0, 1);
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    // + and # are MQTT's wildcards, valid in subscriptions but not in a topic published to, and
    // MQTT strings may not hold NUL.
    if (prefix.contains(u'+') || prefix.contains(u'#') || prefix.contains(QChar(0))) {
        error = QStringLiteral("the topic prefix \"%1\" may not hold +, # or NUL").arg(text);
        return std::nullopt;
    }
    if (prefix.contains(QLatin1String("//"))) {
        error = QStringLiteral("the topic prefix \"%1\" has an empty level").arg(text);
        return std::nullopt;
    }
    // Topics are at most 65535 bytes; leave room for the card's own levels.
    if (prefix.toUtf8().size() > 1000) {
        // The limit counts UTF-8 bytes, not characters: 600 two-byte letters make 1200 bytes and
        // are too long.
        error = QStringLiteral("the topic prefix is longer than 1000 bytes");
        return std::nullopt;
    }
    return prefix;
}

bool checkTlsFiles(const BrokerUrl &broker, QString &error)
{
    // True when exactly one of the two is named; both or neither passes.
    if (broker.certFile.isEmpty() != broker.keyFile.isEmpty()) {
        error = QStringLiteral("a client certificate needs both its certificate file and its "
                               "key file");
        return false;
    }
    // Files not named are skipped, and the first unreadable one ends the chain, so error describes
    // that file.
    return (broker.caFile.isEmpty() ||
            checkReadable(broker.caFile, QStringLiteral("CA file"), error)) &&
           (broker.certFile.isEmpty() ||
            checkReadable(broker.certFile, QStringLiteral("client certificate file"), error)) &&
           (broker.keyFile.isEmpty() ||
            checkReadable(broker.keyFile, QStringLiteral("key file"), error));
}
