#pragma once

#include "dsp/limiter/delay_line.hpp"
#include "dsp/limiter/moving_max.hpp"
#include "dsp/linear_ramp.hpp"
#include "model/arrangement/device/limiter_params.hpp"

#include <array>
#include <utility>

namespace zan::dsp::limiter {

using model::device::limiter_param_id;

// Stereo look-ahead peak limiter in double precision. Its latency is
// round(5 ms x sample rate) for every look-ahead, so a look-ahead change never
// moves the audio in time.
class limiter
{
  public:
    limiter();

    // User thread (prepare): recomputes lengths and coefficients for the rate
    // and sizes the delay lines for its latency.
    void update_samplerate(double sr);

    // Audio thread only: processes channels[0] and channels[1] in place.
    void process_block_stereo(double** channels, int frames);

    // Audio thread only: applies one parameter, clamped to its declared range;
    // a value that is not finite is ignored.
    void set(limiter_param_id id, double value);

    int lookahead_frames() const { return lookahead_frames_; }
    int output_pad_frames() const { return out_left_.delay(); }
    int smoothing_frames() const { return gain_left_.delay(); }
    int latency_frames() const { return lookahead_frames_ + out_left_.delay(); }
    // The latency at a rate, whatever the look-ahead.
    static int latency_at(double sr);

  private:
    static constexpr std::size_t parameter_count = 13;

    struct channel
    {
        double gain_reduction_db = 0.0;
        double attack_increment = 0.0;
        double smoothed_gain = 1.0;
    };

    void update_lengths();
    void rescale_smoothed_gains();
    void update_peak_release();
    void update_slow_release();
    void set_release_from_parameter();
    // Called for each channel of each frame, and only from limiter.cpp: kept
    // in the frame's loop.
    [[gnu::always_inline]] void reduce_gain(channel& ch,
                                            double window_peak,
                                            double slow_envelope,
                                            double release_coef);
    [[gnu::always_inline]] double smooth_gain(channel& ch, delay_line& line, double gain);

    // Declared ranges of the parameters, by id.
    std::array<std::pair<double, double>, parameter_count> ranges_;
    bool bypass_ = false;

    delay_line in_left_, in_right_;
    delay_line out_left_, out_right_;
    delay_line gain_left_, gain_right_;
    // The input gain travels with the audio through the look-ahead, so the
    // gain a sample's level was measured with is the one it leaves with; the
    // ceiling travels the whole latency, so that a lowered ceiling also bounds
    // samples measured against the higher one.
    delay_line input_gain_line_;
    delay_line ceiling_line_;
    moving_max<double> peak_left_, peak_right_;

    double slow_envelope_ = 0.0;

    double attack_s_ = 0.001;
    double attack_coef_ = 0.0;
    double release_s_ = 0.36;
    double release_coef_ = 0.0;

    double crest_s_ = 0.2;
    double crest_coef_ = 0.0;
    double peak_sq_ = 0.0;
    double mean_sq_ = 0.0;

    // Ceiling ramps hold the inverse of the linear ceiling.
    linear_ramp<double> ceiling_param_, ceiling_smooth_;
    linear_ramp<double> input_param_, input_smooth_;

    double sr_ = 44100.0;

    channel left_, right_;

    double lookahead_s_ = 0.001;
    int lookahead_frames_ = 0;
    double attack_span_ = 0.0;
    double inv_attack_span_ = 0.0;
    double inv_smoothing_span_ = 0.0;

    double peak_release_s_ = 0.03;
    double inv_peak_release_frames_ = 0.0;
    double peak_release_coef_ = 0.0;
    // The release coefficients when they do not follow the crest factor.
    double fixed_peak_release_coef_ = 0.0;
    double fixed_release_coef_ = 0.0;

    double release_ms_ = 400.0;
    double slow_env_amount_ = 1.0;
    double stereo_link_ = 1.0;

    bool auto_release_peak_ = true;
    bool auto_release_slow_ = true;
    bool punchy_ = false;
};

// Audio thread only.
void set_parameter(limiter& l, limiter_param_id id, double value);

} // namespace zan::dsp::limiter
