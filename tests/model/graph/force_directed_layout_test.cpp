#include "model/graph/force_directed_layout.hpp"
#include "tests/model/graph/graph_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <vector>

namespace zan::model {
namespace {

using test::graph_builder;
using test::sid;

using test::a, test::b, test::c, test::d;
auto const nan = std::numeric_limits<double>::quiet_NaN();
auto const inf = std::numeric_limits<double>::infinity();

force_layout_args make_args(graph_builder const& builder,
                            force_layout_params params = {},
                            persist::flex_vector<section_id> order = {})
{
    auto const g = builder.graph();
    auto const info = make_graph_info(g);
    return force_layout_args{ g,
                              params,
                              info,
                              get_min_section_order_index(order, info.components),
                              make_per_component_map(info.components.component),
                              builder.f.transition_probabilities };
}

// The state with the given sections' positions, in vertex order.
force_layout_state state_of(force_layout_args const& args, layout_positions positions)
{
    return to_force_layout_state({ std::move(positions), false }, args);
}

TEST(force_layout_math, fast_pow_and_jitter_give_exact_values)
{
    EXPECT_EQ(fast_pow(4.0, 0.5), 1.9710073471069336);
    EXPECT_EQ(fast_pow(2.0, 2.0), 4.231937408447266);
    EXPECT_EQ(fast_pow(10.0, 2.0), 99.71099853515625);
    // Far out of range the upper word saturates instead of wrapping: the
    // largest pattern is a NaN, the smallest a negative zero.
    EXPECT_TRUE(std::isnan(fast_pow(1e300, 1e300)));
    EXPECT_EQ(fast_pow(4.0, -1e300), 0.0);

    EXPECT_EQ(jitter(0.0), -2.5);
    // 1000.0 has the bit pattern 0x408F400000000000, ending in ...376.
    EXPECT_DOUBLE_EQ(jitter(1000.0), 1000.0 + (-124.0 - 1000.0) * 0.005);
    // A negative pattern keeps the remainder's sign: -400 here.
    EXPECT_DOUBLE_EQ(jitter(-1.0), -1.0 + (-900.0 + 1.0) * 0.005);
}

TEST(force_layout_math, topology_and_sqrt_table)
{
    EXPECT_NEAR(fast_rectangle_topology(1000.0, 1000.0).min_distance_squared, 0.02, 1e-15);
    EXPECT_EQ(fast_rectangle_topology().min_distance_squared, 0.0);
    EXPECT_EQ(sqrt_table_g[0], 0.0);
    EXPECT_EQ(sqrt_table_g[81], 9.0);
    EXPECT_EQ(sqrt_table_g[999], std::sqrt(999.0));
}

TEST(force_layout_args, edges_take_the_larger_probability_of_both_directions)
{
    auto const args = make_args(
      graph_builder{}.add(a, 1).add(b, 1).add(c, 1).edge(a, b, 0.2f).edge(b, a, 0.6f).edge(c, c));
    auto const& g = *args.graph;
    ASSERT_EQ(boost::num_edges(g.adjacency), 2u);
    for (auto [it, end] = boost::edges(g.adjacency); it != end; ++it)
        EXPECT_EQ(boost::get(boost::edge_weight, g.adjacency, *it), 0.6f);
    EXPECT_EQ(g.vertices[g.vertex_of.at(a)].in_degree, 1u);
    EXPECT_EQ(g.vertices[g.vertex_of.at(b)].in_degree, 1u);
    EXPECT_EQ(g.vertices[g.vertex_of.at(c)].in_degree, 0u);
    EXPECT_EQ(g.components.size(), 2u);
}

TEST(force_layout_iterate, trivial_graphs_and_converged_states)
{
    auto const one =
      force_layout_iterate({ { { 5, 5 }, { 7, 7 } }, false }, make_args(graph_builder{}.add(a, 1)));
    EXPECT_EQ(one, (force_layout_state{ { { 0, 0 } }, true }));

    auto const none = force_layout_iterate({ { { 5, 5 } }, false }, make_args(graph_builder{}));
    EXPECT_EQ(none, (force_layout_state{ {}, true }));

    auto const args = make_args(graph_builder{}.add(a, 1).add(b, 1).add(c, 1));
    auto const settled = force_layout_state{ { { 1, 2 }, { 1, 2 }, { nan, 3 } }, true };
    auto const again = force_layout_iterate(settled, args);
    EXPECT_TRUE(again.converged);
    ASSERT_EQ(again.positions.size(), 3u);
    EXPECT_EQ(again.positions[0], (point_t{ 1, 2 }));
    EXPECT_EQ(again.positions[1], (point_t{ 1, 2 }));
    EXPECT_TRUE(std::isnan(again.positions[2].x));
}

// Two joined sections on the x axis, pushed apart so hard that they never
// settle: every pass moves each by exactly the current temperature.
double separation_after_one_call(double cooling_iterations, double cooling_temp)
{
    auto params = force_layout_params{};
    params.repulsion = 1e6;
    params.coolingIterations = cooling_iterations;
    params.coolingTemp = cooling_temp;
    auto const args = make_args(graph_builder{}.add(a, 1).add(b, 1).edge(a, b), params);
    auto const out =
      force_layout_iterate(state_of(args, { { a, { 400, 0 } }, { b, { 410, 0 } } }), args);
    EXPECT_FALSE(out.converged);
    auto const positions = from_force_layout_state(out, args).positions;
    EXPECT_EQ(positions.at(a).y, 0.0);
    EXPECT_EQ(positions.at(b).y, 0.0);
    // One component keeps its left edge, so the midpoint stays.
    EXPECT_NEAR(positions.at(a).x + positions.at(b).x, 810.0, 1e-9);
    return positions.at(b).x - positions.at(a).x;
}

TEST(force_layout_iterate, passes_cool_down_and_are_capped)
{
    struct row
    {
        double iterations;
        double temp;
        double growth;
    };
    // Defaults: passes at temperature 1, 0.95, ..., 0.05, together 10.5 per
    // section; the 21st pass finds the temperature at 0 and stops.
    // A huge count leaves the temperature at 1 for the default's 22 passes.
    // A count taken as 0 (none, not finite) gives one pass at the full
    // temperature.
    for (auto const& r : { row{ 20.0, 1.0, 21.0 },
                           row{ 1e17, 1.0, 44.0 },
                           row{ 1000.0, 1.0, 2.0 * (22.0 - 231.0 / 1000.0) },
                           row{ inf, 1.0, 2.0 },
                           row{ -1.0, 1.0, 2.0 },
                           row{ nan, 1.0, 2.0 },
                           row{ 0.0, 1.0, 2.0 },
                           row{ 20.0, nan, 0.0 },
                           row{ 20.0, inf, 0.0 },
                           row{ 20.0, -3.0, 0.0 } }) {
        SCOPED_TRACE(testing::Message() << r.iterations << " " << r.temp);
        EXPECT_NEAR(separation_after_one_call(r.iterations, r.temp), 10.0 + r.growth, 1e-9);
    }
}

TEST(force_layout_iterate, settles_when_displacements_are_small)
{
    auto const args = make_args(graph_builder{}.add(a, 1).add(b, 1).edge(a, b));
    auto state = state_of(args, { { a, { 400, 0 } }, { b, { 410, 0 } } });
    for (auto call = 0; call < 100 && !state.converged; ++call)
        state = force_layout_iterate(state, args);
    ASSERT_TRUE(state.converged);
    auto const& p = state.positions;
    EXPECT_GT(std::abs(p[1].x - p[0].x), 100.0);
}

TEST(force_layout_iterate, components_stand_in_a_row_centred_on_zero)
{
    auto params = force_layout_params{};
    params.coolingTemp = 0.0;
    auto const args =
      make_args(graph_builder{}.add(a, 1).add(b, 1).add(c, 1).add(d, 1).edge(a, b).edge(c, d),
                params,
                { c, d, a, b });
    auto const out = force_layout_iterate(
      state_of(args,
               { { a, { 0, 0 } }, { b, { 100, 0 } }, { c, { 1000, 500 } }, { d, { 1000, 800 } } }),
      args);
    EXPECT_FALSE(out.converged);
    // c and d come first (box 900..1100 × 400..900, tallest: 500); a and b's
    // box starts 50 right of it at 1150, so a lands 250 right of d.
    auto const positions = from_force_layout_state(out, args).positions;
    EXPECT_EQ(
      positions,
      (layout_positions{
        { c, { 1000, -150 } }, { d, { 1000, 150 } }, { a, { 1250, 0 } }, { b, { 1350, 0 } } }));
}

TEST(force_layout_iterate, infinite_coordinate_raises_overflow)
{
    auto const args = make_args(graph_builder{}.add(a, 1).add(b, 1).edge(a, b));
    auto const start = state_of(args, { { a, { inf, 0 } }, { b, { 0, 0 } } });
    try {
        force_layout_iterate(start, args);
        FAIL() << "no error";
    } catch (std::overflow_error const& e) {
        EXPECT_STREQ(e.what(),
                     "Error in function boost::math::hypot<double>(double,double): Overflow Error");
    }
}

// Two components: a chain with skips (sections entered twice push with
// their own strength) and a pair; two sections start on the same point and
// a joined pair nearly so, which takes the nudging paths of both passes.
// The positions after three calls are held bit for bit: a faster pass must
// compute what the plain one did (the values are the plain one's). A
// strongly negative attraction power puts the coarse power of some edges out
// of the int range, so that it saturates; a huge grid makes its least
// distance wider than a nudge, so joined sections stay close enough for the
// attraction's own nudge.
TEST(force_layout_iterate, repeats_its_positions_bit_for_bit)
{
    auto builder = graph_builder{};
    for (auto i = 1u; i <= 8; ++i)
        builder.add(sid(i), 1);
    for (auto i = 1u; i < 6; ++i)
        builder.edge(sid(i), sid(i + 1), 0.2f * static_cast<float>(i));
    builder.edge(sid(1), sid(3), 0.7f).edge(sid(2), sid(4)).edge(sid(3), sid(6), 0.4f);
    builder.edge(sid(6), sid(3), 0.9f).edge(sid(4), sid(6), 0.6f).edge(sid(7), sid(8), 0.5f);
    auto start = random_layout(builder.graph(), 1000.0, 1000.0, [] { return std::uint32_t{ 42 }; });
    start = start.set(sid(5), start.at(sid(4))).set(sid(8), start.at(sid(7)));
    start = start.set(sid(2), { start.at(sid(1)).x + 0.01, start.at(sid(1)).y });

    struct row
    {
        double attraction_power;
        layout_positions expected;
        double grid = 1000.0;
    };
    auto const rows = std::vector<row>{
        { 2.0,
          { { sid(1), { 0x1.ab5ba9579380dp+10, -0x1.790ce389a5b1dp+7 } },
            { sid(2), { 0x1.bb4d91272665bp+10, -0x1.55f5868b456e4p+7 } },
            { sid(3), { 0x1.6e3c518b1f2b8p+10, -0x1.14d0d81a0bbd8p+8 } },
            { sid(4), { 0x1.6ffb532f3e06fp+10, -0x1.e2636d5f3cd53p+4 } },
            { sid(5), { 0x1.76378c5071127p+10, -0x1.29572ec38adc6p+6 } },
            { sid(6), { 0x1.1abbcfc3fef8p+10, 0x1.14d0d81a0bbd9p+8 } },
            { sid(7), { 0x1.979f6f0a005a1p+9, -0x1.453549976ae8fp+3 } },
            { sid(8), { 0x1.b8779f87fdfp+9, 0x1.453549976ae87p+3 } } } },
        { -400.0,
          { { sid(1), { 0x1.ab0dc7fec366dp+10, -0x1.6832bbeaf4fe1p+7 } },
            { sid(2), { 0x1.acc47e76a430ap+10, -0x1.649f32f49b45ap+7 } },
            { sid(3), { 0x1.66c9dd21e59c3p+10, -0x1.14f7566cb42f8p+8 } },
            { sid(4), { 0x1.67861b005f74ap+10, -0x1.e1909df220408p+5 } },
            { sid(5), { 0x1.690e5066538b8p+10, -0x1.d0f4573cfbaa8p+5 } },
            { sid(6), { 0x1.137309ffc5de7p+10, 0x1.14f7566cb42f8p+8 } },
            { sid(7), { 0x1.a630fa92728d3p+9, -0x1.25abb1b1561cp+0 } },
            { sid(8), { 0x1.a9e613ff8bbcep+9, 0x1.25abb1b15618p+0 } } } },
        { 2.0,
          { { sid(1), { 0x1.863c01f9655a1p+10, -0x1.510db4371d84bp+7 } },
            { sid(2), { 0x1.5fe40e2e76b35p+10, -0x1.10765fe0a5142p+8 } },
            { sid(3), { 0x1.3a539d6e1fbadp+10, -0x1.309b34ed1d65p+8 } },
            { sid(4), { 0x1.3dc13efe5c33dp+10, -0x1.08f70c65c6493p+6 } },
            { sid(5), { 0x1.1c183a82a3802p+10, -0x1.4f64dfa169438p+7 } },
            { sid(6), { 0x1.fb269ad16c5e6p+9, 0x1.309b34ed1d651p+8 } },
            { sid(7), { 0x1.7e269ad16c5e6p+9, 0x1.cc9b6a4c37a0bp+5 } },
            { sid(8), { 0x1.391da20280285p+9, -0x1.cc9b6a4c37a07p+5 } } },
          1e6 },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(testing::Message() << r.attraction_power << " " << r.grid);
        auto params = force_layout_params{};
        params.attractionPower = r.attraction_power;
        params.gridWidth = r.grid;
        params.gridHeight = r.grid;
        auto const args = make_args(builder, params, { sid(7), sid(1) });
        auto state = state_of(args, start);
        for (auto call = 0; call < 3; ++call)
            state = force_layout_iterate(state, args);
        EXPECT_FALSE(state.converged);
        EXPECT_EQ(from_force_layout_state(state, args).positions, r.expected);
    }
}

// Whichever edge has the infinite end, alone or beside another, the
// distance's overflow error comes out.
TEST(force_layout_iterate, an_infinite_end_of_any_edge_raises_overflow)
{
    auto const args = make_args(
      graph_builder{}.add(a, 1).add(b, 1).add(c, 1).add(d, 1).edge(a, b).edge(b, c).edge(c, d));
    for (auto const& id : { a, b, c, d }) {
        for (auto const& far : { point_t{ inf, 0 }, point_t{ 0, -inf } }) {
            SCOPED_TRACE(testing::Message() << id.value.words[0] << " " << far.x << " " << far.y);
            auto positions = layout_positions{
                { a, { 0, 0 } }, { b, { 100, 0 } }, { c, { 0, 100 } }, { d, { 100, 100 } }
            };
            EXPECT_THROW(force_layout_iterate(state_of(args, positions.set(id, far)), args),
                         std::overflow_error);
        }
    }
}

TEST(force_layout_state_conversion, keeps_every_vertex_and_only_vertices)
{
    auto const args = make_args(graph_builder{}.add(a, 1).add(b, 1).add(c, 1));
    auto const& vertex_of = args.graph->vertex_of;
    // The section at the last index, alone in the map, must survive.
    auto last = a;
    for (auto const& [id, index] : vertex_of)
        if (index == 2)
            last = id;
    auto const state =
      to_force_layout_state({ { { last, { 7, 8 } }, { d, { 1, 1 } } }, true }, args);
    EXPECT_TRUE(state.converged);
    ASSERT_EQ(state.positions.size(), 3u);
    auto const back = from_force_layout_state(state, args);
    EXPECT_TRUE(back.done);
    auto expected = layout_positions{ { a, {} }, { b, {} }, { c, {} } }.set(last, { 7, 8 });
    EXPECT_EQ(back.positions, expected);

    // A state kept from a larger graph maps only the vertices that exist.
    auto const longer =
      force_layout_state{ { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 5 } }, false };
    EXPECT_EQ(from_force_layout_state(longer, args).positions.size(), 3u);
    auto const shorter = force_layout_state{ { { 1, 1 } }, false };
    EXPECT_EQ(from_force_layout_state(shorter, args).positions.size(), 1u);
}

TEST(random_layout, fills_the_middle_of_the_box_and_repeats_with_a_seed)
{
    auto builder = graph_builder{};
    for (auto i = 1u; i <= 200; ++i)
        builder.add(sid(i), 1);
    auto const g = builder.graph();
    auto const seven = [] { return std::uint32_t{ 7 }; };
    auto const points = random_layout(g, 1000.0, 500.0, seven);
    ASSERT_EQ(points.size(), 200u);
    auto distinct = std::set<std::pair<double, double>>{};
    for (auto const& [id, p] : points) {
        EXPECT_GE(p.x, 100.0);
        EXPECT_LT(p.x, 900.0);
        EXPECT_GE(p.y, 50.0);
        EXPECT_LT(p.y, 450.0);
        distinct.insert({ p.x, p.y });
    }
    EXPECT_EQ(distinct.size(), 200u);
    EXPECT_EQ(random_layout(g, 1000.0, 500.0, seven), points);
    EXPECT_NE(random_layout(g, 1000.0, 500.0, [] { return std::uint32_t{ 8 }; }), points);
    EXPECT_EQ(random_layout(g, 10.0, 10.0).size(), 200u);
}

} // namespace
} // namespace zan::model
