/*
 * Splits a signal into a low-pass part and the remainder, using one state value per channel, and
 * outputs whichever part the template argument selects. The base class holds the state and the
 * frequency ramp; this class turns the ramp's current value into the gain g1_.
 */
#pragma once

#include "dsp/eq/band_section.hpp"

namespace zan::dsp::eq {

enum class first_order_type
{
    highpass,
    lowpass,
};

// One-pole trapezoidal section with a ramped frequency.
template<class T, first_order_type Type>
class first_order_filter : public band_section<T, 1>
{
    using base = band_section<T, 1>;

  public:
    explicit first_order_filter(double frequency)
      : base(frequency)
    {
        // Needed before the first block: with g1_ still 0 the low-pass part would stay at its
        // cleared state, zero.
        update_samplerate(44100.0);
    }

    // User thread (prepare).
    void update_samplerate(double sr)
    {
        base::update_rate(sr);
        update_coefficients();
    }

    // Audio thread only: in place, frame by frame over all channels.
    void process_block(T** channels, int channel_count, int frames)
    {
        channel_count = std::min(channel_count, this->channel_count());
        for (int i = 0; i < frames; ++i) {
            if (this->g_ramp_.running()) {
                this->g_ramp_.advance();
                update_coefficients();
            }
            for (int c = 0; c < channel_count; ++c) {
                T& s = this->state_[static_cast<std::size_t>(c)][0];
                const T x = channels[c][i];
                // With g1_ at 0.5, a cleared state and a constant input of 1, v is 0.5, lp is 0.5
                // and the state becomes 1; in the next frame v is 0 and lp reaches 1.
                const T v = (x - s) * g1_;
                const T lp = s + v;
                s = lp + v;
                channels[c][i] = Type == first_order_type::highpass ? x - lp : lp;
            }
        }
    }

  private:
    void update_coefficients()
    {
        const T g = this->g_ramp_.current;
        g1_ = g / (T(1) + g);
    }

    T g1_ = T(0);
};

} // namespace zan::dsp::eq
