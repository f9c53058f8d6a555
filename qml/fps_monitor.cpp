#include "qml/fps_monitor.hpp"

#include "qml/boundary.hpp"

#include <QElapsedTimer>

#include <limits>
#include <utility>

namespace zan::qml {

namespace {

std::int64_t fps_steady_milliseconds()
{
    static QElapsedTimer const since_start = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return since_start.elapsed();
}

} // namespace

FPSMonitor::FPSMonitor(QQuickItem* parent)
  : QQuickItem{ parent }
  , clock_{ fps_steady_milliseconds }
{
    window_changed_ =
      connect(this, &QQuickItem::windowChanged, this, &FPSMonitor::handle_window_changed);
    handle_window_changed(window());
}

FPSMonitor::~FPSMonitor()
{
    disconnect(window_changed_);
    disconnect(after_rendering_);
}

void FPSMonitor::setRefreshPeriod(long long period)
{
    guarded("setRefreshPeriod", [&] {
        // Shown to QML as an int, so a larger period could not be read back.
        if (period <= 0 || period > std::numeric_limits<int>::max())
            refuse_argument("refreshPeriod", period);
        if (period == refresh_period_)
            return;
        refresh_period_ = period;
        Q_EMIT refreshPeriodChanged();
    });
}

void FPSMonitor::set_clock(clock_t clock)
{
    clock_ = std::move(clock);
}

void FPSMonitor::handle_window_changed(QQuickWindow* window)
{
    guarded("windowChanged", [&] {
        if (after_rendering_)
            disconnect(after_rendering_);
        if (!window)
            return;
        frames_ = 0;
        started_ = clock_();
        last_frame_ = started_;
        after_rendering_ =
          connect(window, &QQuickWindow::afterRendering, this, &FPSMonitor::handle_after_rendering);
    });
}

void FPSMonitor::handle_after_rendering()
{
    guarded("afterRendering", [&] {
        auto const now = clock_();
        auto const elapsed = now - started_;
        auto const gap = now - last_frame_;
        last_frame_ = now;
        // The first frame after a pause longer than a period starts a count
        // and changes nothing: a new figure would repaint the window that
        // had stopped, only to show how long it had drawn nothing.
        if (gap > refresh_period_) {
            frames_ = 0;
            started_ = now;
            return;
        }
        ++frames_;
        if (elapsed < refresh_period_)
            return;
        auto const fps = frames_ / (static_cast<double>(elapsed) / 1000.0);
        if (fps != fps_) {
            fps_ = fps;
            Q_EMIT fpsChanged();
        }
        frames_ = 0;
        started_ = now;
    });
}

} // namespace zan::qml
