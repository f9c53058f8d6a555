#pragma once

#include "dsp/eq/state_variable_filter.hpp"

#include <cmath>

namespace zan::dsp::eq {

// Gain of the upper shelf: -12 dB up to about 317 Hz, rising to 0 dB at about 5 kHz.
inline double half_order_upper_gain_db(double f)
{
    const double v = (std::log10(f) - 1.301029995663981) / 3.0 + 0.2;
    const double w = std::max(std::min(v, 1.0) - 0.6, 0.0);
    return -12.0 * (1.0 - 2.5 * w);
}

// Two wide shelves a decade apart that together fall at about 3 dB/octave.
template<class T>
class half_order_filter
{
    static constexpr double shelf_q = 0.353535;

  public:
    explicit half_order_filter(double frequency)
      : lower_(frequency, shelf_q, -6.0)
      , upper_(10.0 * frequency, shelf_q, half_order_upper_gain_db(frequency))
    {
    }

    // User thread (prepare).
    void set_channel_count(int channels)
    {
        lower_.set_channel_count(channels);
        upper_.set_channel_count(channels);
    }

    // User thread (prepare).
    void update_samplerate(double sr)
    {
        lower_.update_samplerate(sr);
        upper_.update_samplerate(sr);
    }

    void set_frequency(double f)
    {
        lower_.set_frequency(f);
        upper_.set_frequency(10.0 * f);
        upper_.set_gain_db(half_order_upper_gain_db(f));
    }

    bool enabled() const { return enabled_; }

    void set_enabled(bool on)
    {
        if (on && !enabled_)
            clear();
        enabled_ = on;
    }

    void clear()
    {
        lower_.clear();
        upper_.clear();
    }

    // Audio thread only.
    void process_block(T** channels, int channel_count, int frames)
    {
        lower_.process_block(channels, channel_count, frames);
        upper_.process_block(channels, channel_count, frames);
    }

  private:
    using shelf = state_variable_filter<T, svf_filter_type::high_shelf, svf_smooth_type::ramped>;
    shelf lower_;
    shelf upper_;
    bool enabled_ = true;
};

} // namespace zan::dsp::eq
