#include "lib/flux_qt/frame_pacer.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>

#include <cmath>

namespace zan::flux {

frame_pacer::frame_pacer(QObject* parent)
  : QObject{ parent }
{
    clock_.start();
    slot_timer_.setSingleShot(true);
    slot_timer_.setTimerType(Qt::PreciseTimer);
    connect(&slot_timer_, &QTimer::timeout, this, [this] { deliver(); });
}

std::chrono::nanoseconds frame_pacer::refresh_interval(double hertz)
{
    if (!(hertz >= 10.0 && hertz <= 1000.0))
        hertz = 60.0;
    return std::chrono::nanoseconds{ static_cast<std::int64_t>(std::llround(1e9 / hertz)) };
}

void frame_pacer::watch(QQuickWindow* window)
{
    if (window_ == window)
        return;
    if (window_)
        window_->removeEventFilter(this);
    slot_timer_.stop();
    slot_.reset();
    window_ = window;
    if (window_)
        window_->installEventFilter(this);
}

bool frame_pacer::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != window_ || e->type() != QEvent::UpdateRequest || delivering_)
        return QObject::eventFilter(watched, e);
    // Held already: the frame at the slot will show this request's changes too.
    if (slot_timer_.isActive())
        return true;
    auto const* screen = window_->screen();
    auto const interval = refresh_interval(screen ? screen->refreshRate() : 0.0).count();
    auto const now = clock_.nsecsElapsed();
    if (!slot_ || now >= *slot_ + interval) {
        slot_ = now;
        return false;
    }
    auto const next = *slot_ + interval;
    if (now >= next - interval / 4) {
        slot_ = next;
        return false;
    }
    // At most a millisecond early: the slots stay on their exact grid.
    slot_timer_.start(static_cast<int>((next - now) / 1'000'000));
    return true;
}

void frame_pacer::deliver()
{
    if (!window_ || !slot_)
        return;
    auto const* screen = window_->screen();
    auto const interval = refresh_interval(screen ? screen->refreshRate() : 0.0).count();
    auto const now = clock_.nsecsElapsed();
    auto const next = *slot_ + interval;
    // A timer held up by a busy thread starts a new slot rather than owing frames.
    slot_ = now > next + interval / 4 ? now : next;
    delivering_ = true;
    QEvent request{ QEvent::UpdateRequest };
    QCoreApplication::sendEvent(window_, &request);
    delivering_ = false;
}

} // namespace zan::flux
