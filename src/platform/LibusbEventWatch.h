#pragma once

#include <QObject>

#include <memory>

struct libusb_context;

namespace platform
{

// Tells the event-loop thread when libusb may have events to handle (finished
// transfers, hotplug events, time-outs), so that its owner handles them there
// and every completion runs on that thread.
class LibusbEventWatch : public QObject
{
    Q_OBJECT
public:
    explicit LibusbEventWatch(libusb_context *context, QObject *parent = nullptr);
    ~LibusbEventWatch() override;

    // Whether eventsWaiting() also comes when a transfer's time-out is due;
    // where it does not, the owner arms a timer from libusb_get_next_timeout().
    bool coversTimeouts() const;

signals:
    void eventsWaiting();

private:
    struct Watches;
    std::unique_ptr<Watches> m_watches;
};

} // namespace platform
