#pragma once

#include "audio/processors/buffer_reader.hpp"
#include "audio/rt_events.hpp"
#include "audio/sample_ops.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace zan::audio::processors {

// A fixed pool of voices mixed into one output, so that overlapping stretches
// and the fade-outs of stopped ones can sound at once.
template<std::size_t N>
class multi_buffer_reader
{
  public:
    explicit multi_buffer_reader(voice_rates rates = voice_rates::any)
      : multi_buffer_reader{ rates, std::make_index_sequence<N>{} }
    {
    }

    // User thread, while the engine is not processing.
    void prepare(const settings& s)
    {
        for (auto& v : voices_)
            v.prepare(s);
        auto channels = static_cast<std::size_t>(std::max(s.channels, 0));
        auto frames = static_cast<std::size_t>(std::max<std::int64_t>(s.buffer_size, 0));
        scratch_.assign(channels * frames, 0.f);
        pointers_.resize(channels);
        for (std::size_t ch = 0; ch < channels; ++ch)
            pointers_[ch] = scratch_.data() + ch * frames;
        block_size_ = s.buffer_size;
    }

    // Audio thread only. Hands the stretch to the first idle voice; with every
    // voice busy the stretch is dropped with a warning, logged by the next
    // async cycle. The replaced buffer is swapped into `in`.
    bool add(stereo_buffer& in,
             frames_t start,
             frames_t end,
             float gain,
             double fade_in,
             double fade_out,
             frames_t offset)
    {
        for (auto& v : voices_) {
            if (v.finished()) {
                v.set(in, start, end, gain, fade_in, fade_out, offset);
                return true;
            }
        }
        rt_events::voice_pool_full().note();
        return false;
    }

    // Audio thread only. Mixes every busy voice into ctx.outputs from frame
    // `first` on; returns the most frames any voice covered.
    frames_t work(const context& ctx, frames_t first, frames_t frames)
    {
        auto scratch = ctx;
        scratch.outputs = pointers_.data();
        scratch.channels = std::min(ctx.channels, static_cast<int>(pointers_.size()));
        frames = std::min<std::int64_t>(frames, block_size_ - first);
        if (frames <= 0)
            return 0;
        frames_t covered = 0;
        auto direct = scratch;
        direct.outputs = ctx.outputs;
        for (auto& v : voices_) {
            if (v.finished())
                continue;
            // A voice that only copies adds itself straight into the output.
            if (v.adds_in_place() && scratch.channels <= 2) {
                covered = std::max(covered, v.add_to(direct, first, frames));
                continue;
            }
            zero(scratch.outputs, first, frames, scratch.channels);
            auto r = v.work(scratch, first, frames);
            if (r > 0)
                mix(scratch.outputs, ctx.outputs, first, r, scratch.channels);
            covered = std::max(covered, r);
        }
        return covered;
    }

    // Audio thread only: every voice fades out over its click ramp.
    void soft_reset()
    {
        for (auto& v : voices_)
            v.soft_reset();
    }

    const std::array<buffer_reader, N>& voices() const { return voices_; }

  private:
    template<std::size_t... I>
    multi_buffer_reader(voice_rates rates, std::index_sequence<I...>)
      : voices_{ { ((void)I, buffer_reader{ rates })... } }
    {
    }

    std::array<buffer_reader, N> voices_;
    std::vector<float> scratch_;
    std::vector<float*> pointers_;
    frames_t block_size_ = 0;
};

} // namespace zan::audio::processors
