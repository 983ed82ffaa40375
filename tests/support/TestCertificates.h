#pragma once

#include <QString>
#include <QTemporaryDir>

// A private certificate authority made with openssl for one test, in a
// temporary folder: a server certificate for 127.0.0.1 and localhost, a
// client certificate, the client's key once more behind a passphrase, and a
// second CA that signed neither. PEM files; keys are P-256.
class TestCertificates
{
public:
    // False, with openssl's words in error(), when a step failed.
    bool make();
    const QString &error() const { return m_error; }

    QString caFile() const { return path("ca.pem"); }
    QString otherCaFile() const { return path("other-ca.pem"); }
    QString serverCertFile() const { return path("server.pem"); }
    QString serverKeyFile() const { return path("server.key"); }
    QString clientCertFile() const { return path("client.pem"); }
    QString clientKeyFile() const { return path("client.key"); }
    QString lockedClientKeyFile() const { return path("client-locked.key"); }

private:
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    bool openssl(const QStringList &arguments);
    bool makeCa(const QString &name, const QString &subject);
    bool makeSigned(const QString &name, const QString &subject, const QString &extensions);

    QTemporaryDir m_dir;
    QString m_error;
};
