#pragma once

#include "lib/persist/map.hpp"
#include "model/arrangement/ids.hpp"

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

} // namespace zan::model
