/*
 * Makes test certificates by running the openssl program in a temporary folder. make() is the
 * entry point: it creates the two authorities first, then the server and client certificates
 * signed by the first of them, and last an encrypted copy of the client's key. Each step runs
 * through openssl(), which keeps the output of a failed command in m_error.
 */
#include "support/TestCertificates.h"

#include <QFile>
#include <QProcess>

// Runs one command to its end, with relative file names resolved in the temporary folder. A
// program that cannot be started, one that runs longer than 30 seconds, a crash and a nonzero exit
// code all count as failure.
bool TestCertificates::openssl(const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    // openssl reports errors on stderr; merged, they are part of what readAll() returns for
    // m_error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
        process.exitCode() == 0)
        return true;
    m_error = QStringLiteral("openssl %1: %2")
                  .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAll()));
    return false;
}

// Makes a self-signed certificate and its key in one command. The key is left unencrypted, so
// makeSigned() can use it without a passphrase.
bool TestCertificates::makeCa(const QString &name, const QString &subject)
{
    return openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                    "-nodes", "-keyout", name + ".key", "-out", name + ".pem", "-days", "2",
                    "-subj", subject, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign"});
}

// Needs ca.pem and ca.key in the folder, so makeCa("ca", ...) must have run. The first command
// makes the key and a signing request, the second signs that request with the extensions from the
// .ext file.
bool TestCertificates::makeSigned(const QString &name, const QString &subject,
                                  const QString &extensions)
{
    QFile file(m_dir.filePath(name + ".ext"));
    if (!file.open(QIODevice::WriteOnly) || file.write(extensions.toUtf8()) < 0)
        return false;
    // Closing flushes the extensions to disk before openssl reads them.
    file.close();
    return openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", name + ".key", "-out", name + ".csr", "-subj", subject}) &&
           openssl({"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-CAcreateserial", "-out", name + ".pem", "-days", "2", "-extfile",
                    name + ".ext"});
}

bool TestCertificates::make()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // The && chain stops at the first step that fails, so no later command overwrites its message
    // in m_error.
    return makeCa("ca", "/CN=K8055 test CA") && makeCa("other-ca", "/CN=Some other CA") &&
           makeSigned("server", "/CN=localhost",
                      "basicConstraints=CA:FALSE\n"
                      "keyUsage=digitalSignature,keyEncipherment\n"
                      "extendedKeyUsage=serverAuth\n"
                      "subjectAltName=IP:127.0.0.1,DNS:localhost\n") &&
           makeSigned("client", "/CN=k8055-test-client",
                      "basicConstraints=CA:FALSE\n"
                      "keyUsage=digitalSignature\n"
                      "extendedKeyUsage=clientAuth\n") &&
           openssl({"pkey", "-in", "client.key", "-aes256", "-passout", "pass:not-given", "-out",
                    "client-locked.key"});
}
