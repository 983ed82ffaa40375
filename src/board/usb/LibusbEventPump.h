#pragma once

#include "platform/LibusbEventWatch.h"

#include <QObject>
#include <QTimer>

#include <libusb.h>

// Runs libusb's event handling from the Qt event loop: the platform's watch
// says when libusb has events, and a timer stands in for its timeouts where
// the watch does not cover them. Asynchronous transfers then complete on the
// event-loop thread.
class LibusbEventPump : public QObject
{
    Q_OBJECT
public:
    explicit LibusbEventPump(libusb_context *context, QObject *parent = nullptr);

    // Handles what is ready now, without waiting.
    void handleEvents();
    // Call after submitting a transfer: its timeout may be the next one due.
    void armTimeout();

private:
    libusb_context *m_context;
    platform::LibusbEventWatch m_watch;
    QTimer m_timeout;
};
