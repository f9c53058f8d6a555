/*
 * Logs on a calmer thread what the real-time thread could only count.
 */
#include "audio/rt_events.hpp"

namespace zan::audio {

void rt_event::log_pending()
{
    constexpr std::uint64_t lines = 16;
    // Reads and clears in one step, so a note arriving meanwhile waits for the next call.
    auto n = count_.exchange(0, std::memory_order_relaxed);
    for (std::uint64_t i = 0; i < n && i < lines; ++i)
        logging::write(level_, text_);
    // 20 notes give 16 lines, then "(4 more times)".
    if (n > lines)
        logging::log(level_, "{} ({} more times)", text_, n - lines);
}

namespace rt_events {

rt_event& voice_pool_full()
{
    static rt_event event{ logging::level::warn, "full multi_buffer_reader!" };
    return event;
}

void log_pending()
{
    voice_pool_full().log_pending();
}

} // namespace rt_events

} // namespace zan::audio
