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
    connect(&m_planner, &ListenPlanner::planned, this, &ServerLifecycle::listen);
}

void ServerLifecycle::WEBServerBTClick()
{
    ServerModel &server = m_server;
    if (server.isRunning() || isStarting()) {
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
    m_planner.cancel();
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
        const QString problem = m_texts.invalidInteger.arg(shortenedText(portText));
        m_notices.reportError(problem);
        emit startEnded(false, problem);
        return;
    }
    const qint32 port = *parsed;
    // Ports beyond 1..65535 can only come from the settings file; they cannot
    // be listened on, so they fail like a port in use.
    if (port < 1 || port > 65535) {
        fail(QStringLiteral("port %1 is not one of 1..65535").arg(port));
        return;
    }
    m_port = quint16(port);
    if (const std::optional<ListenPlan> plan = m_planner.plan(server.listenAddresses(), m_port)) {
        listen(*plan);
        return;
    }
    // The names are looked up meanwhile; the button stops the start.
    server.serverButton.setText(m_texts.stopServer);
}

void ServerLifecycle::listen(const ListenPlan &plan)
{
    ServerModel &server = m_server;
    const ListenOutcome outcome = m_commandServer.listen(plan, m_port);
    if (!outcome.listening) {
        fail(outcome.error);
        return;
    }
    server.setListening(outcome.endpoints, {});
    m_log.append(m_texts.waitConnection);
    server.setIndicatorGreen(true);
    server.setRunning(true);
    server.serverButton.setText(m_texts.stopServer);
    emit startEnded(true, {});
}

void ServerLifecycle::fail(const QString &problem)
{
    ServerModel &server = m_server;
    server.setListening({}, problem);
    server.serverButton.setText(m_texts.startServer);
    // The start problem text, then the cause in words that name the
    // address, which the text of the language file cannot.
    m_log.append(m_texts.startProblem);
    m_log.append(problem);
    emit startEnded(false, problem);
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
