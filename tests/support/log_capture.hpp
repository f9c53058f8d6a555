/*
 * Swaps spdlog's default logger for one whose only sink keeps messages in memory, and puts the old
 * one back on destruction. Log calls reach the sink, which stores level and text under its mutex;
 * the queries search a copy of that list, so other threads may go on logging meanwhile. Nested
 * captures have to end in reverse order, since each restores the logger it found.
 */
#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zan::test {

// Records what is logged through the default logger while it lives, so tests
// can check the exact texts the system logs.
class log_capture
{
  public:
    struct entry
    {
        spdlog::level::level_enum level;
        std::string text;
    };

    log_capture()
      : previous_{ spdlog::default_logger() }
      , sink_{ std::make_shared<sink>() }
    {
        auto logger = std::make_shared<spdlog::logger>("test", sink_);
        // At the default level, info, debug and trace messages would never reach the sink.
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }

    ~log_capture() { spdlog::set_default_logger(previous_); }

    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    std::vector<entry> entries() const { return sink_->entries(); }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (auto& e : entries())
            out.push_back(e.text);
        return out;
    }

    bool contains(std::string_view text) const
    {
        // Kept in a local, as two calls to entries() would give begin and end of different
        // vectors.
        auto all = entries();
        return std::any_of(all.begin(), all.end(), [&](const entry& e) {
            return e.text.find(text) != std::string::npos;
        });
    }

    // Counts entries, not matches: a text found twice in one message adds one.
    std::size_t count(std::string_view text) const
    {
        auto all = entries();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const entry& e) {
            return e.text.find(text) != std::string::npos;
        }));
    }

    void clear() { sink_->clear(); }

  private:
    class sink : public spdlog::sinks::base_sink<std::mutex>
    {
      public:
        std::vector<entry> entries()
        {
            std::lock_guard lock{ mutex_ };
            return entries_;
        }
        void clear()
        {
            std::lock_guard lock{ mutex_ };
            entries_.clear();
        }

      protected:
        // base_sink calls this with mutex_ already held, so locking it again here would deadlock.
        void sink_it_(const spdlog::details::log_msg& msg) override
        {
            // The payload is only a view, without time or level prefix, so its text is copied.
            entries_.push_back(
              { msg.level, std::string{ msg.payload.data(), msg.payload.size() } });
        }
        void flush_() override {}

      private:
        std::vector<entry> entries_;
    };

    std::shared_ptr<spdlog::logger> previous_;
    std::shared_ptr<sink> sink_;
};

} // namespace zan::test
