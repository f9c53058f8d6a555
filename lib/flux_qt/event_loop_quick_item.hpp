#pragma once

#include "lib/flux/event_loop.hpp"

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace zan::flux {

// The Quick item that drives a store from the GUI thread, as its event loop.
// Posted closures queue up and ask for a step of their own, which runs them
// soon after; one posted from another thread arrives as a Qt event on the GUI
// thread, so it never lengthens a step already running.
//
// Cadence: the item steps once after each frame its window renders. A step
// that changes what is shown makes the items showing it repaint, and after
// their frame the item steps again: while something moves (playback), steps
// and frames follow each other; once nothing changes, both stop. The step
// after a frame waits for the screen's next refresh since the one before
// it, as a display's sync would hold the frame: where nothing waits for the
// display (the software adaptation under Xvfb), the platform draws a few
// milliseconds after each change, and playback would draw three frames a
// refresh. When input
// reached the window since the last step, the item also steps right before
// the next frame (at the window's update request, before polish and sync),
// so that frame shows what the input dispatched. The timer (33 ms by
// default) steps when no step ran for that long, so actions a store only
// queues are still reduced while nothing renders. The item never asks for a
// frame itself: a window where nothing changes draws nothing.
// Start-up: until its window has rendered its first frame, the item does not
// step, for at most a bound from when it entered the window: the window shows
// before the work that arrived while the interface was being built (a
// document named on the command line) is reduced.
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
      std::chrono::milliseconds idle_interval = std::chrono::milliseconds{ 33 },
      std::chrono::milliseconds first_frame_bound = std::chrono::milliseconds{ 1000 });
    ~event_loop_quick_item() override;

    // Any thread.
    void post(std::function<void()> task) override;
    // Any thread: whether the caller is on the thread that made the item.
    bool in_loop_thread() const override;
    // GUI thread: a store was given an action that no input or frame may
    // follow (a call from a slot or a button's handler); steps soon instead
    // of at the idle timer.
    void request_step() override { ask_for_step(); }

    // GUI thread: by default runs the queued closures.
    virtual void step();

    // The refresh interval of a screen refreshing `hertz` times a second:
    // 60 Hz where the rate is unknown or out of reason.
    static std::chrono::nanoseconds refresh_interval(double hertz);

    bool eventFilter(QObject* watched, QEvent* e) override;

  protected:
    // Runs the closures queued so far and those they queue meanwhile, up to a
    // bound; the rest wait for the next step. Returns how many ran.
    std::size_t run_queue();

    bool event(QEvent* e) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

  private:
    void guarded_step();
    void step_after_frame();
    void ask_for_step();
    void watch_window(QQuickWindow* window);
    void stop_awaiting_first_frame();

    std::thread::id owner_;
    std::vector<std::function<void()>> queue_;
    QTimer timer_;
    // The window whose frames the item steps around.
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection frame_done_;
    bool stepping_ = false;
    // The window had input since the last step.
    bool input_ = false;
    // A step event is on its way.
    bool step_asked_ = false;
    // Start-up: the window has not rendered a frame yet; the timer bounds
    // how long that holds the steps back.
    bool awaiting_first_frame_ = false;
    QTimer first_frame_bound_;
    // The steps after frames: their clock, the refresh slot of the last one
    // (nanoseconds of the clock) and the timer that holds one to its slot.
    QElapsedTimer refresh_clock_;
    std::optional<qint64> refresh_slot_;
    QTimer refresh_wait_;
};

} // namespace zan::flux
