#include "model/editor/grid.hpp"

#include <gtest/gtest.h>

namespace zan::model {
namespace {

struct grid_case
{
    signature sig;
    grid in;
    double beats;
};

TEST(grid, grid_to_beats_gives_the_step_length)
{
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

} // namespace
} // namespace zan::model
