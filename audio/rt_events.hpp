#pragma once

#include "util/log.hpp"

#include <atomic>
#include <cstdint>

namespace zan::audio {

// Something the real-time thread has to report but may not log there: every
// sink takes a mutex, and sinks that keep the text allocate. The real-time
// thread only counts; the next async cycle logs the text once per event.
class rt_event
{
  public:
    rt_event(logging::level level, char const* text)
      : level_{ level }
      , text_{ text }
    {
    }

    // Any thread; never locks and never allocates.
    void note() noexcept { count_.fetch_add(1, std::memory_order_relaxed); }

    // Async thread (or the stepping thread offline): logs what was noted since
    // the last call. A flood is logged in a few lines and a count.
    void log_pending();

  private:
    logging::level level_;
    char const* text_;
    std::atomic<std::uint64_t> count_{ 0 };
};

namespace rt_events {

// Noted by a voice pool that refuses a stretch ("full multi_buffer_reader!").
rt_event& voice_pool_full();

// Logs the events above, which belong to no engine; every async cycle calls it.
void log_pending();

} // namespace rt_events

} // namespace zan::audio
