#include "server/ServerLifecycle.h"

#include "core/IntegerConversion.h"
#include "core/MessageTexts.h"
#include "core/OperatorNotices.h"
#include "core/ProtocolLog.h"
#include "core/ServerModel.h"
#include "server/CommandServer.h"

ServerLifecycle::ServerLifecycle(ServerModel &server, CommandServer &commandServer,
                                 ProtocolLog &log, const MessageTexts &texts,
                                 OperatorNotices &notices)
    : m_server(server), m_commandServer(commandServer), m_log(log), m_texts(texts),
      m_notices(notices)
{
    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setInterval(1000);
    connect(&m_timer1, &QTimer::timeout, this, &ServerLifecycle::Timer1Timer);
}

void ServerLifecycle::WEBServerBTClick()
{
    ServerModel &server = m_server;
    if (server.isRunning()) {
        stop();
    } else if (server.openCardFlag()) {
        start();
    } else {
        m_log.append(m_texts.serverNotStart);
        m_log.append(m_texts.connectUsb);
    }
}

void ServerLifecycle::stop()
{
    ServerModel &server = m_server;
    m_commandServer.stop();
    server.setListening({}, {});
    server.setRunning(false);
    server.setIndicatorGreen(false);
    m_log.append(m_texts.serverStopped);
    server.serverButton.setText(m_texts.startServer);
}

void ServerLifecycle::start()
{
    ServerModel &server = m_server;
    const QString portText = server.portEdit.text();
    const std::optional<qint32> parsed = parseInteger(portText);
    if (!parsed) {
        // Reported without a dialog, in the operator's language; no log
        // line, still stopped.
        m_notices.reportError(m_texts.invalidInteger.arg(shortenedText(portText)));
        return;
    }
    const qint32 port = *parsed;
    // Ports beyond 1..65535 can only come from the settings file; they cannot
    // be listened on, so they fail like a port in use.
    const ListenOutcome outcome =
        port >= 1 && port <= 65535
            ? m_commandServer.listen(server.listenAddresses(), quint16(port))
            : ListenOutcome{false, {}, QStringLiteral("port %1 is not one of 1..65535").arg(port)};
    server.setListening(outcome.endpoints, outcome.error);
    if (!outcome.listening) {
        // The start problem text, then the cause in words that name the
        // address, which the text of the language file cannot.
        m_log.append(m_texts.startProblem);
        m_log.append(outcome.error);
        return;
    }
    m_log.append(m_texts.waitConnection);
    server.setIndicatorGreen(true);
    server.setRunning(true);
    server.serverButton.setText(m_texts.stopServer);
}

void ServerLifecycle::ServerRestart()
{
    WEBServerBTClick();
    m_log.append(m_texts.unexpectedError);
    // Enabling a running timer does not set it back.
    if (!m_timer1.isActive())
        m_timer1.start();
}

void ServerLifecycle::Timer1Timer()
{
    // A start that fails on the port text has been reported once; the timer
    // is switched off all the same instead of reporting it every second.
    WEBServerBTClick();
    m_timer1.stop();
}

void ServerLifecycle::ClearProtocolBTClick()
{
    m_log.clear();
}
