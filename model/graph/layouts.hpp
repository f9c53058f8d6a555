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

// Point n of a fixed spiral whose points lie about 180 units apart: where a
// section without a stored position goes. Cached per thread.
point_t get_initial_position(std::uint64_t n);

// (minimum corner, maximum corner) of the points; ((0, 0), (0, 0)) when empty.
std::pair<point_t, point_t> get_enclosing_rect(layout_positions const& positions);

layout_positions move_to_zero(point_t origin, layout_positions const& positions);

} // namespace zan::model
