/*
 * Checks split_at, which cuts the regions sounding at a time point on the given tracks and returns
 * a new arrangement and editor. The left piece keeps the region's id and the right piece gets a
 * freshly drawn one; both end up selected. The cases cover a cut inside one section, a cut in a
 * tail that reaches into the next item, points where nothing is split, and snapping. The fixture's
 * split() leaves d.a and e alone, so each call starts from the same document.
 */
#include "model/edit/split_at.hpp"

#include "tests/model/edit/lane_fixture.hpp"
#include "tests/model/edit/region_ops_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace zan::model {
namespace {

using test::document;

// Section 1 (item 0, 0..4 s): r1 on track 0 from 0 s for 2 s with fades,
// gain, mute and a link; r2 on track 1 from 3 s for 2 s, sounding on into
// item 1 (section 2) until 5 s.
struct splitting : test::region_ops
{
    region_id r1 = d.add_region(1, 0, 0.0, 2.0, 1);
    region_id r2 = d.add_region(1, 1, 6.0, 2.0, 2);

    splitting()
    {
        // The two fades add up to 3 s on a 2 s region, so a cut in the middle has to shorten both.
        // Gain, mute and link are set to show that both pieces carry them.
        change(1, 0, 0, [](region r) {
            r.buffer_start = 0.5;
            r.fade_in_duration = 1.5;
            r.fade_out_duration = 1.5;
            r.gain = 0.5f;
            r.mute = true;
            r.linked_region_id = test::id<region_id>(7);
            return r;
        });
    }

    std::pair<arrangement, editor> split(std::initializer_list<int> positions,
                                         double time,
                                         bool no_snap = true) const
    {
        return split_at(d.a, e, d.track_ids(positions), time, no_snap);
    }

    static std::set<region_id> selected(editor const& after)
    {
        // A set of ids ignores pick order and item index. std::get throws if the selection is not
        // a region selection.
        std::set<region_id> ids;
        for (auto const& p : std::get<region_selection>(after.selection).regions)
            ids.insert(p.region_id);
        return ids;
    }
};

TEST_F(splitting, the_middle_of_a_region_gives_two_pieces_that_sound_the_same)
{
    // The id is drawn from the generator as it stands before the split, which predicts the one the
    // right piece will get.
    auto const fresh = test::drawn_ids(d.a.generator, 1)[0];
    auto const [a, after] = split({ 0 }, 1.0);
    auto const l = lane_of(a, 1, 0);
    ASSERT_EQ(l.size(), 2u);
    auto left = d.a.sections.at(document::sec(1)).regions[track(0)][0];
    left.duration_raw = 1.0;
    // The 1.5 s fade is limited to the 1 s piece, and there is no fade at the cut.
    left.fade_in_duration = 1.0;
    left.fade_out_duration = 0.0;
    auto right = left;
    right.id = fresh;
    right.start_time = 2.0;
    // 0.5 s plus the 1 s that the left piece plays, so the audio runs on without a jump.
    right.buffer_start = 1.5;
    right.fade_in_duration = 0.0;
    right.fade_out_duration = 1.0;
    EXPECT_EQ(l[0], left);
    EXPECT_EQ(l[1], right);
    EXPECT_EQ(selected(after), (std::set<region_id>{ r1, fresh }));
}

TEST_F(splitting, a_region_reaching_over_puts_its_right_piece_into_the_section_playing)
{
    auto const fresh = test::drawn_ids(d.a.generator, 1)[0];
    auto const [a, after] = split({ 1 }, 4.5);
    auto const left = lane_of(a, 1, 1);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, r2);
    EXPECT_EQ(left[0].start_time, 6.0);
    // r2 starts at 3 s, so 1.5 s of it lie before the cut. The other 0.5 s start 0.5 s into item
    // 1, which is beat 1 of section 2.
    EXPECT_EQ(left[0].duration_raw, 1.5);
    auto const right = lane_of(a, 2, 1);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0].id, fresh);
    EXPECT_EQ(right[0].start_time, 1.0);
    EXPECT_EQ(right[0].duration_raw, 0.5);
    EXPECT_EQ(right[0].buffer_start, 1.5);
    EXPECT_EQ(selected(after), (std::set<region_id>{ r2, fresh }));
}

TEST_F(splitting, near_an_end_or_again_at_the_same_point_nothing_splits)
{
    // 0.004 s is 0.008 beat after r1's start.
    auto const [a, after] = split({ 0 }, 0.004);
    EXPECT_EQ(a, d.a);
    // The region is selected even though it was not cut.
    EXPECT_EQ(selected(after), std::set<region_id>{ r1 });

    auto const [once, split_once] = split({ 0 }, 1.0);
    // Calls split_at directly, because split() would start again from the uncut d.a. At 1 s one
    // piece now ends and the other starts, so neither has anything to cut.
    auto const [twice, split_twice] = split_at(once, split_once, d.track_ids({ 0 }), 1.0, true);
    EXPECT_EQ(twice, once);
}

TEST_F(splitting, no_usable_track_leaves_an_empty_region_selection)
{
    for (auto const& tracks : { track_set{}, track_set{ test::id<track_id>(999) } }) {
        auto const [a, after] = split_at(d.a, e, tracks, 1.0, true);
        EXPECT_EQ(a, d.a);
        EXPECT_EQ(after.selection, selection{ region_selection{} });
    }
}

TEST_F(splitting, snaps_the_point_and_logs_tracks_without_a_region_there)
{
    // 1.1 s snaps to the grid line at 1 s (0.5 s steps); track 2 is empty.
    zan::test::log_capture log;
    auto const [a, after] = split({ 0, 2 }, 1.1, false);
    // The empty track does not stop the cut on track 0.
    EXPECT_EQ(lane_of(a, 1, 0).at(0).duration_raw, 1.0);
    auto const entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, spdlog::level::err);
    // The message gives the snapped time, not the 1.1 s asked for.
    EXPECT_EQ(entries[0].text, "Couldn't make a split at time point 1");
}

} // namespace
} // namespace zan::model
