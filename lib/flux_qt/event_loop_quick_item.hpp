#pragma once

#include "lib/flux/event_loop.hpp"

#include <QQuickItem>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace zan::flux {

// The Quick item that drives a store from the GUI thread, as its event loop.
// Posted closures queue up and run at the next step(); one posted from the
// GUI thread also asks for a polish, one from another thread arrives as a
// Qt event on the GUI thread, so it never lengthens a step already running.
//
// Cadence: at a polish that follows a paint-node update of the item, the item
// steps, restarts its timer and asks for an update; either way it asks for
// the next polish, so it steps once per rendered frame. The timer (33 ms by
// default) steps when no frame did for that long, e.g. while nothing renders.
// Roots derive from it and override step() to commit around the queue.
// Nothing throws into Qt: a closure that throws is logged and the rest run.
class event_loop_quick_item
  : public QQuickItem
  , public event_loop
{
    Q_OBJECT

  public:
    explicit event_loop_quick_item(
      QQuickItem* parent = nullptr,
      std::chrono::milliseconds idle_interval = std::chrono::milliseconds{ 33 });
    ~event_loop_quick_item() override;

    // Any thread.
    void post(std::function<void()> task) override;
    // Any thread: whether the caller is on the thread that made the item.
    bool in_loop_thread() const override;

    // GUI thread: by default runs the queued closures.
    virtual void step();

  protected:
    // Runs the closures queued so far and those they queue meanwhile, up to a
    // bound; the rest wait for the next step. Returns how many ran.
    std::size_t run_queue();

    bool event(QEvent* e) override;
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;
    void updatePolish() override;

  private:
    void guarded_step();

    std::thread::id owner_;
    std::vector<std::function<void()>> queue_;
    QTimer timer_;
    // Cleared by each paint-node update (on the render thread), set by the
    // step at the next polish.
    std::atomic<bool> stepped_{ true };
    bool stepping_ = false;
};

} // namespace zan::flux
