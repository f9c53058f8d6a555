#pragma once

#include "model/arrangement/beats.hpp"
#include "model/arrangement/record_fields.hpp"
#include "model/arrangement/signature.hpp"

#include <cstdint>

namespace zan::model {

struct tuplet
{
    std::int32_t first = 0;
    std::int32_t second = 0;

    static constexpr auto fields()
    {
        return field_list{ field("first", &tuplet::first), field("second", &tuplet::second) };
    }
    friend bool operator==(tuplet const& a, tuplet const& b) { return fields_equal(a, b); }
};

// The beat grid. div 1 is one bar; any other positive n is a step of 1/n of
// a whole note in the signature's beat unit, scaled by the tuplet when both
// of its numbers are positive. (0, 0) means no tuplet.
struct grid
{
    std::int32_t div = 4;
    model::tuplet tuplet;

    static constexpr auto fields()
    {
        return field_list{ field("div", &grid::div), field("tuplet", &grid::tuplet) };
    }
    friend bool operator==(grid const& a, grid const& b) { return fields_equal(a, b); }
};

inline constexpr std::int32_t max_grid_division = 64;

// One grid step in beats; 0 for no grid (division or signature not positive).
audio::beats_t grid_to_beats(signature const& sig, grid const& g);

// The nearest grid that the signature can show: one bar, or a power-of-two
// division from 2 to 64, keeping a tuplet unless it collapses into a plain
// division.
grid normalize_grid(signature const& sig, grid const& g);

// The grid of the grid menu: a division, dotted or triplet from a half note
// on (either flag, dotted first, on a division below 2 is dropped).
grid make_grid(std::int32_t div, bool dotted, bool triplet);
// One step finer, up to 64; a division outside 0..64 gives the nearer end.
grid increase_grid_resolution(grid const& g);
// One step coarser, down to no grid.
grid decrease_grid_resolution(grid const& g);

} // namespace zan::model
