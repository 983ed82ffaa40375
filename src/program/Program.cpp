#include "program/Program.h"

#include "board/BoardDriver.h"
#include "board/CardStateSampler.h"
#include "board/DeviceSearch.h"
#include "board/InputOutages.h"
#include "board/OutputCommands.h"
#include "board/ReadCommands.h"
#include "board/ReturningBoards.h"
#include "core/NoticeThrottle.h"
#include "server/CommandServer.h"
#include "server/CommandTable.h"
#include "server/RefusalNotice.h"
#include "server/RequestHandler.h"
#include "server/ServerLifecycle.h"
#include "supervision/ChannelConfiguration.h"
#include "supervision/Generators.h"
#include "supervision/ManualControl.h"
#include "supervision/TimeOutWatchdog.h"

Program::Program(std::unique_ptr<BoardDriver> driver, QObject *parent)
    : Program(std::move(driver), std::make_unique<PreciseTimerSource>(), parent)
{
}

Program::Program(std::unique_ptr<BoardDriver> driver, std::unique_ptr<TimerSource> timers,
                 QObject *parent)
    : QObject(parent), m_driver(std::move(driver)), m_timers(std::move(timers))
{
    const CardModels &cards = m_models.cards();
    BoardDriver &board = *m_driver;

    // The handlers that the cards' controls chain to, connected before
    // anything (settings, operator, commands) can change a control.
    m_channelConfiguration = std::make_unique<ChannelConfiguration>(cards);
    m_manualControl = std::make_unique<ManualControl>(cards, board, m_manualWrite);
    m_outputCommands = std::make_unique<OutputCommands>(cards, board, m_manualWrite);
    m_generators = std::make_unique<Generators>(cards, *m_outputCommands, board, *m_timers);
    m_watchdog =
        std::make_unique<TimeOutWatchdog>(cards, board, *m_manualControl, m_log, *m_timers);
    m_deviceSearch =
        std::make_unique<DeviceSearch>(cards, m_models.server(), board, m_log, m_texts);
    m_returningBoards = std::make_unique<ReturningBoards>(board, cards, m_log);
    m_inputOutages = std::make_unique<InputOutages>(board, m_log, *m_timers);
    m_readCommands = std::make_unique<ReadCommands>(cards, board);
    m_stateSampler = std::make_unique<CardStateSampler>(*m_readCommands, cards, *m_timers);

    // The remote server: the dispatch table over the executors, the request
    // handling over the table, the sockets over the handling.
    m_commandTable = std::make_unique<CommandTable>(*m_readCommands, *m_outputCommands,
                                                    *m_generators, *m_deviceSearch);
    m_requestHandler = std::make_unique<RequestHandler>(
        m_models.server(), cards, m_log, *m_commandTable, *m_readCommands,
        [watchdog = m_watchdog.get()](int card) { watchdog->RestartTimeOut(card); });
    m_commandServer = std::make_unique<CommandServer>(*m_requestHandler, *m_stateSampler, m_log,
                                                      *m_timers, m_models.server());
    m_lifecycle = std::make_unique<ServerLifecycle>(m_models.server(), *m_commandServer, m_log,
                                                    m_texts, m_notices);

    // Refused requests stay out of the protocol log and get no answer; the
    // operator still learns why, once a minute per origin. Abandoned ones
    // are in the log; the operator learns why once a minute per address.
    m_refusalNotices = std::make_unique<NoticeThrottle>(&NoticeThrottle::steadyNowMs);
    m_abandonNotices = std::make_unique<NoticeThrottle>(&NoticeThrottle::steadyNowMs);
    wireReactions();
}

Program::~Program() = default;

void Program::wireReactions()
{
    ServerModel &server = m_models.server();
    connect(&server.samplePeriod, &IntControl::changed, m_stateSampler.get(),
            &CardStateSampler::setPeriod);
    // What a card reads while its inputs do not come is no measurement.
    connect(m_inputOutages.get(), &InputOutages::inputsOutChanged, m_stateSampler.get(),
            &CardStateSampler::setInputsOut);
    // The last card closed: a running server, or one about to listen, has
    // nothing left to serve.
    connect(m_deviceSearch.get(), &DeviceSearch::lastCardClosed, this, [this, &server] {
        if (server.indicatorGreen() || m_lifecycle->isStarting())
            m_lifecycle->WEBServerBTClick();
    });
    // A remote user gone silent leaves the card in its safe state: nothing
    // held from before the time-out may undo it.
    connect(m_watchdog.get(), &TimeOutWatchdog::expiring, this,
            [this](int card) { m_requestHandler->cancelHeld(card); });
    // An answer that could not be written: the server restarts.
    connect(m_commandServer.get(), &CommandServer::answerFailed, m_lifecycle.get(),
            &ServerLifecycle::ServerRestart);
    connect(m_commandServer.get(), &CommandServer::requestRefused, this,
            [this](const RequestRefusal &refusal) {
                if (m_refusalNotices->admit(refusalKey(refusal)))
                    m_notices.reportNotice(refusalNotice(refusal, m_texts));
            });
    connect(m_commandServer.get(), &CommandServer::requestAbandoned, this,
            [this](const QString &peer, const QString &error) {
                if (m_abandonNotices->admit(peer))
                    m_notices.reportError(error);
            });
}
