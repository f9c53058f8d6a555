/*
 * Checks the queries that find regions in a lane and measure them, then the edits and texts for a
 * single region. Region starts are in beats while raw lengths are in seconds, so the tempo passed
 * to a query decides where a region ends. The helpers build lanes whose regions stand in ascending
 * start order. The edit tests hand a region and an action to update and compare the returned copy,
 * so one starting region can serve several cases.
 */
#include "model/arrangement/region_action.hpp"
#include "model/arrangement/region_queries.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zan::model {
namespace {

// At 60 bpm one second of audio lasts one beat, so lengths read the same in
// both units.
constexpr double bpm = 60.0;

// The id comes from the start in thousandths of a beat plus one, so a start of 2.0 gives 2001.
// Starts closer together than a thousandth can share an id, and a start must not be negative
// because it is cast to an unsigned integer.
region region_at(double start, double length)
{
    auto r = region{};
    r.id = region_id{ util::uuid{ { static_cast<std::uint64_t>(start * 1000) + 1, 1 } } };
    r.start_time = start;
    r.duration_raw = length;
    return r;
}

lane lane_of(std::vector<region> const& regions)
{
    return lane{ regions.begin(), regions.end() };
}

// Turns an iterator into a position that a failed check can print. The end iterator becomes the
// size of the lane, which is how "nothing found" appears in the tables below.
std::ptrdiff_t index_of(lane const& regions, lane_iterator it)
{
    return it - regions.begin();
}

// At 60 bpm the first region would run from beat 0 to 4, but the second starts at beat 2 and ends
// at 3. The member end is the index of regions.end(), so it must follow the number of regions.
class two_region_lane : public ::testing::Test
{
  protected:
    lane regions = lane_of({ region_at(0.0, 4.0), region_at(2.0, 1.0) });
    std::ptrdiff_t end = 2;
};

TEST_F(two_region_lane, region_is_cut_where_next_region_starts)
{
    EXPECT_DOUBLE_EQ(region_duration(regions, 0, bpm), 2.0);
    EXPECT_DOUBLE_EQ(region_duration(regions, 1, bpm), 1.0);
    EXPECT_DOUBLE_EQ(region_duration(regions, regions.begin() + 1, bpm), 1.0);
    EXPECT_DOUBLE_EQ(region_duration(regions, 2, bpm), 0.0);
    EXPECT_DOUBLE_EQ(region_duration(regions, 7, bpm), 0.0);
    // At 120 bpm the first region is 8 beats long uncut, yet the next start still limits it to 2.
    // The second has no follower, so its one second becomes the full 2 beats.
    EXPECT_DOUBLE_EQ(region_duration(regions, 0, 120.0), 2.0);
    EXPECT_DOUBLE_EQ(region_duration(regions, 1, 120.0), 2.0);
}

TEST_F(two_region_lane, lookups_find_regions_around_a_position)
{
    struct lookup_case
    {
        double beats;
        std::ptrdiff_t at, after, before;
    };
    // A region covers its start but not its end: beat 2 belongs to region 1 and beat 3 to none.
    // The after column accepts a region that is still running, as at 2.5, and goes by the cut end,
    // so region 0 is not returned at beat 2. The before column needs a start strictly earlier than
    // the position, hence end at 0.0 and 0 at 2.0.
    auto const cases = std::vector<lookup_case>{
        { -1.0, end, 0, end }, { 0.0, 0, 0, end },   { 1.99, 0, 0, 0 },     { 2.0, 1, 1, 0 },
        { 2.5, 1, 1, 1 },      { 3.0, end, end, 1 }, { 10.0, end, end, 1 },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(index_of(regions, region_at(regions, c.beats, bpm)), c.at) << c.beats;
        EXPECT_EQ(index_of(regions, region_after(regions, c.beats, bpm)), c.after) << c.beats;
        EXPECT_EQ(index_of(regions, region_before(regions, c.beats)), c.before) << c.beats;
        // In these seven rows the nearest region is the one that started before the position, so a
        // position ahead of the first start finds nothing.
        EXPECT_EQ(index_of(regions, region_nearest(regions, c.beats, bpm)), c.before) << c.beats;
    }
}

TEST(region_queries, empty_lane_has_no_regions_anywhere)
{
    auto const regions = lane{};
    EXPECT_EQ(region_at(regions, 0.0, bpm), regions.end());
    EXPECT_EQ(region_after(regions, 0.0, bpm), regions.end());
    EXPECT_EQ(region_before(regions, 5.0), regions.end());
    EXPECT_EQ(region_nearest(regions, 5.0, bpm), regions.end());
    // The end iterator refers to no region, so its duration has to be answered without reading
    // through it.
    EXPECT_DOUBLE_EQ(region_duration(regions, regions.end(), bpm), 0.0);
}

TEST(region_queries, region_starts_inside_only_a_hundredth_of_a_beat_before_the_end)
{
    EXPECT_FALSE(region_starts_inside_section(3.995, 4.0));
    EXPECT_TRUE(region_starts_inside_section(3.99, 4.0));
    EXPECT_TRUE(region_starts_inside_section(15.99, 16.0));
    EXPECT_FALSE(region_starts_inside_section(15.991, 16.0));
    EXPECT_FALSE(region_starts_inside_section(4.0, 4.0));
    EXPECT_FALSE(region_starts_inside_section(5.0, 4.0));
    // At 120 bpm a hundredth of a beat is 5 ms.
    EXPECT_TRUE(region_starts_inside_section(10.0, 10.0051, 120.0));
    // With a tempo given, both positions count as seconds: 5.1 ms before the end is inside, 4.9 ms
    // is not. Without one the limit is 0.01 in the unit of the arguments.
    EXPECT_FALSE(region_starts_inside_section(10.0, 10.0049, 120.0));
}

TEST(region_queries, overlapping_part_is_how_far_the_uncut_end_passes_the_next_start)
{
    // The first region ends at 4 and the next starts at 2, which leaves 2. A gap gives 0 instead
    // of a negative length, and at 30 bpm four seconds are only 2 beats, so the two just touch.
    EXPECT_DOUBLE_EQ(overlapping_part_duration(region_at(0, 4), region_at(2, 1), bpm), 2.0);
    EXPECT_DOUBLE_EQ(overlapping_part_duration(region_at(0, 1), region_at(2, 1), bpm), 0.0);
    EXPECT_DOUBLE_EQ(overlapping_part_duration(region_at(0, 4), region_at(2, 1), 30.0), 0.0);
}

// The map's set returns a changed copy, so the result is assigned back; a track listed twice would
// keep its last lane.
section section_of(double length, std::vector<std::pair<track_id, lane>> const& lanes)
{
    auto s = section{};
    s.duration = length;
    for (auto const& [track, regions] : lanes)
        s.regions = s.regions.set(track, regions);
    return s;
}

track_id track_number(std::uint64_t n)
{
    return track_id{ util::uuid{ { n, 0 } } };
}

TEST(region_queries, overhang_takes_last_region_starting_inside_that_ends_past_the_end)
{
    constexpr double tempo = 120.0; // 8 beats are 4 seconds
    auto at_tempo = [](double start, double beats) {
        // Converts a length in beats to the seconds a region stores: 8 beats at 120 bpm are 4.0.
        return region_at(start, beats * 60.0 / tempo);
    };
    auto const a = track_number(1);
    auto const b = track_number(2);
    auto const c = track_number(3);
    auto const d = track_number(4);

    auto const [length, overhangs] =
      duration_with_overhang(section_of(16.0,
                                        { { a, lane_of({ at_tempo(0, 4), at_tempo(12, 8) }) },
                                          { b, lane_of({ at_tempo(12, 8), at_tempo(16, 2) }) },
                                          { c, lane_of({ at_tempo(15.995, 8) }) },
                                          { d, lane_of({ at_tempo(4, 20) }) } }),
                             tempo);

    // The length is the furthest end among the overhanging regions: track a reaches 12 + 8 = 20
    // and track d reaches 4 + 20 = 24.
    EXPECT_DOUBLE_EQ(length, 24.0);
    ASSERT_EQ(overhangs.size(), 2u);
    EXPECT_DOUBLE_EQ(overhangs.at(a).start_time, 12.0);
    EXPECT_DOUBLE_EQ(overhangs.at(a).duration_raw, 8 * 60.0 / tempo);
    // Track b's region at 12 is cut to 4 beats by the one at 16, which itself
    // does not start inside the section.
    EXPECT_EQ(overhangs.count(b), 0u);
    // Starting 0.005 beat before the end is not starting inside.
    EXPECT_EQ(overhangs.count(c), 0u);
    EXPECT_DOUBLE_EQ(overhangs.at(d).duration_raw, 20 * 60.0 / tempo);
}

// A region ending exactly on the section end, 12 + 4 = 16, is no overhang, and an empty lane adds
// nothing.
TEST(region_queries, section_without_overhang_keeps_its_length)
{
    auto const [length, overhangs] = duration_with_overhang(
      section_of(
        16.0, { { track_number(1), lane_of({ region_at(12, 4) }) }, { track_number(2), lane{} } }),
      bpm);
    EXPECT_DOUBLE_EQ(length, 16.0);
    EXPECT_TRUE(overhangs.empty());
}

TEST(region_reducer, fades_are_clamped_to_the_region_and_leave_room_for_each_other)
{
    auto r = region_at(0.0, 4.0);
    r.fade_in_duration = 1.0;
    r.fade_out_duration = 2.0;
    struct fade_case
    {
        region_action action;
        double fade_in, fade_out;
    };
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    // The fade being set is clamped to 0..4 first, with NaN read as 0, and the other fade then
    // shrinks to the room left. Setting the fade in to 3 leaves 4 - 3 = 1, so the fade out drops
    // from 2 to 1.
    auto const cases = std::vector<fade_case>{
        { change_region_fade_in_action{ 6.0 }, 4.0, 0.0 },
        { change_region_fade_in_action{ -1.0 }, 0.0, 2.0 },
        { change_region_fade_in_action{ nan }, 0.0, 2.0 },
        { change_region_fade_in_action{ 3.0 }, 3.0, 1.0 },
        { change_region_fade_out_action{ 6.0 }, 0.0, 4.0 },
        { change_region_fade_out_action{ nan }, 1.0, 0.0 },
        { change_region_fade_out_action{ 3.5 }, 0.5, 3.5 },
    };
    for (auto const& c : cases) {
        auto const changed = update(r, c.action);
        EXPECT_DOUBLE_EQ(changed.fade_in_duration, c.fade_in) << describe(c.action, r);
        EXPECT_DOUBLE_EQ(changed.fade_out_duration, c.fade_out) << describe(c.action, r);
    }
}

TEST(region_reducer, edits_change_only_their_field)
{
    auto r = region_at(1.0, 4.0);
    // The group value is already 3, so the edit below shows that setting a group clears the flag
    // even when the number stays the same.
    r.group = { .use_pre_v7_semantics = true, .value = 3 };

    auto expected = r;
    expected.group.use_pre_v7_semantics = false;
    EXPECT_EQ(update(r, change_region_group_action{ 3 }), expected);

    expected = r;
    // The probability is stored as given, with no upper limit applied at 100.
    expected.probability = 250.0f;
    EXPECT_EQ(update(r, change_region_probability_action{ 250.0f }), expected);

    expected = r;
    expected.gain = 0.0f;
    EXPECT_EQ(update(r, change_region_gain_action{ 0.0f }), expected);

    expected = r;
    expected.mute = true;
    EXPECT_EQ(update(r, change_region_mute_action{ true }), expected);
}

TEST(region_reducer, undo_texts)
{
    auto const r = region{};
    EXPECT_EQ(describe(change_region_probability_action{ 49.6f }, r),
              "Change region probability to: 50");
    EXPECT_EQ(describe(change_region_gain_action{ 0.5f }, r), "Change region gain to: -6.02 dB");
    EXPECT_EQ(describe(change_region_mute_action{ true }, r), "Mute region");
    EXPECT_EQ(describe(change_region_mute_action{ false }, r), "Unmute region");
    EXPECT_EQ(describe(change_region_group_action{ 7 }, r), "Change region group to: 7");
    EXPECT_EQ(describe(change_region_fade_in_action{ 1.234 }, r),
              "Change region fade in to: 1.23 s");
    EXPECT_EQ(describe(change_region_fade_out_action{ 0.5 }, r),
              "Change region fade out to: 0.50 s");
}

TEST(region_reducer, gain_slider_spreads_plus_minus_30_db)
{
    // The slider position is (dB + 30) / 60. Gain 100 is 40 dB and is held at 1.0, but the low
    // side is not held: -45 dB gives -0.25 and gain 0 gives minus infinity.
    EXPECT_DOUBLE_EQ(region_gain_to_slider(1.0), 0.5);
    EXPECT_NEAR(region_gain_to_slider(std::pow(10.0, 15.0 / 20.0)), 0.75, 1e-12);
    EXPECT_DOUBLE_EQ(region_gain_to_slider(100.0), 1.0);
    EXPECT_NEAR(region_gain_to_slider(std::pow(10.0, -45.0 / 20.0)), -0.25, 1e-12);
    EXPECT_EQ(region_gain_to_slider(0.0), -std::numeric_limits<double>::infinity());

    EXPECT_DOUBLE_EQ(region_slider_to_gain(0.5), 1.0);
    EXPECT_NEAR(region_slider_to_gain(1.0), std::pow(10.0, 1.5), 1e-9);
    // The way back does limit the low side: positions below 0 and NaN both give the bottom, -30
    // dB.
    EXPECT_NEAR(region_slider_to_gain(-0.2), std::pow(10.0, -1.5), 1e-12);
    EXPECT_NEAR(region_slider_to_gain(region_gain_to_slider(2.0)), 2.0, 1e-12);
    EXPECT_NEAR(region_slider_to_gain(std::nan("")), std::pow(10.0, -1.5), 1e-12);
}

} // namespace
} // namespace zan::model
