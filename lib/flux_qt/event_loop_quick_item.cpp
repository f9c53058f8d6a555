#include "lib/flux_qt/event_loop_quick_item.hpp"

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
const QEvent::Type polish_event = static_cast<QEvent::Type>(QEvent::registerEventType());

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
    } catch (const std::exception& e) {
        spdlog::error("error on {}: {}", what, e.what());
    } catch (...) {
        spdlog::error("error on {}: {}", what, "unknown exception");
    }
}

} // namespace

event_loop_quick_item::event_loop_quick_item(QQuickItem* parent,
                                             std::chrono::milliseconds idle_interval)
  : QQuickItem{ parent }
  , owner_{ std::this_thread::get_id() }
{
    timer_.setInterval(idle_interval);
    connect(&timer_, &QTimer::timeout, this, [this] { guarded_step(); });
    timer_.start();
    // Kept pending until the item is in a window, where it starts the frames.
    polish();
}

event_loop_quick_item::~event_loop_quick_item() = default;

void event_loop_quick_item::post(std::function<void()> task)
{
    if (in_loop_thread()) {
        queue_.push_back(std::move(task));
        polish();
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

void event_loop_quick_item::guarded_step()
{
    if (stepping_)
        return;
    stepping_ = true;
    logged("step", [this] { step(); });
    stepping_ = false;
}

bool event_loop_quick_item::event(QEvent* e)
{
    if (e->type() == post_event) {
        logged("event", [&] {
            queue_.push_back(static_cast<posted_task*>(e)->take());
            polish();
        });
        return true;
    }
    if (e->type() == polish_event) {
        polish();
        return true;
    }
    return QQuickItem::event(e);
}

QSGNode* event_loop_quick_item::updatePaintNode(QSGNode* node, UpdatePaintNodeData*)
{
    stepped_ = false;
    return node;
}

void event_loop_quick_item::updatePolish()
{
    if (!stepped_.exchange(true)) {
        timer_.start();
        guarded_step();
        update();
    }
    // Asked from here directly, the polish would run again within this pass.
    QCoreApplication::postEvent(this, new QEvent{ polish_event });
}

} // namespace zan::flux
