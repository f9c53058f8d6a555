/*
 * Builds the section graph from the section table and a form, and gives Boost.Graph the free
 * functions it needs to walk it. Vertices are computed first, because edges are kept only between
 * sections present in the vertex table. The reader version chains the same two steps, so changes
 * to sections, tempo or form flow through to the combined graph. The directed and undirected graph
 * types share the helpers here and differ only in the adjacency they pass: the targets of a
 * section, or its neighbours in both directions.
 */
#include "model/graph/section_graph.hpp"

#include "util/log.hpp"

#include <cmath>
#include <limits>

namespace zan::model {

namespace {

// Truncates toward zero; a tempo of zero or below can make the length
// infinite or undefined, and a double outside the 64-bit range has no defined
// conversion, so those saturate (an undefined length counts as 0).
std::int64_t whole_milliseconds(double ms)
{
    // The largest 64-bit integer has no exact double, while 2^63 has. Hence the upper test
    // includes the limit and the lower one does not: -2^63 itself still fits.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (std::isnan(ms))
        return 0;
    if (ms >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (ms < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(ms);
}

template<class Graph>
std::pair<section_graph_vertex_iterator, section_graph_vertex_iterator> vertex_range(Graph const& g)
{
    // Both iterators carry the table's end, since comparison asks each of them whether it is at
    // its end.
    auto const end = g.sections.end();
    return { { g.sections.begin(), end }, { end, end } };
}

std::pair<section_graph_edge_iterator, section_graph_edge_iterator> edge_range(
  section_id const& v,
  section_adjacency const& adjacency)
{
    auto const* targets = adjacency.find(v);
    // Two default-constructed iterators compare equal, which makes an empty range.
    if (!targets)
        return {};
    // The iterators keep a pointer to this target set, so the graph must stay alive and unchanged
    // while they are in use.
    return { { v, *targets, 0 }, { v, *targets, targets->size() } };
}

std::size_t degree(section_id const& v, section_adjacency const& adjacency)
{
    auto const* targets = adjacency.find(v);
    return targets ? targets->size() : 0;
}

} // namespace

graph_sections make_graph_sections(persist::table<section> const& sections, double default_bpm)
{
    auto result = graph_sections{}.transient();
    auto order = std::uint64_t{ 0 };
    for (auto const& s : sections) {
        auto const bpm = s.bpm ? *s.bpm : default_bpm;
        // Written as a negation so that a NaN tempo is reported too. The section is still
        // inserted, so that it stays a vertex and its transitions are kept.
        if (!(bpm > 0.0) || !std::isfinite(bpm))
            logging::warn("section {} has tempo {}, its length in the section graph is not defined",
                          s.id.to_string(),
                          bpm);
        // A duration of 16 at tempo 128 gives 16 / 128 * 60 * 1000 = 7500 ms.
        auto const ms = s.duration / bpm * 60.0 * 1000.0;
        // The running count gives indexes 0 to n - 1 without gaps, as index maps used for
        // array-backed algorithm storage need.
        result.insert(section_graph_info{ s.id, whole_milliseconds(ms), order++ });
    }
    return std::move(result).persistent();
}

section_graph_edges make_graph_edges(form const& f, graph_sections const& sections)
{
    auto out = section_adjacency{}.transient();
    auto neighbours = section_adjacency{}.transient();
    auto exits = section_id_set{}.transient();
    // Adds one target to a key's set; adding the same target again changes nothing.
    auto const add_to = [](auto& adjacency, section_id const& key, section_id const& value) {
        adjacency.update(key, [&](section_id_set const& set) { return set.insert(value); });
    };
    for (auto const& [transition, p] : f.transition_probabilities) {
        auto const& [from, to] = transition;
        // The negated comparison also drops a NaN probability.
        if (from.is_nil() || !(p > 0.0f) || !sections.count(from))
            continue;
        // A nil target stands for ending the form, so it marks an exit and adds no edge.
        if (to.is_nil()) {
            exits.insert(from);
        } else if (sections.count(to)) {
            add_to(out, from, to);
            // Storing both directions makes neighbours symmetric. Transitions A to B and B to A
            // collapse into one neighbour on each side.
            add_to(neighbours, from, to);
            add_to(neighbours, to, from);
        }
    }
    // Runs after all transitions are read, because only then is it known who has no way on. A
    // section whose only targets are absent from the table becomes an exit as well.
    for (auto const& info : sections)
        if (!out.count(info.id))
            exits.insert(info.id);
    return { std::move(out).persistent(),
             std::move(neighbours).persistent(),
             std::move(exits).persistent(),
             f.start_probabilities };
}

section_graph make_graph(persist::table<section> const& sections, double default_bpm, form const& f)
{
    auto graph_sections = make_graph_sections(sections, default_bpm);
    auto edges = make_graph_edges(f, graph_sections);
    return { std::move(graph_sections), std::move(edges) };
}

flux::reader<section_graph> make_graph_reader(flux::reader<persist::table<section>> sections,
                                              flux::reader<form> current_form,
                                              flux::reader<double> bpm)
{
    auto vertex_table = flux::with(sections, bpm).map(&make_graph_sections);
    // Edges depend on the vertex table, not just the form, so that removing a section also removes
    // the edges touching it.
    auto edges = flux::with(current_form, vertex_table).map(&make_graph_edges);
    return flux::with(vertex_table, edges)
      .map([](graph_sections const& s, section_graph_edges const& e) {
          return section_graph{ s, e };
      });
}

std::pair<section_graph_vertex_iterator, section_graph_vertex_iterator> vertices(
  section_graph const& g)
{
    return vertex_range(g);
}

std::pair<section_graph_vertex_iterator, section_graph_vertex_iterator> vertices(
  section_graph_undirected const& g)
{
    return vertex_range(g);
}

std::size_t num_vertices(section_graph const& g)
{
    return g.sections.size();
}

std::size_t num_vertices(section_graph_undirected const& g)
{
    return g.sections.size();
}

std::pair<section_graph_edge_iterator, section_graph_edge_iterator> out_edges(
  section_id const& v,
  section_graph const& g)
{
    return edge_range(v, g.edges.out);
}

std::pair<section_graph_edge_iterator, section_graph_edge_iterator> out_edges(
  section_id const& v,
  section_graph_undirected const& g)
{
    return edge_range(v, g.edges.neighbours);
}

std::size_t out_degree(section_id const& v, section_graph const& g)
{
    return degree(v, g.edges.out);
}

std::size_t out_degree(section_id const& v, section_graph_undirected const& g)
{
    return degree(v, g.edges.neighbours);
}

section_graph_index_map get(boost::vertex_index_t, section_graph const& g)
{
    return section_graph_index_map{ section_graph_index{ &g.sections } };
}

section_graph_index_map get(boost::vertex_index_t, section_graph_undirected const& g)
{
    return section_graph_index_map{ section_graph_index{ &g.sections } };
}

} // namespace zan::model
