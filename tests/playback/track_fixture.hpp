#pragma once

#include "lib/flux/state.hpp"
#include "model/app_state/audio_cache.hpp"
#include "playback/track_monitoring_processor.hpp"
#include "playback/track_processor.hpp"
#include "tests/playback/timeline_fixture.hpp"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace zan::playback::test {

// One step of the ramp sounds: source frame k holds (k + 1) * unit on the
// left and minus half of that on the right, so an output sample names its
// frame and its side.
constexpr double unit = 1.0 / 1048576.0;

inline audio::stereo_buffer ramp_audio(std::int64_t frames, int sample_rate)
{
    auto left = std::vector<float>(static_cast<std::size_t>(frames));
    auto right = left;
    for (std::int64_t k = 0; k < frames; ++k) {
        left[static_cast<std::size_t>(k)] = static_cast<float>((k + 1) * unit);
        right[static_cast<std::size_t>(k)] = -static_cast<float>((k + 1) * unit / 2);
    }
    return { { persist::array<float>(left.begin(), left.end()), sample_rate },
             { persist::array<float>(right.begin(), right.end()), sample_rate } };
}

// The source frame a ramp sample stands for (-1 for silence).
inline double frame_of(float sample)
{
    return std::abs(sample) / unit - 1.0;
}

inline model::audio_cache cache_of(
  std::vector<std::pair<std::uint64_t, audio::stereo_buffer>> const& sounds)
{
    auto c = model::audio_cache{};
    for (auto const& [n, sound] : sounds)
        c.entries =
          c.entries.set(id<model::audio_file_id>(n), model::audio_cache_entry{ {}, sound });
    return c;
}

inline model::region sound_region(std::uint64_t n,
                                  double beat,
                                  double seconds,
                                  std::uint64_t audio = 1,
                                  double buffer_start = 0.0)
{
    auto r = model::region{};
    r.id = id<model::region_id>(n);
    r.audio_id = id<model::audio_file_id>(audio);
    r.start_time = beat;
    r.duration_raw = seconds;
    r.buffer_start = buffer_start;
    return r;
}

constexpr std::uint64_t track_number = 1;

// An item at 120 bpm whose lane of track 1 holds `lane`.
inline model::timeline_item item_of(std::uint64_t section,
                                    double start,
                                    double end,
                                    model::lane lane = {},
                                    model::overhang_list overhangs = {})
{
    auto item = model::timeline_item{};
    item.section_id = id<model::section_id>(section);
    item.start = start;
    item.end = end;
    item.duration = (end - start) * 2.0;
    if (!lane.empty())
        item.lanes = model::lanes{ { id<model::track_id>(track_number), std::move(lane) } };
    item.overhangs = std::move(overhangs);
    return item;
}

// The items with the given region numbers chosen, in both passes.
inline model::timeline_state timeline_with(std::vector<model::timeline_item> const& items,
                                           std::vector<std::vector<std::uint64_t>> const& chosen)
{
    auto t = model::timeline_state{};
    for (std::size_t k = 0; k < items.size(); ++k) {
        auto set = model::region_set{};
        if (k < chosen.size())
            for (auto n : chosen[k])
                set = set.insert(id<model::region_id>(n));
        t.ids = t.ids.push_back(items[k].section_id);
        t.items = t.items.push_back(items[k]);
        t.curr = t.curr.push_back(model::timeline_choice{ items[k].section_id, set });
        t.next = t.next.push_back(model::timeline_choice{ items[k].section_id, set });
    }
    t.done = true;
    return t;
}

inline model::track track_of(model::channel_list outputs = model::default_audio_outputs)
{
    auto t = model::track{};
    t.id = id<model::track_id>(track_number);
    t.name = "track";
    t.audio_outputs = std::move(outputs);
    return t;
}

inline audio::settings channel_settings(int channels, int in_channels = 2)
{
    auto s = block_settings();
    s.channels = channels;
    s.in_channels = in_channels;
    return s;
}

inline model::playback_params still_params()
{
    auto p = model::playback_params{};
    p.expand = false;
    p.dynamic = false;
    return p;
}

// A walker over a fixed timeline and one track processor on track 1. The
// first cycle ships the processor; its idle block leaves the voices' click
// ramps run out, so regions start at full level.
struct track_fixture : walker_fixture
{
    explicit track_fixture(model::timeline_state t,
                           audio::settings s = block_settings(),
                           model::track tr = track_of())
      : walker_fixture{ std::move(t), still_params(), std::move(s) }
      , track{ std::move(tr) }
    {
        cycle();
        backend.clear_rendered();
    }

    void play()
    {
        head.play();
        cycle();
    }

    void run(int blocks)
    {
        for (int k = 0; k < blocks; ++k)
            cycle();
    }

    std::vector<float> const& out(int channel = 0) const { return backend.rendered()[channel]; }

    // Sample `frame` of the last block.
    float last(std::int64_t frame, int channel = 0) const
    {
        auto const& o = out(channel);
        return o[o.size() - static_cast<std::size_t>(config->buffer_size) +
                 static_cast<std::size_t>(frame)];
    }

    int busy_voices() const
    {
        auto n = 0;
        for (auto const& v : player.state()->voices.voices())
            n += v.finished() ? 0 : 1;
        return n;
    }

    flux::state<model::track, flux::automatic_tag> track;
    flux::state<model::audio_cache, flux::automatic_tag> cache{ cache_of(
      { { 1, ramp_audio(4 * rate, rate) } }) };
    flux::state<bool, flux::automatic_tag> audible{ true };
    flux::state<bool, flux::automatic_tag> premuted{ false };
    flux::state<meter_value, flux::automatic_tag> meter;
    track_processor player{ eng, walker, track, cache, audible, premuted, meter };
};

} // namespace zan::playback::test
