#pragma once

#include "model/graph/force_directed_layout.hpp"
#include "model/graph/section_graph.hpp"

#include <cstdint>

namespace zan::model {

// What the view tunes; the defaults are its starting values.
struct gursoy_atun_params
{
    double radius = 500.0;
    double gridWidth = 1000.0;
    double gridHeight = 1000.0;
    std::int32_t iterations = 10000;

    friend bool operator==(gursoy_atun_params const&, gursoy_atun_params const&) = default;
};

// The generator's own default, so that unseeded layouts stay as they were.
inline constexpr std::uint32_t default_gursoy_atun_seed = 5489u;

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
    // Of the generator that scatters the sections in the disc and drives the
    // steps.
    std::uint32_t seed = default_gursoy_atun_seed;

    friend bool operator==(gursoy_atun_args const&, gursoy_atun_args const&) = default;
};

inline constexpr std::int32_t max_gursoy_atun_iterations = 100'000;

// Lays out the graph by self-organisation from a random scatter in the disc
// drawn from the seed, so equal arguments give equal positions. Entries of sections that are
// not vertices stay; the result is done.
layout_state gursoy_atun_layout_iterate(layout_state state, gursoy_atun_args const& args);

} // namespace zan::model
