/*
 * Finds the shortest and the longest way through a section graph by running one single-source
 * search per usable start and keeping the best result. The shortest way uses Dijkstra, the longest
 * relaxes negated durations in topological order. Both yield a dijkstra_result in which smaller is
 * better, so they share the choice of exit, the walk back and the comparison. Edges weigh their
 * target, so the start's own duration is added as base at the end.
 */
#include "model/graph/graph_paths.hpp"

#include <boost/graph/depth_first_search.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <boost/graph/topological_sort.hpp>
#include <boost/graph/two_bit_color_map.hpp>

#include <iterator>
#include <optional>
#include <vector>

namespace zan::model {

namespace {

constexpr graph_distance distance_min = std::numeric_limits<graph_distance>::min();

// Durations come from sections whose tempo may be zero or below, so sums
// saturate rather than overflow.
graph_distance saturated_add(graph_distance a, graph_distance b)
{
    graph_distance r;
    if (!__builtin_add_overflow(a, b, &r))
        return r;
    // Only operands of the same sign can overflow, so the sign of b alone tells which end was
    // passed.
    return b > 0 ? graph_distance_infinity : distance_min;
}

graph_distance saturated_negate(graph_distance a)
{
    // The minimum has no positive counterpart in 64 bits, and negating it would overflow.
    return a == distance_min ? graph_distance_infinity : -a;
}

graph_distance duration_of(section_graph const& g, section_id const& id)
{
    return g.sections.at(id).duration_ms;
}

// The result tells whether a usable start exists, even if fn found no way from it; callers need
// that to report no_entry. The negated comparison also rejects a NaN weight.
template<class Fn>
bool for_each_usable_start(section_graph const& g, Fn&& fn)
{
    auto any = false;
    for (auto const& [id, weight] : g.edges.start_probabilities) {
        if (!(weight > 0.0f) || !g.sections.count(id))
            continue;
        any = true;
        fn(id);
    }
    return any;
}

// Keeps the first of equally good paths.
void keep_shorter(std::optional<section_graph_path>& best, section_graph_path path)
{
    // An empty next means that the search reached no exit, so its duration says nothing.
    if (!path.next.empty() && (!best || path.duration < best->duration))
        best = std::move(path);
}

// The vertices reachable from s in depth-first finishing order.
std::vector<section_id> reachable_finishing_order(section_graph const& g, section_id const& s)
{
    auto const index = get(boost::vertex_index, g);
    auto finished = std::vector<section_id>{};
    using visitor = boost::topo_sort_visitor<std::back_insert_iterator<std::vector<section_id>>>;
    // A vertex is appended after everything reachable from it, so s comes last and the reverse is
    // a topological order. The visitor throws not_a_dag on a cycle, which find_longest_path rules
    // out beforehand.
    boost::depth_first_visit(
      g,
      s,
      visitor{ std::back_inserter(finished) },
      boost::two_bit_color_map<section_graph_index_map>{ num_vertices(g), index });
    return finished;
}

// Longest distances from s as negated lengths, relaxed in topological order.
dijkstra_result longest_from(section_graph const& g, section_id const& s)
{
    auto distance = persist::map<section_id, graph_distance>{}.transient();
    auto predecessor = persist::map<section_id, section_id>{}.transient();
    for (auto const& info : g.sections) {
        distance.set(info.id, graph_distance_infinity);
        predecessor.set(info.id, info.id);
    }
    distance.set(s, 0);

    auto const order = reachable_finishing_order(g, s);
    // All edges into a vertex are relaxed before its own turn, so du is final. With s to a, s to b
    // and b to a, where a lasts 5 and b 2, a first gets -5 and then -7 through b.
    for (auto u = order.rbegin(); u != order.rend(); ++u) {
        auto const du = distance[*u];
        auto const* targets = g.edges.out.find(*u);
        if (!targets)
            continue;
        for (auto const& v : *targets) {
            auto const weight = duration_of(g, v);
            // Infinity must not enter the sum: negated, it would look like the best way of all. As
            // a candidate it fails the comparison below, so the edge is ignored.
            auto const candidate =
              du == graph_distance_infinity || weight == graph_distance_infinity
                ? graph_distance_infinity
                : saturated_add(du, saturated_negate(weight));
            if (candidate < distance[v]) {
                distance.set(v, candidate);
                predecessor.set(v, *u);
            }
        }
    }
    return { s, std::move(distance).persistent(), std::move(predecessor).persistent() };
}

bool has_cycle(section_graph const& g)
{
    try {
        auto order = std::vector<section_id>{};
        // Only the exception matters; the order is discarded. The whole graph is searched, so a
        // self-loop or a cycle that no start reaches counts too.
        boost::topological_sort(
          g, std::back_inserter(order), boost::vertex_index_map(get(boost::vertex_index, g)));
        return false;
    } catch (boost::not_a_dag const&) {
        return true;
    }
}

} // namespace

dijkstra_result run_dijkstra(section_graph const& g, section_id const& source)
{
    // Index-addressed working arrays, frozen into maps once the search is done.
    auto const index = get(boost::vertex_index, g);
    auto const n = num_vertices(g);
    auto distance = std::vector<graph_distance>(n);
    auto predecessor = std::vector<section_id>(n);
    // Charging the target makes the distance over s, a, b equal to a plus b, without s.
    auto const weight = boost::make_function_property_map<section_graph_edge, graph_distance>(
      [&g](section_graph_edge const& e) { return duration_of(g, e.second); });
    // Boost first sets every distance to the type's maximum, which is graph_distance_infinity, and
    // every predecessor to the vertex itself. Unreached sections keep both values.
    boost::dijkstra_shortest_paths(
      g,
      source,
      boost::predecessor_map(boost::make_iterator_property_map(predecessor.begin(), index))
        .distance_map(boost::make_iterator_property_map(distance.begin(), index))
        .weight_map(weight)
        .vertex_index_map(index));

    auto distance_map = persist::map<section_id, graph_distance>{}.transient();
    auto predecessor_map = persist::map<section_id, section_id>{}.transient();
    for (auto const& info : g.sections) {
        // The vertex index that addressed the arrays has to match info.order for these reads to be
        // right.
        distance_map.set(info.id, distance[info.order]);
        predecessor_map.set(info.id, predecessor[info.order]);
    }
    return { source,
             std::move(distance_map).persistent(),
             std::move(predecessor_map).persistent() };
}

section_graph_path find_shortest_path(section_graph const& g,
                                      dijkstra_result const& result,
                                      graph_distance base)
{
    auto best = graph_distance_infinity;
    auto chosen = std::optional<section_id>{};
    for (auto const& [id, d] : result.distance) {
        // The strict comparison with infinity leaves out unreached exits, and among equals the
        // first one met stays. The source itself qualifies at distance 0 if it is an exit.
        if (d < best && g.edges.exits.count(id)) {
            best = d;
            chosen = id;
        }
    }
    if (!chosen)
        return {};

    auto next = persist::map<section_id, section_id>{}.transient();
    auto v = *chosen;
    // The way is walked from the exit backwards while next points forwards. For s, a, c it stores
    // c to c, then a to c, then s to a.
    next.set(v, v);
    // A reached section leads back to the source; the bound only guards a
    // result that was not made by a search.
    for (auto steps = std::size_t{ 0 }; v != result.source && steps < result.distance.size();
         ++steps) {
        auto const* u = result.predecessor.find(v);
        if (!u || *u == v)
            break;
        next.set(*u, v);
        v = *u;
    }
    return { std::move(next).persistent(), saturated_add(best, base) };
}

shortest_path_result find_shortest_path(section_graph const& g)
{
    auto best = std::optional<section_graph_path>{};
    auto const any_start = for_each_usable_start(g, [&](section_id const& s) {
        keep_shorter(best, find_shortest_path(g, run_dijkstra(g, s), duration_of(g, s)));
    });
    if (!any_start)
        return no_entry{};
    if (best)
        return *std::move(best);
    // Exits exist but none was reached from a usable start, which differs from a form without
    // exits.
    if (!g.edges.exits.empty())
        return no_path_from_entry_to_exit{};
    return no_exit{};
}

longest_path_result find_longest_path(section_graph const& g)
{
    // Must come before the searches, whose topological order exists only without cycles.
    if (has_cycle(g))
        return graph_has_cycles{};

    auto best = std::optional<section_graph_path>{};
    auto const any_start = for_each_usable_start(g, [&](section_id const& s) {
        // Distances and base are both negated, so keep_shorter picks the longest way. A start of 3
        // followed by an exit of 5 gives -5 plus -3, that is -8, turned back into 8 below.
        keep_shorter(
          best, find_shortest_path(g, longest_from(g, s), saturated_negate(duration_of(g, s))));
    });
    if (!any_start)
        return no_entry{};
    // The longest result has no alternative for an unreachable exit, so an empty path of duration
    // 0 stands for it.
    if (!best)
        return section_graph_path{};
    best->duration = saturated_negate(best->duration);
    return *std::move(best);
}

} // namespace zan::model
