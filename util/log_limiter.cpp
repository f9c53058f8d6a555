/*
 * Decides under one mutex whether a warning may pass, and counts those that may not. Both admit
 * and flush go through roll_window_, which closes an ended window and hands back its suppressed
 * count, so each count is handed out once.
 */
#include "util/log_limiter.hpp"

#include "util/log.hpp"

#include <utility>

namespace zan::util {

log_limiter::log_limiter(std::string subject, policy limits, std::function<clock::time_point()> now)
  : subject_{ std::move(subject) }
  , limits_{ limits }
  , now_{ std::move(now) }
{
}

std::size_t log_limiter::roll_window_(clock::time_point now)
{
    // With a one-second window opened at 10.0, a call at 10.9 stays in it and one at 11.0 opens
    // the next.
    if (started_ && now - window_start_ < limits_.window)
        return 0;
    started_ = true;
    window_start_ = now;
    passed_ = 0;
    return std::exchange(suppressed_, 0);
}

void log_limiter::log_suppressed_(std::size_t count) const
{
    if (count > 0)
        logging::warn("{} more warnings about {} were not logged", count, subject_);
}

bool log_limiter::admit()
{
    std::size_t dropped = 0;
    {
        std::lock_guard lock{ mutex_ };
        dropped = roll_window_(now_());
        if (passed_ >= limits_.burst) {
            ++suppressed_;
            return false;
        }
        ++passed_;
    }
    // Logged after the lock is released, so writing the line does not hold up other threads.
    log_suppressed_(dropped);
    return true;
}

bool log_limiter::flush()
{
    std::size_t dropped = 0;
    bool untold = false;
    {
        std::lock_guard lock{ mutex_ };
        // A quiet limiter is left alone, so its next warning opens a window.
        if (suppressed_ == 0)
            return false;
        dropped = roll_window_(now_());
        untold = suppressed_ > 0;
    }
    log_suppressed_(dropped);
    return untold;
}

void log_limiter::reset(policy limits, std::function<clock::time_point()> now)
{
    std::lock_guard lock{ mutex_ };
    limits_ = limits;
    now_ = std::move(now);
    started_ = false;
    passed_ = 0;
    suppressed_ = 0;
}

} // namespace zan::util
