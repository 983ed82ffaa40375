#pragma once

#include "server/ListenAddresses.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// Plans a listen text without holding up the event loop: a text of
// addresses alone is planned at once, since no resolver is involved; one
// that names a host is planned on a thread of its own, and planned() brings
// the plan back to this object's thread. Only the latest request is
// answered: a newer plan() or a cancel() drops whatever an older one finds.
class ListenPlanner : public QObject
{
    Q_OBJECT
public:
    explicit ListenPlanner(QObject *parent = nullptr);
    ~ListenPlanner() override;

    // The system's resolver unless another is set.
    void setNameResolver(NameResolver resolver) { m_resolver = std::move(resolver); }

    // The plan, when the text names no host; otherwise nullopt, and
    // planned() follows once the names are looked up.
    std::optional<ListenPlan> plan(const QString &text, quint16 port);
    void cancel();
    bool isPending() const { return m_pending; }

signals:
    void planned(const ListenPlan &plan);

private:
    // What a look-up thread shares with the planner, which may be gone by
    // the time the look-up ends.
    struct Mailbox;
    void deliver(quint64 request, const ListenPlan &plan);

    NameResolver m_resolver = resolveName;
    std::shared_ptr<Mailbox> m_mailbox;
    quint64 m_request = 0;
    bool m_pending = false;
};
