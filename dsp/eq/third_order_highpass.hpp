/*
 * Cascades two filter sections in place over the same buffers, passing channel count, sample rate
 * and cutoff to both so they stay matched. The enabled flag is only stored: process_block filters
 * whatever its value, so callers test enabled() themselves.
 */
#pragma once

#include "dsp/eq/first_order_filter.hpp"
#include "dsp/eq/state_variable_filter.hpp"

namespace zan::dsp::eq {

// A first-order high-pass followed by a second-order one: an 18 dB/octave slope.
template<class T>
class third_order_highpass
{
  public:
    // The second section's q of 0.6910467 gives it a damping of 1/q, about 1.447.
    explicit third_order_highpass(double frequency)
      : first_(frequency)
      , second_(frequency, 0.6910467)
      , frequency_(frequency)
    {
    }

    // User thread (prepare).
    void set_channel_count(int channels)
    {
        first_.set_channel_count(channels);
        second_.set_channel_count(channels);
    }

    // User thread (prepare).
    void update_samplerate(double sr)
    {
        first_.update_samplerate(sr);
        second_.update_samplerate(sr);
    }

    void set_frequency(double f)
    {
        frequency_ = f;
        first_.set_frequency(f);
        second_.set_frequency(f);
    }

    bool enabled() const { return enabled_; }

    void set_enabled(bool on)
    {
        // Only a change from off to on clears the sections, so stale state does not ring into new
        // audio; repeating true while running keeps the state.
        if (on && !enabled_) {
            first_.clear();
            second_.clear();
        }
        enabled_ = on;
    }

    // Audio thread only.
    void process_block(T** channels, int channel_count, int frames)
    {
        first_.process_block(channels, channel_count, frames);
        second_.process_block(channels, channel_count, frames);
    }

  private:
    first_order_filter<T, first_order_type::highpass> first_;
    state_variable_filter<T, svf_filter_type::highpass, svf_smooth_type::ramped> second_;
    double frequency_;
    bool enabled_ = true;
};

} // namespace zan::dsp::eq
