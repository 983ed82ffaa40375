#include "platform/LibusbEventWatch.h"

#include <QTimer>

namespace platform
{
namespace
{

// A board's reports come every few milliseconds; a finished transfer waits
// at most this long to be handled.
constexpr int PollIntervalMs = 1;

} // namespace

// libusb on Windows waits on event handles of its own and hands out no
// descriptors to watch (libusb_get_pollfds() gives none). A thread handling
// libusb's events would run every completion on that thread, while the
// transport and the driver live on the event-loop thread; so libusb is asked
// on the event-loop thread, every PollIntervalMs.
struct LibusbEventWatch::Watches {
    QTimer poll;
};

LibusbEventWatch::LibusbEventWatch(libusb_context *, QObject *parent)
    : QObject(parent), m_watches(new Watches)
{
    m_watches->poll.setTimerType(Qt::PreciseTimer);
    m_watches->poll.setInterval(PollIntervalMs);
    connect(&m_watches->poll, &QTimer::timeout, this, &LibusbEventWatch::eventsWaiting);
    m_watches->poll.start();
}

LibusbEventWatch::~LibusbEventWatch() = default;

bool LibusbEventWatch::coversTimeouts() const
{
    return true; // each poll handles the time-outs that are due
}

} // namespace platform
