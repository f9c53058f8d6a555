/*
 * Runs table-driven tests of clearing a beat range from a lane and of cutting one region at either
 * edge. Each row holds an input, a call's arguments and hand-derived expectations; one
 * parameterised test per table replays its rows. Clearing is checked on the remaining lane, the
 * returned position, the pieces reported to the listener and the random engine's final state, so a
 * changed number or order of id draws fails even where the geometry is right.
 */
#include "model/edit/clear_time.hpp"

#include "model/edit/region_cuts.hpp"
#include "tests/model/edit/lane_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zan::model {
namespace {

using test::piece;

struct cleared_piece
{
    // Index of the source region in the input lane, not in the result: a region that vanishes from
    // the result still reports its old index.
    std::size_t index = 0;
    // Pieces read id, start in beats, then seconds: duration, audio start, fade in, fade out. Id
    // -1 means the first id drawn from the engine, -2 the second.
    piece p;
};

// In the first row a 4 s region is cleared from beat 2 to 4, that is 1 s to 2 s. The left second
// keeps id 1, the inside piece draws the first id and the right 2 s draw the second. Fades shrink
// by what is cut off: the inside keeps 1.5 - 1.0 = 0.5 s of fade in and 2.5 - 2.0 = 0.5 s of fade
// out.
struct clear_case
{
    std::string name;
    double bpm = 120.0;
    std::vector<piece> lane;
    // Start and end are in beats. An end before the start, or one that is NaN, leaves the lane as
    // it was.
    double start = 0.0;
    double end = 0.0;
    // The 0.01 beat limit differs by case: a remainder of exactly 0.01 is dropped when a region
    // spans the range, but stays when only its head or tail is trimmed.
    std::vector<piece> result;
    // Equals the number of result regions that start before the range, so it is an insertion index
    // for material placed at the start.
    std::size_t position = 0;
    // A region wholly inside is handed over under its own id, even at 0.008 beats; a cut-out piece
    // of exactly 0.01 beats is not handed over.
    std::vector<cleared_piece> cleared;
    // Ids taken from the engine; pieces that are dropped take none.
    int draws = 0;
};

// Values derived by hand from the lane at the case's tempo (120 bpm: one
// beat is 0.5 s; 60 bpm: one beat is 1 s).
std::vector<clear_case> const clear_cases = {
    { "spanning_region_splits_into_left_inside_and_right_with_fades",
      120.0,
      { { 1, 0.0, 4.0, 0.0, 1.5, 2.5 } },
      2.0,
      4.0,
      { { 1, 0.0, 1.0, 0.0, 1.0, 0.0 }, { -2, 4.0, 2.0, 2.0, 0.0, 2.0 } },
      1,
      { { 0, { -1, 2.0, 1.0, 1.0, 0.5, 0.5 } } },
      2 },
    { "spanning_region_loses_a_left_remainder_of_0_005_beats",
      120.0,
      { { 1, 0.0, 1.0 }, { 2, 4.0, 4.0 } },
      4.005,
      8.0,
      { { 1, 0.0, 1.0 }, { -2, 8.0, 2.0, 2.0 } },
      1,
      { { 1, { -1, 4.005, 1.9975, 0.0025 } } },
      2 },
    { "region_reaching_past_the_end_keeps_its_tail_under_its_own_id",
      120.0,
      { { 1, 2.0, 2.0, 1.0, 0.5, 0.5 } },
      0.0,
      4.0,
      { { 1, 4.0, 1.0, 2.0, 0.0, 0.5 } },
      0,
      { { 0, { -1, 2.0, 1.0, 1.0, 0.5, 0.0 } } },
      1 },
    { "head_trimmed_short_region_inside_handed_over_tail_trimmed",
      120.0,
      { { 1, 0.0, 2.0 }, { 2, 5.0, 0.004 }, { 3, 7.0, 1.5 } },
      2.0,
      8.0,
      { { 1, 0.0, 1.0 }, { 3, 8.0, 1.0, 0.5 } },
      1,
      { { 0, { -1, 2.0, 1.0, 1.0 } }, { 1, { 2, 5.0, 0.004 } }, { 2, { -2, 7.0, 0.5 } } },
      2 },
    { "regions_are_measured_by_their_effective_length",
      120.0,
      { { 1, 0.0, 4.0 }, { 2, 2.0, 1.0 } },
      1.0,
      3.0,
      { { 1, 0.0, 0.5 }, { 2, 3.0, 0.5, 0.5 } },
      1,
      { { 0, { -1, 1.0, 0.5, 0.5 } }, { 1, { -2, 2.0, 0.5 } } },
      2 },
    { "spanning_region_drops_a_left_remainder_of_exactly_0_01_beats",
      60.0,
      { { 1, 0.0, 0.021 } },
      0.01,
      0.015,
      {},
      0,
      {},
      0 },
    { "spanning_region_drops_a_right_remainder_of_exactly_0_01_beats",
      60.0,
      { { 1, 0.0, 0.012 } },
      0.001,
      0.002,
      {},
      0,
      {},
      0 },
    { "tail_of_exactly_0_01_beats_stays",
      60.0,
      { { 1, 0.0, 0.012 } },
      0.0,
      0.002,
      { { 1, 0.002, 0.01, 0.002 } },
      0,
      {},
      0 },
    { "head_of_exactly_0_01_beats_stays",
      60.0,
      { { 1, 0.0, 0.021 } },
      0.01,
      0.05,
      { { 1, 0.0, 0.01 } },
      1,
      { { 0, { -1, 0.01, 0.011, 0.01 } } },
      1 },
    { "tail_under_0_01_beats_goes",
      120.0,
      { { 1, 2.0, 1.0025 } },
      0.0,
      4.0,
      {},
      0,
      { { 0, { -1, 2.0, 1.0 } } },
      1 },
    { "piece_of_exactly_0_01_beats_in_the_range_is_not_handed_over",
      60.0,
      { { 1, 0.0, 0.02 } },
      0.01,
      0.05,
      { { 1, 0.0, 0.01 } },
      1,
      {},
      0 },
    { "empty_lane", 120.0, {}, 0.0, 4.0, {}, 0, {}, 0 },
    { "every_region_ends_by_the_start",
      120.0,
      { { 1, 0.0, 1.0 }, { 2, 2.0, 0.5 } },
      3.0,
      6.0,
      { { 1, 0.0, 1.0 }, { 2, 2.0, 0.5 } },
      2,
      {},
      0 },
    { "end_before_start_changes_nothing",
      120.0,
      { { 1, 0.0, 1.0 }, { 2, 2.0, 4.0 } },
      5.0,
      3.0,
      { { 1, 0.0, 1.0 }, { 2, 2.0, 4.0 } },
      2,
      {},
      0 },
    { "nan_end_changes_nothing",
      120.0,
      { { 1, 0.0, 4.0 } },
      1.0,
      std::numeric_limits<double>::quiet_NaN(),
      { { 1, 0.0, 4.0 } },
      1,
      {},
      0 },
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; failures then show the row's name.
void PrintTo(clear_case const& c, std::ostream* os)
{
    *os << c.name;
}

class clearing : public ::testing::TestWithParam<clear_case>
{};

TEST_P(clearing, gives_the_derived_lane_position_pieces_and_ids)
{
    auto const& c = GetParam();
    auto const input = test::make_lane(c.lane);
    // Kept unchanged, so that the expected ids, both calls and the expected end state all start
    // from the same engine state.
    auto const before = util::random_engine{ 99 };
    auto const drawn = test::drawn_ids(before, c.draws + 1);

    auto engine = before;
    std::vector<std::pair<std::size_t, region>> seen;
    auto [result, position] =
      clear_time(engine, c.bpm, input, c.start, c.end, [&](std::size_t i, region const& r) {
          seen.emplace_back(i, r);
      });

    // Asserted rather than expected, because the loop below indexes both lists by this size.
    ASSERT_EQ(result.size(), c.result.size());
    for (std::size_t i = 0; i < result.size(); ++i)
        test::expect_piece(result[i], c.result[i], drawn);
    EXPECT_EQ(position, c.position);
    ASSERT_EQ(seen.size(), c.cleared.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, c.cleared[i].index);
        test::expect_piece(seen[i].second, c.cleared[i].p, drawn);
    }
    // Catches a surplus draw that no returned id would reveal.
    EXPECT_EQ(engine, test::advanced(before, c.draws));

    // Without a listener the same ids are drawn.
    auto quiet = before;
    auto const [quiet_result, quiet_position] = clear_time(quiet, c.bpm, input, c.start, c.end);
    EXPECT_EQ(quiet_result, result);
    EXPECT_EQ(quiet_position, position);
    EXPECT_EQ(quiet, engine);
}

// The names become test names, which allow only letters, digits and underscores and must be
// unique; hence 0_005 for 0.005.
INSTANTIATE_TEST_SUITE_P(cases, clearing, ::testing::ValuesIn(clear_cases), [](auto const& info) {
    return info.param.name;
});

struct cut_case
{
    std::string name;
    // Chooses the edge to cut: true calls cut_region_end, false cut_region_start.
    bool at_end = true;
    double time = 0.0;
    // Beats by which the time's frame is shifted against the region's: time 5 with offset 1 cuts
    // at beat 4, leaving 2 beats or 1 s.
    double offset = 0.0;
    piece expected;
};

// The region starts at beat 2 and lasts 2 s (4 beats at 120 bpm).
piece const cut_input{ 1, 2.0, 2.0, 1.0, 0.5, 0.75 };

// Cutting the end at beat 5 removes 1 beat, 0.5 s, from both duration and fade out (0.75 to 0.25).
// Cutting the start at beat 3 also moves the audio start from 1.0 to 1.5 s and uses up the 0.5 s
// fade in. A fade shorter than the cut stops at 0.
std::vector<cut_case> const cut_cases = {
    { "end_moves_to_the_time_and_shortens_the_fade_out",
      true,
      5.0,
      0.0,
      { 1, 2.0, 1.5, 1.0, 0.5, 0.25 } },
    { "end_in_an_offset_frame_clamps_the_fade_out_at_0",
      true,
      5.0,
      1.0,
      { 1, 2.0, 1.0, 1.0, 0.5, 0.0 } },
    { "end_cut_of_0_005_beats_changes_nothing", true, 5.995, 0.0, cut_input },
    { "start_moves_to_the_time_and_into_the_audio",
      false,
      3.0,
      0.0,
      { 1, 3.0, 1.5, 1.5, 0.0, 0.75 } },
    { "start_cut_of_0_005_beats_changes_nothing", false, 2.005, 0.0, cut_input },
};

void PrintTo(cut_case const& c, std::ostream* os)
{
    *os << c.name;
}

class cutting_one_region : public ::testing::TestWithParam<cut_case>
{};

TEST_P(cutting_one_region, gives_the_derived_region)
{
    auto const& c = GetParam();
    auto const r = test::make_region(cut_input);
    auto const cut = c.at_end ? cut_region_end(120.0, r, c.time, c.offset)
                              : cut_region_start(120.0, r, c.time, c.offset);
    // No drawn ids are needed, since a cut region keeps its own id.
    test::expect_piece(cut, c.expected, {});
}

INSTANTIATE_TEST_SUITE_P(cases,
                         cutting_one_region,
                         ::testing::ValuesIn(cut_cases),
                         [](auto const& info) { return info.param.name; });

} // namespace
} // namespace zan::model
