#pragma once

#include <QString>

#include <optional>

// Where the bridge connects: mqtt://[user[:password]@]host[:port][/topic/prefix][?options],
// or mqtts:// for TLS, checked against the system's certificate store or,
// with ?cafile=PATH, against that CA only; &cert=PATH&key=PATH add a client
// certificate.
struct BrokerUrl {
    QString host;
    quint16 port = 1883;
    bool tls = false;
    QString user;
    QString password; // only when the URL carries one (see passwordInUrl)
    bool passwordInUrl = false;
    QString topicPrefix; // the URL's path without its slashes; empty when none
    // TLS files (PEM); empty when not named.
    QString caFile;
    QString certFile;
    QString keyFile;

    // The bridge's query options (?discovery=off&discovery_prefix=ha
    // &response_prefix=replies); unset or empty when the URL does not name them.
    std::optional<bool> discovery;
    QString discoveryPrefix;
    QString responsePrefix;

    // For the log and messages: never the password (nor the TLS files).
    QString display() const;
};

// nullopt, with the reason in error, for anything that is not such a URL.
std::optional<BrokerUrl> parseBrokerUrl(const QString &text, QString &error);

// A topic prefix the bridge can publish under: levels separated by "/", no
// wildcard, no empty level, no NUL. Leading and trailing slashes are dropped.
// nullopt with the reason for anything else.
std::optional<QString> normalizedTopicPrefix(const QString &text, QString &error);

// Whether the TLS files, when named, can be read, and a certificate comes
// with its key; else false, with the reason (naming the file, never its
// contents) in error.
bool checkTlsFiles(const BrokerUrl &broker, QString &error);

// "on"/"off" (also true/false, yes/no, 1/0; any case); nullopt for anything else.
std::optional<bool> parseOnOff(const QString &text);
