/*
 * Holds continuations under a mutex until completion, then runs them in place on the loop's thread
 * or posts them from any other.
 */
#include "lib/flux/future.hpp"

namespace zan::flux {

namespace detail {

void future_state::complete()
{
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock{ mutex_ };
        if (done_)
            return;
        done_ = true;
        ready.swap(continuations_);
    }
    // Runs after unlocking, since a continuation may call add or done on this same state, which
    // lock the mutex again.
    for (auto& continuation : ready)
        schedule(continuation);
}

void future_state::add(std::function<void()> continuation)
{
    {
        std::lock_guard lock{ mutex_ };
        if (!done_) {
            continuations_.push_back(std::move(continuation));
            return;
        }
    }
    // Once done, complete no longer drains the list, so a continuation stored now would never run.
    schedule(continuation);
}

bool future_state::done() const
{
    std::lock_guard lock{ mutex_ };
    return done_;
}

void future_state::schedule(std::function<void()>& continuation)
{
    if (loop_->in_loop_thread())
        continuation();
    else
        loop_->post(std::move(continuation));
}

} // namespace detail

std::pair<promise, future> make_promise(event_loop& loop)
{
    auto state = std::make_shared<detail::future_state>(loop);
    return { promise{ state }, future{ state } };
}

} // namespace zan::flux
