#include "lib/flux_qt/event_loop_quick_item.hpp"

#include "lib/flux/log.hpp"

#include <QCoreApplication>
#include <QEvent>

#include <spdlog/spdlog.h>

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
    pacer_.watch(nullptr);
    if (!window_)
        return;
    window_->installEventFilter(this);
    // Installed after the item's filter, the pacer sees an update request
    // first: a request it holds reaches the item when its frame is due.
    pacer_.watch(window_);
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
          guarded_step();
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
