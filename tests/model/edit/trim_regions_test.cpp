/*
 * Checks trimming a region's start, end or both to a cursor or a time selection, first through the
 * editing action and then through the trim functions themselves. Positions are in beats while
 * lengths and audio offsets are in seconds, so the expected numbers depend on the tempo. The
 * fixture's helpers set the selection, apply the action to the unchanged arrangement and return
 * the resulting lane. Later tests cover the shortest region that survives and how fades shrink.
 */
#include "model/edit/edit_regions.hpp"

#include "model/edit/trim_regions.hpp"
#include "tests/model/edit/region_family_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zan::model {
namespace {

using test::at;

// Section 1 (item 0, 120 bpm: one beat is 0.5 s). Track 0 holds r1 from
// beat 1 for 2 s (4 beats) of audio from 0 s; track 1 holds nothing.
struct trimming : test::region_family
{
    region_id r1 = d.add_region(1, 0, 1.0, 2.0, 1);

    void cursor_at(double beats)
    {
        // Track 1 is selected although it is empty, so every trim also meets a track with no
        // region under the cursor.
        e.selection = cursor{ d.track_ids({ 0, 1 }), at(1, 0, beats), 0 };
    }

    // Passing a later beat first gives a selection dragged backwards, with its start after its
    // end.
    void times(double from, double to)
    {
        e.selection =
          time_selection{ d.track_ids({ 0, 1 }), at(1, 0, from), at(1, 0, to), at(1, 0, from), 0 };
    }

    // Also checks that a trim leaves the editor as it was and adds nothing to track 1. The
    // fixture's arrangement is not replaced, so consecutive calls each begin with the full region.
    lane trimmed(edit_regions_action const& action) const
    {
        auto const [a, after] = apply(action);
        EXPECT_EQ(after, e);
        EXPECT_TRUE(lane_of(a, 1, 1).empty());
        return lane_of(a, 1, 0);
    }

    // The start is in beats, the buffer offset and length in seconds.
    static void expect_region(lane const& l,
                              region_id id,
                              double start,
                              double buffer,
                              double seconds)
    {
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].id, id);
        EXPECT_NEAR(l[0].start_time, start, 1e-12);
        EXPECT_NEAR(l[0].buffer_start, buffer, 1e-12);
        EXPECT_NEAR(l[0].duration_raw, seconds, 1e-12);
    }
};

TEST_F(trimming, a_cursor_trims_the_start_or_the_end_of_the_region_under_it)
{
    cursor_at(3.0);
    // The region spans beats 1 to 5. Moving its start to beat 3 skips 2 beats, or 1 s, of audio
    // and leaves 1 s.
    expect_region(trimmed(trim_region_start_to_selection{}), r1, 3.0, 1.0, 1.0);
    expect_region(trimmed(trim_region_end_to_selection{}), r1, 1.0, 0.0, 1.0);
}

TEST_F(trimming, a_time_selection_trims_at_its_earlier_and_later_edge_whichever_way_it_was_dragged)
{
    for (auto const backwards : { false, true }) {
        if (backwards)
            times(4.0, 2.0);
        else
            times(2.0, 4.0);
        expect_region(trimmed(trim_region_start_to_selection{}), r1, 2.0, 0.5, 1.5);
        expect_region(trimmed(trim_region_end_to_selection{}), r1, 1.0, 0.0, 1.5);
        // Both edges at once: 0.5 s is skipped up to beat 2, and beats 2 to 4 leave 1 s.
        expect_region(trimmed(trim_region_to_selection{}), r1, 2.0, 0.5, 1.0);
    }
}

TEST_F(trimming, less_than_0_01_beat_left_removes_the_region_and_0_01_stays)
{
    // 0.505 s is 1.01 beats from beat 0 of item 0.
    auto const r2 = d.add_region(1, 2, 0.0, 0.505, 2);
    refresh();
    struct trim_case
    {
        edit_regions_action action;
        double beats;
        bool stays;
    };
    // Each pair leaves 0.01 and then 0.005 beat: a start moved to 1.005 in a region of 1.01 beats
    // leaves 0.005, below the limit, and the region goes.
    std::vector<trim_case> const cases{
        { trim_region_start_to_selection{}, 1.0, true },
        { trim_region_start_to_selection{}, 1.005, false },
        { trim_region_end_to_selection{}, 0.01, true },
        { trim_region_end_to_selection{}, 0.005, false },
    };
    for (auto const& c : cases) {
        e.selection = cursor{ d.track_ids({ 2 }), at(1, 0, c.beats), 0 };
        auto const [a, after] = apply(c.action);
        auto const l = lane_of(a, 1, 2);
        ASSERT_EQ(l.size(), c.stays ? 1u : 0u) << c.action.index() << " at " << c.beats;
        if (c.stays) {
            EXPECT_EQ(l[0].id, r2);
            EXPECT_NEAR(l[0].duration_raw * 2.0, 0.01, 1e-12);
        }
    }
}

// The fade in is served first and the fade out gets what remains. With 1 s left, a 1 s fade in
// uses it all and the fade out drops to 0; with 0.25 s left, even the fade in is cut to that.
TEST_F(trimming, fades_keep_their_length_while_they_fit)
{
    change(1, 0, 0, [](region r) {
        r.fade_in_duration = 1.0;
        r.fade_out_duration = 0.5;
        return r;
    });
    cursor_at(3.0); // leaves 1 s
    auto const start = trimmed(trim_region_start_to_selection{});
    EXPECT_EQ(start[0].fade_in_duration, 1.0);
    EXPECT_EQ(start[0].fade_out_duration, 0.0);

    cursor_at(4.0); // leaves 1.5 s: a 1 s fade in and the rest of the fade out
    auto const end = trimmed(trim_region_end_to_selection{});
    EXPECT_EQ(end[0].fade_in_duration, 1.0);
    EXPECT_EQ(end[0].fade_out_duration, 0.5);
    cursor_at(1.5); // leaves 0.25 s
    auto const shorter = trimmed(trim_region_end_to_selection{});
    EXPECT_EQ(shorter[0].fade_in_duration, 0.25);
    EXPECT_EQ(shorter[0].fade_out_duration, 0.0);
}

TEST_F(trimming, the_trim_functions_leave_other_regions_and_a_missing_id_alone)
{
    auto const regions = region_table{ lane_of(d.a, 1, 0)[0] };
    EXPECT_EQ(trim_region_start_to_time(regions, test::id<region_id>(9), 3.0, 120.0), regions);
    EXPECT_EQ(trim_region_end_to_time(regions, test::id<region_id>(9), 3.0, 120.0), regions);
    // At another tempo the raw length in beats changes: 2 s at 60 bpm is 2 beats.
    auto const slow = trim_region_start_to_time(regions, r1, 2.5, 60.0).at(r1);
    EXPECT_EQ(slow.start_time, 2.5);
    // From beat 1 to 2.5 is 1.5 beats, which at 60 bpm is 1.5 s skipped, leaving 0.5 s of the 2 s.
    EXPECT_EQ(slow.buffer_start, 1.5);
    EXPECT_EQ(slow.duration_raw, 0.5);
    // At this tempo the region ends on beat 3, so a start moved there leaves nothing and the
    // region is taken out of the table.
    EXPECT_TRUE(trim_region_start_to_time(regions, r1, 3.0, 60.0).empty());

    // 0.01 s at 60 bpm is exactly the shortest region that stays.
    auto tiny = lane_of(d.a, 1, 0)[0];
    tiny.duration_raw = 0.01;
    auto const shortest = region_table{ tiny };
    // Trimming to the region's own start removes nothing, but the length left is still measured
    // against the limit, which it just meets.
    EXPECT_EQ(trim_region_start_to_time(shortest, r1, 1.0, 60.0).size(), 1u);
    EXPECT_EQ(trim_region_end_to_time(shortest, r1, 1.01, 60.0).size(), 1u);
}

} // namespace
} // namespace zan::model
