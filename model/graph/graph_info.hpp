#pragma once

#include "lib/flux/reader.hpp"
#include "model/graph/graph_components.hpp"
#include "model/graph/graph_paths.hpp"
#include "model/graph/section_graph.hpp"

#include <cstdint>

namespace zan::model {

// The facts about one form that the section-graph views show.
struct graph_info
{
    std::uint64_t vertex_count = 0;
    shortest_path_result shortest_path;
    longest_path_result longest_path;
    components_info components;
    strong_components_info strong_components;

    friend bool operator==(graph_info const&, graph_info const&) = default;
};

// Never throws: a section of negative length, which the path searches cannot
// take, is logged and reported as no valid path.
graph_info make_graph_info(section_graph const& g);

// The statistics of every graph the reader passes on; unchanged statistics are
// not passed on.
flux::reader<graph_info> make_graph_stats_reader(flux::reader<section_graph> graph);

} // namespace zan::model
