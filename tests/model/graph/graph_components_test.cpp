/*
 * Checks how sections are grouped into connected and strongly connected components, and what is
 * derived from that grouping. The graph cases write a small graph with graph_builder and mostly
 * ask whether two sections share a number, not which number it is. The strong cases take two steps
 * in order: find_strong_components first, then compact_single_section_components with the
 * out-edges of the same graph. The remaining cases write the component map by hand and need no
 * graph.
 */
#include "model/graph/graph_components.hpp"
#include "tests/model/graph/graph_builder.hpp"

#include <gtest/gtest.h>

namespace zan::model {
namespace {

using test::graph_builder;
using test::sid;

using test::a, test::b, test::c, test::d, test::e;

TEST(graph_components, connected_components_ignore_edge_direction)
{
    // The arrows run a -> b <- c, so neither a nor c can reach the other along them; they share a
    // component only if edges are followed both ways. d -> e touches none of these sections and
    // makes the second component.
    auto const g = graph_builder{}
                     .add(a, 1.0)
                     .add(b, 1.0)
                     .add(c, 1.0)
                     .add(d, 1.0)
                     .add(e, 1.0)
                     .edge(a, b)
                     .edge(c, b)
                     .edge(d, e)
                     .graph();
    auto const info = find_components(g);
    EXPECT_EQ(info.count, 2u);
    EXPECT_EQ(info.component.at(a), info.component.at(b));
    EXPECT_EQ(info.component.at(a), info.component.at(c));
    EXPECT_EQ(info.component.at(d), info.component.at(e));
    EXPECT_NE(info.component.at(a), info.component.at(d));
}

TEST(graph_components, loop_keeps_its_number_and_single_sections_share_one)
{
    auto const g =
      graph_builder{}.add(a, 1.0).add(b, 1.0).add(c, 1.0).edge(a, b).edge(b, a).graph();
    auto const strong = compact_single_section_components(find_strong_components(g), g.edges.out);
    // One number for the loop of a and b, one for c, which lies on no loop.
    EXPECT_EQ(strong.count, 2u);
    EXPECT_EQ(strong.component.at(a), strong.component.at(b));
    ASSERT_TRUE(strong.single_section_component.has_value());
    EXPECT_EQ(strong.component.at(c), *strong.single_section_component);
    EXPECT_NE(strong.component.at(a), strong.component.at(c));
}

TEST(graph_components, self_loop_is_a_loop_of_its_own)
{
    auto const g = graph_builder{}
                     .add(a, 1.0)
                     .add(b, 1.0)
                     .add(c, 1.0)
                     .add(d, 1.0)
                     .edge(a, a)
                     .edge(b, c)
                     .edge(c, d)
                     .graph();
    // On its own, a is a strong component of one section just like b, c and d. The out-edges are
    // needed to tell them apart, as they show the loop a -> a. Four strong components thus shrink
    // to two: 0 for a and 1 shared by the chain.
    auto const strong = compact_single_section_components(find_strong_components(g), g.edges.out);
    EXPECT_EQ(strong.count, 2u);
    EXPECT_EQ(strong.component.at(a), 0u);
    EXPECT_EQ(strong.single_section_component, std::optional<std::uint64_t>{ 1 });
    for (auto id : { b, c, d })
        EXPECT_EQ(strong.component.at(id), 1u);
}

TEST(graph_components, all_loops_leave_no_single_section_number)
{
    auto const g = graph_builder{}.add(a, 1.0).add(b, 1.0).edge(a, a).edge(b, b).graph();
    auto const strong = compact_single_section_components(find_strong_components(g), g.edges.out);
    EXPECT_EQ(strong.count, 2u);
    // With every section on a loop no shared number is needed, so the optional stays empty instead
    // of naming an unused component.
    EXPECT_FALSE(strong.single_section_component.has_value());
    EXPECT_NE(strong.component.at(a), strong.component.at(b));
}

TEST(graph_components, min_section_order_index_per_component)
{
    auto const x = sid(10), y = sid(11), z = sid(12), lone = sid(13);
    auto const components =
      components_info{ 3, component_map{ { x, 0 }, { y, 1 }, { z, 0 }, { lone, 2 } } };
    // sid(99) has no component but still takes up position 1, so y is found at 2. z at 3 does not
    // replace the 0 that x gave component 0, and lone is not in the order, so component 2 gets no
    // entry.
    auto const order = persist::flex_vector<section_id>{ x, sid(99), y, z };
    EXPECT_EQ(get_min_section_order_index(order, components),
              (persist::map<std::uint64_t, std::uint64_t>{ { 0, 0 }, { 1, 2 } }));
}

TEST(graph_components, per_component_map_groups_sections)
{
    auto const grouped = make_per_component_map(component_map{ { a, 0 }, { b, 1 }, { c, 0 } });
    EXPECT_EQ(grouped,
              (persist::map<std::uint64_t, section_id_set>{ { 0, section_id_set{ a, c } },
                                                            { 1, section_id_set{ b } } }));
}

} // namespace
} // namespace zan::model
