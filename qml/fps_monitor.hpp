#pragma once

#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdint>
#include <functional>

namespace zan::qml {

// Measures the frame rate of the window the item is in: the frames rendered
// in each period of `refreshPeriod` milliseconds, counted when the period
// ends. A window that stops drawing keeps the last figure: the monitor never
// causes a frame of its own. GUI thread only; a window rendering on its own
// thread reaches it queued.
class FPSMonitor : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(double fps READ fps NOTIFY fpsChanged)
    Q_PROPERTY(
      int refreshPeriod READ refreshPeriod WRITE setRefreshPeriod NOTIFY refreshPeriodChanged)

  public:
    // Milliseconds on a monotonic clock.
    using clock_t = std::function<std::int64_t()>;

    explicit FPSMonitor(QQuickItem* parent = nullptr);
    ~FPSMonitor() override;

    double fps() const { return fps_; }
    int refreshPeriod() const { return static_cast<int>(refresh_period_); }
    // A period of zero or less would end at every frame and could divide by
    // a zero elapsed time: refused, the period kept.
    void setRefreshPeriod(long long period);

    // Tests read time from their own clock; it takes effect at the next
    // window change.
    void set_clock(clock_t clock);

  Q_SIGNALS:
    void fpsChanged();
    void refreshPeriodChanged();

  private:
    void handle_window_changed(QQuickWindow* window);
    void handle_after_rendering();

    // Cut when this goes: the item's own destructor still announces the
    // window's loss.
    QMetaObject::Connection window_changed_;
    QMetaObject::Connection after_rendering_;
    clock_t clock_;
    std::int64_t started_ = 0;
    std::int64_t last_frame_ = 0;
    double fps_ = 0.0;
    int frames_ = 0;
    std::int64_t refresh_period_ = 1000;
};

} // namespace zan::qml
