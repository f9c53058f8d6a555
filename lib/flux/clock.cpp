#include "lib/flux/clock.hpp"

#include <algorithm>
#include <utility>

namespace zan::flux {

void manual_clock::after(duration delay, std::function<void()> task)
{
    // A moment already past runs at the next advance, never at once: the
    // caller is in the middle of its own work.
    tasks_.emplace(now_ + (delay > duration::zero() ? delay : duration::zero()), std::move(task));
}

void manual_clock::advance(duration span)
{
    auto const until = now_ + span;
    while (!tasks_.empty() && tasks_.begin()->first <= until) {
        auto due = tasks_.begin();
        now_ = std::max(now_, due->first);
        auto task = std::move(due->second);
        tasks_.erase(due);
        task();
    }
    now_ = std::max(now_, until);
}

} // namespace zan::flux
