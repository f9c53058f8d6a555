#include "model/graph/graph_info.hpp"

#include "util/log.hpp"

#include <boost/graph/exception.hpp>

namespace zan::model {

graph_info make_graph_info(section_graph const& g)
{
    auto info = graph_info{};
    info.longest_path = find_longest_path(g);
    try {
        info.shortest_path = find_shortest_path(g);
    } catch (boost::negative_edge const& e) {
        // Left to escape, this would end the commit that recomputes the
        // statistics; the views show "no path" instead.
        logging::warn("section graph has no valid path: {}", e.what());
        info.shortest_path = no_path_from_entry_to_exit{};
        if (std::holds_alternative<section_graph_path>(info.longest_path))
            info.longest_path = section_graph_path{};
    }
    info.vertex_count = g.sections.size();
    info.components = find_components(g);
    info.strong_components =
      compact_single_section_components(find_strong_components(g), g.edges.out);
    return info;
}

flux::reader<graph_info> make_graph_stats_reader(flux::reader<section_graph> graph)
{
    return graph.map(&make_graph_info);
}

} // namespace zan::model
