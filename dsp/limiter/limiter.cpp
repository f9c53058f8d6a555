#include "dsp/limiter/limiter.hpp"

#include "dsp/fast_math.hpp"
#include "dsp/parameter_ranges.hpp"

#include <algorithm>
#include <cmath>

namespace zan::dsp::limiter {

namespace {

constexpr double log10_9 = 0.95424250943;
constexpr double log10_3 = 0.477121254715;
constexpr double latency_s = 0.005;

// One-pole smoothing coefficient for a time of t seconds.
double coef(double t, double sr)
{
    return std::exp(-log10_9 / (t * sr));
}

// A level relative to the ceiling in dB; at or below it (1.0) needs no logarithm.
double level_db(double level)
{
    return level == 1.0 ? 0.0 : 20.0 * std::log10(level);
}

// The gain of a reduction in dB; none (0 dB) needs no exponential. It only
// scales the output, so an inline exponential serves.
double reduction_gain(double reduction_db)
{
    constexpr double minus_ln10_over_20 = -0.11512925464970229;
    return reduction_db == 0.0 ? 1.0 : fast_exp(reduction_db * minus_ln10_over_20);
}

double db_to_gain(double db)
{
    return std::pow(10.0, db / 20.0);
}

// A NaN or infinite sample would stay in the crest detector, the envelopes and
// the gain reduction for good, silencing the master from then on.
double finite_or_silence(double x)
{
    return std::isfinite(x) ? x : 0.0;
}

} // namespace

limiter::limiter()
  : ranges_(parameter_ranges<model::device::limiter_params, parameter_count>())
{
    update_samplerate(44100.0);
}

int limiter::latency_at(double sr)
{
    return static_cast<int>(std::max(1L, std::lround(latency_s * sr)));
}

void limiter::update_samplerate(double sr)
{
    sr_ = sr;
    // Every delay is at most the latency: the look-ahead is at most 5 ms and
    // the pad and the smoothing make up the rest of it.
    const int longest = latency_at(sr);
    for (auto* line : { &in_left_, &in_right_, &out_left_, &out_right_, &gain_left_, &gain_right_ })
        line->reserve(longest);
    input_gain_line_.reserve(longest, 1.0);
    ceiling_line_.reserve(longest, 1.0);
    peak_left_.reserve(longest);
    peak_right_.reserve(longest);
    ceiling_smooth_.update_samplerate(sr);
    input_smooth_.update_samplerate(sr);

    update_lengths();

    attack_coef_ = coef(attack_s_, sr_);
    release_coef_ = coef(release_s_, sr_);
    crest_coef_ = coef(crest_s_, sr_);

    gain_left_.fill(1.0);
    gain_right_.fill(1.0);
    peak_left_.fill_history(1.0);
    peak_right_.fill_history(1.0);
    left_.smoothed_gain = 1.0;
    right_.smoothed_gain = 1.0;

    update_peak_release();
}

void limiter::update_lengths()
{
    // At least one frame, so that the spans below never divide by zero at very low rates.
    lookahead_frames_ = std::max(1L, std::lround(lookahead_s_ * sr_));
    const double b = lookahead_frames_;
    attack_span_ = 0.75 * b;
    inv_attack_span_ = 1.0 / (0.75 * b);

    // The smoothed gain is the mean of the last `smoothing` gains: dividing by the
    // whole frame count rather than 0.25 x b keeps it a true mean when 0.25 x b is
    // not whole, which would otherwise over- or under-shoot the ceiling.
    const int smoothing = static_cast<int>(std::max(1L, std::lround(0.25 * b)));
    inv_smoothing_span_ = 1.0 / smoothing;

    const int pad =
      static_cast<int>(std::max(0L, std::lround(latency_s * sr_) - lookahead_frames_));

    in_left_.set_delay(lookahead_frames_);
    in_right_.set_delay(lookahead_frames_);
    out_left_.set_delay(pad);
    out_right_.set_delay(pad);
    input_gain_line_.set_delay(lookahead_frames_);
    ceiling_line_.set_delay(lookahead_frames_ + pad);
    gain_left_.set_delay(smoothing);
    gain_right_.set_delay(smoothing);
    peak_left_.set_window(lookahead_frames_);
    peak_right_.set_window(lookahead_frames_);
}

// The smoothed gain is a running sum over the gain line's window; when the window
// changes, rebuild the sum from the gains the line still holds so no offset remains.
void limiter::rescale_smoothed_gains()
{
    const int window = gain_left_.delay();
    double sum_left = 0.0;
    double sum_right = 0.0;
    for (int age = 0; age < window; ++age) {
        sum_left += gain_left_.at_age(age) - 1.0;
        sum_right += gain_right_.at_age(age) - 1.0;
    }
    left_.smoothed_gain = 1.0 + sum_left * inv_smoothing_span_;
    right_.smoothed_gain = 1.0 + sum_right * inv_smoothing_span_;
}

void limiter::update_peak_release()
{
    inv_peak_release_frames_ = 1.0 / (peak_release_s_ * sr_);
    peak_release_coef_ = std::exp(-log10_9 * inv_peak_release_frames_);
    fixed_peak_release_coef_ = peak_release_coef_;
    update_slow_release();
}

void limiter::update_slow_release()
{
    fixed_release_coef_ = coef(release_ms_ * 0.9 / 1000.0, sr_);
}

void limiter::set_release_from_parameter()
{
    release_s_ = release_ms_ * 0.9 / 1000.0;
    release_coef_ = coef(release_s_, sr_);
    update_slow_release();
}

void limiter::set(limiter_param_id id, double value)
{
    const auto index = static_cast<std::size_t>(id);
    if (index >= ranges_.size() || !std::isfinite(value))
        return;
    value = std::clamp(value, ranges_[index].first, ranges_[index].second);
    const bool on = value > 0.0;

    switch (id) {
        case limiter_param_id::global_bypass:
            bypass_ = on;
            break;
        case limiter_param_id::input_gain_db:
            input_param_.set_target(db_to_gain(value));
            break;
        case limiter_param_id::out_ceiling_db:
            ceiling_param_.set_target(db_to_gain(-value));
            break;
        case limiter_param_id::lookahead: {
            const int old_smoothing = gain_left_.delay();
            const int old_lookahead = lookahead_frames_;
            lookahead_s_ = value / 1000.0;
            update_lengths();
            if (gain_left_.delay() != old_smoothing || lookahead_frames_ != old_lookahead)
                rescale_smoothed_gains();
            break;
        }
        case limiter_param_id::peak_release:
            peak_release_s_ = value / 1000.0;
            update_peak_release();
            break;
        case limiter_param_id::attack:
            attack_s_ = value / 2.0 / 1000.0;
            attack_coef_ = coef(attack_s_, sr_);
            break;
        case limiter_param_id::release:
            release_ms_ = value;
            set_release_from_parameter();
            break;
        case limiter_param_id::crest_rms_time:
            crest_s_ = value / 1000.0;
            crest_coef_ = coef(crest_s_, sr_);
            break;
        case limiter_param_id::slow_env_amount:
            slow_env_amount_ = value;
            break;
        case limiter_param_id::punchy:
            punchy_ = on;
            break;
        case limiter_param_id::auto_release_peak:
            auto_release_peak_ = on;
            break;
        case limiter_param_id::auto_release_slow:
            if (auto_release_slow_ && !on)
                set_release_from_parameter();
            auto_release_slow_ = on;
            break;
        case limiter_param_id::stereo_link:
            stereo_link_ = value;
            break;
    }
}

void set_parameter(limiter& l, limiter_param_id id, double value)
{
    l.set(id, value);
}

inline void limiter::reduce_gain(channel& ch,
                                 double window_peak,
                                 double slow_envelope,
                                 double release_coef)
{
    if (window_peak >= ch.gain_reduction_db) {
        // Reach a rising peak within the attack span; keep the planned slope otherwise.
        if (window_peak > ch.gain_reduction_db + ch.attack_increment * attack_span_)
            ch.attack_increment = (window_peak - ch.gain_reduction_db) * inv_attack_span_;
        ch.gain_reduction_db += ch.attack_increment;
    } else {
        ch.gain_reduction_db = release_coef * ch.gain_reduction_db +
                               (1.0 - release_coef) * std::max(slow_envelope, window_peak);
        ch.attack_increment = 0.0;
    }
}

inline double limiter::smooth_gain(channel& ch, delay_line& line, double gain)
{
    line.write(gain);
    ch.smoothed_gain += (gain - line.read()) * inv_smoothing_span_;
    return std::min(ch.smoothed_gain, 1.0);
}

void limiter::process_block_stereo(double** channels, int frames)
{
    if (frames <= 0)
        return;
    double* left = channels[0];
    double* right = channels[1];

    if (bypass_) {
        // The delay lines keep running so that leaving bypass does not shift the audio.
        for (int i = 0; i < frames; ++i) {
            input_gain_line_.write(input_smooth_.current);
            ceiling_line_.write(ceiling_smooth_.current);
            in_left_.write(finite_or_silence(left[i]));
            in_right_.write(finite_or_silence(right[i]));
            out_left_.write(in_left_.read());
            out_right_.write(in_right_.read());
            left[i] = out_left_.read();
            right[i] = out_right_.read();
        }
        return;
    }

    ceiling_smooth_.set_target(ceiling_param_.target);
    input_smooth_.set_target(input_param_.target);

    for (int i = 0; i < frames; ++i) {
        const double ceiling = ceiling_smooth_.advance();
        const double input_gain = input_smooth_.advance();
        input_gain_line_.write(input_gain);
        ceiling_line_.write(ceiling);

        const double x_left = finite_or_silence(left[i]);
        const double x_right = finite_or_silence(right[i]);
        in_left_.write(x_left);
        in_right_.write(x_right);
        const double d_left = in_left_.read();
        const double d_right = in_right_.read();

        const double m = std::max({ std::abs(d_left), std::abs(d_right), 1e-6 });
        const double e = m * m;
        peak_sq_ = std::max(peak_sq_ + (e - peak_sq_) * (1.0 - crest_coef_), e);
        mean_sq_ = mean_sq_ + (e - mean_sq_) * (1.0 - crest_coef_);
        // Wanted only by the releases that follow the crest factor, and a
        // division is dear: worked out where one asks for it.
        const auto crest_sq = [peak_sq = peak_sq_, mean_sq = mean_sq_] {
            return peak_sq / mean_sq;
        };

        // Levels relative to the ceiling; 1.0 stands for "at or below it".
        const double t = ceiling * input_gain;
        double level_left = std::max(1.0, t * std::abs(x_left));
        double level_right = std::max(1.0, t * std::abs(x_right));
        const bool left_larger = level_left >= level_right;
        if (level_left < level_right)
            level_left += (level_right - level_left) * stereo_link_;
        else if (level_right < level_left)
            level_right += (level_left - level_right) * stereo_link_;

        const double db_left = level_db(level_left);
        const double db_right = level_db(level_right);
        const double peak_left = peak_left_.push(db_left);
        const double peak_right = peak_right_.push(db_right);

        // The release coefficients follow the crest factor frame by frame, and
        // are worked out only in the frames that release; what does not change
        // with the crest factor was computed when its parameter changed. They
        // keep the library's exponentials: the envelopes' decisions turn the
        // smallest rounding change into a different sound.
        const auto release_coef = [&] {
            release_coef_ = auto_release_slow_
                              ? coef(release_ms_ * 0.3 / std::sqrt(crest_sq()) / 1000.0, sr_)
                              : fixed_release_coef_;
            return release_coef_;
        };

        // An envelope at rest (0, and nothing above the ceiling to follow)
        // stays at 0 whatever the coefficient, which is positive and finite:
        // it is not worked out then, nor is the root of 0, which is 0.
        double slow;
        if (punchy_) {
            if (slow_envelope_ != 0.0 || peak_left != 0.0) {
                const double k = slow_envelope_ < peak_left ? attack_coef_ : release_coef();
                slow_envelope_ = k * slow_envelope_ + (1.0 - k) * peak_left;
            }
            slow = slow_env_amount_ * slow_envelope_;
        } else {
            // The larger level is the one the link left as it was.
            const double g = left_larger ? db_left : db_right;
            if (g * g > slow_envelope_)
                slow_envelope_ = attack_coef_ * slow_envelope_ + (1.0 - attack_coef_) * g * g;
            else if (slow_envelope_ != 0.0)
                slow_envelope_ = release_coef() * slow_envelope_;
            slow = slow_env_amount_ *
                   (slow_envelope_ == 0.0 ? slow_envelope_ : std::sqrt(slow_envelope_));
        }

        if (peak_left < left_.gain_reduction_db || peak_right < right_.gain_reduction_db)
            peak_release_coef_ = auto_release_peak_
                                   ? std::exp(-log10_3 * crest_sq() * inv_peak_release_frames_)
                                   : fixed_peak_release_coef_;
        reduce_gain(left_, peak_left, slow, peak_release_coef_);
        reduce_gain(right_, peak_right, slow, peak_release_coef_);

        const double gain_left =
          smooth_gain(left_, gain_left_, reduction_gain(left_.gain_reduction_db));
        const double gain_right =
          smooth_gain(right_, gain_right_, reduction_gain(right_.gain_reduction_db));

        const double delayed_gain = input_gain_line_.read();
        out_left_.write(d_left * gain_left * delayed_gain);
        out_right_.write(d_right * gain_right * delayed_gain);
        // Ceilings hold their inverse: a larger value now is a lower ceiling.
        const double guard = std::min(1.0, ceiling_line_.read() / ceiling);
        left[i] = out_left_.read() * guard;
        right[i] = out_right_.read() * guard;
    }
}

} // namespace zan::dsp::limiter
