#include "lib/flux_qt/event_loop_quick_item.hpp"

#include "lib/flux/log.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>

#include <spdlog/spdlog.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <utility>

namespace zan::flux {

namespace {

// Bound on the closures one step runs while closures keep posting others.
constexpr std::size_t max_tasks_per_step = 100000;

const QEvent::Type post_event = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type step_event = static_cast<QEvent::Type>(QEvent::registerEventType());

// A closure posted from another thread, delivered on the GUI thread; dropped
// with the item when it never arrives.
class posted_task : public QEvent
{
  public:
    explicit posted_task(std::function<void()> task)
      : QEvent{ post_event }
      , task_{ std::move(task) }
    {
    }
    std::function<void()> take() { return std::move(task_); }

  private:
    std::function<void()> task_;
};

template<typename Fn>
void logged(const char* what, Fn&& fn)
{
    try {
        fn();
    } catch (...) {
        flux::detail::log_error_on(what);
    }
}

// Nanoseconds between two refreshes of the window's screen.
qint64 window_refresh_ns(QQuickWindow const* window)
{
    auto const* screen = window ? window->screen() : nullptr;
    return event_loop_quick_item::refresh_interval(screen ? screen->refreshRate() : 0.0).count();
}

} // namespace

event_loop_quick_item::event_loop_quick_item(QQuickItem* parent,
                                             std::chrono::milliseconds idle_interval,
                                             std::chrono::milliseconds first_frame_bound)
  : QQuickItem{ parent }
  , owner_{ std::this_thread::get_id() }
{
    timer_.setInterval(idle_interval);
    connect(&timer_, &QTimer::timeout, this, [this] { guarded_step(); });
    timer_.start();
    first_frame_bound_.setSingleShot(true);
    first_frame_bound_.setInterval(first_frame_bound);
    connect(&first_frame_bound_, &QTimer::timeout, this, [this] {
        stop_awaiting_first_frame();
        guarded_step();
    });
    refresh_clock_.start();
    refresh_wait_.setSingleShot(true);
    refresh_wait_.setTimerType(Qt::PreciseTimer);
    connect(&refresh_wait_, &QTimer::timeout, this, [this] {
        auto const interval = window_refresh_ns(window_);
        auto const now = refresh_clock_.nsecsElapsed();
        auto const slot = refresh_slot_.value_or(now) + interval;
        // Held up by a busy thread, the step starts a new slot rather than owing steps.
        refresh_slot_ = now > slot + interval / 4 ? now : slot;
        guarded_step();
    });
}

std::chrono::nanoseconds event_loop_quick_item::refresh_interval(double hertz)
{
    if (!(hertz >= 10.0 && hertz <= 1000.0))
        hertz = 60.0;
    return std::chrono::nanoseconds{ static_cast<std::int64_t>(std::llround(1e9 / hertz)) };
}

event_loop_quick_item::~event_loop_quick_item()
{
    watch_window(nullptr);
}

void event_loop_quick_item::post(std::function<void()> task)
{
    if (in_loop_thread()) {
        queue_.push_back(std::move(task));
        ask_for_step();
        return;
    }
    QCoreApplication::postEvent(this, new posted_task{ std::move(task) });
}

bool event_loop_quick_item::in_loop_thread() const
{
    return std::this_thread::get_id() == owner_;
}

void event_loop_quick_item::step()
{
    run_queue();
}

std::size_t event_loop_quick_item::run_queue()
{
    std::size_t ran = 0;
    while (!queue_.empty()) {
        if (ran >= max_tasks_per_step) {
            spdlog::warn("event loop step stopped after {} closures; {} wait for the next step",
                         ran,
                         queue_.size());
            break;
        }
        auto batch = std::move(queue_);
        queue_.clear();
        std::size_t i = 0;
        for (; i < batch.size() && ran < max_tasks_per_step; ++i, ++ran) {
            // One failing closure must not keep the others from running.
            logged("event loop task", [&] { batch[i](); });
        }
        if (i < batch.size()) {
            // Not run yet: ahead of what was queued meanwhile.
            queue_.insert(queue_.begin(),
                          std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(i)),
                          std::make_move_iterator(batch.end()));
        }
    }
    return ran;
}

void event_loop_quick_item::stop_awaiting_first_frame()
{
    awaiting_first_frame_ = false;
    first_frame_bound_.stop();
}

void event_loop_quick_item::guarded_step()
{
    // Held work runs at the step after the first frame, or at the bound.
    if (stepping_ || awaiting_first_frame_)
        return;
    stepping_ = true;
    input_ = false;
    // Counted from the last step of any kind: the timer fires only when
    // neither a frame nor posted work stepped for its interval.
    timer_.start();
    logged("step", [this] { step(); });
    stepping_ = false;
    // Queued after the queue ran (by watchers at the commit) or beyond the
    // bound of one step.
    if (!queue_.empty())
        ask_for_step();
}

// A step after a frame goes when the refresh interval since the last one's
// slot has passed, or nearly (a quarter of it early, so that jitter never
// skips a refresh); otherwise it waits for that slot. Slots are a refresh
// apart, so these steps, and the frames that show what they change, average
// at most the refresh rate; the first after a pause goes at once. Steps for
// input and for posted work are not held.
void event_loop_quick_item::step_after_frame()
{
    if (refresh_wait_.isActive())
        return;
    auto const interval = window_refresh_ns(window_);
    auto const now = refresh_clock_.nsecsElapsed();
    if (!refresh_slot_ || now >= *refresh_slot_ + interval) {
        refresh_slot_ = now;
        guarded_step();
        return;
    }
    auto const slot = *refresh_slot_ + interval;
    if (now >= slot - interval / 4) {
        refresh_slot_ = slot;
        guarded_step();
        return;
    }
    // At most a millisecond early: the slots keep to their grid.
    refresh_wait_.start(static_cast<int>((slot - now) / 1'000'000));
}

void event_loop_quick_item::ask_for_step()
{
    // Within a step, what is queued is looked at when it ends.
    if (stepping_ || step_asked_)
        return;
    step_asked_ = true;
    QCoreApplication::postEvent(this, new QEvent{ step_event });
}

void event_loop_quick_item::watch_window(QQuickWindow* window)
{
    if (window_ == window)
        return;
    if (window_) {
        window_->removeEventFilter(this);
        disconnect(frame_done_);
    }
    window_ = window;
    stop_awaiting_first_frame();
    refresh_wait_.stop();
    refresh_slot_.reset();
    if (!window_)
        return;
    window_->installEventFilter(this);
    // A window being built has not rendered yet; one already on screen may
    // never render again while nothing changes.
    if (!window_->isExposed()) {
        awaiting_first_frame_ = true;
        first_frame_bound_.start();
    }
    // Queued: a step within the frame would change items the frame has
    // already synchronised, and a render thread must not step.
    frame_done_ = connect(
      window_,
      &QQuickWindow::afterRendering,
      this,
      [this] {
          stop_awaiting_first_frame();
          step_after_frame();
      },
      Qt::QueuedConnection);
}

bool event_loop_quick_item::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == window_) {
        // The update request starts the window's next frame: stepping here,
        // before its polish, gets what the input dispatched into it.
        if (e->type() == QEvent::UpdateRequest) {
            if (input_)
                guarded_step();
        } else if (e->isInputEvent() || e->type() == QEvent::Drop) {
            input_ = true;
        }
    }
    return QQuickItem::eventFilter(watched, e);
}

bool event_loop_quick_item::event(QEvent* e)
{
    if (e->type() == post_event) {
        logged("event", [&] {
            queue_.push_back(static_cast<posted_task*>(e)->take());
            ask_for_step();
        });
        return true;
    }
    if (e->type() == step_event) {
        step_asked_ = false;
        guarded_step();
        return true;
    }
    return QQuickItem::event(e);
}

void event_loop_quick_item::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemSceneChange)
        watch_window(value.window);
    QQuickItem::itemChange(change, value);
}

} // namespace zan::flux
