/*
 * Builds a low-pass of variable steepness from four filters that always exist and are switched in
 * or out by apply_order. Frequency, rate and channel count go to all four, so a change of order
 * needs no allocation and finds each filter already tuned. process_block runs the ones in use in
 * series on the same buffers. It does not look at this class's own enabled flag; the caller checks
 * that first, as the equaliser does.
 */
#pragma once

#include "dsp/eq/first_order_filter.hpp"
#include "dsp/eq/half_order_filter.hpp"
#include "dsp/eq/state_variable_filter.hpp"

#include <algorithm>
#include <array>

namespace zan::dsp::eq {

using hol_filter_shape = int;
using hol_filter_order = int;

// Low-pass of selectable order 0 (a gentle half-order slope) to 4 (two second-order sections).
template<class T>
class higher_order_lowpass
{
    // `first` holds the Q of section_1_ for orders 2, 3 and 4 in turn; `second` is the Q of
    // section_2_, which only order 4 switches on.
    struct shape_qs
    {
        std::array<double, 3> first;
        double second;
    };
    static constexpr std::array<shape_qs, 2> shapes{ {
      { { 0.70710678118, 1.0, 0.5411961 }, 1.306563 },
      { { 0.57735026919, 0.691046625825, 0.805538281842 }, 0.521934581669 },
    } };

  public:
    static constexpr hol_filter_order max_order = 4;

    higher_order_lowpass(double frequency, hol_filter_shape shape, hol_filter_order order)
      : half_(frequency)
      , first_(frequency)
      , section_1_(frequency)
      , section_2_(frequency)
      , shape_(std::clamp(shape, 0, static_cast<int>(shapes.size()) - 1))
      , frequency_(frequency)
    {
        apply_order(order, true);
    }

    // User thread (prepare).
    void set_channel_count(int channels)
    {
        half_.set_channel_count(channels);
        first_.set_channel_count(channels);
        section_1_.set_channel_count(channels);
        section_2_.set_channel_count(channels);
    }

    // User thread (prepare).
    void update_samplerate(double sr)
    {
        half_.update_samplerate(sr);
        first_.update_samplerate(sr);
        section_1_.update_samplerate(sr);
        section_2_.update_samplerate(sr);
    }

    void set_frequency(double f)
    {
        frequency_ = f;
        half_.set_frequency(f);
        first_.set_frequency(f);
        section_1_.set_frequency(f);
        section_2_.set_frequency(f);
    }

    // Orders outside 0 to 4 are clamped.
    void set_filter_order(hol_filter_order order) { apply_order(order, false); }
    hol_filter_order filter_order() const { return order_; }

    bool enabled() const { return enabled_; }

    void set_enabled(bool on)
    {
        // Clears all four filters, including those the present order leaves out; which of them are
        // in use does not change here.
        if (on && !enabled_) {
            half_.clear();
            first_.clear();
            section_1_.clear();
            section_2_.clear();
        }
        enabled_ = on;
    }

    // Audio thread only.
    void process_block(T** channels, int channel_count, int frames)
    {
        if (half_.enabled())
            half_.process_block(channels, channel_count, frames);
        if (first_.enabled())
            first_.process_block(channels, channel_count, frames);
        if (section_1_.enabled())
            section_1_.process_block(channels, channel_count, frames);
        if (section_2_.enabled())
            section_2_.process_block(channels, channel_count, frames);
    }

  private:
    void apply_order(hol_filter_order order, bool now)
    {
        order_ = std::clamp(order, 0, max_order);
        // Each second-order section adds 2 to the order and the first-order filter adds 1: order 3
        // is first_ with section_1_, order 4 is both sections. Going from 2 to 3 leaves section_1_
        // switched on and only adds first_.
        half_.set_enabled(order_ == 0);
        first_.set_enabled(order_ == 1 || order_ == 3);
        section_1_.set_enabled(order_ >= 2);
        section_2_.set_enabled(order_ == 4);

        const auto& qs = shapes[static_cast<std::size_t>(shape_)];
        // Order 3 reads entry 1, which is 0.691 for shape 1. Orders 0 and 1 would give a negative
        // index, so they fall back to entry 0, which has no effect while section_1_ is off.
        const double q1 = qs.first[static_cast<std::size_t>(std::max(order_ - 2, 0))];
        if (now) {
            section_1_.set_q_now(q1);
            section_2_.set_q_now(qs.second);
        } else {
            section_1_.set_q(q1);
            section_2_.set_q(qs.second);
        }
    }

    half_order_filter<T> half_;
    first_order_filter<T, first_order_type::lowpass> first_;
    state_variable_filter<T, svf_filter_type::lowpass, svf_smooth_type::ramped> section_1_;
    state_variable_filter<T, svf_filter_type::lowpass, svf_smooth_type::ramped> section_2_;
    hol_filter_shape shape_;
    hol_filter_order order_ = 0;
    bool enabled_ = true;
    double frequency_;
};

} // namespace zan::dsp::eq
