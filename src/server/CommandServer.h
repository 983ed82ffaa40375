#pragma once

#include <QObject>

class Core;

// The TCP side of the remote server: listens, reads each request once, hands
// it to the request handling, writes the answer and closes.
class CommandServer : public QObject
{
    Q_OBJECT
public:
    explicit CommandServer(Core &core);
    ~CommandServer() override;

    // Listen on 0.0.0.0:port; false when listening did not begin.
    bool listen(quint16 port);
    // Closes the listening socket at once and every connection gracefully.
    void stop();
    bool isListening() const;

private:
    Core &m_core;
};
