#include "model/graph/gursoy_atun_layout.hpp"

#include <boost/graph/gursoy_atun_layout.hpp>
#include <boost/graph/topology.hpp>
#include <boost/random/mersenne_twister.hpp>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cmath>

namespace zan::model {

namespace {

using disc_topology = boost::circle_topology<boost::random::mt19937>;
using disc_point = disc_topology::point_type;

// Positions kept in a persistent map builder, seen by the layout as points of
// its topology.
struct immer_map_point_adaptor
{
    using key_type = section_id;
    using value_type = disc_point;
    using reference = disc_point;
    using category = boost::read_write_property_map_tag;

    persist::map_transient<section_id, point_t>* values = nullptr;

    friend disc_point get(immer_map_point_adaptor const& m, section_id const& k)
    {
        auto const p = (*m.values)[k];
        auto result = disc_point{};
        result[0] = p.x;
        result[1] = p.y;
        return result;
    }
    friend void put(immer_map_point_adaptor const& m, section_id const& k, disc_point const& p)
    {
        m.values->set(k, point_t{ p[0], p[1] });
    }
};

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

    // A QML property run synchronously on the GUI thread: bound the work.
    auto iterations = args.iterations;
    if (iterations > max_gursoy_atun_iterations) {
        static std::atomic<bool> warned{ false };
        if (!warned.exchange(true))
            spdlog::warn("Gursoy-Atun layout: {} iterations capped at {}",
                         iterations,
                         max_gursoy_atun_iterations);
        iterations = max_gursoy_atun_iterations;
    }

    auto positions = persist::map_transient<section_id, point_t>{ std::move(state.positions) };
    auto const position = immer_map_point_adaptor{ &positions };
    auto const space = disc_topology{ args.radius };
    auto const initial_diameter = std::sqrt(static_cast<double>(n));
    if (iterations == 1) {
        // Boost's own schedule divides by iterations - 1 here and converts the
        // resulting NaN diameter to int; its first-step values are used instead.
        for (auto const& s : g.sections)
            put(position, s.id, space.random_point());
        boost::gursoy_atun_step(g,
                                space,
                                position,
                                static_cast<int>(initial_diameter),
                                0.8,
                                get(boost::vertex_index, g),
                                boost::dummy_property_map());
    } else {
        boost::gursoy_atun_layout(g, space, position, iterations, initial_diameter, 1.0, 0.8, 0.2);
    }
    state.positions = std::move(positions).persistent();
    state.done = true;
    return state;
}

} // namespace zan::model
