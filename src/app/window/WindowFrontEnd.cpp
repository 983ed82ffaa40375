/*
 * Creates the main window and ties it to the program in both directions: model changes and log
 * lines flow to the widgets, button clicks flow to the program's operations. The constructor does
 * all of this once, and the binder comes right after the window because it works on the window's
 * widgets. The program is held by reference and has to outlive this object.
 */
#include "app/window/WindowFrontEnd.h"

#include "app/window/Form1.h"
#include "app/window/LogView.h"
#include "app/window/ModelBinder.h"
#include "app/window/StatusIndicator.h"
#include "board/DeviceSearch.h"
#include "program/Program.h"
#include "server/ServerLifecycle.h"
#include "supervision/ButtonOperations.h"

WindowFrontEnd::WindowFrontEnd(Program &program)
    : m_program(program), m_window(std::make_unique<Form1>())
{
    m_binder = std::make_unique<ModelBinder>(
        *m_window, [this](const QString &text) { m_program.notices().reportError(text); },
        program.texts());
    // Errors and notices end in the same slot, so the window shows them alike.
    connect(&program.notices(), &OperatorNotices::errorReported, m_window.get(), &Form1::showError);
    connect(&program.notices(), &OperatorNotices::noticeReported, m_window.get(),
            &Form1::showError);
    wireServerIndicator();
    wireProtocolLog();
    bind();
}

WindowFrontEnd::~WindowFrontEnd()
{
    // The binder's connections refer to widgets: drop them first.
    m_binder.reset();
}

void WindowFrontEnd::bind()
{
    m_binder->bindModels(m_program.models());
    bindOperations();
}

void WindowFrontEnd::bindOperations()
{
    // The handlers run long after this method returns, so they capture these pointers by value,
    // not the local variables by reference.
    DeviceSearch *search = &m_program.deviceSearch();
    ServerLifecycle *lifecycle = &m_program.lifecycle();
    m_binder->bindOperation(QStringLiteral("SearchDevBT"),
                            [search] { search->SearchDevBTClick(); });
    m_binder->bindOperation(QStringLiteral("WEBServerBT"),
                            [lifecycle] { lifecycle->WEBServerBTClick(); });
    m_binder->bindOperation(QStringLiteral("ClearProtocolBT"),
                            [lifecycle] { lifecycle->ClearProtocolBTClick(); });
    for (const ButtonOperation &button :
         cardPageButtons(m_program.channelConfiguration(), m_program.manualControl()))
        m_binder->bindOperation(button.name, button.click);
    // Saving is not done here: the click only makes the window emit its request signal.
    Form1 *window = m_window.get();
    m_binder->bindOperation(QStringLiteral("SaveToINI"),
                            [window] { emit window->saveSettingsRequested(); });
}

void WindowFrontEnd::wireServerIndicator()
{
    auto *indicator = m_window->findChild<StatusIndicator *>(QStringLiteral("NET_StatusIndicator"));
    ServerModel &server = m_program.server();
    auto show = [indicator, &server] {
        indicator->setFillColour(server.indicatorGreen() ? StatusIndicator::listeningColour()
                                                         : StatusIndicator::stoppedColour());
    };
    // The signal reports later changes only, so the present state is painted once by hand.
    show();
    connect(&server, &ServerModel::indicatorChanged, indicator, show);
}

void WindowFrontEnd::wireProtocolLog()
{
    LogView &view = m_window->logView();
    ProtocolLog &log = m_program.log();
    // Lines logged before the window existed are copied first; the connections below deliver only
    // what comes afterwards.
    view.setLines(log.lines());
    connect(&log, &ProtocolLog::lineAppended, &view, &LogView::appendLine);
    connect(&log, &ProtocolLog::cleared, &view, &LogView::clearLines);
}
