/*
 * Pins down grid arithmetic with tables of inputs and expected results. A grid is a division of
 * the whole note plus an optional tuplet ratio that scales the step, and a signature says how long
 * a bar and a beat are. The tests cover the step length in beats, the cleanup of a grid for a
 * signature, the building of menu grids, and the finer and coarser steps. Divisions are limited to
 * 64, and 0 stands for no grid.
 */
#include "model/editor/grid.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

namespace zan::model {
namespace {

struct grid_case
{
    signature sig;
    grid in;
    // Counted in the beat unit of the signature, so the same division gives 1.0 for an eighth in
    // 6/8 but 0.5 in 4/4.
    double beats;
};

TEST(grid, grid_to_beats_gives_the_step_length)
{
    // The step is beat_unit / div times the tuplet ratio: 4 / 8 * 2 / 3 gives 1/3. It is cut to
    // the bar, so a dotted whole note in 3/4 gives 3 beats and not 6. A ratio containing 0 is
    // ignored, 100 counts as 64, and a division or signature part of 0 yields 0 instead of a
    // division by zero.
    grid_case const cases[] = {
        { { 4, 4 }, { 4, {} }, 1.0 },
        { { 4, 4 }, { 8, {} }, 0.5 },
        { { 4, 4 }, { 1, {} }, 4.0 },
        { { 3, 4 }, { 1, { 3, 2 } }, 3.0 },
        { { 6, 8 }, { 8, {} }, 1.0 },
        { { 6, 8 }, { 4, {} }, 2.0 },
        { { 4, 4 }, { 8, { 2, 3 } }, 1.0 / 3.0 },
        { { 4, 4 }, { 8, { 0, 3 } }, 0.5 },
        { { 4, 4 }, { 100, {} }, 0.0625 },
        { { 4, 4 }, { 0, {} }, 0.0 },
        { { 4, 4 }, { -4, {} }, 0.0 },
        { { 0, 4 }, { 4, {} }, 0.0 },
        { { 4, 0 }, { 4, {} }, 0.0 },
    };
    for (auto const& c : cases)
        EXPECT_DOUBLE_EQ(grid_to_beats(c.sig, c.in), c.beats)
          << c.sig.beats_per_bar << "/" << c.sig.beat_unit << " div " << c.in.div;
}

struct normalize_case
{
    signature sig;
    grid in;
    grid out;
};

TEST(grid, normalize_grid_gives_a_valid_grid_for_the_signature)
{
    // The tuplet folds into the division when the result is a plain power of two: 8 with { 2, 1 }
    // has an effective division of 8 * 1 / 2 = 4. Ratios such as { 3, 2 } stay unless the step
    // outgrows the bar. The last row uses the largest signed 32-bit number, whose double no longer
    // fits in 32 bits.
    normalize_case const cases[] = {
        { { 4, 4 }, { 3, {} }, { 2, {} } }, // a tie goes to the lower power
        { { 4, 4 }, { 6, {} }, { 4, {} } },
        { { 4, 4 }, { 1, { 3, 2 } }, { 1, {} } },
        { { 4, 4 }, { 4, { 3, 2 } }, { 4, { 3, 2 } } },
        { { 4, 4 }, { 8, { 2, 1 } }, { 4, {} } },
        { { 2, 4 }, { 2, {} }, { 1, {} } }, // a half note fills the bar
        { { 4, 4 }, { -5, { 3, 2 } }, { 0, {} } },
        { { 4, 4 }, { 100, {} }, { 64, {} } },
        { { 4, 4 }, { 200, {} }, { 64, {} } },
        { { 4, 4 }, { 2, {} }, { 2, {} } },
        { { 4, 4 }, { 16, { 1, 4 } }, { 64, {} } }, // effective 64 collapses
        { { 4, 4 }, { 64, { 1, 4 } }, { 64, {} } }, // effective 256 is capped
        { { 3, 4 }, { 4, { 4, 1 } }, { 2, {} } },   // effective 1 is raised to 2
        { { 4, 4 }, { 4, { 4, 1 } }, { 1, {} } },   // four quarters fill the bar
        { { 4, 4 }, { 8, { 0, 3 } }, { 8, { 0, 3 } } },
        { { 0, 4 }, { 8, { 3, 2 } }, { 8, {} } },
        { { 7, 8 }, { 5, {} }, { 4, {} } },
        { { 4, 4 }, { 2, { 2147483647, 1 } }, { 2, { 2147483647, 1 } } }, // far beyond any bar
    };
    for (auto const& c : cases)
        EXPECT_EQ(normalize_grid(c.sig, c.in), c.out)
          << c.sig.beats_per_bar << "/" << c.sig.beat_unit << " div " << c.in.div << " ("
          << c.in.tuplet.first << "," << c.in.tuplet.second << ")";
}

// Leaving out the ratio gives { 0, 0 }, the same value as an empty tuplet.
grid steps(std::int32_t div, std::int32_t first = 0, std::int32_t second = 0)
{
    return grid{ div, { first, second } };
}

struct grid_step
{
    grid given, expected;
};

TEST(grid, the_menu_makes_dotted_and_triplet_grids_from_a_half_note_on)
{
    // Dotted wins when both flags are set. Divisions 1 and 0 get no tuplet, and 100 passes through
    // without being limited.
    for (auto const& [given, expected] : std::initializer_list<grid_step>{
           { steps(8, 3, 2), make_grid(8, true, true) },
           { steps(1), make_grid(1, true, false) },
           { steps(0), make_grid(0, false, true) },
           { steps(100), make_grid(100, false, false) },
           { steps(8, 2, 3), make_grid(8, false, true) },
           { steps(2, 2, 3), make_grid(2, false, true) },
         })
        EXPECT_EQ(given, expected) << given.div;
}

TEST(grid, a_finer_step_doubles_the_division_up_to_64_keeping_plain_tuplets)
{
    // Only the dotted and triplet ratios carry over, so { 5, 4 } is dropped on the way from 4 to
    // 8. At 64 the grid stays as it is, and a negative division becomes 0 and not 1.
    for (auto const& [given, expected] : std::initializer_list<grid_step>{
           { steps(0), steps(1) },
           { steps(1), steps(2) },
           { steps(4, 3, 2), steps(8, 3, 2) },
           { steps(32, 2, 3), steps(64, 2, 3) },
           { steps(64, 2, 3), steps(64, 2, 3) },
           { steps(4, 5, 4), steps(8) },
           { steps(100), steps(64) },
           { steps(-4), steps(0) },
         })
        EXPECT_EQ(increase_grid_resolution(given), expected) << given.div;
}

TEST(grid, a_coarser_step_halves_the_division_down_to_no_grid)
{
    // Halving is integer division, so 3 becomes 1 and 1 becomes 0. The triplet is lost at 1, in
    // line with the menu grids, which have no tuplet below a half note division.
    for (auto const& [given, expected] : std::initializer_list<grid_step>{
           { steps(64), steps(32) },
           { steps(4, 3, 2), steps(2, 3, 2) },
           { steps(2, 2, 3), steps(1) },
           { steps(1), steps(0) },
           { steps(0), steps(0) },
           { steps(3), steps(1) },
         })
        EXPECT_EQ(decrease_grid_resolution(given), expected) << given.div;
}

} // namespace
} // namespace zan::model
