#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <vector>

namespace zan::dsp::limiter {

// A ring of doubles read a set number of frames behind the last write. Its
// size is a power of two, so indices wrap with a mask; it is sized for the
// longest delay on the user thread, before the audio thread uses it.
class delay_line
{
  public:
    // User thread: room for delays up to `longest` frames. A ring that has to
    // change size starts over, filled with `value`.
    void reserve(int longest, double value = 0.0)
    {
        auto const size = std::bit_ceil(static_cast<std::size_t>(std::max(longest, 0)) + 1);
        if (size == ring_.size())
            return;
        ring_.assign(size, value);
        mask_ = static_cast<int>(size) - 1;
        index_ = 0;
    }

    // Never longer than the ring holds.
    void set_delay(int frames) { delay_ = frames < mask_ ? frames : mask_; }
    int delay() const { return delay_; }

    void write(double sample)
    {
        index_ = (index_ + 1) & mask_;
        ring_[static_cast<std::size_t>(index_)] = sample;
    }

    // After a write; a delay of 0 gives the sample just written.
    double read() const { return ring_[static_cast<std::size_t>((index_ - delay_) & mask_)]; }

    // The sample written `age` frames before the last one.
    double at_age(int age) const { return ring_[static_cast<std::size_t>((index_ - age) & mask_)]; }

    void fill(double value) { ring_.assign(ring_.size(), value); }

  private:
    std::vector<double> ring_ = std::vector<double>(1, 0.0);
    int mask_ = 0;
    int index_ = 0;
    int delay_ = 0;
};

} // namespace zan::dsp::limiter
