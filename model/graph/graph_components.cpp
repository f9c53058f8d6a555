/*
 * Numbers the pieces and loops of a section graph and derives lookup tables from those numbers.
 * Two Boost searches each fill a transient map through a property-map adaptor and freeze it on
 * return. The strong components then pass through compact_single_section_components, which needs
 * the out-edges of the same graph to tell a self-loop from a lone section. The last two functions
 * work on finished component numbers alone.
 */
#include "model/graph/graph_components.hpp"

#include "model/graph/immer_map_adaptor.hpp"

#include <boost/graph/connected_components.hpp>
#include <boost/graph/strong_components.hpp>

#include <vector>

namespace zan::model {

components_info find_components(section_graph const& g)
{
    // Boost's connected_components is defined for undirected graphs, so a transition in either
    // direction joins two sections here.
    auto const undirected = section_graph_undirected{ g };
    auto component = component_map{}.transient();
    auto const count =
      boost::connected_components(undirected,
                                  make_immer_map_adaptor(component),
                                  boost::vertex_index_map(get(boost::vertex_index, undirected)));
    return { static_cast<std::uint64_t>(count), std::move(component).persistent() };
}

components_info find_strong_components(section_graph const& g)
{
    auto component = component_map{}.transient();
    auto const count = boost::strong_components(
      g, make_immer_map_adaptor(component), boost::vertex_index_map(get(boost::vertex_index, g)));
    return { static_cast<std::uint64_t>(count), std::move(component).persistent() };
}

strong_components_info compact_single_section_components(components_info const& strong,
                                                         section_adjacency const& out)
{
    auto members = std::vector<std::uint64_t>(strong.count, 0);
    // Numbers at or past count would index outside members, so they are skipped here and in
    // in_loop.
    for (auto const& [id, number] : strong.component)
        if (number < strong.count)
            ++members[number];

    auto const in_loop = [&](section_id const& id, std::uint64_t number) {
        if (number < strong.count && members[number] > 1)
            return true;
        // A strong component of one section is a loop only if the section is its own target.
        auto const* targets = out.find(id);
        return targets && targets->count(id);
    };

    // Groups are numbered in the order they are first met.
    auto renumbered = persist::map<std::uint64_t, std::uint64_t>{}.transient();
    auto component = component_map{}.transient();
    auto singles = std::vector<section_id>{};
    // With A in 0, B and C in 1, D in 2 and no self-loops, B and C get 0, A and D share 1, and the
    // count is 2.
    for (auto const& [id, number] : strong.component) {
        if (!in_loop(id, number)) {
            singles.push_back(id);
            continue;
        }
        if (!renumbered.count(number))
            renumbered.set(number, renumbered.size());
        component.set(id, renumbered.at(number));
    }

    auto const groups = static_cast<std::uint64_t>(renumbered.size());
    // Without singles no shared number is used up, so the count is just the loops, 0 for an empty
    // graph.
    if (singles.empty())
        return { groups, std::nullopt, std::move(component).persistent() };
    for (auto const& id : singles)
        component.set(id, groups);
    return { groups + 1, groups, std::move(component).persistent() };
}

persist::map<std::uint64_t, std::uint64_t> get_min_section_order_index(
  persist::flex_vector<section_id> const& section_order,
  components_info const& components)
{
    auto result = persist::map<std::uint64_t, std::uint64_t>{}.transient();
    auto index = std::uint64_t{ 0 };
    for (auto const& id : section_order) {
        auto const* number = components.component.find(id);
        // Indices ascend, so the first hit is the smallest and later sections of the component
        // must not overwrite it.
        if (number && !result.count(*number))
            result.set(*number, index);
        // Counts sections without a component too, so index stays the position in section_order.
        ++index;
    }
    return std::move(result).persistent();
}

persist::map<std::uint64_t, section_id_set> make_per_component_map(component_map const& component)
{
    auto result = persist::map<std::uint64_t, section_id_set>{}.transient();
    for (auto const& [id, number] : component)
        result.update(number, [&](section_id_set const& set) { return set.insert(id); });
    return std::move(result).persistent();
}

} // namespace zan::model
