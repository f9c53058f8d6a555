#pragma once

#include <cmath>

namespace zan::dsp {

// A value that moves to a new target in equal steps over a fixed number of frames.
// A length of 0 makes every new target take effect at once.
template<class T>
struct linear_ramp
{
    double sample_rate = 44100.0;
    double ramp_ms = 20.0;
    T current = T(1);
    T target = T(1);
    T step = T(0);
    int remaining = 0;
    int length = 0;

    // Recomputes the length for a new rate; a ramp in progress keeps its step.
    void update_samplerate(double sr)
    {
        sample_rate = sr;
        length = static_cast<int>(std::floor(ramp_ms * 0.001 * sr));
    }

    void set_target(T value)
    {
        if (value == target)
            return;
        target = value;
        if (length == 0) {
            current = value;
            remaining = 0;
        } else {
            remaining = length;
            step = (value - current) / static_cast<T>(length);
        }
    }

    // Puts the ramp at rest on the value.
    void jump(T value)
    {
        current = target = value;
        remaining = 0;
    }

    T advance()
    {
        if (remaining > 0) {
            current += step;
            --remaining;
        } else {
            current = target;
        }
        return current;
    }

    // Also true for the one frame that snaps the last step's rounding onto the target.
    bool running() const { return remaining > 0 || current != target; }
};

} // namespace zan::dsp
