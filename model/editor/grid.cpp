/*
 * Turns a beat grid into a step length and derives new grids from old ones: fitted to a signature,
 * built from menu choices, or one step finer or coarser. The functions hold no state and return
 * new values. A division of 0 stands for no grid and 1 for a whole bar, so both are handled apart
 * from real divisions, and tuplets apply only from 2 upwards.
 */
#include "model/editor/grid.hpp"

#include "util/conversions.hpp"

#include <algorithm>
#include <cmath>

namespace zan::model {

namespace {

// A step this close to a whole number of beats counts as whole.
constexpr double whole_beat_tolerance = 1.0 / 128.0;

// Ratios that scale a step: one of 1 beat becomes 1.5 beats dotted and about 0.67 beats as a
// triplet.
constexpr tuplet dotted_tuplet{ 3, 2 };
constexpr tuplet triplet_tuplet{ 2, 3 };

bool plain_tuplet(tuplet const& t)
{
    return t == dotted_tuplet || t == triplet_tuplet;
}

bool has_tuplet(grid const& g)
{
    // Checking both numbers also keeps tuplet_ratio from dividing by zero.
    return g.tuplet.first > 0 && g.tuplet.second > 0;
}

double tuplet_ratio(grid const& g)
{
    return static_cast<double>(g.tuplet.first) / static_cast<double>(g.tuplet.second);
}

bool is_power_of_two(double x)
{
    int exponent = 0;
    // frexp gives a fraction from 0.5 up to 1, and exactly 0.5 only for powers of two: 8 is 0.5
    // times 2 to the 4th. Fractions such as 0.25 count as well.
    return x > 0.0 && std::isfinite(x) && std::frexp(x, &exponent) == 0.5;
}

// At most 64, and never below 2 where a division (not a bar) is meant.
std::int32_t limit_division(std::int32_t div)
{
    div = std::min(div, max_grid_division);
    // A result of 1 would change the meaning to a whole bar.
    return div < 3 ? 2 : div;
}

} // namespace

audio::beats_t grid_to_beats(signature const& sig, grid const& g)
{
    if (g.div <= 0 || sig.beats_per_bar <= 0 || sig.beat_unit <= 0)
        return 0.0;
    if (g.div == 1)
        return sig.beats_per_bar;
    // The beat unit converts from whole notes: in 6/8 a division of 4 is 8 / 4 = 2 beats.
    double step = sig.beat_unit * (1.0 / std::min(g.div, max_grid_division));
    if (has_tuplet(g))
        step *= tuplet_ratio(g);
    return step;
}

grid normalize_grid(signature const& sig, grid const& g)
{
    if (g.div < 2 || sig.beats_per_bar <= 0 || sig.beat_unit <= 0)
        return { std::clamp(g.div, 0, max_grid_division), {} };

    // The step in beats. A dotted half in 3/4 is 4 / 2 * 1.5 = 3 beats, which fills the bar and so
    // becomes division 1.
    double x = (1.0 / std::min(g.div, max_grid_division)) * sig.beat_unit;
    if (has_tuplet(g))
        x *= tuplet_ratio(g);

    // Truncated as a double: x can lie far outside the int range.
    if (static_cast<double>(sig.beats_per_bar) == std::trunc(x) &&
        std::abs(x - std::round(x)) < whole_beat_tolerance)
        return { 1, {} };

    if (has_tuplet(g)) {
        // The plain division with the same step. In 4/4, division 8 with a 2:1 tuplet has a step
        // of 1 beat, so the effective division is 4 and the tuplet can go.
        double effective = 1.0 / (x / sig.beat_unit);
        if (is_power_of_two(effective)) {
            // Capped while still a double, because a large tuplet ratio could exceed the integer
            // range in the cast.
            double capped = std::min(effective, static_cast<double>(max_grid_division));
            return { limit_division(static_cast<std::int32_t>(capped)), {} };
        }
    }
    // The division is at least 2 here, so the unsigned cast keeps its value.
    auto nearest = util::nearest_power_of_two(static_cast<std::uint32_t>(g.div));
    auto capped = static_cast<std::int32_t>(
      std::min<std::uint32_t>(nearest, static_cast<std::uint32_t>(max_grid_division)));
    return { limit_division(capped), g.tuplet };
}

grid make_grid(std::int32_t div, bool dotted, bool triplet)
{
    if (div >= 2 && dotted)
        return { div, dotted_tuplet };
    if (div >= 2 && triplet)
        return { div, triplet_tuplet };
    return { div, {} };
}

grid increase_grid_resolution(grid const& g)
{
    if (g.div < 0)
        return { 0, {} };
    if (g.div > max_grid_division)
        return { max_grid_division, {} };
    // Doubling would leave 0 at 0, so the step from no grid to a bar is made by hand.
    if (g.div == 0)
        return { 1, {} };
    if (g.div == max_grid_division)
        return g;
    auto const div = g.div * 2;
    return { div, plain_tuplet(g.tuplet) && div >= 2 ? g.tuplet : tuplet{} };
}

grid decrease_grid_resolution(grid const& g)
{
    if (g.div == 1)
        return { 0, {} };
    if (g.div == 0)
        return g;
    // From 4 upwards the half is still at least 2 and can carry a tuplet; 2 and 3 both become a
    // bar, which cannot.
    return { g.div / 2, plain_tuplet(g.tuplet) && g.div >= 4 ? g.tuplet : tuplet{} };
}

} // namespace zan::model
