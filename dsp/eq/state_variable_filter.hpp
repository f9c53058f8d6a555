#pragma once

#include "dsp/eq/band_section.hpp"
#include "dsp/fast_math.hpp"

#include <cmath>
#include <limits>

namespace zan::dsp::eq {

enum class svf_filter_type
{
    highpass = 2,
    lowpass = 3,
    bell = 4,
    high_shelf = 5,
    air_shelf = 6,
    low_shelf = 7,
    // A broad shelf with fixed damping, the tone control of the master high shelf.
    broad_high_shelf = 8,
};

enum class svf_smooth_type
{
    fixed = 0,
    ramped = 1,
};

// Trapezoidal state-variable filter section; the type picks the effective
// coefficients and how the high-, band- and low-pass outputs are mixed.
template<class T, svf_filter_type Type, svf_smooth_type Smooth>
class state_variable_filter : public band_section<T, 2>
{
    using base = band_section<T, 2>;

  public:
    explicit state_variable_filter(double frequency = 1000.0,
                                   double q = 0.7071068,
                                   double gain_db = 0.0)
      : base(frequency)
    {
        q_ = static_cast<T>(q);
        k_ = T(1) / q_;
        gain_db_ = static_cast<T>(gain_db);
        k_ramp_.jump(k_);
        gain_ramp_.jump(gain_db_);
        update_samplerate(44100.0);
    }

    // User thread (prepare).
    void update_samplerate(double sr)
    {
        base::update_rate(sr);
        k_ramp_.update_samplerate(sr);
        gain_ramp_.update_samplerate(sr);
        update_coefficients();
    }

    void set_q(double q)
    {
        q_ = static_cast<T>(q);
        k_ramp_.set_target(T(1) / q_);
    }

    // For fixed sections: a new damping that takes effect at once.
    void set_q_now(double q)
    {
        q_ = static_cast<T>(q);
        k_ = T(1) / q_;
        k_ramp_.jump(k_);
        update_coefficients();
    }

    void set_gain_db(double gain_db) { gain_ramp_.set_target(static_cast<T>(gain_db)); }

    T q() const { return q_; }
    T gain_db() const { return gain_ramp_.target; }

    // Advances the ramps by one frame and recomputes the coefficients when one moved.
    void check_smoothing()
    {
        if (!ramps_running())
            return;
        this->g_ramp_.advance();
        gain_db_ = gain_ramp_.advance();
        k_ = k_ramp_.advance();
        update_coefficients(gain_ramp_.running());
    }

    // Audio thread only: in place, frame by frame over all channels while a ramp runs.
    void process_block(T** channels, int channel_count, int frames)
    {
        channel_count = std::min(channel_count, this->channel_count());
        int i = 0;
        if constexpr (Smooth == svf_smooth_type::ramped) {
            for (; i < frames && ramps_running(); ++i) {
                check_smoothing();
                for (int c = 0; c < channel_count; ++c)
                    channels[c][i] =
                      tick(co_, this->state_[static_cast<std::size_t>(c)], channels[c][i]);
            }
        }
        // Channels in pairs: two independent recursions keep the pipeline busy, and
        // states in locals stay in registers.
        const coefficients co = co_;
        for (int c = 0; c < channel_count; c += 2) {
            auto& state_a = this->state_[static_cast<std::size_t>(c)];
            auto a = state_a;
            T* xa = channels[c];
            if (c + 1 < channel_count) {
                auto& state_b = this->state_[static_cast<std::size_t>(c + 1)];
                auto b = state_b;
                T* xb = channels[c + 1];
                for (int j = i; j < frames; ++j) {
                    xa[j] = tick(co, a, xa[j]);
                    xb[j] = tick(co, b, xb[j]);
                }
                state_b = b;
            } else {
                for (int j = i; j < frames; ++j)
                    xa[j] = tick(co, a, xa[j]);
            }
            state_a = a;
        }
    }

  private:
    struct coefficients
    {
        T g = T(0); // effective frequency coefficient
        T k_plus_g = T(0);
        T norm = T(1);
        T m_a = T(0);
        T m_b = T(0);
        T m_c = T(0);
    };

    bool ramps_running() const
    {
        return this->g_ramp_.running() || gain_ramp_.running() || k_ramp_.running();
    }

    static T tick(coefficients const& co, std::array<T, 2>& s, T x)
    {
        const T hp = (x - co.k_plus_g * s[0] - s[1]) * co.norm;
        const T bp = s[0] + co.g * hp;
        const T lp = s[1] + co.g * bp;
        s[0] = bp + co.g * hp;
        s[1] = lp + co.g * bp;
        if constexpr (Type == svf_filter_type::highpass)
            return hp;
        else if constexpr (Type == svf_filter_type::lowpass)
            return lp;
        else if constexpr (Type == svf_filter_type::bell)
            return hp + co.m_b * bp + lp;
        else if constexpr (Type == svf_filter_type::high_shelf ||
                           Type == svf_filter_type::air_shelf)
            return co.m_c * hp + co.m_b * bp + lp;
        else if constexpr (Type == svf_filter_type::low_shelf)
            return x + co.m_a * lp;
        else
            return x + co.m_c * hp;
    }

    // 10^(G/40) and 10^(G/80) of the gain the type uses, recomputed only when
    // that gain moved: a frequency or damping ramp leaves them as they were.
    // At rest they are the library's powers. While the gain ramps they follow
    // it by recurrence, with no library call: each power, kept in double, is
    // multiplied by 10 to the frame's step of its exponent, a short series
    // since a step is a small fraction of a decibel; the first frame of a
    // ramp, or a larger jump, takes the inline exponential. They stay within
    // about 1e-12 of the exact powers of the ramp's values, so nearly every
    // frame rounds to the library's very float.
    void update_amplitude(T G, bool ramping)
    {
        if (G == amplitude_gain_db_)
            return;
        const T quarter = G / T(40);
        const T eighth = G / T(80);
        if (!ramping) {
            amplitude_ = std::pow(T(10), quarter);
            amplitude_root_ = std::pow(T(10), eighth);
            powers_follow_ = false;
        } else {
            amplitude_ = static_cast<T>(follow(amplitude_power_, exponent_quarter_, quarter));
            amplitude_root_ = static_cast<T>(follow(root_power_, exponent_eighth_, eighth));
            powers_follow_ = true;
        }
        amplitude_gain_db_ = G;
        exponent_quarter_ = quarter;
        exponent_eighth_ = eighth;
    }

    // 10^to from `power`, which holds 10^from while the powers follow.
    double follow(double& power, T from, T to) const
    {
        constexpr double ln10 = 2.302585092994046;
        const double x = (static_cast<double>(to) - static_cast<double>(from)) * ln10;
        if (powers_follow_ && std::abs(x) < 0.01)
            power *= 1.0 + x * (1.0 + x * (0.5 + x * (1.0 / 6.0 + x * (1.0 / 24.0))));
        else
            power = fast_exp(static_cast<double>(to) * ln10);
        return power;
    }

    void update_coefficients(bool gain_ramping = false)
    {
        const T g = this->g_ramp_.current;
        const T G = gain_db_;
        if constexpr (Type == svf_filter_type::air_shelf)
            update_amplitude((G >= T(0) ? T(1.08) : T(1.04)) * G - T(0.36), gain_ramping);
        else
            update_amplitude(G, gain_ramping);
        const T a = amplitude_;
        const T a2 = a * a;
        if constexpr (Type == svf_filter_type::highpass || Type == svf_filter_type::lowpass) {
            co_.g = g;
            k_eff_ = k_;
        } else if constexpr (Type == svf_filter_type::bell) {
            co_.g = g;
            k_eff_ = G >= T(0) ? k_ / a2 : k_;
            co_.m_b = a2 * k_eff_;
        } else if constexpr (Type == svf_filter_type::high_shelf) {
            co_.g = g * amplitude_root_;
            k_eff_ = k_;
            co_.m_b = a * k_;
            co_.m_c = a2;
        } else if constexpr (Type == svf_filter_type::air_shelf) {
            const T ae = a; // of the air band's own gain curve
            co_.g = g * amplitude_root_;
            k_eff_ = T(1) / (T(0.612) - T(0.035) * std::clamp(T(2) * G, T(-1), T(0)));
            co_.m_c = ae * ae;
            co_.m_b = (T(0.964) + T(0.014) * std::clamp(G, T(-1), T(0))) * ae * k_eff_;
        } else if constexpr (Type == svf_filter_type::low_shelf) {
            co_.g = T(10) * g / (G < T(0) ? T(1) : a);
            k_eff_ = T(4);
            co_.m_a = a2 - T(1);
        } else {
            if (G >= T(0)) {
                co_.g = T(0.059) * g * a2;
                k_eff_ = T(2.5);
            } else {
                co_.g = T(0.059) * g / a;
                k_eff_ = T(2.5) * a;
            }
            co_.m_c = a2 - T(1);
        }
        co_.k_plus_g = k_eff_ + co_.g;
        co_.norm = T(1) / (T(1) + co_.g * co_.k_plus_g);
    }

    coefficients co_;
    T k_eff_ = T(0); // effective damping
    linear_ramp<T> gain_ramp_;
    linear_ramp<T> k_ramp_;
    T q_ = T(0.7071068);
    T k_ = T(1.4142135);
    T gain_db_ = T(0);
    T amplitude_gain_db_ = std::numeric_limits<T>::quiet_NaN();
    T amplitude_ = T(1);
    T amplitude_root_ = T(1);
    // The exponents G/40 and G/80 of the powers above and, while a gain ramp
    // follows them (powers_follow_), the powers in double.
    T exponent_quarter_ = T(0);
    T exponent_eighth_ = T(0);
    double amplitude_power_ = 1.0;
    double root_power_ = 1.0;
    bool powers_follow_ = false;
};

} // namespace zan::dsp::eq
