#pragma once

#include <array>
#include <cstddef>

namespace zan::dsp::limiter {

// A fixed ring of doubles read a set number of frames behind the last write.
// Size is a power of two so indices wrap with a mask.
template <std::size_t Size>
class delay_line
{
    static_assert((Size & (Size - 1)) == 0, "ring size must be a power of two");
    static constexpr int mask = static_cast<int>(Size) - 1;

public:
    void set_delay(int frames) { delay_ = frames; }
    int delay() const { return delay_; }

    void write(double sample)
    {
        index_ = (index_ + 1) & mask;
        ring_[index_] = sample;
    }

    // After a write; a delay of 0 gives the sample just written.
    double read() const { return ring_[(index_ - delay_) & mask]; }

    // The sample written `age` frames before the last one.
    double at_age(int age) const { return ring_[(index_ - age) & mask]; }

    void fill(double value) { ring_.fill(value); }

private:
    std::array<double, Size> ring_{};
    int index_ = 0;
    int delay_ = 0;
};

} // namespace zan::dsp::limiter
