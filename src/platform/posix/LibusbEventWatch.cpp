#include "platform/LibusbEventWatch.h"

#include <QHash>
#include <QList>
#include <QSocketNotifier>

#include <libusb.h>
#include <poll.h>

namespace platform
{

// A socket notifier for each file descriptor libusb polls.
struct LibusbEventWatch::Watches {
    LibusbEventWatch *owner;
    libusb_context *context;
    QHash<int, QList<QSocketNotifier *>> notifiers;

    void watch(int fd, short events);
    void unwatch(int fd);
    static void LIBUSB_CALL added(int fd, short events, void *self);
    static void LIBUSB_CALL removed(int fd, void *self);
};

LibusbEventWatch::LibusbEventWatch(libusb_context *context, QObject *parent)
    : QObject(parent), m_watches(new Watches{this, context, {}})
{
    libusb_set_pollfd_notifiers(context, Watches::added, Watches::removed, m_watches.get());
    if (const libusb_pollfd **fds = libusb_get_pollfds(context)) {
        for (const libusb_pollfd **fd = fds; *fd; ++fd)
            m_watches->watch((*fd)->fd, (*fd)->events);
        libusb_free_pollfds(fds);
    }
}

LibusbEventWatch::~LibusbEventWatch()
{
    libusb_set_pollfd_notifiers(m_watches->context, nullptr, nullptr, nullptr);
}

bool LibusbEventWatch::coversTimeouts() const
{
    // Where libusb has timer descriptors, a due time-out makes one readable.
    return libusb_pollfds_handle_timeouts(m_watches->context) != 0;
}

void LIBUSB_CALL LibusbEventWatch::Watches::added(int fd, short events, void *self)
{
    static_cast<Watches *>(self)->watch(fd, events);
}

void LIBUSB_CALL LibusbEventWatch::Watches::removed(int fd, void *self)
{
    static_cast<Watches *>(self)->unwatch(fd);
}

void LibusbEventWatch::Watches::watch(int fd, short events)
{
    unwatch(fd);
    // usbfs signals finished transfers as writable, libusb's own event and
    // timer descriptors as readable.
    QList<QSocketNotifier *> &watching = notifiers[fd];
    if (events & POLLIN)
        watching << new QSocketNotifier(fd, QSocketNotifier::Read, owner);
    if (events & POLLOUT)
        watching << new QSocketNotifier(fd, QSocketNotifier::Write, owner);
    for (QSocketNotifier *notifier : watching)
        QObject::connect(notifier, &QSocketNotifier::activated, owner,
                         &LibusbEventWatch::eventsWaiting);
}

void LibusbEventWatch::Watches::unwatch(int fd)
{
    // This may run inside one of these notifiers' own activation.
    for (QSocketNotifier *notifier : notifiers.take(fd)) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
}

} // namespace platform
