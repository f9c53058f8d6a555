#pragma once

#include "lib/persist/flex_vector.hpp"
#include "lib/persist/map.hpp"
#include "model/arrangement/ids.hpp"
#include "model/graph/section_graph.hpp"

#include <cstdint>
#include <optional>

// The pieces a form falls into and the loops inside it.
namespace zan::model {

using component_map = persist::map<section_id, std::uint64_t>;

struct components_info
{
    std::uint64_t count = 0;
    // Numbers 0 to count - 1.
    component_map component;

    friend bool operator==(components_info const&, components_info const&) = default;
};

struct strong_components_info
{
    std::uint64_t count = 0;
    // The number shared by every section that is in no loop.
    std::optional<std::uint64_t> single_section_component;
    component_map component;

    friend bool operator==(strong_components_info const&, strong_components_info const&) = default;
};

// Connected components of the graph's undirected view.
components_info find_components(section_graph const& g);
// Strongly connected components of the directed graph, not yet compacted.
components_info find_strong_components(section_graph const& g);

// Every loop (a group, or one section with a self-loop) keeps a number of its
// own; all sections in no loop share one number, the last.
strong_components_info compact_single_section_components(components_info const& strong,
                                                         section_adjacency const& out);

// For each component, the smallest index in section_order of one of its
// sections; components without a section there get no entry.
persist::map<std::uint64_t, std::uint64_t> get_min_section_order_index(
  persist::flex_vector<section_id> const& section_order,
  components_info const& components);

// The sections of each component number.
persist::map<std::uint64_t, section_id_set> make_per_component_map(component_map const& component);

} // namespace zan::model
