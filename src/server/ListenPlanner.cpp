#include "server/ListenPlanner.h"

#include <QMetaObject>

#include <mutex>
#include <system_error>
#include <thread>

struct ListenPlanner::Mailbox {
    std::mutex mutex;
    ListenPlanner *planner = nullptr; // null once the planner is gone
};

ListenPlanner::ListenPlanner(QObject *parent)
    : QObject(parent), m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->planner = this;
}

ListenPlanner::~ListenPlanner()
{
    // A look-up still running finds nobody to tell; one that is telling
    // right now finishes first. Its posted answer goes with this object.
    const std::lock_guard lock(m_mailbox->mutex);
    m_mailbox->planner = nullptr;
}

std::optional<ListenPlan> ListenPlanner::plan(const QString &text, quint16 port)
{
    cancel();
    if (!namesAHost(text))
        return listenPlan(text, port);
    const quint64 request = m_request;
    // Detached: a resolver that does not answer must keep neither a stop
    // nor the program's end waiting; it finishes on its own and is ignored.
    try {
        std::thread([mailbox = m_mailbox, resolver = m_resolver, text, port, request] {
            const ListenPlan plan = listenPlan(text, port, resolver);
            const std::lock_guard lock(mailbox->mutex);
            if (ListenPlanner *planner = mailbox->planner)
                QMetaObject::invokeMethod(
                    planner, [planner, request, plan] { planner->deliver(request, plan); },
                    Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error &error) {
        ListenPlan failed;
        failed.error = QStringLiteral("cannot look up the listen addresses \"%1\": %2")
                           .arg(text, QString::fromLocal8Bit(error.what()));
        return failed;
    }
    m_pending = true;
    return std::nullopt;
}

void ListenPlanner::cancel()
{
    ++m_request;
    m_pending = false;
}

void ListenPlanner::deliver(quint64 request, const ListenPlan &plan)
{
    if (request != m_request || !m_pending)
        return; // stopped or asked again meanwhile
    m_pending = false;
    emit planned(plan);
}
