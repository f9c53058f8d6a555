#include "model/graph/gursoy_atun_layout.hpp"

#include "util/log.hpp"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/gursoy_atun_layout.hpp>
#include <boost/graph/topology.hpp>
#include <boost/random/mersenne_twister.hpp>

#include <atomic>
#include <cmath>
#include <vector>

namespace zan::model {

namespace {

using disc_topology = boost::circle_topology<boost::random::mt19937>;
using disc_point = disc_topology::point_type;

using working_graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;

} // namespace

layout_state gursoy_atun_layout_iterate(layout_state state, gursoy_atun_args const& args)
{
    if (state.done)
        return state;
    auto const& g = args.graph;
    auto const n = g.sections.size();
    if (n <= 1) {
        state.positions = {};
        if (n == 1)
            state.positions = state.positions.set(g.sections.begin()->id, point_t{});
        state.done = true;
        return state;
    }

    // A disc of no finite size places every section at NaN: nothing moves.
    if (!std::isfinite(args.radius)) {
        static std::atomic<bool> warned_radius{ false };
        if (!warned_radius.exchange(true))
            logging::warn("Gursoy-Atun layout: radius {} refused", args.radius);
        state.done = true;
        return state;
    }

    // A QML property run synchronously on the GUI thread: bound the work.
    auto iterations = args.iterations;
    if (iterations > max_gursoy_atun_iterations) {
        static std::atomic<bool> warned{ false };
        if (!warned.exchange(true))
            logging::warn("Gursoy-Atun layout: {} iterations capped at {}",
                          iterations,
                          max_gursoy_atun_iterations);
        iterations = max_gursoy_atun_iterations;
    }

    // The steps look up every vertex's index, edges and position many times:
    // they run on an adjacency-list copy in the same vertex and edge order,
    // which gives the same layout, and the state's map is written once.
    auto adjacency = working_graph(n);
    auto ids = std::vector<section_id>(n);
    for (auto const& s : g.sections)
        ids[s.order] = s.id;
    for (auto const from : ids)
        for (auto [it, end] = out_edges(from, g); it != end; ++it)
            boost::add_edge(
              g.sections.at(from).order, g.sections.at((*it).second).order, adjacency);
    auto points = std::vector<disc_point>(n);
    auto const position = points.data();
    auto generator = boost::random::mt19937{ args.seed };
    auto const space = disc_topology{ generator, args.radius };
    auto const initial_diameter = std::sqrt(static_cast<double>(n));
    if (iterations == 1) {
        // Boost's own schedule divides by iterations - 1 here and converts the
        // resulting NaN diameter to int; its first-step values are used instead.
        for (auto& p : points)
            p = space.random_point();
        boost::gursoy_atun_step(adjacency,
                                space,
                                position,
                                static_cast<int>(initial_diameter),
                                0.8,
                                get(boost::vertex_index, adjacency),
                                boost::dummy_property_map());
    } else {
        boost::gursoy_atun_layout(
          adjacency, space, position, iterations, initial_diameter, 1.0, 0.8, 0.2);
    }
    auto positions = persist::map_transient<section_id, point_t>{ std::move(state.positions) };
    for (auto i = std::size_t{ 0 }; i < n; ++i)
        positions.set(ids[i], point_t{ points[i][0], points[i][1] });
    state.positions = std::move(positions).persistent();
    state.done = true;
    return state;
}

} // namespace zan::model
