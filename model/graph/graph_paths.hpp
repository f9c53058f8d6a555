#pragma once

#include "lib/persist/map.hpp"
#include "model/arrangement/ids.hpp"
#include "model/graph/section_graph.hpp"

#include <cstdint>
#include <limits>
#include <variant>

// The shortest and the longest way from a start section to the end of a form,
// in whole milliseconds.
namespace zan::model {

using graph_distance = std::int64_t;
// An unreached section.
inline constexpr graph_distance graph_distance_infinity =
  std::numeric_limits<graph_distance>::max();

struct dijkstra_result
{
    section_id source;
    // Best distance from the source; infinity when unreached.
    persist::map<section_id, graph_distance> distance;
    // The previous section on the best way; the section itself when none.
    persist::map<section_id, section_id> predecessor;

    friend bool operator==(dijkstra_result const&, dijkstra_result const&) = default;
};

struct section_graph_path
{
    // Each section on the way to the one after it; the last maps to itself.
    persist::map<section_id, section_id> next;
    // Every section on the way counted, the first and the last included.
    graph_distance duration = 0;

    friend bool operator==(section_graph_path const&, section_graph_path const&) = default;
};

struct no_entry
{
    friend bool operator==(no_entry, no_entry) = default;
};
struct no_exit
{
    friend bool operator==(no_exit, no_exit) = default;
};
struct no_path_from_entry_to_exit
{
    friend bool operator==(no_path_from_entry_to_exit, no_path_from_entry_to_exit) = default;
};
struct graph_has_cycles
{
    friend bool operator==(graph_has_cycles, graph_has_cycles) = default;
};

using shortest_path_result =
  std::variant<no_entry, no_exit, no_path_from_entry_to_exit, section_graph_path>;
using longest_path_result = std::variant<no_entry, graph_has_cycles, section_graph_path>;

// Dijkstra from a source that must be a vertex; an edge weighs the duration of
// its target. A negative duration met on the way throws boost::negative_edge.
dijkstra_result run_dijkstra(section_graph const& g, section_id const& source);

// The way from the result's source to its nearest reached exit, base added to
// its duration; empty when no exit was reached.
section_graph_path find_shortest_path(section_graph const& g,
                                      dijkstra_result const& result,
                                      graph_distance base);

// Over every usable start (positive weight, an existing section). May throw
// boost::negative_edge as run_dijkstra does.
shortest_path_result find_shortest_path(section_graph const& g);
longest_path_result find_longest_path(section_graph const& g);

} // namespace zan::model
