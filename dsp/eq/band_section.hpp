#pragma once

#include "dsp/linear_ramp.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace zan::dsp::eq {

using dsp::linear_ramp;

// Padé approximation of tan, cheap enough for parameter changes on the audio thread.
template<class T>
T rational_tan(T x)
{
    const T x2 = x * x;
    const T x4 = x2 * x2;
    const T x6 = x4 * x2;
    return x * (x6 - T(378) * x4 + T(17325) * x2 - T(135135)) /
           (T(28) * x6 - T(3150) * x4 + T(62370) * x2 - T(135135));
}

// What every filter section shares: its rate, its frequency coefficient g with
// its ramp, the on/off flag and N state values per channel.
template<class T, std::size_t N>
class band_section
{
  public:
    explicit band_section(double frequency)
      : frequency_(static_cast<T>(frequency))
    {
        state_.resize(2);
    }

    // User thread (prepare): allocates state for every channel that will be processed.
    void set_channel_count(int channels)
    {
        state_.assign(static_cast<std::size_t>(std::max(channels, 0)), {});
    }
    int channel_count() const { return static_cast<int>(state_.size()); }

    bool enabled() const { return enabled_; }

    // A section switched on from off starts from silence.
    void set_enabled(bool on)
    {
        if (on && !enabled_)
            clear();
        enabled_ = on;
    }

    void clear() { std::fill(state_.begin(), state_.end(), std::array<T, N>{}); }

    T frequency() const { return frequency_; }

    // Sets the g target for a parameter change: at least 3 Hz, below 0.48 x sr.
    void set_frequency(double f)
    {
        frequency_ = static_cast<T>(f);
        const double fc = f < 3.0 ? 3.0 : std::min(f, 0.48 * sample_rate_);
        g_ramp_.set_target(rational_tan(static_cast<T>(pi_over_sr_ * fc)));
    }

  protected:
    // Stores the rate, clears the state and puts g at rest on the exact tangent.
    void update_rate(double sr)
    {
        sample_rate_ = static_cast<T>(sr);
        pi_over_sr_ = static_cast<T>(std::numbers::pi / sr);
        clear();
        g_ramp_.update_samplerate(sr);
        const double f = std::min(static_cast<double>(frequency_), 0.48 * sr);
        g_ramp_.jump(std::tan(static_cast<T>(std::numbers::pi * f / sr)));
    }

    T sample_rate_ = T(44100);
    T pi_over_sr_ = T(std::numbers::pi / 44100.0);
    std::vector<std::array<T, N>> state_;
    linear_ramp<T> g_ramp_{ .current = T(0), .target = T(0) };
    T frequency_;
    bool enabled_ = true;
};

} // namespace zan::dsp::eq
