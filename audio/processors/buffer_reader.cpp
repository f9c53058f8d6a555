#include "audio/processors/buffer_reader.hpp"

#include "audio/sample_ops.hpp"

#include <samplerate.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>

namespace zan::audio::processors {

namespace {

constexpr frames_t source_chunk = 64;
constexpr double click_ramp_seconds = 0.004;

SRC_STATE* make_converter(resampling_type type, void* voice, src_callback_t callback)
{
    int error = 0;
    auto state = src_callback_new(callback, static_cast<int>(type), 2, &error, voice);
    if (!state)
        throw std::runtime_error{ std::string{ "libsamplerate error: " } + src_strerror(error) };
    return state;
}

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

std::atomic<std::uint64_t> converter_call_count{ 0 };

} // namespace

buffer_reader::buffer_reader(voice_rates rates)
  : rates_{ rates }
  , state_{ rates == voice_rates::any
              ? make_converter(resampling_type::fast, this, &buffer_reader::read_source)
              : nullptr }
{
}

buffer_reader::~buffer_reader()
{
    src_delete(state_);
}

std::uint64_t buffer_reader::converter_calls()
{
    return converter_call_count.load(std::memory_order_relaxed);
}

void buffer_reader::update_rate()
{
    auto rate = buffer_.left.sample_rate;
    // Without both rates known, or without a converter, nothing can be
    // converted; play frame for frame.
    resample_ = state_ && rate != sample_rate_ && sample_rate_ != 0 && rate != 0;
    ratio_ = resample_ ? static_cast<double>(sample_rate_) / rate : 1.0;
}

void buffer_reader::prepare(const settings& s)
{
    if (sample_rate_ != 0 && s.sample_rate != 0)
        delay_ = static_cast<std::int64_t>(static_cast<double>(s.sample_rate) *
                                           static_cast<double>(delay_) / sample_rate_);
    channels_ = s.channels;
    sample_rate_ = s.sample_rate;
    block_size_ = s.buffer_size;
    auto const source_rate = buffer_.left.sample_rate;
    auto const converts =
      rates_ == voice_rates::any ||
      (!finished_ && source_rate != 0 && sample_rate_ != 0 && source_rate != sample_rate_);
    if (state_ ? s.resampling != converter_ : converts) {
        auto fresh = make_converter(s.resampling, this, &buffer_reader::read_source);
        src_delete(state_);
        state_ = fresh;
    }
    converter_ = s.resampling;
    update_rate();
    chunk_ = source_chunk;
    // Only a voice with a converter reads through these: the many voices of
    // a large document that play at the engine's rate hold none.
    if (state_) {
        input_chunk_.assign(2 * source_chunk, 0.f);
        output_scratch_.assign(2 * static_cast<std::size_t>(std::max<std::int64_t>(block_size_, 0)),
                               0.f);
    } else {
        input_chunk_ = {};
        output_scratch_ = {};
    }

    auto rate = buffer_.left.sample_rate;
    // Audio without a rate has no fades: a step of 1/0 would turn every
    // sample after the first into NaN.
    fade_in_step_ = rate > 0 && fade_in_ > 0 ? 1.0 / (fade_in_ * rate) : 0.0;
    fade_out_step_ = rate > 0 && fade_out_ > 0 ? 1.0 / (fade_out_ * rate) : 0.0;
    // A finished ramp stays finished at the new length.
    auto ramp_done = ramp_count_ >= ramp_frames_;
    ramp_frames_ = static_cast<std::int64_t>(sample_rate_ * click_ramp_seconds);
    ramp_count_ = ramp_done ? ramp_frames_ : std::min(ramp_count_, ramp_frames_);
}

void buffer_reader::set(stereo_buffer& in,
                        frames_t start,
                        frames_t end,
                        float gain,
                        double fade_in,
                        double fade_out,
                        frames_t offset)
{
    auto size = static_cast<std::int64_t>(in.left.samples.size());
    position_ = std::clamp<std::int64_t>(start, 0, size);
    end_ = std::max<std::int64_t>(position_, std::min<std::int64_t>(end, size));
    std::swap(buffer_, in);
    update_rate();

    auto rate = buffer_.left.sample_rate;
    gain_ = gain;
    fade_in_ = fade_in;
    fade_out_ = fade_out;
    // As in prepare: without a rate, no fades.
    auto const fades = rate > 0;
    fade_in_step_ = fades && fade_in > 0 ? 1.0 / (rate * fade_in) : 0.0;
    fade_in_level_ = fades && fade_in > 0 ? 0.0 : 1.0;
    fade_out_step_ = fades && fade_out > 0 ? 1.0 / (rate * fade_out) : 0.0;
    fade_out_level_ =
      fades && fade_out > 0 ? static_cast<double>(end_ - position_) * fade_out_step_ : 1.0;

    auto entered = offset < 0;
    if (entered) {
        auto skipped = static_cast<double>(-offset) / ratio_;
        position_ = std::min<std::int64_t>(position_ + static_cast<std::int64_t>(skipped), end_);
        auto steps = std::ceil(skipped);
        fade_in_level_ += fade_in_step_ * steps;
        fade_out_level_ -= fade_out_step_ * steps;
        offset = 0;
    }
    delay_ = offset;
    stopping_ = false;
    // Only a stretch entered part of the way through would click; one that
    // starts on its first frame keeps its attack.
    ramp_count_ = entered ? frames_t{ 0 } : ramp_frames_;
    if (state_)
        src_reset(state_);
    if (resample_)
        src_set_ratio(state_, ratio_);
    finished_ = position_ >= end_;
}

long buffer_reader::read_source(void* self, float** data)
{
    return static_cast<buffer_reader*>(self)->read_chunk(data);
}

float buffer_reader::envelope() const
{
    return gain_ * static_cast<float>(clamp01(fade_out_level_) * clamp01(fade_in_level_));
}

float buffer_reader::envelope_step()
{
    auto g = envelope();
    fade_in_level_ += fade_in_step_;
    fade_out_level_ -= fade_out_step_;
    return g;
}

// The converter pulls source frames through here; gain and fades are applied
// on the way in, so they cost one multiplication per source sample.
long buffer_reader::read_chunk(float** data)
{
    auto n = std::min<std::int64_t>(position_ + chunk_, end_) - position_;
    n = std::max<std::int64_t>(n, 0);
    auto left = buffer_.left.samples.data() + position_;
    auto right = buffer_.right.samples.data() + position_;
    for (std::int64_t f = 0; f < n; ++f) {
        auto g = envelope_step();
        input_chunk_[2 * f] = left[f] * g;
        input_chunk_[2 * f + 1] = right[f] * g;
    }
    position_ += n;
    *data = input_chunk_.data();
    return static_cast<long>(n);
}

frames_t buffer_reader::convert(const context& ctx, frames_t at, frames_t frames)
{
    // The scratch holds one block; longer requests go in pieces.
    frames_t produced = 0;
    while (produced < frames && block_size_ > 0) {
        auto want = std::min<std::int64_t>(frames - produced, block_size_);
        converter_call_count.fetch_add(1, std::memory_order_relaxed);
        auto got = src_callback_read(state_, ratio_, want, output_scratch_.data());
        if (got <= 0)
            break;
        deinterleave(
          output_scratch_.data(), ctx.outputs, at + produced, got, 2, std::min(2, ctx.channels));
        produced += got;
        if (got < want)
            break;
    }
    finished_ = produced == 0;
    return produced;
}

frames_t buffer_reader::copy(const context& ctx, frames_t at, frames_t frames, bool add)
{
    auto p = std::min<std::int64_t>(frames, end_ - position_);
    p = std::max<std::int64_t>(p, 0);
    auto channels = std::min(2, ctx.channels);
    const float* sources[] = { buffer_.left.samples.data() + position_,
                               buffer_.right.samples.data() + position_ };
    finished_ = position_ + frames >= end_;
    position_ += p;
    // Without fades the envelope holds still: one multiplication per sample,
    // the same products as stepping it frame by frame.
    if (fade_in_step_ == 0.0 && fade_out_step_ == 0.0) {
        auto const g = envelope();
        for (int ch = 0; ch < channels; ++ch) {
            const float* __restrict from = sources[ch];
            float* __restrict to = ctx.outputs[ch] + at;
            if (add)
                for (std::int64_t f = 0; f < p; ++f)
                    to[f] += from[f] * g;
            else
                for (std::int64_t f = 0; f < p; ++f)
                    to[f] = from[f] * g;
        }
        return p;
    }
    for (std::int64_t f = 0; f < p; ++f) {
        auto g = envelope_step();
        for (int ch = 0; ch < channels; ++ch) {
            auto const v = sources[ch][f] * g;
            auto& to = ctx.outputs[ch][at + f];
            to = add ? to + v : v;
        }
    }
    return p;
}

frames_t buffer_reader::add_to(const context& ctx, frames_t first, frames_t frames)
{
    if (buffer_.left.samples.empty() || frames == 0)
        return 0;
    if (delay_ >= frames) {
        delay_ -= frames;
        return 0;
    }
    auto const waited = delay_;
    delay_ = 0;
    auto const p = copy(ctx, first + waited, frames - waited, true);
    if (p < 1)
        return 0;
    // A voice played into a cleared block of its own adds its silent wait
    // too, which turns a negative zero there into a positive one.
    auto const channels = std::min(2, ctx.channels);
    for (int ch = 0; ch < channels; ++ch)
        for (std::int64_t f = 0; f < waited; ++f)
            ctx.outputs[ch][first + f] += 0.f;
    return waited + p;
}

frames_t buffer_reader::work(const context& ctx, frames_t first, frames_t frames)
{
    if (buffer_.left.samples.empty() || frames == 0)
        return 0;
    if (delay_ >= frames) {
        delay_ -= frames;
        return 0;
    }
    auto at = first + delay_;
    auto waited = delay_;
    auto room = frames - delay_;
    delay_ = 0;

    auto p = resample_ ? convert(ctx, at, room) : copy(ctx, at, room, false);

    // The ramp counts sounding frames, so a wait or a long block cannot use it up unheard.
    auto ramped = ramp_count_;
    ramp_count_ = std::min<std::int64_t>(ramp_frames_, ramped + p);
    if ((ramped < ramp_frames_ || stopping_) && p > 0 && ramp_frames_ > 0) {
        // Past its end a ramp in leaves the samples alone; a ramp out has
        // cut the stretch where it ends.
        auto n = stopping_ ? p : frames_t{ std::min<std::int64_t>(p, ramp_frames_ - ramped) };
        auto span = static_cast<float>(ramp_frames_);
        auto channels = std::min(2, ctx.channels);
        for (std::int64_t f = 0; f < n; ++f) {
            auto h = static_cast<float>(ramped + f) / span;
            auto k = std::clamp(stopping_ ? 1.0f - h : h, 0.0f, 1.0f);
            for (int ch = 0; ch < channels; ++ch)
                ctx.outputs[ch][at + f] *= k;
        }
    }
    return p >= 1 ? waited + p : 0;
}

void buffer_reader::soft_reset()
{
    if (!finished_ && stopping_)
        return;
    // A voice still ramping in fades out from the level it reached.
    auto reached = stopping_ ? ramp_frames_ : ramp_count_;
    stopping_ = true;
    ramp_count_ = ramp_frames_ - std::min(reached, ramp_frames_);
    // A voice still waiting for its start has made no sound to fade out: it
    // ends now, or it would sound its fade-out once the wait ran down.
    if (delay_ > 0) {
        delay_ = 0;
        end_ = position_;
        finished_ = true;
        return;
    }
    auto rest = static_cast<std::int64_t>(static_cast<double>(ramp_frames_ - ramp_count_) / ratio_);
    if (rest < end_ - position_)
        end_ = position_ + rest;
}

} // namespace zan::audio::processors
