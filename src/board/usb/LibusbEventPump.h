#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <libusb.h>

class QSocketNotifier;

// Runs libusb's event handling from the Qt event loop: a socket notifier for
// each file descriptor libusb polls, and a timer for its timeouts where those
// descriptors do not carry them. Asynchronous transfers then complete on the
// event-loop thread, without a thread of our own.
class LibusbEventPump : public QObject
{
    Q_OBJECT
public:
    explicit LibusbEventPump(libusb_context *context, QObject *parent = nullptr);
    ~LibusbEventPump() override;

    // Handles what is ready now, without waiting.
    void handleEvents();
    // Call after submitting a transfer: its timeout may be the next one due.
    void armTimeout();

private:
    static void LIBUSB_CALL fdAdded(int fd, short events, void *self);
    static void LIBUSB_CALL fdRemoved(int fd, void *self);
    void watch(int fd, short events);
    void unwatch(int fd);

    libusb_context *m_context;
    QHash<int, QList<QSocketNotifier *>> m_notifiers;
    QTimer m_timeout;
};
