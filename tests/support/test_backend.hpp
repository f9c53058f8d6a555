#pragma once

#include "audio/io_interface.hpp"
#include "tests/support/rt_allocations.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zan::test {

// A backend for tests. It runs blocks on the calling thread (like an offline
// backend) or on a thread of its own (like a device, with is_async() true),
// marks its real-time thread for the allocation and lock counter (around
// every block, and on a device thread around the whole cycle, error
// delivery included; on the calling thread locks are not counted, since the
// engine does its async work there too), feeds synthetic input and keeps
// what was rendered.
class test_backend : public audio::io_interface
{
  public:
    enum class mode
    {
        calling_thread,
        device_thread,
    };

    explicit test_backend(mode m = mode::calling_thread)
      : mode_{ m }
    {
    }

    // Changes what the backend reports as in force (a device that cannot
    // honour the requested rate, for instance). Set before start.
    std::function<void(audio::settings&)> adjust;
    // Value of input channel ch at the given frame since start; with no
    // generator there is no input and process gets null inputs.
    std::function<float(int ch, std::int64_t frame)> input;
    // When set, start throws this text (a device that cannot be opened).
    std::optional<std::string> refuse_start;
    // Off for long runs (benchmarks) that need no record of the output.
    bool keep_rendered = true;

    bool is_async() const override { return mode_ == mode::device_thread; }

    handle start(audio::settings const& requested,
                 prepare_fn prepare,
                 process_fn process,
                 error_fn error) override
    {
        if (refuse_start)
            throw std::runtime_error{ *refuse_start };
        ++starts_;
        auto s = requested;
        if (adjust)
            adjust(s);
        auto impl = std::make_unique<stream>(*this, s, std::move(process), std::move(error));
        prepare(s);
        current_ = impl.get();
        if (mode_ == mode::device_thread)
            impl->launch();
        return handle{ std::move(impl) };
    }

    // Runs blocks covering frames: on the calling thread, or on the device
    // thread while the caller waits. Same as the handle's step.
    void run(audio::frames_t frames) { current()->step(frames); }

    // Reports an error: at once on the calling thread, or from the device
    // thread before its next block.
    void report_error(audio::error_type type, std::string text)
    {
        current()->report_error(type, std::move(text));
    }

    // The device goes away: the stream stops on its own, as RtAudio's does
    // when the sound server dies, and no error callback is made.
    void lose_device() { current()->close(); }

    // Everything output since the stream started, per output channel.
    std::vector<std::vector<float>> const& rendered() const { return current()->rendered_; }
    void clear_rendered() { current()->clear_rendered(); }

    audio::settings const& settings_in_force() const { return current()->settings_; }
    std::thread::id device_thread_id() const { return current()->thread_.get_id(); }
    int starts() const { return starts_; }
    bool open() const { return current_ != nullptr; }

  private:
    class stream : public handle_impl
    {
      public:
        stream(test_backend& owner, audio::settings s, process_fn process, error_fn error)
          : owner_{ owner }
          , settings_{ std::move(s) }
          , process_{ std::move(process) }
          , error_{ std::move(error) }
          , out_(settings_.channels, std::vector<float>(settings_.buffer_size))
          , in_(owner.input ? settings_.in_channels : 0, std::vector<float>(settings_.buffer_size))
          , rendered_(settings_.channels)
        {
            for (auto& ch : out_)
                out_ptrs_.push_back(ch.data());
            for (auto& ch : in_)
                in_ptrs_.push_back(ch.data());
        }

        ~stream() override
        {
            close();
            if (owner_.current_ == this)
                owner_.current_ = nullptr;
        }

        bool running() const override { return !closed_; }

        void close() override
        {
            if (closed_.exchange(true))
                return;
            if (thread_.joinable()) {
                {
                    std::lock_guard lock{ mutex_ };
                    ++requested_;
                }
                changed_.notify_all();
                thread_.join();
            }
        }

        void step(audio::frames_t frames) override
        {
            if (closed_)
                return;
            if (!thread_.joinable()) {
                render(frames);
                return;
            }
            std::unique_lock lock{ mutex_ };
            pending_frames_ = frames;
            auto const target = ++requested_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return done_ >= target; });
        }

        void report_error(audio::error_type type, std::string text)
        {
            if (!thread_.joinable())
                error_(type, text);
            else
                pending_error_ = std::pair{ type, std::move(text) };
        }

        void launch()
        {
            thread_ = std::thread{ [this] {
                std::int64_t served = 0;
                for (;;) {
                    {
                        std::unique_lock lock{ mutex_ };
                        changed_.wait(lock, [&] { return requested_ != served; });
                        served = requested_;
                    }
                    if (closed_)
                        return;
                    // The text was made on the user thread and goes there.
                    auto e = std::exchange(pending_error_, std::nullopt);
                    {
                        real_time_scope rt;
                        if (e)
                            error_(e->first, e->second);
                        render(pending_frames_);
                    }
                    {
                        std::lock_guard lock{ mutex_ };
                        done_ = served;
                    }
                    changed_.notify_all();
                }
            } };
        }

        void clear_rendered()
        {
            for (auto& ch : rendered_)
                ch.clear();
        }

      private:
        friend class test_backend;

        void render(audio::frames_t frames)
        {
            for (auto left = frames.value; left > 0;) {
                auto n = std::min<std::int64_t>(left, settings_.buffer_size);
                {
                    not_real_time_scope harness;
                    for (int ch = 0; ch < static_cast<int>(in_.size()); ++ch)
                        for (std::int64_t f = 0; f < n; ++f)
                            in_[ch][f] = owner_.input(ch, position_ + f);
                }
                {
                    // On the calling thread the engine also does its async
                    // work inside process, where it may lock.
                    real_time_scope rt{ thread_.joinable() };
                    process_(
                      n, out_ptrs_.data(), in_ptrs_.empty() ? nullptr : in_ptrs_.data(), left);
                }
                not_real_time_scope harness;
                for (std::size_t ch = 0; owner_.keep_rendered && ch < out_.size(); ++ch)
                    rendered_[ch].insert(
                      rendered_[ch].end(), out_[ch].begin(), out_[ch].begin() + n);
                position_ += n;
                left -= n;
            }
        }

        test_backend& owner_;
        audio::settings settings_;
        process_fn process_;
        error_fn error_;
        std::vector<std::vector<float>> out_;
        std::vector<std::vector<float>> in_;
        std::vector<float*> out_ptrs_;
        std::vector<float*> in_ptrs_;
        std::vector<std::vector<float>> rendered_;
        std::int64_t position_ = 0;

        std::atomic<bool> closed_{ false };
        std::thread thread_;
        // A mutex and condition rather than atomic waits: this library's
        // waits on 64-bit atomics can miss a wake-up and hang a test.
        std::mutex mutex_;
        std::condition_variable changed_;
        std::int64_t requested_ = 0;
        std::int64_t done_ = 0;
        audio::frames_t pending_frames_ = 0;
        std::optional<std::pair<audio::error_type, std::string>> pending_error_;
    };

    stream* current() const
    {
        if (!current_)
            throw std::logic_error{ "test backend not started" };
        return current_;
    }

    mode mode_;
    stream* current_ = nullptr;
    int starts_ = 0;
};

} // namespace zan::test
