#include "server/Responses.h"

#include "core/ServerVersion.h"

namespace
{

const QByteArray &serverLine()
{
    static const QByteArray line =
        QByteArrayLiteral("Server: K8055-DORIX/") + ServerVersion + "\r\n";
    return line;
}

// The head of an answer a page may read: status, the allowed origin, the
// server and the given fields, up to the empty line.
QByteArray pageHeader(const char *status, const QString &allowedOrigin, const char *fields)
{
    return QByteArrayLiteral("HTTP/1.1 ") + status +
           "\r\nAccess-Control-Allow-Origin: " + allowedOrigin.toUtf8() + "\r\n" + serverLine() +
           fields + "\r\n";
}

// The server cannot take this now; the page may try again.
QByteArray busyAnswer(const QString &allowedOrigin, const char *text)
{
    return pageHeader("503 Service Unavailable", allowedOrigin, "Content-Type: text/plain\r\n") +
           text;
}

} // namespace

QByteArray okHeader(const QString &allowedOrigin)
{
    return pageHeader("200 OK", allowedOrigin, "Content-Type: text/plain\r\n");
}

QByteArray eventStreamHeader(const QString &allowedOrigin)
{
    // no-cache: proxies must pass each event on, not keep the stream.
    return pageHeader("200 OK", allowedOrigin,
                      "Content-Type: text/event-stream\r\nCache-Control: no-cache\r\n");
}

QByteArray tooManyStreamsAnswer(const QString &allowedOrigin)
{
    return busyAnswer(allowedOrigin, "Too many event streams");
}

QByteArray tooManyCommandsAnswer(const QString &allowedOrigin)
{
    return busyAnswer(allowedOrigin, "Too many commands wait for this card");
}

const QByteArray &ForbiddenAnswer()
{
    static const QByteArray answer =
        "HTTP/1.1 403 Forbidden\r\n" + serverLine() +
        "Content-Type: text/html\r\n"
        "\r\n"
        "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">"
        "<html><head><title>403 Forbidden</title></head><body>"
        "<h1>403 Forbidden</h1><p>Unauthorized Cross-Domain request or invalid K8055 Remote "
        "Command</p>"
        "<hr><address>K8055-DORIX (Remote Control Server) / " +
        QByteArray(ServerVersion) + " (Win32)</address></body></html>\r\n\r\n";
    return answer;
}
