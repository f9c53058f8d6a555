/*
 * Places finished recordings into the arrangement and checks the regions, the registered audio
 * file and the undo text that result. Small builders make an action out of stretches, each with
 * its tracks, a start and length in seconds and an offset into the take, and the tests run it on
 * an arrangement and editor they have prepared. What a stretch cannot place is left out without an
 * error, while the file is still registered.
 */
#include "model/edit/recorded_regions.hpp"

#include "tests/model/edit/lane_fixture.hpp"
#include "tests/model/edit/region_ops_fixture.hpp"

#include <gtest/gtest.h>

#include <set>

namespace zan::model {
namespace {

using test::document;

audio_file_id const take = test::id<audio_file_id>(50);
auto const take_path = audio_file_path::from_string("/rec/take.wav");

struct recording : test::region_ops
{
    recording_region stretch(track_set tracks,
                             double start,
                             double length,
                             double offset = 0.0) const
    {
        return { take, std::move(tracks), start, length, offset };
    }

    // All stretches go into one entry for one file. An empty list thus gives an entry without
    // stretches, which differs from an action without entries; the first test covers both.
    add_recorded_regions_action action(std::initializer_list<recording_region> regions) const
    {
        return { persist::vector<recorded_regions>{}.push_back(
          recorded_regions{ persist::array<recording_region>(regions), take_path }) };
    }

    std::pair<arrangement, editor> record(add_recorded_regions_action const& act) const
    {
        return add_recorded_regions(d.a, e, act);
    }
};

TEST_F(recording, nothing_recorded_changes_nothing)
{
    for (auto const& act : { add_recorded_regions_action{}, action({}) }) {
        auto const [a, after] = record(act);
        EXPECT_EQ(a, d.a);
        EXPECT_EQ(after, e);
    }
}

TEST_F(recording, one_stretch_makes_a_region_on_each_track_still_there)
{
    e.selection = cursor{ d.track_ids({ 3 }), test::at(1, 0, 0.0), 3 };
    auto const ids = test::drawn_ids(d.a.generator, 3);
    // Track 999 does not exist. It gets no region, raises no error and draws no id, so three ids
    // are enough.
    auto const tracks = d.track_ids({ 0, 1, 2 }).insert(test::id<track_id>(999));
    auto const [a, after] = record(action({ stretch(tracks, 5.0, 1.5, 0.25) }));
    std::set<region_id> made;
    for (int t : { 0, 1, 2 }) {
        auto const l = lane_of(a, 2, t);
        ASSERT_EQ(l.size(), 1u);
        // Comparing whole regions also proves that fades, gain and group keep their defaults.
        // Section 1 lasts 4 s, so 5 s on the timeline is 1 s into section 2, which is beat 2.
        auto expected = region{};
        expected.id = l[0].id;
        expected.audio_id = take;
        expected.start_time = 2.0;
        expected.duration_raw = 1.5;
        expected.buffer_start = 0.25;
        EXPECT_EQ(l[0], expected);
        made.insert(l[0].id);
    }
    // Compared as sets, because which track gets which id is left open.
    EXPECT_EQ(made, (std::set<region_id>{ ids.begin(), ids.end() }));
    EXPECT_EQ(after.selection, e.selection);
    EXPECT_EQ(a.audio_files.at(take), take_path);
    EXPECT_EQ(a.audio_file_order, persist::flex_vector<audio_file_id>{ take });
}

TEST_F(recording, stretches_past_the_timeline_or_too_short_only_register_the_file)
{
    // 0.01 beat at 120 bpm is 0.005 s.
    auto const [a, after] = record(
      action({ stretch(d.track_ids({ 0 }), 12.0, 1.0), stretch(d.track_ids({ 0 }), 1.0, 0.005) }));
    // The second stretch is exactly 0.01 beat long and still makes no region, so a stretch must be
    // longer than that.
    EXPECT_EQ(a.sections, d.a.sections);
    EXPECT_EQ(a.audio_files.at(take), take_path);
}

TEST_F(recording, a_recording_over_regions_clears_them_on_its_tracks_only)
{
    d.add_region(1, 0, 0.0, 4.0, 1);
    d.add_region(1, 1, 0.0, 4.0, 2);
    refresh();
    auto const [a, after] = record(action({ stretch(d.track_ids({ 0 }), 2.0, 2.0) }));
    auto const l = lane_of(a, 1, 0);
    ASSERT_EQ(l.size(), 2u);
    // The old region ran from 0 to 4 s and the recording covers 2 to 4 s, so its first 2 s remain.
    EXPECT_EQ(l[0].duration_raw, 2.0);
    EXPECT_EQ(l[1].audio_id, take);
    EXPECT_EQ(lane_of(a, 1, 1), lane_of(d.a, 1, 1));
}

TEST_F(recording, the_undo_text_names_the_tracks_in_track_order)
{
    // Track 1 is named A and moved above track 0, named B.
    d.a.tracks = d.a.tracks.update(track(0), [](model::track t) {
        t.name = "B";
        return t;
    });
    d.a.tracks = d.a.tracks.update(track(1), [](model::track t) {
        t.name = "A";
        return t;
    });
    d.a.track_order = d.a.track_order.set(0, track(1)).set(1, track(0));
    auto const act =
      action({ stretch(d.track_ids({ 0 }), 0.5, 1.0),
               stretch(d.track_ids({ 1 }).insert(test::id<track_id>(999)), 1.5, 1.0) });
    // A comes first because its track is higher in the order, although the stretch for B is listed
    // first. The unknown track is not named, and the time shown is not the first stretch's start
    // of 0.5 s.
    EXPECT_EQ(describe(act, d.a), "Insert recorded audio in A, B at 1.50s");
    EXPECT_EQ(describe(action({ stretch({}, 1.0, 1.0) }), d.a),
              "Attempting to insert a recording into no tracks");
    EXPECT_EQ(describe(add_recorded_regions_action{}, d.a),
              "Attempting to insert a recording into no tracks");
}

} // namespace
} // namespace zan::model
