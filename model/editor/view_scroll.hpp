#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/selection.hpp"
#include "model/timeline/timeline_item.hpp"

namespace zan::model {

// How far inside the viewport's edge a scrolled-to point lands.
inline constexpr double scroll_margin_x = 48.0;

// The first and last time of the selection in seconds on the items.
double time_start(timeline_items const& items, selection const& current);
double time_end(timeline_items const& items, selection const& current);

// Scrolls the view of `e` (after an action) so that what the action changed
// in the selection, compared with `previous`, and its tracks stay visible.
// Offsets never become negative. `zoom` is the interface zoom factor; width
// and height are the viewport's size in pixels.
editor keep_selection_and_tracks_in_view(editor e,
                                         editor const& previous,
                                         arrangement const& a,
                                         arrangement const& previous_arrangement,
                                         float zoom,
                                         double width,
                                         double height);

} // namespace zan::model
