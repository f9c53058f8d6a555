#pragma once

#include "util/log.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace zan::util {

// How many warnings pass in each window.
struct log_policy
{
    std::size_t burst = 20;
    std::chrono::steady_clock::duration window = std::chrono::seconds{ 1 };
};

// Keeps a flood of warnings about outside input out of the log: a burst of
// them passes in each window, the rest of the window is only counted, and the
// count is logged in one line, naming the subject, once its window has ended:
// at the next warning, or at the next flush, whichever comes first.
class log_limiter
{
  public:
    using clock = std::chrono::steady_clock;
    using policy = log_policy;

    // `subject` names what the warnings are about ("network input").
    explicit log_limiter(std::string subject,
                         policy limits = {},
                         std::function<clock::time_point()> now = clock::now);

    // Any thread: logs at warning level unless this window's burst is spent.
    template<typename... Args>
    void warn(fmt::format_string<Args...> format, Args&&... args)
    {
        if (admit())
            logging::log(logging::level::warn, format, std::forward<Args>(args)...);
    }

    // Any thread: whether a warning may be logged now.
    bool admit();

    // Any thread: logs the count of an ended window now, so that a flood's
    // size is told without waiting for another warning. Cheap when there is
    // nothing to tell; meant to be called often (a periodic timer). Returns
    // whether warnings are still untold, for a later call to tell.
    bool flush();

    // Any thread: new limits and clock, counts cleared.
    void reset(policy limits, std::function<clock::time_point()> now = clock::now);

  private:
    // Starts a new window when the current one has ended; returns the count
    // of warnings the ended window did not log. Under the mutex.
    std::size_t roll_window_(clock::time_point now);
    void log_suppressed_(std::size_t count) const;

    std::string const subject_;
    std::mutex mutex_;
    policy limits_;
    std::function<clock::time_point()> now_;
    clock::time_point window_start_{};
    bool started_ = false;
    std::size_t passed_ = 0;
    std::size_t suppressed_ = 0;
};

} // namespace zan::util
