#pragma once

#include "lib/flux/event_loop.hpp"
#include "lib/flux/log.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace zan::flux {

class future;
class promise;

namespace detail {

// Completion shared by a promise and its future; touched from any thread.
class future_state
{
  public:
    explicit future_state(event_loop& loop)
      : loop_{ &loop }
    {
    }

    void complete();
    void add(std::function<void()> continuation);
    bool done() const;
    event_loop& loop() const { return *loop_; }

  private:
    void schedule(std::function<void()>& continuation);

    mutable std::mutex mutex_;
    bool done_ = false;
    std::vector<std::function<void()>> continuations_;
    event_loop* loop_;
};

template<typename Fn>
future invoke_to_future(Fn& fn);

} // namespace detail

// Completion of some work, without a value. An empty (default) future counts
// as completed. Continuations run on the thread of the loop the future belongs
// to: at once when completion happens there, otherwise posted to the loop.
class future
{
  public:
    future() = default;

    // Whether there is work to wait for (false for the empty future).
    bool valid() const { return state_ != nullptr; }
    // Whether the work has completed (always true for the empty future).
    bool ready() const { return !state_ || state_->done(); }

    // Any thread. Runs fn once this future completes; fn may return void or a
    // future, and the returned future completes after fn and that future. On an
    // empty future fn runs at once on the calling thread and its exceptions
    // propagate; later, an exception is logged and counts as completion.
    template<typename Fn>
    future then(Fn fn) const;

  private:
    friend class promise;
    friend std::pair<promise, future> make_promise(event_loop& loop);

    explicit future(std::shared_ptr<detail::future_state> state)
      : state_{ std::move(state) }
    {
    }

    std::shared_ptr<detail::future_state> state_;
};

// The completing side of a future. Setting it twice does nothing more; a
// promise dropped without being set leaves its future pending.
class promise
{
  public:
    promise() = default;

    // Any thread.
    void set() const
    {
        if (state_)
            state_->complete();
    }
    void operator()() const { set(); }

  private:
    friend std::pair<promise, future> make_promise(event_loop& loop);

    explicit promise(std::shared_ptr<detail::future_state> state)
      : state_{ std::move(state) }
    {
    }

    std::shared_ptr<detail::future_state> state_;
};

// A connected promise and future whose continuations belong to the loop.
std::pair<promise, future> make_promise(event_loop& loop);

namespace detail {

template<typename Fn>
future invoke_to_future(Fn& fn)
{
    if constexpr (std::is_same_v<std::invoke_result_t<Fn&>, void>) {
        fn();
        return {};
    } else {
        return fn();
    }
}

template<typename Fn, typename... Args>
future invoke_to_future_with(Fn& fn, Args&&... args)
{
    if constexpr (std::is_same_v<std::invoke_result_t<Fn&, Args...>, void>) {
        fn(std::forward<Args>(args)...);
        return {};
    } else {
        return fn(std::forward<Args>(args)...);
    }
}

} // namespace detail

template<typename Fn>
future future::then(Fn fn) const
{
    if (!state_)
        return detail::invoke_to_future(fn);
    auto [done, result] = make_promise(state_->loop());
    state_->add([fn = std::move(fn), done = std::move(done)]() mutable {
        future next;
        try {
            next = detail::invoke_to_future(fn);
        } catch (...) {
            detail::log_uncaught("continuation");
        }
        if (next.state_)
            next.state_->add([done] { done.set(); });
        else
            done.set();
    });
    return result;
}

} // namespace zan::flux
