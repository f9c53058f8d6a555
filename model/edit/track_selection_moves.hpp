#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/track_set.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace zan::model {

// The selected tracks move as one block, in their order, to the row `to`
// names; the editor is returned as it was (resynchronising it follows the
// edit).
std::pair<arrangement, editor> move_track_selection(arrangement a, editor e, std::size_t to);

// The tracks `offset` rows further down the order (up when negative); those
// moved out of the order and ids not in it are dropped.
track_set move_track_selection(arrangement const& a, track_set const& tracks, std::int64_t offset);

} // namespace zan::model
