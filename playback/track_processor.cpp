#include "playback/track_processor.hpp"

#include "audio/sample_ops.hpp"
#include "model/arrangement/region_queries.hpp"
#include "playback/converted_audio.hpp"
#include "playback/output_routing.hpp"
#include "playback/release.hpp"

#include <algorithm>

namespace zan::playback {

namespace {

using audio::frames_t;
using rt_context = audio::communicator::rt_context;

void meter_block(std::atomic<float>& level,
                 std::atomic<bool>& clipped,
                 float const* const* channels,
                 audio::context const& ctx)
{
    auto const [next, clip] =
      audio::meter(level.load(), channels, ctx.frames, ctx.channels, ctx.sample_rate);
    level.exchange(next);
    if (clip) {
        auto expected = false;
        clipped.compare_exchange_strong(expected, true);
    }
}

// Real-time thread: hands a stretch of audio to a free voice. The buffer the
// voice gives back may hold the last reference to audio the cache dropped,
// so it is released on the async thread.
void start_voice(track_processor_state& s,
                 audio::stereo_buffer const& audio,
                 model::region const& r,
                 double from,
                 double length,
                 double offset,
                 audio::context const& ctx)
{
    auto const rate = audio.left.sample_rate;
    auto buffer = audio;
    s.voices.add(buffer,
                 frames_t::from_time(from, rate),
                 frames_t::from_time(from + length, rate),
                 r.gain,
                 r.fade_in_duration,
                 r.fade_out_duration,
                 frames_t::from_time(offset, ctx.sample_rate));
    if (buffer.left.samples.size() > 0 || buffer.right.samples.size() > 0)
        ctx.rt.send_async([unused = std::move(buffer)] {});
}

// Real-time thread: the audio of the id as the voices can play it; audio
// still to be converted to the engine's rate, like audio not loaded, counts
// as missing. Audio with nothing to convert (no frames, no rate) is played
// as it is: waiting for it would restart the voices on every cache change.
audio::stereo_buffer const* playable_audio(track_processor_state& s,
                                           model::audio_file_id const& id,
                                           audio::context const& ctx)
{
    auto const* audio = model::find_audio(s.audio_cache, id);
    if (!audio || needs_conversion(*audio, ctx.sample_rate)) {
        s.missing.add(id);
        return nullptr;
    }
    return audio;
}

bool chosen(model::timeline_choices const& choices, std::size_t i, model::region_id const& id)
{
    return i < choices.size() && choices[i].regions.count(id) > 0;
}

// Real-time thread: the regions of earlier items that sound at the stretch's
// start. `index` is the stretch's item (the last item for a tail stretch).
void restart_overhangs(track_processor_state& s,
                       timeline_step_t const& t,
                       std::size_t index,
                       audio::context const& ctx)
{
    auto const start = t.playhead_step.start;
    for (auto const& o : t.item->overhangs) {
        auto const* r = o.regions.find(s.track.id);
        if (!r || o.index == index || o.index >= t.items.size())
            continue;
        auto const& origin = t.items[o.index];
        auto const q = r->start_time / origin.bpm * 60.0;
        if (s.premuted || r->mute || !chosen(t.choices, o.index, r->id))
            continue;
        auto const a = o.start + q;
        if (a + r->duration_raw <= start || a > start)
            continue;
        auto const* audio = playable_audio(s, r->audio_id, ctx);
        if (!audio)
            continue;
        start_voice(s, *audio, *r, r->buffer_start, r->duration_raw, a - start, ctx);
    }
    s.next_region = 0;
}

// Real-time thread: starts the regions of the item's lane that begin before
// the stretch ends, in lane order, from `next_region` on.
void start_lane(track_processor_state& s, timeline_step_t const& t, audio::context const& ctx)
{
    auto const& item = *t.item;
    auto const* lane = item.lanes.find(s.track.id);
    if (!lane)
        return;
    auto const n = static_cast<std::int32_t>(lane->size());
    auto const b = item.bpm;
    auto const t0 = t.playhead_step.start - item.start;
    auto const t1 = t.playhead_step.end - item.start;
    auto const& chosen_ids = t.choice->regions;
    for (;;) {
        while (s.next_region < n) {
            auto const& r = (*lane)[static_cast<std::size_t>(s.next_region)];
            auto const d =
              model::region_duration(*lane, static_cast<std::size_t>(s.next_region), b);
            auto const inside = model::region_starts_inside_section(
              item.start + r.start_time / b * 60.0, item.end, b);
            if (inside && (r.start_time + d) / b * 60.0 > t0 && chosen_ids.count(r.id) > 0)
                break;
            ++s.next_region;
        }
        if (s.next_region >= n)
            return;
        auto const index = static_cast<std::size_t>(s.next_region);
        auto const& r = (*lane)[index];
        auto const u = r.start_time / b * 60.0;
        if (u > t1)
            return;
        ++s.next_region;
        if (s.premuted || r.mute)
            continue;
        auto const* audio = playable_audio(s, r.audio_id, ctx);
        if (!audio)
            continue;
        auto const w = model::region_duration(*lane, index, b) / b * 60.0;
        start_voice(s, *audio, r, r.buffer_start, w, u - t0, ctx);
    }
}

bool play_stretch(track_processor_state& s, timeline_step_t const& t, audio::context const& ctx)
{
    auto const& p = t.playhead_step;
    // Past the end the walker reports the item count; taken as the last item,
    // so that nothing of it is started a second time there.
    auto const index = t.items.empty() ? t.index : std::min(t.index, t.items.size() - 1);
    if (index != s.item_index) {
        s.item_index = index;
        // A restart still owed (audio that arrived) covers the new item too.
        if (s.next_region >= 0)
            s.next_region = 0;
    }
    if (p.kind != step_kind::continued) {
        s.missing.clear();
        s.next_region = -1;
        if (p.kind != step_kind::started)
            s.voices.soft_reset();
    }
    if (p.kind != step_kind::idle) {
        if (s.next_region < 0)
            restart_overhangs(s, t, index, ctx);
        start_lane(s, t, ctx);
    }
    auto const covered = s.voices.work(ctx, p.offset, p.frames);
    if (covered <= 0)
        return false;
    auto const& track = s.track;
    auto const c = ctx.channels;
    s.gain = audio::gain(s.gain_from,
                         s.gain,
                         track.gain,
                         ctx.outputs,
                         p.offset,
                         covered,
                         c,
                         ctx.sample_rate,
                         audio::ramp_ms);
    s.panning = audio::panning(s.panning_from,
                               s.panning,
                               track.panning,
                               ctx.outputs,
                               p.offset,
                               covered,
                               c,
                               ctx.sample_rate,
                               audio::ramp_ms);
    return true;
}

} // namespace

void missing_audio_ids::add(model::audio_file_id id)
{
    auto const known = ids_.begin() + static_cast<std::ptrdiff_t>(count_);
    if (std::find(ids_.begin(), known, id) != known)
        return;
    if (count_ == capacity) {
        overflowed_ = true;
        return;
    }
    ids_[count_++] = id;
}

bool missing_audio_ids::any_arrived(model::audio_cache const& cache, int rate) const
{
    if (overflowed_)
        return true;
    for (std::size_t k = 0; k < count_; ++k)
        if (auto const* audio = model::find_audio(cache, ids_[k]);
            audio && !needs_conversion(*audio, rate))
            return true;
    return false;
}

void prepare(std::shared_ptr<track_processor_state> const& s, audio::settings const& settings)
{
    auto stereo = settings;
    stereo.channels = std::min(settings.channels, 2);
    s->voices.prepare(stereo);
    s->sample_rate = settings.sample_rate;
    s->discard.resize(static_cast<std::size_t>(std::max<std::int64_t>(settings.buffer_size, 0)));
}

bool process(std::shared_ptr<track_processor_state> const& s, audio::context const& ctx)
{
    routed_outputs routed;
    route_outputs(routed, s->track.audio_outputs, ctx, s->discard);
    auto const& out = routed.context;
    auto const sounded =
      step(*s->timeline, out, [&](timeline_step_t t) { return play_stretch(*s, t, out); });
    meter_block(s->level, s->clipped, sounded ? out.outputs : nullptr, out);
    if (sounded)
        s->mute_gain = audio::gain(s->mute_gain_from,
                                   s->mute_gain,
                                   s->audible ? 1.0f : 0.0f,
                                   out.outputs,
                                   0,
                                   out.frames,
                                   out.channels,
                                   out.sample_rate,
                                   audio::ramp_ms);
    fold_shared(routed, s->discard);
    return sounded;
}

track_processor::track_processor(audio::engine& e,
                                 timeline_processor const& timeline,
                                 flux::reader<model::track> track_,
                                 flux::reader<model::audio_cache> audio_cache_,
                                 flux::reader<bool> audible_,
                                 flux::reader<bool> premuted_,
                                 flux::cursor<meter_value> meter_)
  : processor{ e,
               std::make_shared<audio::detail::state_object<track_processor_state>>(
                 timeline.state()) }
  , track{ std::move(track_) }
  , audio_cache{ std::move(audio_cache_) }
  , audible{ std::move(audible_) }
  , premuted{ std::move(premuted_) }
  , meter{ std::move(meter_) }
{
    // Filled before the state is shipped, so the first block plays without ramps.
    auto const s = state();
    s->track = track.get();
    s->audio_cache = audio_cache.get();
    s->audible = audible.get();
    s->premuted = premuted.get();
    s->gain_from = s->gain = s->track.gain;
    s->panning_from = s->panning = s->track.panning;
    s->mute_gain_from = s->mute_gain = s->audible ? 1.0f : 0.0f;

    auto const user = this->user();
    watch_track(track, s, user);
    audio_cache.watch([s, user](model::audio_cache const& fresh) {
        user.send_rt([s, fresh = model::audio_cache{ fresh }](rt_context rt) mutable {
            // Only audio the track waited for restarts it: a cache that
            // changes with every recorded chunk must not cut it each time.
            auto const restart =
              !s->missing.empty() && s->missing.any_arrived(fresh, s->sample_rate);
            replace(s->audio_cache, std::move(fresh), rt);
            if (!restart)
                return;
            s->missing.clear();
            s->next_region = -1;
            s->voices.soft_reset();
        });
    });
    audible.watch([s, user](bool value) {
        user.send_rt([s, value] {
            s->mute_gain_from = s->mute_gain;
            s->audible = value;
        });
    });
    premuted.watch([s, user](bool value) { user.send_rt([s, value] { s->premuted = value; }); });
}

void track_processor::commit()
{
    auto const s = state();
    meter.set({ s->level.load(), s->clipped.exchange(false) });
}

} // namespace zan::playback
