#pragma once

#include "core/Control.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Program-wide state of the remote server that the window shows: the port and
// origin edits, the start/stop button caption, the indicator and the flags.
class ServerModel : public QObject
{
    Q_OBJECT
public:
    explicit ServerModel(QObject *parent = nullptr);

    TextControl portEdit;        // PortE
    TextControl allowOriginEdit; // AllowOriginE
    TextControl serverButton;    // WEBServerBT, its caption
    // How often a watched card's state is read for live pages, in ms.
    IntControl samplePeriod; // SamplePeriodSE

    // The addresses to listen on as given (--listen, Listen in the settings
    // file): "ADDRESS[,ADDRESS...]"; empty for every IPv4 address.
    QString listenAddresses() const { return m_listenAddresses; }
    void setListenAddresses(const QString &addresses) { m_listenAddresses = addresses; }
    // Where the server listens ("127.0.0.1:8080", "[::1]:8080") while it
    // runs, and why the last start could not listen.
    QStringList listeningOn() const { return m_listeningOn; }
    QString listenProblem() const { return m_listenProblem; }
    void setListening(const QStringList &endpoints, const QString &problem);

    bool isRunning() const { return m_running; }
    void setRunning(bool running);

    // The indicator NET_StatusIndicator: dark green while listening, else red.
    bool indicatorGreen() const { return m_indicatorGreen; }
    void setIndicatorGreen(bool green);

    // Set while at least one card is open; a start needs it.
    bool openCardFlag() const { return m_openCardFlag; }
    void setOpenCardFlag(bool set) { m_openCardFlag = set; }

signals:
    void runningChanged(bool running);
    void indicatorChanged(bool green);

private:
    QString m_listenAddresses;
    QStringList m_listeningOn;
    QString m_listenProblem;
    bool m_running = false;
    bool m_indicatorGreen = false;
    bool m_openCardFlag = false;
};
