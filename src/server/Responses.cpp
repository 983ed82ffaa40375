#include "server/Responses.h"

#include "core/Core.h"

namespace
{

const QByteArray &serverLine()
{
    static const QByteArray line =
        QByteArrayLiteral("Server: K8055-DORIX/") + Core::ServerVersion + "\r\n";
    return line;
}

} // namespace

QByteArray okHeader(const QString &allowedOrigin)
{
    return "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: " + allowedOrigin.toUtf8() + "\r\n" +
           serverLine() + "Content-Type: text/plain\r\n\r\n";
}

QByteArray eventStreamHeader(const QString &allowedOrigin)
{
    // no-cache: proxies must pass each event on, not keep the stream.
    return "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: " + allowedOrigin.toUtf8() + "\r\n" +
           serverLine() + "Content-Type: text/event-stream\r\nCache-Control: no-cache\r\n\r\n";
}

QByteArray tooManyStreamsAnswer(const QString &allowedOrigin)
{
    return "HTTP/1.1 503 Service Unavailable\r\nAccess-Control-Allow-Origin: " +
           allowedOrigin.toUtf8() + "\r\n" + serverLine() +
           "Content-Type: text/plain\r\n\r\nToo many event streams";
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
        QByteArray(Core::ServerVersion) + " (Win32)</address></body></html>\r\n\r\n";
    return answer;
}
