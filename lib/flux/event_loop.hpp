#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zan::flux {

// Where continuations of futures and other deferred work run. The Qt event
// loop implements this for the application; tests and render jobs use the
// manual loop below.
class event_loop
{
  public:
    virtual ~event_loop() = default;

    // Any thread: queues the task to run on the loop's thread.
    virtual void post(std::function<void()> task) = 0;

    // Any thread: whether the caller is on the loop's thread, where work may
    // run at once instead of being posted.
    virtual bool in_loop_thread() const = 0;

    // Loop thread: a store that steps only when asked has been given an
    // action; a loop that steps on frames or a timer brings its next step
    // forward so the action does not wait for one. Nothing by default.
    virtual void request_step() {}
};

// A loop that runs its tasks only when asked, on the thread that made it.
class manual_event_loop final : public event_loop
{
  public:
    manual_event_loop();

    // Any thread.
    void post(std::function<void()> task) override;
    // Any thread.
    bool in_loop_thread() const override;

    // Loop thread: runs the tasks queued before the call; returns how many ran.
    std::size_t step();
    // Loop thread: runs tasks until none is left, also those posted meanwhile.
    std::size_t run();

    // Any thread.
    bool empty() const;

  private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    std::thread::id owner_;
};

} // namespace zan::flux
