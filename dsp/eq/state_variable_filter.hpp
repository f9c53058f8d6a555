#pragma once

#include "dsp/eq/band_section.hpp"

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
template <class T, svf_filter_type Type, svf_smooth_type Smooth>
class state_variable_filter : public band_section<T, 2>
{
    using base = band_section<T, 2>;

public:
    explicit state_variable_filter(double frequency = 1000.0, double q = 0.7071068,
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
        if (!(this->g_ramp_.running() || gain_ramp_.running() || k_ramp_.running()))
            return;
        this->g_ramp_.advance();
        gain_db_ = gain_ramp_.advance();
        k_ = k_ramp_.advance();
        update_coefficients();
    }

    // Audio thread only: in place, frame by frame over all channels.
    void process_block(T** channels, int channel_count, int frames)
    {
        channel_count = std::min(channel_count, this->channel_count());
        for (int i = 0; i < frames; ++i) {
            if constexpr (Smooth == svf_smooth_type::ramped)
                check_smoothing();
            for (int c = 0; c < channel_count; ++c)
                channels[c][i] = tick(this->state_[static_cast<std::size_t>(c)], channels[c][i]);
        }
    }

private:
    T tick(std::array<T, 2>& s, T x) const
    {
        const T hp = (x - k_plus_g_ * s[0] - s[1]) * norm_;
        const T bp = s[0] + g_eff_ * hp;
        const T lp = s[1] + g_eff_ * bp;
        s[0] = bp + g_eff_ * hp;
        s[1] = lp + g_eff_ * bp;
        if constexpr (Type == svf_filter_type::highpass)
            return hp;
        else if constexpr (Type == svf_filter_type::lowpass)
            return lp;
        else if constexpr (Type == svf_filter_type::bell)
            return hp + m_b_ * bp + lp;
        else if constexpr (Type == svf_filter_type::high_shelf ||
                           Type == svf_filter_type::air_shelf)
            return m_c_ * hp + m_b_ * bp + lp;
        else if constexpr (Type == svf_filter_type::low_shelf)
            return x + m_a_ * lp;
        else
            return x + m_c_ * hp;
    }

    void update_coefficients()
    {
        const T g = this->g_ramp_.current;
        const T G = gain_db_;
        const T a = std::pow(T(10), G / T(40));
        const T a2 = a * a;
        if constexpr (Type == svf_filter_type::highpass || Type == svf_filter_type::lowpass) {
            g_eff_ = g;
            k_eff_ = k_;
        } else if constexpr (Type == svf_filter_type::bell) {
            g_eff_ = g;
            k_eff_ = G >= T(0) ? k_ / a2 : k_;
            m_b_ = a2 * k_eff_;
        } else if constexpr (Type == svf_filter_type::high_shelf) {
            g_eff_ = g * std::pow(T(10), G / T(80));
            k_eff_ = k_;
            m_b_ = a * k_;
            m_c_ = a2;
        } else if constexpr (Type == svf_filter_type::air_shelf) {
            const T ge = (G >= T(0) ? T(1.08) : T(1.04)) * G - T(0.36);
            const T ae = std::pow(T(10), ge / T(40));
            g_eff_ = g * std::pow(T(10), ge / T(80));
            k_eff_ = T(1) / (T(0.612) - T(0.035) * std::clamp(T(2) * G, T(-1), T(0)));
            m_c_ = ae * ae;
            m_b_ = (T(0.964) + T(0.014) * std::clamp(G, T(-1), T(0))) * ae * k_eff_;
        } else if constexpr (Type == svf_filter_type::low_shelf) {
            g_eff_ = T(10) * g / (G < T(0) ? T(1) : a);
            k_eff_ = T(4);
            m_a_ = a2 - T(1);
        } else {
            if (G >= T(0)) {
                g_eff_ = T(0.059) * g * a2;
                k_eff_ = T(2.5);
            } else {
                g_eff_ = T(0.059) * g / a;
                k_eff_ = T(2.5) * a;
            }
            m_c_ = a2 - T(1);
        }
        k_plus_g_ = k_eff_ + g_eff_;
        norm_ = T(1) / (T(1) + g_eff_ * k_plus_g_);
    }

    T g_eff_ = T(0);
    T k_plus_g_ = T(0);
    T norm_ = T(1);
    T k_eff_ = T(0);
    T m_a_ = T(0);
    T m_b_ = T(0);
    T m_c_ = T(0);
    linear_ramp<T> gain_ramp_;
    linear_ramp<T> k_ramp_;
    T q_ = T(0.7071068);
    T k_ = T(1.4142135);
    T gain_db_ = T(0);
};

} // namespace zan::dsp::eq
