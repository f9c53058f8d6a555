/*
 * Copies a track's input to its outputs while monitoring is on, then applies the track's gain, its
 * panning and a separate monitor gain. The monitoring switch travels from the user thread to the
 * real-time thread as a message, so process reads it without a lock. Level and clip come back
 * through two atomics, which commit passes to the meter.
 */
#include "playback/track_monitoring_processor.hpp"

#include "audio/sample_ops.hpp"
#include "playback/output_routing.hpp"
#include "playback/release.hpp"

#include <algorithm>
#include <cstdint>

namespace zan::playback {

namespace {

using rt_context = audio::communicator::rt_context;

} // namespace

void prepare(std::shared_ptr<track_monitoring_processor_state> const& s,
             audio::settings const& settings)
{
    // A negative buffer size counts as 0, since cast directly to size_t it would become a huge
    // length. Samples that resize adds are zero, which keeps silence silent.
    auto const n = static_cast<std::size_t>(std::max<std::int64_t>(settings.buffer_size, 0));
    s->discard.resize(n);
    s->silence.resize(n);
}

bool process(std::shared_ptr<track_monitoring_processor_state> const& s, audio::context const& ctx)
{
    if (!s->monitoring || ctx.in_channels == 0)
        return false;
    routed_outputs routed;
    route_outputs(routed, s->track.audio_outputs, ctx, s->discard);
    auto const& out = routed.context;
    auto const n = std::max<std::int64_t>(out.frames, 0);
    for (int side = 0; side < out.channels; ++side) {
        auto const* from = input_side(s->track.audio_inputs, side, ctx, s->silence);
        std::copy_n(from, n, out.outputs[side]);
    }
    auto const rate = out.sample_rate;
    auto const& track = s->track;
    s->gain = audio::gain(
      s->gain_from, s->gain, track.gain, out.outputs, 0, n, out.channels, rate, audio::ramp_ms);
    s->panning = audio::panning(s->panning_from,
                                s->panning,
                                track.panning,
                                out.outputs,
                                0,
                                n,
                                out.channels,
                                rate,
                                audio::ramp_ms);
    // Metered after track gain and panning but before the monitor gain, so the level doesn't
    // follow the monitoring fade.
    auto const [level, clip] = audio::meter(s->level.load(), out.outputs, n, out.channels, rate);
    s->level.exchange(level);
    if (clip) {
        auto expected = false;
        s->clipped.compare_exchange_strong(expected, true);
    }
    s->monitor_gain = audio::gain(s->monitor_gain_from,
                                  s->monitor_gain,
                                  1.0f,
                                  out.outputs,
                                  0,
                                  n,
                                  out.channels,
                                  rate,
                                  audio::ramp_ms);
    fold_shared(routed, s->discard);
    return true;
}

track_monitoring_processor::track_monitoring_processor(audio::engine& e,
                                                       flux::reader<model::track> track_,
                                                       flux::reader<bool> monitoring_,
                                                       flux::cursor<meter_value> meter_)
  : processor{ e }
  , track{ std::move(track_) }
  , monitoring{ std::move(monitoring_) }
  , meter{ std::move(meter_) }
{
    auto const s = state();
    s->track = track.get();
    s->monitoring = monitoring.get();
    // Ramp start and current value are equal, so the first block has no ramp. With monitoring off
    // at construction the monitor gain starts at 0, and the first switch-on fades in.
    s->gain_from = s->gain = s->track.gain;
    s->panning_from = s->panning = s->track.panning;
    s->monitor_gain_from = s->monitor_gain = s->monitoring ? 1.0f : 0.0f;

    auto const user = this->user();
    watch_track(track, s, user);
    // Captures the state and the user handle, not this, because the processor can be moved.
    monitoring.watch([s, user](bool value) {
        user.send_rt([s, value] {
            // The next ramp starts from the gain last reached: at 0.4 it goes on from 0.4 instead
            // of jumping.
            s->monitor_gain_from = s->monitor_gain;
            s->monitoring = value;
        });
    });
}

void track_monitoring_processor::commit()
{
    if (!monitoring.get())
        return;
    auto const s = state();
    // Reading and clearing the flag in one step keeps a clip set in between from being lost.
    meter.set({ s->level.load(), s->clipped.exchange(false) });
}

} // namespace zan::playback
