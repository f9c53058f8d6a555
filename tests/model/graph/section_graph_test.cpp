/*
 * Checks how sections, a form and a default tempo become a section graph, and how that graph
 * presents itself to Boost's graph algorithms. Most cases describe a form with graph_builder and
 * then look at durations, vertex indices, out-edges, exits or neighbours. Two small helpers walk
 * the out-edges of the directed graph and of its undirected view. The last case runs the
 * conversion through a flux reader, where an update shows only after a commit.
 */
#include "lib/flux/commit.hpp"
#include "lib/flux/state.hpp"
#include "model/graph/section_graph.hpp"
#include "tests/model/graph/graph_builder.hpp"

#include <boost/graph/graph_concepts.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace zan::model {
namespace {

using test::graph_builder;
using test::sid;

// These are checked while compiling: if a graph type loses something Boost's algorithms rely on,
// the build stops here with the concept's name instead of deep inside an algorithm.
BOOST_CONCEPT_ASSERT((boost::VertexListGraphConcept<section_graph>));
BOOST_CONCEPT_ASSERT((boost::IncidenceGraphConcept<section_graph>));
BOOST_CONCEPT_ASSERT((boost::VertexListGraphConcept<section_graph_undirected>));
BOOST_CONCEPT_ASSERT((boost::IncidenceGraphConcept<section_graph_undirected>));
BOOST_CONCEPT_ASSERT((boost::ReadablePropertyMapConcept<section_graph_index_map, section_id>));

// Lists where the out-edges of v lead, in the order they are walked, and checks on the way that
// each edge names v as its source. A section without out-edges gives an empty list.
std::vector<section_id> targets(section_graph const& g, section_id v)
{
    auto result = std::vector<section_id>{};
    auto [it, end] = out_edges(v, g);
    for (; it != end; ++it) {
        EXPECT_EQ(source(*it, g), v);
        result.push_back(target(*it, g));
    }
    return result;
}

// Does the same for the undirected view, where an edge is found from both of its ends.
std::vector<section_id> neighbours(section_graph_undirected const& g, section_id v)
{
    auto result = std::vector<section_id>{};
    auto [it, end] = out_edges(v, g);
    for (; it != end; ++it)
        result.push_back(target(*it, g));
    return result;
}

TEST(section_graph, durations_are_whole_milliseconds_truncated)
{
    struct duration_case
    {
        double beats;
        std::optional<double> own_bpm;
        std::int64_t ms;
    };
    auto const cases = std::vector<duration_case>{
        { 4.0, 120.0, 2000 },
        { 1.0, 7.0, 8571 },          // 8571.43 truncated
        { 2.0, std::nullopt, 1000 }, // the default tempo applies
        { 0.0, 90.0, 0 },
    };
    auto b = graph_builder{};
    // Differs from the builder's usual 60 so that the default tempo is visible: two beats at 120
    // last 1000 ms, at 60 they would last 2000.
    b.bpm = 120.0;
    for (auto i = std::size_t{ 0 }; i < cases.size(); ++i)
        b.add(sid(i + 1), cases[i].beats, cases[i].own_bpm);
    auto const g = b.graph();
    for (auto i = std::size_t{ 0 }; i < cases.size(); ++i)
        EXPECT_EQ(g.sections.at(sid(i + 1)).duration_ms, cases[i].ms) << i;
}

TEST(section_graph, a_tempo_of_zero_saturates_instead_of_overflowing)
{
    auto const g = graph_builder{}.add(sid(1), 4.0, 0.0).add(sid(2), 0.0, 0.0).graph();
    // Four beats at tempo 0 would last forever, which no integer can hold, so the duration stops
    // at the largest value. No beats at tempo 0 would be zero divided by zero, and is taken as 0.
    EXPECT_EQ(g.sections.at(sid(1)).duration_ms, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(g.sections.at(sid(2)).duration_ms, 0);
}

TEST(section_graph, vertex_indices_are_dense_and_walked_by_vertices)
{
    auto b = graph_builder{};
    // The ids have gaps and come out of order, so an index cannot simply be the number in the id.
    for (auto n : { 7u, 3u, 11u, 5u })
        b.add(sid(n), 1.0);
    auto const g = b.graph();
    ASSERT_EQ(num_vertices(g), 4u);

    auto const index = get(boost::vertex_index, g);
    auto seen = std::set<std::uint64_t>{};
    auto walked = std::vector<section_id>{};
    auto [it, end] = vertices(g);
    for (; it != end; ++it) {
        walked.push_back(*it);
        seen.insert(boost::get(index, *it));
    }
    EXPECT_EQ(walked.size(), 4u);
    // Four sections walked and four different indices from 0 to 3 mean that none is shared or left
    // out. Algorithms that keep their data in arrays by vertex index depend on this.
    EXPECT_EQ(seen, (std::set<std::uint64_t>{ 0, 1, 2, 3 }));
    // An unknown section throws instead of yielding an index that belongs to another.
    EXPECT_THROW(boost::get(index, sid(99)), std::out_of_range);
}

TEST(section_graph, edges_come_from_positive_transitions_between_existing_sections)
{
    auto const a = sid(1), b = sid(2), c = sid(3), gone = sid(9);
    auto const g = graph_builder{}
                     .add(a, 1.0)
                     .add(b, 1.0)
                     .add(c, 1.0)
                     .edge(a, b)
                     .to_end(a)         // exit that keeps its out-edge
                     .edge(b, c, 0.0f)  // zero weight adds nothing
                     .edge(b, gone)     // deleted target adds nothing
                     .edge({}, c)       // nil source adds nothing
                     .edge(c, c)        // self-loop
                     .start(gone, 2.0f) // kept as it is
                     .graph();

    EXPECT_EQ(targets(g, a), std::vector<section_id>{ b });
    EXPECT_TRUE(targets(g, b).empty());
    EXPECT_EQ(targets(g, c), std::vector<section_id>{ c });
    // a is an exit because it leads to the end, even though it also goes on to b. b is one because
    // neither of its transitions counts, which leaves it no way on. c is not, as its self-loop is
    // a real out-edge.
    EXPECT_EQ(g.edges.exits, (section_id_set{ a, b }));
    EXPECT_EQ(g.edges.neighbours.at(a), section_id_set{ b });
    // Neighbours ignore direction, so b lists a although the edge runs from a to b.
    EXPECT_EQ(g.edges.neighbours.at(b), section_id_set{ a });
    EXPECT_EQ(g.edges.neighbours.at(c), section_id_set{ c });
    // Unlike edges, start entries are not filtered by existing sections, so code that picks an
    // entry has to expect ids without a section.
    EXPECT_EQ(g.edges.start_probabilities.at(gone), 2.0f);
    EXPECT_EQ(out_degree(a, g), 1u);
    // Asking for the degree of an unknown section gives 0, whereas the index lookup throws.
    EXPECT_EQ(out_degree(sid(42), g), 0u);
}

TEST(section_graph, form_without_transitions_makes_every_section_an_exit)
{
    auto const g = graph_builder{}.add(sid(1), 1.0).add(sid(2), 1.0).start(sid(1)).graph();
    EXPECT_TRUE(g.edges.out.empty());
    EXPECT_TRUE(g.edges.neighbours.empty());
    // Being an exit does not depend on being a start: sid(2) is one as well.
    EXPECT_EQ(g.edges.exits, (section_id_set{ sid(1), sid(2) }));
}

TEST(section_graph, undirected_view_walks_edges_both_ways)
{
    auto const a = sid(1), b = sid(2);
    auto const g =
      section_graph_undirected{ graph_builder{}.add(a, 1.0).add(b, 1.0).edge(a, b).graph() };
    // The single edge shows up once at each end, and the view still has the same two vertices.
    EXPECT_EQ(neighbours(g, a), std::vector<section_id>{ b });
    EXPECT_EQ(neighbours(g, b), std::vector<section_id>{ a });
    EXPECT_EQ(num_vertices(g), 2u);
}

// Holds the three inputs of make_graph_reader in one state, so that a test can change each by
// itself.
struct doc
{
    persist::table<section> sections;
    form current;
    double bpm = 60.0;
};

TEST(section_graph, reader_follows_its_inputs_and_skips_unchanged_graphs)
{
    auto b = graph_builder{}.add(sid(1), 2.0).add(sid(2), 1.0).start(sid(1)).edge(sid(1), sid(2));
    auto state = flux::make_state(doc{ b.sections, b.f, 60.0 });
    // The reader is tied to the three members rather than to the whole state.
    auto graph = make_graph_reader(state[&doc::sections], state[&doc::current], state[&doc::bpm]);
    auto changes = 0;
    graph.watch([&] { ++changes; });
    EXPECT_EQ(graph->sections.at(sid(1)).duration_ms, 2000);

    state.update([](doc d) {
        d.bpm = 120.0;
        return d;
    });
    flux::commit(state);
    EXPECT_EQ(changes, 1);
    // Two beats at the doubled tempo take half as long.
    EXPECT_EQ(graph->sections.at(sid(1)).duration_ms, 1000);

    // The name belongs to the form, so an input of the reader does change, but the graph built
    // from it equals the one before and the watcher is not called.
    state.update([](doc d) {
        d.current.name = "renamed";
        return d;
    });
    flux::commit(state);
    EXPECT_EQ(changes, 1);

    state.update([](doc d) {
        d.current.transition_probabilities = {};
        return d;
    });
    flux::commit(state);
    // Without transitions the edge is gone, so this time the graph differs and the change is
    // passed on.
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(graph->edges.out.empty());
}

} // namespace
} // namespace zan::model
