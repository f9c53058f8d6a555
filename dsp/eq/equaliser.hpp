/*
 * Runs audio in place through a fixed chain of filters and finishes with a ramped output gain.
 * Setup comes first: set_channel_count and update_samplerate reach the bands through
 * for_each_band, whether they are switched on or not, so that set and process_block later find
 * their state prepared. set turns a parameter id and a plain number into a change on one band or
 * flag, and process_block picks it up on its next call. Both touch the same members without locks,
 * so they belong on one thread, and the setup calls must not overlap them.
 */
#pragma once

#include "dsp/eq/higher_order_lowpass.hpp"
#include "dsp/eq/state_variable_filter.hpp"
#include "dsp/eq/third_order_highpass.hpp"
#include "dsp/parameter_ranges.hpp"
#include "model/arrangement/device/eq_params.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace zan::dsp::eq {

using model::device::eq_param_id;

// The master tone stage: fixed bands applied in place, then a smoothed output gain.
template<class T>
class equaliser
{
  public:
    equaliser()
      : analog_lf_(5.0, 0.55)
      , hpf_(10.0)
      , lpf_(21000.0, 1, 3)
      , air_(10100.0, 0.6123725)
      , analog_hf_(40000.0, 0.35355339059327373, -3.0)
      , ranges_(parameter_ranges<model::device::eq_params, parameter_count>())
    {
        out_smooth_.update_samplerate(sample_rate_);
        update_samplerate(44100.0);
    }

    // User thread (prepare): allocates filter state for every channel to be processed.
    void set_channel_count(int channels)
    {
        channels_ = std::max(channels, 0);
        for_each_band([channels](auto& band) { band.set_channel_count(channels); });
    }
    int channel_count() const { return channels_; }

    // User thread (prepare): clears every filter state.
    void update_samplerate(double sr)
    {
        // Stored before update_analog_hf runs, because that method reads it to decide whether the
        // stage may be active at this rate.
        sample_rate_ = sr;
        for_each_band([sr](auto& band) { band.update_samplerate(sr); });
        out_smooth_.update_samplerate(sr);
        update_analog_hf();
        analog_hf_.set_q_now(sr <= 100000.0 ? 0.35355339059327373 : 0.7745966692414834);
    }

    // Audio thread only: channels beyond the prepared count are left as they are.
    void process_block(T** channels, int channel_count, int frames)
    {
        channel_count = std::min(channel_count, channels_);
        if (channel_count <= 0 || frames <= 0)
            return;
        // The bands work in series on the same buffers, each reading what the one before wrote. In
        // bypass all of them are skipped and only the gain step below still runs.
        if (!bypass_) {
            silence_non_finite(channels, channel_count, frames);
            if (analog_lf_.enabled())
                analog_lf_.process_block(channels, channel_count, frames);
            if (hpf_.enabled())
                hpf_.process_block(channels, channel_count, frames);
            if (low_shelf_.enabled())
                low_shelf_.process_block(channels, channel_count, frames);
            for (auto& bell : bells_)
                if (bell.enabled())
                    bell.process_block(channels, channel_count, frames);
            if (high_shelf_.enabled())
                high_shelf_.process_block(channels, channel_count, frames);
            if (lpf_.enabled())
                lpf_.process_block(channels, channel_count, frames);
            if (air_.enabled())
                air_.process_block(channels, channel_count, frames);
            if (analog_hf_active_)
                analog_hf_.process_block(channels, channel_count, frames);
        }

        // Chosen anew for each block, so bypass ramps towards unity and leaving it ramps back to
        // the requested gain, which out_param_ keeps meanwhile.
        out_smooth_.set_target(bypass_ ? T(1) : out_param_.target);
        // At rest on exactly 1 the loop would only multiply by 1, so it is skipped. A ramp still
        // on its way has to go on, even while it passes through 1.
        if (!out_smooth_.running() && out_smooth_.current == T(1))
            return;
        for (int i = 0; i < frames; ++i) {
            // Advanced once per frame, outside the channel loop: all channels of a frame get the
            // same gain, and the ramp does not run faster with more channels.
            const T gain = out_smooth_.advance();
            for (int c = 0; c < channel_count; ++c)
                channels[c][i] *= gain;
        }
    }

    // Audio thread only: applies one parameter, clamped to its declared range;
    // a value that is not finite is ignored.
    void set(eq_param_id id, double value)
    {
        const auto index = static_cast<std::size_t>(id);
        if (index >= ranges_.size() || !std::isfinite(value))
            return;
        value = std::clamp(value, ranges_[index].first, ranges_[index].second);
        // Taken after clamping. There is no threshold at one half: a switch parameter set to 0.2
        // counts as on.
        const bool on = value > 0.0;
        using id_t = eq_param_id;
        switch (id) {
            case id_t::global_bypass:
                bypass_ = on;
                break;
            case id_t::hpf_in:
                hpf_.set_enabled(on);
                break;
            case id_t::hpf_freq:
                hpf_.set_frequency(value);
                break;
            case id_t::ls_in:
                low_shelf_.set_enabled(on);
                break;
            case id_t::ls_freq:
                low_shelf_.set_frequency(value);
                break;
            case id_t::ls_gain_db:
                low_shelf_.set_gain_db(value);
                break;
            case id_t::bell_1_in:
            case id_t::bell_2_in:
            case id_t::bell_3_in:
                bell_for(id, id_t::bell_1_in).set_enabled(on);
                break;
            case id_t::bell_1_freq:
            case id_t::bell_2_freq:
            case id_t::bell_3_freq:
                bell_for(id, id_t::bell_1_freq).set_frequency(value);
                break;
            case id_t::bell_1_q:
            case id_t::bell_2_q:
            case id_t::bell_3_q:
                bell_for(id, id_t::bell_1_q).set_q(value);
                break;
            case id_t::bell_1_gain_db:
            case id_t::bell_2_gain_db:
            case id_t::bell_3_gain_db:
                bell_for(id, id_t::bell_1_gain_db).set_gain_db(value);
                break;
            case id_t::hs_in:
                high_shelf_.set_enabled(on);
                break;
            case id_t::hs_freq:
                high_shelf_.set_frequency(value);
                break;
            case id_t::hs_gain_db:
                high_shelf_.set_gain_db(value);
                break;
            case id_t::air_in:
                air_.set_enabled(on);
                break;
            case id_t::air_gain_db:
                air_.set_gain_db(value);
                break;
            case id_t::lpf_in:
                lpf_.set_enabled(on);
                break;
            case id_t::lpf_order:
                // Rounds to the nearest whole order, so 2.6 selects order 3 where a plain cast
                // would give 2.
                lpf_.set_filter_order(static_cast<int>(std::lround(value)));
                break;
            case id_t::lpf_freq:
                lpf_.set_frequency(value);
                break;
            case id_t::analog_lf:
                analog_lf_.set_enabled(on);
                break;
            case id_t::analog_hf:
                // The request is kept apart from the active flag, so a later change of sample rate
                // can switch the stage on without the parameter being sent again.
                analog_hf_request_ = on;
                update_analog_hf();
                break;
            case id_t::out_gain:
                // Decibels to linear gain: 20 gives 10, -20 gives 0.1, and 0 gives 1, the value at
                // which process_block can skip its gain loop.
                out_param_.set_target(static_cast<T>(std::pow(10.0, value / 20.0)));
                break;
            case id_t::oversampling:
                oversampling_ = on;
                break;
        }
    }

    bool analog_hf_active() const { return analog_hf_active_; }

  private:
    // Both the size of the range table and the limit for ids in set, so it has to grow with
    // eq_param_id; an id at or beyond it is ignored.
    static constexpr std::size_t parameter_count = 30;

    // A NaN or infinite sample would stay in the recursive filter states for
    // good; it enters as silence instead. Written as one comparison so that it
    // vectorises (NaN compares false).
    static void silence_non_finite(T** channels, int channel_count, int frames)
    {
        constexpr T largest = std::numeric_limits<T>::max();
        for (int c = 0; c < channel_count; ++c) {
            T* x = channels[c];
            for (int i = 0; i < frames; ++i)
                x[i] = std::abs(x[i]) <= largest ? x[i] : T(0);
        }
    }

    // Bells are laid out four ids apart; `first` is the matching id of bell 1.
    auto& bell_for(eq_param_id id, eq_param_id first)
    {
        // For bell 2 the ids differ by 4, giving index 1; for bell 3 by 8, giving index 2. The id
        // must belong to one of the three bells, as the result is not checked.
        return bells_[static_cast<std::size_t>((static_cast<int>(id) - static_cast<int>(first)) /
                                               4)];
    }

    void update_analog_hf()
    {
        // At 44100 or 48000 the stage stays off whatever the parameter says; from 88200 upwards it
        // follows the request.
        const bool active = analog_hf_request_ && sample_rate_ >= 88200.0;
        // Clears only on the step from inactive to active, so old state is not replayed, while
        // repeating the same request leaves a running filter alone.
        if (active && !analog_hf_active_)
            analog_hf_.clear();
        analog_hf_active_ = active;
    }

    template<class F>
    void for_each_band(F&& f)
    {
        // A band left out of this list would get neither its channel state nor the sample rate.
        // The callable is used several times and is therefore not forwarded.
        f(analog_lf_);
        f(hpf_);
        f(low_shelf_);
        for (auto& bell : bells_)
            f(bell);
        f(high_shelf_);
        f(lpf_);
        f(air_);
        f(analog_hf_);
    }

    // The sections of fixed type are the two that set can only switch on and off.
    state_variable_filter<T, svf_filter_type::highpass, svf_smooth_type::fixed> analog_lf_;
    third_order_highpass<T> hpf_;
    state_variable_filter<T, svf_filter_type::low_shelf, svf_smooth_type::ramped> low_shelf_;
    std::array<state_variable_filter<T, svf_filter_type::bell, svf_smooth_type::ramped>, 3> bells_;
    state_variable_filter<T, svf_filter_type::broad_high_shelf, svf_smooth_type::ramped>
      high_shelf_;
    higher_order_lowpass<T> lpf_;
    state_variable_filter<T, svf_filter_type::air_shelf, svf_smooth_type::ramped> air_;
    state_variable_filter<T, svf_filter_type::high_shelf, svf_smooth_type::fixed> analog_hf_;
    // Declared ranges of the parameters, by id.
    std::array<std::pair<double, double>, parameter_count> ranges_;
    bool analog_hf_active_ = false;
    linear_ramp<T> out_param_;
    linear_ramp<T> out_smooth_;
    double sample_rate_ = 44100.0;
    int channels_ = 2;
    bool oversampling_ = false;
    bool bypass_ = false;
    bool analog_hf_request_ = false;
};

// Audio thread only.
template<class T>
void set_parameter(equaliser<T>& eq, eq_param_id id, double value)
{
    eq.set(id, value);
}

} // namespace zan::dsp::eq
