#pragma once

#include "lib/persist/array.hpp"
#include "lib/persist/box.hpp"
#include "lib/persist/map.hpp"
#include "lib/persist/vector.hpp"
#include "model/arrangement/ids.hpp"
#include "model/graph/graph_info.hpp"
#include "model/graph/section_graph.hpp"
#include "util/random_engine.hpp"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/topology.hpp>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

// Places the sections of a form so that its node-link view reads well:
// strong transitions pull sections together, sections of one piece push each
// other apart, and the separate pieces stand side by side in one row.
namespace zan::model {

// A position in layout units; the views scale and translate it.
struct point_t
{
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(point_t const&, point_t const&) = default;
};

using layout_positions = persist::map<section_id, point_t>;

// The positions every layout shares with the views.
struct layout_state
{
    layout_positions positions;
    // Nothing more to do until the inputs change.
    bool done = false;

    friend bool operator==(layout_state const&, layout_state const&) = default;
};

// The working positions, indexed by vertex.
struct force_layout_state
{
    std::vector<point_t> positions;
    bool converged = false;

    friend bool operator==(force_layout_state const&, force_layout_state const&) = default;
};

struct force_layout_params
{
    double attraction = 1.0;
    double attractionPower = 2.0;
    double repulsion = 1.0;
    double repulsionPower = 2.5;
    double gridWidth = 1000.0;
    double gridHeight = 1000.0;
    // Cooling steps per call; whatever the value, a call runs at most the
    // default's 22 passes.
    double coolingIterations = 20.0;
    // The farthest a section may move in the first pass of a call.
    double coolingTemp = 1.0;

    friend bool operator==(force_layout_params const&, force_layout_params const&) = default;
};

struct vertex_info
{
    section_id id;
    // Edges entering from another section.
    std::uint64_t in_degree = 0;
    std::uint64_t component = 0;
};

// An edge of the adjacency with the parts of its pull that stay fixed.
struct layout_edge
{
    std::size_t source = 0;
    std::size_t target = 0;
    // weight * 0.8 + 0.1
    double weight_part = 0.0;
    // The in-degrees of both ends over 5.
    double degree_part = 0.0;
};

struct force_layout_graph
{
    using adjacency_list = boost::adjacency_list<boost::vecS,
                                                 boost::vecS,
                                                 boost::undirectedS,
                                                 boost::no_property,
                                                 boost::property<boost::edge_weight_t, float>,
                                                 boost::no_property,
                                                 boost::listS>;

    adjacency_list adjacency;
    std::unordered_map<section_id, std::size_t> vertex_of;
    std::vector<vertex_info> vertices;
    persist::vector<persist::array<std::size_t>> components;
    // The adjacency's edges in its own order, flat: the passes walk them
    // every frame.
    std::vector<layout_edge> edges;
};

// The layout area with the squared distance below which two sections count as
// on top of each other.
struct fast_rectangle_topology : boost::rectangle_topology<>
{
    double area = 0.0;
    double min_distance_squared = 0.0;

    fast_rectangle_topology()
      : fast_rectangle_topology(0.0, 0.0)
    {
    }
    // Throws std::overflow_error when the diagonal is infinite.
    fast_rectangle_topology(double width, double height);
};

struct force_layout_args
{
    persist::box<force_layout_graph> graph;
    force_layout_params params;
    graph_info info;
    // Component number to the smallest section_order index of its sections.
    persist::map<std::uint64_t, std::uint64_t> component_order;
    fast_rectangle_topology topology;

    force_layout_args() = default;
    // info must be the statistics of the same graph; per_component is not read.
    force_layout_args(section_graph const& graph,
                      force_layout_params params,
                      graph_info info,
                      persist::map<std::uint64_t, std::uint64_t> component_order,
                      persist::map<std::uint64_t, section_id_set> const& per_component,
                      persist::map<section_transition, float> const& transition_probabilities);
};

// One call of the layout: passes until the sections settle, cool down or the
// pass cap is reached, then the components placed in a row. Throws
// std::overflow_error from the distance of an infinite coordinate.
force_layout_state force_layout_iterate(force_layout_state state, force_layout_args const& args);

// One position per vertex; vertices without an entry stay at (0, 0).
force_layout_state to_force_layout_state(layout_state const& state, force_layout_args const& args);
// Positions of vertices past either size are left out.
layout_state from_force_layout_state(force_layout_state const& state,
                                     force_layout_args const& args);

// Every section at a random point of the middle 80 % of the box, seeded once
// from seed.
layout_positions random_layout(section_graph const& graph,
                               double width,
                               double height,
                               util::seed_source const& seed = util::random_seed);

// A coarse power from the bit pattern of a: cheap enough for every pair of
// every pass.
inline constexpr double fast_pow_magic = 1072632447.0;

inline double fast_pow(double a, double b)
{
    constexpr double magic = fast_pow_magic;
    auto const high = static_cast<std::int32_t>(std::bit_cast<std::uint64_t>(a) >> 32);
    auto const scaled = b * (static_cast<double>(high) - magic) + magic;
    // The conversion truncates; outside the int range, where it would be
    // undefined, the word saturates, and NaN gives 0.
    auto word = std::int32_t{ 0 };
    if (scaled > -0x1p31 - 1.0 && scaled < 0x1p31)
        word = static_cast<std::int32_t>(scaled);
    else if (!std::isnan(scaled))
        word = scaled < 0.0 ? std::numeric_limits<std::int32_t>::min()
                            : std::numeric_limits<std::int32_t>::max();
    return std::bit_cast<double>(std::uint64_t{ static_cast<std::uint32_t>(word) } << 32);
}
// A deterministic nudge of one coordinate toward a point fixed by its bits.
double jitter(double c);

inline constexpr std::size_t sqrt_table_size = 1000;
// sqrt(i) for i below sqrt_table_size.
extern std::array<double, sqrt_table_size> const sqrt_table_g;

} // namespace zan::model
