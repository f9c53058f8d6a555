#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/selection.hpp"
#include "model/editor/view_transform.hpp"
#include "model/timeline/timeline_item.hpp"

namespace zan::model {

// How far inside the viewport's edge a scrolled-to point lands.
inline constexpr double scroll_margin_x = 48.0;

// The first and last time of the selection in seconds on the items.
double time_start(timeline_items const& items, selection const& current);
double time_end(timeline_items const& items, selection const& current);

// Scrolls the view of `e` (after an action) so that what the action changed
// in the selection, compared with `previous`, and its tracks stay visible.
// Offsets never become negative, and scrolling down stops where the last
// row's bottom meets the viewport's. Rows are measured as the lanes paint
// them: in the em of the interface zoom `zoom` (em_at_zoom), at the track
// height they show (shown_track_height_em); width and height are the
// viewport's size in pixels.
editor keep_selection_and_tracks_in_view(editor e,
                                         editor const& previous,
                                         arrangement const& a,
                                         arrangement const& previous_arrangement,
                                         float zoom,
                                         double width,
                                         double height);

// What the lanes of the editor's timeline and the arrangement's tracks reach.
view_content content_of(editor const& e, arrangement const& a);

// Scrolls to the content point (x, y): never before the timeline's start or
// the first row, nor further than the scroll bars reach in `t`.
view_state scroll_view(view_state v, view_transform const& t, double x, double y);

// Zooms to `pixels_per_s`, within the zoom bounds, keeping `time_s` at `x`
// pixels from the lanes' left edge; the view never starts before the
// timeline. A scale or point that is not a finite number changes nothing.
view_state zoom_view(view_state v, double pixels_per_s, double x, double time_s);

// A notch scrolls four em; sideways turns a vertical turn horizontal; zoom
// doubles the scale every four notches about the pointer.
view_state wheel_view(view_state v, view_transform const& t, wheel_turn const& turn);

// While playing, a view that follows the head pages when the playhead leaves
// it or passes nine tenths of its width, putting the head a tenth in; one
// that follows by zoom fits the timeline item at the playhead when `fit`
// (the item changed). Other views stay.
view_state follow_playhead(view_state v,
                           view_transform const& t,
                           timeline_items const& items,
                           double playhead_s,
                           bool fit);

// The index of the timeline item at `time_s`, or -1 past the last item.
std::int64_t timeline_index_at(timeline_items const& items, double time_s);

// The painted view `fraction` of the way (0 to 1) from `from` to `to`,
// eased out; offsets, scale and row height move together so that a zoom
// keeps its point, and at 1 or beyond it is `to` exactly.
view_state glide_view(view_state const& from, view_state const& to, double fraction);

} // namespace zan::model
