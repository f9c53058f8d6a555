#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

namespace zan::flux {

// A store's time: effects whose work waits for a moment ask it to run that
// work later, so that tests move time by hand instead of waiting for it.
class clock
{
  public:
    using duration = std::chrono::steady_clock::duration;
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~clock() = default;

    // Loop thread.
    virtual time_point now() const = 0;
    // Loop thread: runs `task` on the loop's thread once `delay` has passed.
    virtual void after(duration delay, std::function<void()> task) = 0;
    // Loop thread: drops every task still waiting; the store they dispatch
    // to is going.
    virtual void cancel_all() = 0;
};

// Time that moves only when advanced, for tests; it starts at the epoch.
class manual_clock final : public clock
{
  public:
    time_point now() const override { return now_; }
    void after(duration delay, std::function<void()> task) override;
    void cancel_all() override { tasks_.clear(); }

    // Moves time on by `span`, running each task whose moment comes within
    // it, those the tasks ask for included, in the order of their moments
    // (tasks of one moment in the order they were asked for).
    void advance(duration span);
    // Tasks waiting.
    std::size_t waiting() const { return tasks_.size(); }

  private:
    time_point now_{};
    std::multimap<time_point, std::function<void()>> tasks_;
};

} // namespace zan::flux
