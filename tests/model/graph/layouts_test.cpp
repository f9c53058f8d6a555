/*
 * Checks the plain geometry used for drawing a graph: sections placed on a circle, a spiral of
 * starting positions, the rectangle around a set of points, and a shift to a new origin.
 * circle_layout works from a graph with a display order, while the rectangle and the shift take
 * positions keyed by section. get_initial_position needs only an index, and its cases cover
 * repeated calls, large indices, a second thread and indices past the bound.
 */
#include "model/graph/layouts.hpp"
#include "tests/model/graph/graph_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <thread>

namespace zan::model {
namespace {

using test::graph_builder;
using test::sid;

using test::a, test::b, test::c, test::d;

void expect_point_near(point_t p, double x, double y, double tolerance)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
}

TEST(circle_layout, places_sections_in_display_order)
{
    auto ordered = section_graph_ordered{};
    ordered.graph = graph_builder{}.add(a, 1).add(b, 1).add(c, 1).add(d, 1).graph();
    ordered.section_order = { c, a, d, b };
    auto const points = circle_layout(ordered, 100.0, 0.0);
    ASSERT_EQ(points.size(), 4u);
    // Four sections give steps of a quarter turn, starting at angle 0 with c, the first in the
    // order. The tolerance is needed because 100 * cos(pi / 2) comes out near 6e-15 and not as 0.
    expect_point_near(points.at(c), 100, 0, 1e-12);
    expect_point_near(points.at(a), 0, 100, 1e-12);
    expect_point_near(points.at(d), -100, 0, 1e-12);
    expect_point_near(points.at(b), 0, -100, 1e-12);
}

TEST(circle_layout, angle_step_follows_vertex_count_and_skips_unordered_sections)
{
    auto ordered = section_graph_ordered{};
    ordered.graph = graph_builder{}.add(a, 1).add(b, 1).add(c, 1).add(d, 1).graph();
    ordered.section_order = { a, b };
    auto const points = circle_layout(ordered, 10.0, std::numbers::pi / 2);
    ASSERT_EQ(points.size(), 2u);
    // The step is a quarter turn, from the four vertices and not from the two ordered sections: a
    // sits at 90 degrees and b at 180. Dividing by the order's length would put b at (0, -10). c
    // and d get no point at all.
    expect_point_near(points.at(a), 0, 10, 1e-12);
    expect_point_near(points.at(b), -10, 0, 1e-12);
}

TEST(circle_layout, empty_vertex_table_steps_by_the_order_length)
{
    auto ordered = section_graph_ordered{};
    ordered.section_order = { a, b };
    auto const points = circle_layout(ordered, 10.0, 0.0);
    ASSERT_EQ(points.size(), 2u);
    // With no vertices to count, the two ordered sections are half a turn apart. They get points
    // although the graph does not contain them.
    expect_point_near(points.at(a), 10, 0, 1e-12);
    expect_point_near(points.at(b), -10, 0, 1e-12);
}

TEST(initial_position, follows_the_spiral)
{
    // The first two points are compared exactly, so even a change in the last digit shows. They
    // lie 30 and 210 units from the origin.
    EXPECT_EQ(get_initial_position(0), (point_t{ 22.61706763029914, 19.709597961563674 }));
    EXPECT_EQ(get_initial_position(1), (point_t{ -0.6638557596686885, 209.9989507010222 }));
    expect_point_near(get_initial_position(2), -163.5463, 169.7464, 1e-4);
    expect_point_near(get_initial_position(3), -257.1164, 27.8786, 1e-4);
}

TEST(initial_position, grows_past_the_first_fill)
{
    auto const p512 = get_initial_position(512);
    auto const p513 = get_initial_position(513);
    auto const p514 = get_initial_position(514);
    auto const p2000 = get_initial_position(2000);
    EXPECT_TRUE(std::isfinite(p2000.x) && std::isfinite(p2000.y));
    // Successive points lie about 180 units apart along the spiral.
    for (auto [from, to] : { std::pair{ p512, p513 }, std::pair{ p513, p514 } }) {
        auto const step = std::hypot(to.x - from.x, to.y - from.y);
        EXPECT_GT(step, 170.0);
        EXPECT_LT(step, 190.0);
    }
    // Asked for again after index 2000, to show that reaching further out leaves earlier points as
    // they were.
    EXPECT_EQ(get_initial_position(514), p514);
}

TEST(initial_position, an_index_past_the_bound_is_refused)
{
    // The bound is exclusive: the index just below it works and the bound itself throws. The
    // largest 64-bit value is tried as well, since adding one to it would wrap to 0.
    EXPECT_NO_THROW(get_initial_position(max_initial_positions - 1));
    for (auto const n : { max_initial_positions, std::numeric_limits<std::uint64_t>::max() })
        EXPECT_THROW(get_initial_position(n), std::out_of_range) << n;
}

TEST(initial_position, each_thread_starts_its_own_cache)
{
    // This thread goes far along the spiral first; the new thread must still get the same points
    // from the beginning.
    get_initial_position(3000);
    auto first = point_t{};
    auto fourth = point_t{};
    // Joined at once, so both points are written before they are read below.
    std::thread{
        [&] {
            first = get_initial_position(0);
            fourth = get_initial_position(3);
        }
    }.join();
    EXPECT_EQ(first, (point_t{ 22.61706763029914, 19.709597961563674 }));
    expect_point_near(fourth, -257.1164, 27.8786, 1e-4);
}

TEST(enclosing_rect, covers_the_points)
{
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    auto const inf = std::numeric_limits<double>::infinity();
    struct row
    {
        layout_positions positions;
        point_t low;
        point_t high;
    };
    // Each coordinate is judged by itself. From (1, 1), (NaN, -5) and (2, NaN), x runs from 1 to 2
    // and y from -5 to 1, so a point with one bad coordinate still counts with the other. Infinite
    // values are passed over in the same way. If nothing finite is left, both corners are the
    // origin, as for no points at all.
    auto const rows = {
        row{ {}, { 0, 0 }, { 0, 0 } },
        row{ { { a, { 3, -2 } } }, { 3, -2 }, { 3, -2 } },
        row{ { { a, { 3, -2 } }, { b, { -1, 4 } }, { c, { 0, 10 } } }, { -1, -2 }, { 3, 10 } },
        row{ { { a, { 1, 1 } }, { b, { nan, -5 } }, { c, { 2, nan } } }, { 1, -5 }, { 2, 1 } },
        // The first point no number: the corners come from the others.
        row{ { { a, { nan, nan } }, { b, { 3, -2 } }, { c, { -1, 4 } } }, { -1, -2 }, { 3, 4 } },
        row{ { { a, { inf, 1 } }, { b, { 3, -inf } } }, { 3, 1 }, { 3, 1 } },
        row{ { { a, { nan, nan } } }, { 0, 0 }, { 0, 0 } },
    };
    for (auto const& r : rows) {
        auto const [low, high] = get_enclosing_rect(r.positions);
        EXPECT_EQ(low, r.low);
        EXPECT_EQ(high, r.high);
    }
}

TEST(move_to_zero, subtracts_the_origin)
{
    // a lies on the new origin and becomes (0, 0); b becomes (-2 - 10, 7.5 - 5).
    auto const moved = move_to_zero({ 10, 5 }, { { a, { 10, 5 } }, { b, { -2, 7.5 } } });
    EXPECT_EQ(moved, (layout_positions{ { a, { 0, 0 } }, { b, { -12, 2.5 } } }));
}

} // namespace
} // namespace zan::model
