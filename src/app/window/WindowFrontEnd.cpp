#include "app/window/WindowFrontEnd.h"

#include "app/window/Form1.h"
#include "app/window/LogView.h"
#include "app/window/ModelBinder.h"
#include "app/window/StatusIndicator.h"
#include "board/DeviceSearch.h"
#include "core/Core.h"
#include "server/ServerLifecycle.h"
#include "supervision/ButtonOperations.h"

WindowFrontEnd::WindowFrontEnd(Core &core) : m_core(core), m_window(std::make_unique<Form1>())
{
    m_binder = std::make_unique<ModelBinder>(
        *m_window, [this](const QString &text) { m_core.reportError(text); });
    connect(&core, &Core::errorReported, m_window.get(), &Form1::showError);
    connect(&core, &Core::noticeReported, m_window.get(), &Form1::showError);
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
    // The models live below the core, the server's in its own member object.
    m_binder->bindModels(m_core);
    m_binder->bindModels(m_core.server());
    bindOperations();
}

void WindowFrontEnd::bindOperations()
{
    Core &core = m_core;
    m_binder->bindOperation(QStringLiteral("SearchDevBT"),
                            [&core] { core.deviceSearch().SearchDevBTClick(); });
    m_binder->bindOperation(QStringLiteral("WEBServerBT"),
                            [&core] { core.lifecycle().WEBServerBTClick(); });
    m_binder->bindOperation(QStringLiteral("ClearProtocolBT"),
                            [&core] { core.lifecycle().ClearProtocolBTClick(); });
    for (const ButtonOperation &button : cardPageButtons(core))
        m_binder->bindOperation(button.name, button.click);
    Form1 *window = m_window.get();
    m_binder->bindOperation(QStringLiteral("SaveToINI"),
                            [window] { emit window->saveSettingsRequested(); });
}

void WindowFrontEnd::wireServerIndicator()
{
    auto *indicator = m_window->findChild<StatusIndicator *>(QStringLiteral("NET_StatusIndicator"));
    ServerModel &server = m_core.server();
    auto show = [indicator, &server] {
        indicator->setFillColour(server.indicatorGreen() ? StatusIndicator::listeningColour()
                                                         : StatusIndicator::stoppedColour());
    };
    show();
    connect(&server, &ServerModel::indicatorChanged, indicator, show);
}

void WindowFrontEnd::wireProtocolLog()
{
    LogView &view = m_window->logView();
    ProtocolLog &log = m_core.log();
    view.setLines(log.lines());
    connect(&log, &ProtocolLog::lineAppended, &view, &LogView::appendLine);
    connect(&log, &ProtocolLog::cleared, &view, &LogView::clearLines);
}
