#pragma once

#include "platform/Sockets.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class TcpListener;
struct ListenPlan;

// What a start of listening came to.
struct ListenOutcome {
    bool listening = false;
    // "127.0.0.1:8080", "[::1]:8080": where it listens.
    QStringList endpoints;
    // Why it does not listen, naming the address.
    QString error;
};

// The listening sockets of the server, one per address, started and stopped
// together: either all addresses of a plan listen or none does.
class ListeningSockets : public QObject
{
    Q_OBJECT
public:
    explicit ListeningSockets(QObject *parent = nullptr);

    ListenOutcome listen(const ListenPlan &plan, quint16 port);
    // Closes every listening socket at once; safe inside an accepted() handler.
    void close();
    bool isListening() const { return !m_listeners.isEmpty(); }

signals:
    // The receiver owns the socket; peer is the client's address as text.
    void accepted(platform::SocketHandle socket, const QString &peer);

private:
    ListenOutcome fail(const QString &error);

    QList<TcpListener *> m_listeners;
};
