#pragma once

#include "model/edit/edit_regions.hpp"
#include "tests/model/edit/region_ops_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace zan::model::test {

// Edits through the region family's reducer on a region_doc. The cache
// holds what the tests load into it.
struct region_family
  : ::testing::Test
  , region_doc
{
    audio_cache cache;

    std::pair<arrangement, editor> apply(edit_regions_action const& action) const
    {
        return update(d.a, e, action, cache, clipboard_time{});
    }

    void load(std::uint64_t audio, double seconds, int rate = 1000)
    {
        cache.entries = cache.entries.set(
          id<audio_file_id>(audio),
          audio_cache_entry{ audio_file_path::from_string("/a/" + std::to_string(audio) + ".wav"),
                             silence(seconds, rate) });
    }

    void name_track(int position, std::string const& name)
    {
        d.a.tracks = d.a.tracks.update(track(position), [&](model::track t) {
            t.name = name;
            return t;
        });
    }

    // The only region of the lane.
    region only(arrangement const& a, int section, int track_position) const
    {
        auto const l = lane_of(a, section, track_position);
        EXPECT_EQ(l.size(), 1u);
        return l.empty() ? region{} : l[0];
    }
};

} // namespace zan::model::test
