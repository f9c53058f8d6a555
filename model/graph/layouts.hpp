#pragma once

#include "model/graph/force_directed_layout.hpp"
#include "model/graph/section_graph.hpp"

#include <cstdint>
#include <utility>

namespace zan::model {

// The positions a layout publishes to the view.
struct graph_layout
{
    layout_positions positions;

    friend bool operator==(graph_layout const&, graph_layout const&) = default;
};

// The sections of section_order on a circle, in that order, starting at
// start_angle (radians). The angle step follows the vertex count.
layout_positions circle_layout(section_graph_ordered const& graph,
                               double radius,
                               double start_angle);

// Indexes of the spiral stop here; far more than a form's sections.
inline constexpr std::uint64_t max_initial_positions = 100'000;

// Point n of a fixed spiral whose points lie about 180 units apart: where a
// section without a stored position goes. Cached per thread. Throws
// std::out_of_range ("index out of range") from max_initial_positions on,
// rather than grow the cache without end.
point_t get_initial_position(std::uint64_t n);

// (minimum corner, maximum corner) of the finite coordinates of the points;
// ((0, 0), (0, 0)) when there are none.
std::pair<point_t, point_t> get_enclosing_rect(layout_positions const& positions);

layout_positions move_to_zero(point_t origin, layout_positions const& positions);

} // namespace zan::model
