/*
 * Checks the search for the shortest and the longest way from a start section to an exit, and the
 * Dijkstra run on its own. A search returns a variant that holds either a path or the reason there
 * is none, so whole results are compared at once. Path durations are in milliseconds and include
 * the start section, whereas run_dijkstra counts only the sections entered after its source.
 */
#include "model/graph/graph_paths.hpp"
#include "tests/model/graph/graph_builder.hpp"

#include <boost/graph/exception.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zan::model {
namespace {

using test::graph_builder;
using test::sid;

using test::a, test::b, test::c, test::d;

// Writes an expected path as steps from each section to the next, with the last section leading to
// itself: the way a, b is { a, b }, { b, b }. The duration is taken as given and not added up from
// the steps, so each caller has to work it out.
section_graph_path path(std::initializer_list<section_graph_edge> steps, graph_distance duration)
{
    return { persist::map<section_id, section_id>(steps.begin(), steps.end()), duration };
}

TEST(graph_paths, chain_has_one_path_both_shortest_and_longest)
{
    auto const g = graph_builder{}.add(a, 1.0).add(b, 2.0).start(a).edge(a, b).to_end(b).graph();
    auto const expected = path({ { a, b }, { b, b } }, 3000);
    EXPECT_EQ(find_shortest_path(g), shortest_path_result{ expected });
    EXPECT_EQ(find_longest_path(g), longest_path_result{ expected });
}

TEST(graph_paths, fork_picks_the_nearest_and_the_farthest_exit)
{
    auto const g = graph_builder{}
                     .add(a, 0.5)
                     .add(b, 1.0)
                     .add(c, 5.0)
                     .start(a)
                     .edge(a, b)
                     .edge(a, c)
                     .to_end(b)
                     .to_end(c)
                     .graph();
    // Both ways begin with 500 ms for a; b adds 1000 and c adds 5000.
    EXPECT_EQ(find_shortest_path(g), shortest_path_result{ path({ { a, b }, { b, b } }, 1500) });
    EXPECT_EQ(find_longest_path(g), longest_path_result{ path({ { a, c }, { c, c } }, 5500) });
}

TEST(graph_paths, best_start_wins_and_a_start_that_is_an_exit_is_its_own_path)
{
    auto const g = graph_builder{}
                     .add(a, 4.0)
                     .add(b, 1.0)
                     .add(c, 1.0)
                     .start(a)
                     .start(c, 0.5f)
                     .edge(a, b)
                     .to_end(b)
                     .to_end(c)
                     .graph();
    // c is a start and an exit at once, so its path is one step to itself of 1000 ms, against 4000
    // + 1000 by way of a. Its lower start weight plays no part in the choice.
    EXPECT_EQ(find_shortest_path(g), shortest_path_result{ path({ { c, c } }, 1000) });
    EXPECT_EQ(find_longest_path(g), longest_path_result{ path({ { a, b }, { b, b } }, 5000) });
}

TEST(graph_paths, dijkstra_weighs_edges_by_their_target_only)
{
    auto const g =
      graph_builder{}.add(a, 7.0).add(b, 2.0).add(c, 3.0).edge(a, b).edge(b, c).graph();
    auto const r = run_dijkstra(g, a);
    // The 7000 ms of a are left out, as a is the source: b costs 2000, and c costs 2000 + 3000.
    EXPECT_EQ(r.distance.at(a), 0);
    EXPECT_EQ(r.distance.at(b), 2000);
    EXPECT_EQ(r.distance.at(c), 5000);
    EXPECT_EQ(r.predecessor.at(a), a);
    EXPECT_EQ(r.predecessor.at(c), b);

    auto const unreached = run_dijkstra(g, c);
    // No edge leads back from c. An unreached section is its own predecessor, just as the source
    // is, so only the distance tells the two apart.
    EXPECT_EQ(unreached.distance.at(a), graph_distance_infinity);
    EXPECT_EQ(unreached.predecessor.at(a), a);
}

TEST(graph_paths, failures_name_what_is_missing)
{
    // One graph with the answer expected from each search; the name is printed when a comparison
    // fails.
    struct failure_case
    {
        char const* name;
        section_graph g;
        shortest_path_result shortest;
        longest_path_result longest;
    };
    // When a and b lead only to each other, neither is an exit, hence no_exit. Adding c, which has
    // no transitions and is therefore an exit, turns that into no_path_from_entry_to_exit, as a
    // cannot reach it. The longest search answers graph_has_cycles in both cases, and also for a
    // self-loop that the shortest search simply passes by.
    auto const cases = std::vector<failure_case>{
        { "zero start weight",
          graph_builder{}.add(a, 1.0).start(a, 0.0f).graph(),
          no_entry{},
          no_entry{} },
        { "start of a deleted section",
          graph_builder{}.add(a, 1.0).start(d).graph(),
          no_entry{},
          no_entry{} },
        { "no section leads to the end",
          graph_builder{}.add(a, 1.0).add(b, 1.0).start(a).edge(a, b).edge(b, a).graph(),
          no_exit{},
          graph_has_cycles{} },
        { "exit out of reach",
          graph_builder{}
            .add(a, 1.0)
            .add(b, 1.0)
            .add(c, 1.0)
            .start(a)
            .edge(a, b)
            .edge(b, a)
            .graph(),
          no_path_from_entry_to_exit{},
          graph_has_cycles{} },
        { "self-loop on the way",
          graph_builder{}.add(a, 1.0).add(b, 1.0).start(a).edge(a, b).edge(b, b).to_end(b).graph(),
          shortest_path_result{ path({ { a, b }, { b, b } }, 2000) },
          graph_has_cycles{} },
        { "empty graph", graph_builder{}.graph(), no_entry{}, no_entry{} },
    };
    // Inside this loop c is the case at hand and hides the section of the same name.
    for (auto const& c : cases) {
        EXPECT_EQ(find_shortest_path(c.g), c.shortest) << c.name;
        EXPECT_EQ(find_longest_path(c.g), c.longest) << c.name;
    }
}

TEST(graph_paths, exit_of_unbounded_length_is_never_reached)
{
    // In a graph without loops every walk ends in an exit; only a section
    // whose tempo makes it endless keeps the way from arriving.
    auto const g = graph_builder{}.add(a, 1.0).add(b, 1.0, 0.0).start(a).edge(a, b).graph();
    // One beat at tempo 0 gives b the largest 64-bit duration, which counts as out of reach. The
    // longest search answers with an empty path rather than with a failure.
    EXPECT_EQ(find_shortest_path(g), shortest_path_result{ no_path_from_entry_to_exit{} });
    EXPECT_EQ(find_longest_path(g), longest_path_result{ section_graph_path{} });
}

TEST(graph_paths, negative_duration_stops_dijkstra_with_the_negative_edge_error)
{
    auto const g = graph_builder{}.add(a, 1.0).add(b, -1.0).start(a).edge(a, b).to_end(b).graph();
    // The call is wrapped in a lambda because the matcher has to run it itself to catch the
    // exception; type and message are both checked.
    EXPECT_THAT([&] { run_dijkstra(g, a); },
                testing::ThrowsMessage<boost::negative_edge>(
                  testing::HasSubstr("The graph may not contain an edge with negative weight.")));
}

} // namespace
} // namespace zan::model
