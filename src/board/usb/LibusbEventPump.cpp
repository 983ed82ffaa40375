#include "board/usb/LibusbEventPump.h"

LibusbEventPump::LibusbEventPump(libusb_context *context, QObject *parent)
    : QObject(parent), m_context(context), m_watch(context)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &LibusbEventPump::handleEvents);
    connect(&m_watch, &platform::LibusbEventWatch::eventsWaiting, this,
            &LibusbEventPump::handleEvents);
}

void LibusbEventPump::handleEvents()
{
    timeval zero{};
    libusb_handle_events_timeout_completed(m_context, &zero, nullptr);
    armTimeout();
}

void LibusbEventPump::armTimeout()
{
    if (m_watch.coversTimeouts())
        return;
    timeval next{};
    if (libusb_get_next_timeout(m_context, &next) == 1)
        m_timeout.start(int(next.tv_sec * 1000 + (next.tv_usec + 999) / 1000));
    else
        m_timeout.stop();
}
