#pragma once

#include "model/graph/force_directed_layout.hpp"
#include "model/graph/section_graph.hpp"

#include <cstdint>

namespace zan::model {

struct gursoy_atun_args
{
    section_graph graph;
    // Of the disc the sections are placed in.
    double radius = 0.0;
    // The area the view scatters sections in.
    double gridWidth = 0.0;
    double gridHeight = 0.0;
    // Steps of the algorithm; at most 100,000 are run.
    std::int32_t iterations = 0;
};

inline constexpr std::int32_t max_gursoy_atun_iterations = 100'000;

// Lays out the graph by self-organisation from a fixed random scatter in the
// disc, so equal arguments give equal positions. Entries of sections that are
// not vertices stay; the result is done.
layout_state gursoy_atun_layout_iterate(layout_state state, gursoy_atun_args const& args);

} // namespace zan::model
