/*
 * Supplies a small document with an editor on its timeline, and helpers to read lanes, alter
 * regions and build picks and selections from them. The editor holds a timeline generated from the
 * document, so every change to d must be followed by refresh before picks are taken; change does
 * this itself. Separate helpers make silent audio and a cache that holds it.
 */
#pragma once

#include "audio/buffer.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/editor/editor.hpp"
#include "model/timeline/timeline_pick.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace zan::model::test {

// The given document with an editor on its generated timeline; sections last
// 8 beats at 120 bpm (4 s, one beat is 0.5 s).
struct region_doc
{
    document d;
    editor e;

    explicit region_doc(int tracks = 4,
                        int sections = 3,
                        std::initializer_list<int> timeline = { 1, 2, 3 })
      : d{ tracks, sections }
    {
        d.set_timeline(timeline);
        refresh();
    }

    // After changing d: the editor follows.
    void refresh() { e.timeline = d.timeline(); }

    track_id track(int position) const { return d.tracks[static_cast<std::size_t>(position)]; }

    // The track is looked up in the order of the given arrangement, so tracks that an edit
    // appended can be read too. A track without a lane gives an empty lane, while an unknown
    // section or position throws.
    lane lane_of(arrangement const& a, int section, int track_position) const
    {
        return a.sections.at(document::sec(section))
          .regions[a.track_order.at(static_cast<std::size_t>(track_position))];
    }

    // f takes the region by value and returns its replacement. The index must already exist in the
    // lane.
    template<typename F>
    void change(int section, int track_position, std::size_t index, F&& f)
    {
        d.a.sections = d.a.sections.update(document::sec(section), [&](model::section s) {
            auto const t = track(track_position);
            s.regions = s.regions.set(t, s.regions[t].update(index, f));
            return s;
        });
        refresh();
    }

    timeline_pick pick(std::uint64_t item, std::int64_t track_position, std::uint64_t index) const
    {
        return pick_timeline(d.a, e.timeline.items, item, track_position, index);
    }

    // Entries are keyed by region and item, so picking the same region twice in one item gives one
    // entry.
    region_selection picked(std::vector<timeline_pick> const& picks) const
    {
        region_selection s;
        for (auto const& p : picks)
            s.regions = s.regions.insert(p);
        return s;
    }
};

struct region_ops
  : ::testing::Test
  , region_doc
{};

// Silence of the given length as a loaded buffer.
inline audio::stereo_buffer silence(double seconds, int rate = 1000)
{
    audio::buffer b;
    b.sample_rate = rate;
    // Adding 0.5 rounds to the nearest count: 0.29 s at rate 100 multiplies to just under 29 and
    // would otherwise be cut to 28 samples.
    b.samples =
      persist::array<float>(std::vector<float>(static_cast<std::size_t>(seconds * rate + 0.5)));
    return audio::stereo_buffer::from_mono(b);
}

// A cache holding the given audio data under the ids.
inline audio_cache cache_of(std::vector<std::pair<audio_file_id, audio_data>> const& entries)
{
    audio_cache c;
    for (auto const& [id, data] : entries)
        c.entries =
          c.entries.set(id,
                        audio_cache_entry{ audio_file_path::from_string(
                                             "/a/" + std::to_string(id.value.words[0]) + ".wav"),
                                           data });
    return c;
}

} // namespace zan::model::test
