#include "board/usb/LibusbEventPump.h"

#include <QSocketNotifier>

#include <poll.h>

LibusbEventPump::LibusbEventPump(libusb_context *context, QObject *parent)
    : QObject(parent), m_context(context)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &LibusbEventPump::handleEvents);

    libusb_set_pollfd_notifiers(m_context, fdAdded, fdRemoved, this);
    if (const libusb_pollfd **fds = libusb_get_pollfds(m_context)) {
        for (const libusb_pollfd **fd = fds; *fd; ++fd)
            watch((*fd)->fd, (*fd)->events);
        libusb_free_pollfds(fds);
    }
}

LibusbEventPump::~LibusbEventPump()
{
    libusb_set_pollfd_notifiers(m_context, nullptr, nullptr, nullptr);
}

void LibusbEventPump::handleEvents()
{
    timeval zero{};
    libusb_handle_events_timeout_completed(m_context, &zero, nullptr);
    armTimeout();
}

void LibusbEventPump::armTimeout()
{
    if (libusb_pollfds_handle_timeouts(m_context))
        return; // a timer descriptor wakes us
    timeval next{};
    if (libusb_get_next_timeout(m_context, &next) == 1)
        m_timeout.start(int(next.tv_sec * 1000 + (next.tv_usec + 999) / 1000));
    else
        m_timeout.stop();
}

void LIBUSB_CALL LibusbEventPump::fdAdded(int fd, short events, void *self)
{
    static_cast<LibusbEventPump *>(self)->watch(fd, events);
}

void LIBUSB_CALL LibusbEventPump::fdRemoved(int fd, void *self)
{
    static_cast<LibusbEventPump *>(self)->unwatch(fd);
}

void LibusbEventPump::watch(int fd, short events)
{
    unwatch(fd);
    // usbfs signals finished transfers as writable, libusb's own event and
    // timer descriptors as readable.
    QList<QSocketNotifier *> &notifiers = m_notifiers[fd];
    if (events & POLLIN)
        notifiers << new QSocketNotifier(fd, QSocketNotifier::Read, this);
    if (events & POLLOUT)
        notifiers << new QSocketNotifier(fd, QSocketNotifier::Write, this);
    for (QSocketNotifier *notifier : notifiers)
        connect(notifier, &QSocketNotifier::activated, this, &LibusbEventPump::handleEvents);
}

void LibusbEventPump::unwatch(int fd)
{
    // This may run inside one of these notifiers' own activation.
    for (QSocketNotifier *notifier : m_notifiers.take(fd)) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
}
