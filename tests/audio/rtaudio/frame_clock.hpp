#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>

namespace zan::test {

// Counts the frames a stream delivers, on the audio thread, and measures how
// much wall time one second's worth of them takes. A short lead-in is left
// out, so start-up bursts do not count.
class frame_clock
{
  public:
    explicit frame_clock(std::int64_t sample_rate)
      : rate_{ sample_rate }
      , done_future_{ done_.get_future() }
    {
    }

    // Audio thread only.
    void block(std::int64_t frames, bool with_input)
    {
        if (!with_input)
            frames_without_input_.fetch_add(frames);
        if (finished_)
            return;
        auto now = std::chrono::steady_clock::now();
        auto lead_in = rate_ / 10;
        if (counted_ >= lead_in && !started_) {
            started_ = true;
            start_ = now;
            start_frames_ = counted_;
        } else if (started_ && counted_ - start_frames_ >= rate_) {
            finished_ = true;
            seconds_ = std::chrono::duration<double>(now - start_).count();
            measured_frames_ = counted_ - start_frames_;
            done_.set_value();
        }
        counted_ += frames;
    }

    // User thread: false when no second of frames came within `limit`.
    bool wait(std::chrono::steady_clock::duration limit)
    {
        return done_future_.wait_for(limit) == std::future_status::ready;
    }

    // Valid after `wait` returned true.
    double frames_per_second() const { return static_cast<double>(measured_frames_) / seconds_; }

    std::int64_t frames_without_input() const { return frames_without_input_.load(); }

  private:
    std::int64_t rate_;
    std::promise<void> done_;
    std::future<void> done_future_;
    // Written on the audio thread only; read after `done_` is set.
    std::int64_t counted_ = 0;
    bool started_ = false;
    bool finished_ = false;
    std::chrono::steady_clock::time_point start_;
    std::int64_t start_frames_ = 0;
    std::int64_t measured_frames_ = 0;
    double seconds_ = 0;
    std::atomic<std::int64_t> frames_without_input_{ 0 };
};

} // namespace zan::test
