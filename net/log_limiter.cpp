/*
 * Passes up to a burst of warnings per time window and counts the rest, reporting that count when
 * a later call opens a new window.
 */
#include "net/log_limiter.hpp"

#include <utility>

namespace zan::net {

log_limiter::log_limiter(policy limits, std::function<clock::time_point()> now)
  : limits_{ limits }
  , now_{ std::move(now) }
{
}

bool log_limiter::admit()
{
    std::size_t dropped = 0;
    {
        std::lock_guard lock{ mutex_ };
        auto now = now_();
        if (!started_ || now - window_start_ >= limits_.window) {
            started_ = true;
            window_start_ = now;
            passed_ = 0;
            dropped = std::exchange(suppressed_, 0);
        }
        // With a burst of 2, a window's third call is counted and refused.
        if (passed_ >= limits_.burst) {
            ++suppressed_;
            return false;
        }
        ++passed_;
    }
    // Logged after the lock is released, so other callers need not wait for the output.
    if (dropped > 0)
        spdlog::warn("{} more warnings about network input were not logged", dropped);
    return true;
}

// Discards the suppressed count unreported; the next admit opens a fresh window.
void log_limiter::reset(policy limits, std::function<clock::time_point()> now)
{
    std::lock_guard lock{ mutex_ };
    limits_ = limits;
    now_ = std::move(now);
    started_ = false;
    passed_ = 0;
    suppressed_ = 0;
}

} // namespace zan::net
