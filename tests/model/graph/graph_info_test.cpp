/*
 * Checks the statistics gathered for a section graph: vertex count, shortest and longest path, and
 * both kinds of components. Most cases call make_graph_info directly on a graph from
 * graph_builder. The last one goes through a flux reader, where a new graph is set on the state
 * and committed before the statistics are read again, and a counter in watch tells how often a
 * change was passed on.
 */
#include "lib/flux/commit.hpp"
#include "lib/flux/state.hpp"
#include "model/graph/graph_info.hpp"
#include "tests/model/graph/graph_builder.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

namespace zan::model {
namespace {

using test::graph_builder;
using test::sid;

using test::a, test::b, test::c;

TEST(graph_info, empty_graph_gives_the_default_statistics)
{
    auto const info = make_graph_info(section_graph{});
    EXPECT_EQ(info, graph_info{});
    EXPECT_EQ(info.vertex_count, 0u);
    EXPECT_EQ(info.shortest_path, shortest_path_result{ no_entry{} });
    EXPECT_EQ(info.longest_path, longest_path_result{ no_entry{} });
    EXPECT_EQ(info.components, components_info{});
    EXPECT_EQ(info.strong_components, strong_components_info{});
}

TEST(graph_info, gathers_paths_and_components)
{
    auto const g = graph_builder{}
                     .add(a, 1.0)
                     .add(b, 2.0)
                     .add(c, 1.0)
                     .start(a)
                     .edge(a, b)
                     .edge(b, b)
                     .to_end(b)
                     .graph();
    auto const info = make_graph_info(g);
    EXPECT_EQ(info.vertex_count, 3u);
    ASSERT_TRUE(std::holds_alternative<section_graph_path>(info.shortest_path));
    // 1000 ms for a plus 2000 ms for b. The loop on b adds nothing here, but it leaves the longest
    // path without a bound, hence graph_has_cycles below.
    EXPECT_EQ(std::get<section_graph_path>(info.shortest_path).duration, 3000);
    EXPECT_EQ(info.longest_path, longest_path_result{ graph_has_cycles{} });
    EXPECT_EQ(info.components.count, 2u);
    // b keeps a number of its own through its self-loop, while a and c lie on no loop and share
    // one. Without that sharing the count would be three.
    EXPECT_EQ(info.strong_components.count, 2u);
    EXPECT_EQ(info.strong_components.component.at(a), info.strong_components.component.at(c));
}

TEST(graph_info, negative_section_length_reports_no_path_instead_of_throwing)
{
    // Set up before the statistics are made, so that the message logged on the way can be found at
    // the end.
    auto const log = zan::test::log_capture{};
    auto const g = graph_builder{}.add(a, 1.0).add(b, -2.0).start(a).edge(a, b).to_end(b).graph();
    auto const info = make_graph_info(g);
    // The edge into b weighs -2000, which makes run_dijkstra throw. Here that becomes a missing
    // shortest path and an empty longest one, and the counts are still filled in.
    EXPECT_EQ(info.shortest_path, shortest_path_result{ no_path_from_entry_to_exit{} });
    EXPECT_EQ(info.longest_path, longest_path_result{ section_graph_path{} });
    EXPECT_EQ(info.vertex_count, 2u);
    EXPECT_EQ(info.components.count, 1u);
    EXPECT_TRUE(log.contains("section graph has no valid path"));
}

TEST(graph_info, stats_reader_survives_a_negative_length_and_recovers)
{
    auto const log = zan::test::log_capture{};
    auto state = flux::make_state(graph_builder{}.add(a, 1.0).start(a).graph());
    auto stats = make_graph_stats_reader(state);
    auto changes = 0;
    stats.watch([&] { ++changes; });
    EXPECT_EQ(std::get<section_graph_path>(stats->shortest_path).duration, 1000);

    // b has no transition of its own and so counts as an exit without to_end; only its negative
    // length spoils the path.
    state.set(graph_builder{}.add(a, 1.0).add(b, -1.0).start(a).edge(a, b).graph());
    ASSERT_NO_THROW(flux::commit(state));
    EXPECT_EQ(stats->shortest_path, shortest_path_result{ no_path_from_entry_to_exit{} });

    // Another graph with the same statistics is not passed on.
    state.set(graph_builder{}.add(a, 1.0).add(b, -3.0).start(a).edge(a, b).graph());
    flux::commit(state);
    EXPECT_EQ(changes, 1);

    state.set(graph_builder{}.add(a, 1.0).add(b, 1.0).start(a).edge(a, b).graph());
    flux::commit(state);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(std::get<section_graph_path>(stats->shortest_path).duration, 2000);
}

} // namespace
} // namespace zan::model
