/*
 * Checks a self-organising layout that scatters sections in a disc and then draws linked ones
 * together step by step. gursoy_atun_layout_iterate takes a layout state and the arguments and
 * returns a new state; one that is already marked done passes through as it is. The cases cover
 * tiny graphs, repeatability, extreme iteration counts and radii, and agreement with Boost's own
 * layout for the same seed. Most of them share the chain of four sections made by chain_args.
 */
#include "model/graph/gursoy_atun_layout.hpp"
#include "tests/model/graph/graph_builder.hpp"

#include <boost/graph/gursoy_atun_layout.hpp>
#include <boost/graph/topology.hpp>
#include <boost/random/mersenne_twister.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace zan::model {
namespace {

using test::graph_builder;
using test::sid;

using test::a, test::b, test::c, test::d;
// Not a section of the chain graph, so its position shows what happens to entries the graph does
// not know.
section_id const outside = sid(9);

// Arguments for the chain a -> b -> c -> d in a disc of radius 100, with the seed left at its
// default. The iteration count is handed on unchecked, so that zero, negative and huge values
// reach the layout itself.
gursoy_atun_args chain_args(std::int32_t iterations)
{
    auto args = gursoy_atun_args{};
    args.graph = graph_builder{}
                   .add(a, 1)
                   .add(b, 1)
                   .add(c, 1)
                   .add(d, 1)
                   .edge(a, b)
                   .edge(b, c)
                   .edge(c, d)
                   .graph();
    args.radius = 100.0;
    args.gridWidth = 1000.0;
    args.gridHeight = 1000.0;
    args.iterations = iterations;
    return args;
}

bool finite_and_inside(point_t p, double radius)
{
    // The 1e-9 takes up rounding for a point on the rim of the disc.
    return std::isfinite(p.x) && std::isfinite(p.y) && std::hypot(p.x, p.y) <= radius + 1e-9;
}

TEST(gursoy_atun_layout, done_state_comes_back_unchanged)
{
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    auto const state = layout_state{ { { a, { nan, 1 } }, { outside, { 2, 3 } } }, true };
    auto const out = gursoy_atun_layout_iterate(state, chain_args(50));
    EXPECT_TRUE(out.done);
    EXPECT_EQ(out.positions.size(), 2u);
    // NaN is not equal to itself, so this coordinate needs isnan instead of a comparison.
    EXPECT_TRUE(std::isnan(out.positions.at(a).x));
    EXPECT_EQ(out.positions.at(outside), (point_t{ 2, 3 }));
}

TEST(gursoy_atun_layout, trivial_graphs)
{
    auto args = chain_args(50);
    args.graph = graph_builder{}.add(a, 1).graph();
    auto const start = layout_state{ { { a, { 5, 5 } }, { outside, { 1, 1 } } }, false };
    // A lone section goes to the centre, and the entry for outside is dropped. In the larger graph
    // of the next test such an entry stays.
    EXPECT_EQ(gursoy_atun_layout_iterate(start, args), (layout_state{ { { a, { 0, 0 } } }, true }));
    args.graph = {};
    EXPECT_EQ(gursoy_atun_layout_iterate(start, args), (layout_state{ {}, true }));
}

TEST(gursoy_atun_layout, equal_arguments_give_equal_layouts_and_other_entries_stay)
{
    auto const first = gursoy_atun_layout_iterate(
      { { { a, { 1, 1 } }, { outside, { 7, 8 } } }, false }, chain_args(200));
    auto const second = gursoy_atun_layout_iterate({}, chain_args(200));
    EXPECT_TRUE(first.done);
    EXPECT_EQ(first.positions.at(outside), (point_t{ 7, 8 }));
    // The first run was given a position for a and the second was given none. Equal results show
    // that old positions of the graph's own sections have no influence; only the foreign entry is
    // carried over, and it is erased before comparing.
    EXPECT_EQ(first.positions.erase(outside), second.positions);
    for (auto const id : { a, b, c, d })
        EXPECT_TRUE(finite_and_inside(first.positions.at(id), 100.0));
}

TEST(gursoy_atun_layout, few_iterations_stay_finite_in_the_disc)
{
    // With no iterations the result is the random scatter alone, and a negative count has to give
    // the same.
    auto const scattered = gursoy_atun_layout_iterate({}, chain_args(0));
    auto const negative = gursoy_atun_layout_iterate({}, chain_args(-5));
    auto const one = gursoy_atun_layout_iterate({}, chain_args(1));
    auto const two = gursoy_atun_layout_iterate({}, chain_args(2));
    EXPECT_EQ(negative, scattered);
    for (auto const* layout : { &scattered, &one, &two }) {
        ASSERT_EQ(layout->positions.size(), 4u);
        for (auto const& [id, p] : layout->positions)
            EXPECT_TRUE(finite_and_inside(p, 100.0));
    }
    // One step starts from the same scatter and moves the winning section.
    EXPECT_NE(one, scattered);
}

// Boost's layout run on the section graph itself, positions kept by id.
struct by_id_positions
{
    using key_type = section_id;
    using value_type = boost::circle_topology<boost::random::mt19937>::point_type;
    using reference = value_type&;
    using category = boost::lvalue_property_map_tag;

    // Not owned: the map must outlive the layout call. Boost hands property maps around by value,
    // and through the pointer all copies write to the same map.
    std::map<section_id, value_type>* points;

    // The subscript creates a missing entry, so the map can start out empty.
    friend reference get(by_id_positions const& m, section_id const& k) { return (*m.points)[k]; }
    friend void put(by_id_positions const& m, section_id const& k, value_type const& v)
    {
        (*m.points)[k] = v;
    }
};

TEST(gursoy_atun_layout, matches_boost_on_the_section_graph_with_a_generator_from_the_seed)
{
    auto builder = graph_builder{};
    // A chain of 40 sections in which each fourth one also leads back to a quarter of its number,
    // such as 8 to 2 and 40 to 10. The shortcuts give the layout more to follow than a plain
    // chain.
    for (auto i = 1u; i <= 40; ++i) {
        builder.add(sid(i), 1);
        if (i > 1)
            builder.edge(sid(i - 1), sid(i));
        if (i % 4 == 0)
            builder.edge(sid(i), sid(i / 4));
    }
    // Radius 250 and 300 iterations are repeated in the Boost call below and have to stay the same
    // in both places.
    auto args = gursoy_atun_args{ builder.graph(), 250.0, 0.0, 0.0, 300 };
    auto const unseeded = gursoy_atun_layout_iterate({}, args);
    // The default seed is the generator's own default: unseeded results hold.
    for (auto const seed : { 5489u, 7u }) {
        args.seed = seed;
        auto const layout = gursoy_atun_layout_iterate({}, args);

        auto points = std::map<section_id, by_id_positions::value_type>{};
        // The topology draws from this generator and advances it, so each seed starts with a new
        // one.
        auto generator = boost::random::mt19937{ seed };
        auto const space = boost::circle_topology<boost::random::mt19937>{ generator, 250.0 };
        // Over the 300 steps the neighbourhood shrinks from the square root of the 40 sections to
        // 1, and the learning constant falls from 0.8 to 0.2. The dummy map means no edge weights,
        // so distances count edges. A change to any of these values in the layout breaks the
        // match.
        boost::gursoy_atun_layout(args.graph,
                                  space,
                                  by_id_positions{ &points },
                                  300,
                                  std::sqrt(40.0),
                                  1.0,
                                  0.8,
                                  0.2,
                                  get(boost::vertex_index, args.graph),
                                  boost::dummy_property_map());
        ASSERT_EQ(layout.positions.size(), 40u) << seed;
        // Compared without tolerance, so the order of the random draws and of the arithmetic has
        // to follow Boost exactly.
        for (auto const& [id, p] : points)
            EXPECT_EQ(layout.positions.at(id), (point_t{ p[0], p[1] })) << seed;
        // Seed 7 must give another layout, which shows that the seed really reaches the generator.
        EXPECT_EQ(layout == unseeded, seed == 5489u) << seed;
    }
}

TEST(gursoy_atun_layout, iteration_count_is_capped)
{
    auto const capped =
      gursoy_atun_layout_iterate({}, chain_args(std::numeric_limits<std::int32_t>::max()));
    EXPECT_EQ(capped, gursoy_atun_layout_iterate({}, chain_args(max_gursoy_atun_iterations)));
}

TEST(gursoy_atun_layout, a_radius_of_no_finite_size_moves_nothing)
{
    // Only a has a position, so the comparison below would also notice b, c or d being given one.
    auto const before = layout_state{ layout_positions{}.set(a, point_t{ 1, 2 }), false };
    for (auto const r : { std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity() }) {
        auto args = chain_args(50);
        args.radius = r;
        auto const after = gursoy_atun_layout_iterate(before, args);
        // The state is marked done even though nothing was placed, so passing it in again changes
        // nothing either.
        EXPECT_TRUE(after.done) << r;
        EXPECT_EQ(after.positions, before.positions) << r;
    }
}

} // namespace
} // namespace zan::model
