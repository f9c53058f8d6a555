/*
 * Turns pointer input over the timeline's lanes into selection, gesture and edit actions, which
 * all leave through the area context's dispatch. choose_interaction comes first: it maps the
 * pointer to a track, a time and a region, and stores the kind of interaction with copies of the
 * arrangement and editor in an interaction_state. The press handler takes that state, and the move
 * handler takes it again as p beside the current state c, so a drag is measured from where it
 * began. Nothing is kept here between calls, so the caller has to hold the press state for as long
 * as the drag lasts. The remaining functions read the same states to give a cursor shape, a
 * selection rectangle, a split edit or lists of group numbers.
 */
#include "qml/timeline/timeline_lane_interaction.hpp"

#include "model/arrangement/lookups.hpp"
#include "model/arrangement/region_action.hpp"
#include "model/edit/region_groups.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/editor/view_transform.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>

namespace zan::qml::lane_input {

namespace {

// Width and height of a region's group corner, in em.
constexpr double group_corner_width_em = 1.75;
constexpr double group_corner_height_em = 1.5;
// Regions narrower than this many em have no fade or edge handles.
constexpr double handles_min_width_em = 3.0;

bool lane_shift(int modifiers)
{
    return (modifiers & Qt::ShiftModifier) != 0;
}
bool lane_control(int modifiers)
{
    return (modifiers & Qt::ControlModifier) != 0;
}
bool lane_alt(int modifiers)
{
    return (modifiers & Qt::AltModifier) != 0;
}
bool lane_right(int buttons)
{
    return (buttons & Qt::RightButton) != 0;
}

// The region a pick names in the editor's generated timeline, or null when
// the pick no longer matches it.
model::region const* lane_find_region(model::timeline_items const& items,
                                      model::timeline_pick const& pick)
{
    // Both indices are checked before use because the pick and the items can come from different
    // moments; the returned pointer refers into items and lives no longer than they do.
    if (pick.item_index >= items.size())
        return nullptr;
    auto const* lane = items[pick.item_index].lanes.find(pick.track_id);
    if (!lane || pick.region_index >= lane->size())
        return nullptr;
    return &(*lane)[pick.region_index];
}

// The same, throwing std::out_of_range for a pick that does not match.
model::region const& lane_region_at(model::timeline_items const& items,
                                    model::timeline_pick const& pick)
{
    return items.at(pick.item_index).lanes.at(pick.track_id).at(pick.region_index);
}

flux::future lane_send_selection(area_context const& context, model::selection_action action)
{
    return context.dispatch(model::editor_action{ std::move(action) });
}

// Press and move both pass the press state's gesture id, so all edits of one drag carry the same
// id.
flux::future lane_send_gesture(area_context const& context,
                               model::gesture_id gesture,
                               model::edit_action edit)
{
    return context.dispatch(model::gesture_action{ gesture, std::move(edit), 0 });
}

// Completes once both have.
flux::future lane_both(flux::future const& first, flux::future second)
{
    // The second future belongs to an action already dispatched when this is called. Chaining
    // joins the two completions and does not delay the second dispatch.
    return first.then([second = std::move(second)] { return second; });
}

// The region's value as one plain arrangement edit.
model::edit_action lane_region_value_edit(model::timeline_pick const& pick,
                                          model::region_action action)
{
    return model::edit_action{ model::arrangement_action{ model::region_edit{
      pick.section_id, pick.track_id, pick.region_index, std::move(action) } } };
}

// Any type other than gain is taken as probability, so callers must pass only the two value types.
model::region_action lane_value_action(interaction_type type, float value)
{
    if (type == interaction_type::change_region_gain)
        return model::change_region_gain_action{ value };
    return model::change_region_probability_action{ value };
}

// Unlike lane_region_value_edit, which names one region, this carries the whole selection together
// with the pressed pick and a reset flag.
model::edit_action lane_value_drag(interaction_type type,
                                   float value,
                                   bool reset,
                                   model::timeline_pick const& pick,
                                   model::selection const& selection)
{
    if (type == interaction_type::change_region_gain)
        return model::edit_action{ model::edit_regions_action{
          model::drag_region_gain_action{ value, reset, pick, selection } } };
    return model::edit_action{ model::edit_regions_action{
      model::drag_region_probability_action{ value, reset, pick, selection } } };
}

// k is the track index of the row whose height is the scale, not necessarily the row the pointer
// is in.
float lane_value_at(interaction_type type, interaction_state const& s, std::int64_t k)
{
    return type == interaction_type::change_region_gain ? gain_at(s, k) : probability_at(s, k);
}

// A press on a region: the value follows the pointer at once, or resets.
flux::future lane_press_value(area_context const& context, interaction_state const& p)
{
    auto const mods = p.mouse.modifiers;
    auto const right = lane_right(p.mouse.buttons);
    auto const& selection = p.editor.selection;
    // Shift only toggles the region in the selection; no value changes on such a press.
    if (lane_shift(mods))
        return lane_send_selection(context, model::select_toggle_region_action{ p.pick });
    auto const value = lane_value_at(p.type, p, p.pick.track_index);
    // A region already covered, by a region selection or by a time selection, keeps the selection
    // as it is and the value goes to all of it. Otherwise the pressed region is selected first and
    // alone receives the value.
    if (is_pick_in_selection(p).contains)
        return lane_send_gesture(
          context, p.gesture, lane_value_drag(p.type, value, right, p.pick, selection));
    // This is dispatched before the value edit below, and the returned future covers both.
    auto selected = lane_send_selection(context, model::select_region_action{ p.pick });
    // The right button resets: probability to 100 %, gain to unity (0 dB).
    auto const reset = p.type == interaction_type::change_region_gain ? 1.0f : 100.0f;
    return lane_both(
      selected,
      lane_send_gesture(
        context,
        p.gesture,
        lane_region_value_edit(p.pick, lane_value_action(p.type, right ? reset : value))));
}

// Continues a value drag. With two or more regions selected at the press, the whole selection is
// dragged; with fewer, the value is painted onto the single region that is selected now.
void lane_move_value(area_context const& context,
                     interaction_state const& p,
                     interaction_state const& c)
{
    auto const* selected = std::get_if<model::region_selection>(&p.editor.selection);
    if (!selected)
        return;
    // The scale stays on the pressed row even when the pointer has left it, so moving above that
    // row holds the maximum and moving below it holds the minimum.
    auto const value = lane_value_at(p.type, c, p.pick.track_index);
    if (selected->regions.size() >= 2) {
        lane_send_gesture(
          context,
          p.gesture,
          lane_value_drag(p.type, value, lane_right(c.mouse.buttons), p.pick, p.editor.selection));
        return;
    }
    // From here on the current state's selection counts, not the press state's, because painting
    // along the lane changes which region is selected.
    auto const r = is_pick_in_selection(c);
    if (!r.is_region_selection)
        return;
    // Along the pressed lane, each region the pointer enters becomes the
    // selected one.
    if (!r.contains && c.pick.track_index == p.pick.track_index && !c.pick.region_id.is_nil())
        lane_send_selection(context, model::select_region_action{ c.pick });
    // This is the selection c was built with. A region entered on this very move is therefore not
    // in it yet, and gets its value once a later state carries the new selection.
    auto const& now = std::get<model::region_selection>(c.editor.selection).regions;
    // A region selection can be empty, and taking its first element would then be undefined.
    if (now.begin() == now.end())
        return;
    // Sent as a plain edit without the gesture id, unlike the drag of several regions above.
    context.dispatch(lane_region_value_edit(*now.begin(), lane_value_action(p.type, value)));
}

// The region under s cut at s's time, on its track only.
model::edit_action lane_split_here(interaction_state const& s, bool no_snap)
{
    return model::edit_action{ model::edit_clipboard_action{
      model::split_action{ s.pick.track_id, s.time, no_snap } } };
}

// Adds to the set it is given, so one set can gather several sections and a group used by many
// regions counts once.
void lane_insert_section_groups(std::set<int>& numbers, model::section const& s)
{
    for (auto const& [track, lane] : s.regions)
        for (auto const& r : lane)
            numbers.insert(r.group.value);
}

} // namespace

// Hit testing, value reading and the selection rectangle all build their transform here, so the
// same view, em and arrangement give the same rows in each. The track count comes from
// track_order.
model::view_transform lane_transform(model::view_state const& view,
                                     double em,
                                     model::arrangement const& arrangement)
{
    return { view,
             model::view_port{ 0.0, 0.0, em, 0.0 },
             model::view_content{ 0.0,
                                  static_cast<std::int64_t>(arrangement.track_order.size()) } };
}

double row_height(model::view_state const& view, double em)
{
    return model::row_height(view.track_height_em, em);
}

// Applies the same usable() test that choose_interaction starts with, but needs no arrangement.
bool geometry_usable(model::view_state const& view, double em)
{
    return model::view_transform{ view, model::view_port{ 0.0, 0.0, em, 0.0 } }.usable();
}

// Works from coarse to fine: valid geometry, then track and time, then region, then the zone
// inside the region. Each early return leaves the type and the later fields at whatever the steps
// so far have set, so callers must look at the type before relying on the rest.
interaction_state choose_interaction(model::arrangement const& arrangement,
                                     model::editor const& editor,
                                     double em,
                                     mouse_state const& mouse,
                                     model::gesture_id gesture)
{
    interaction_state s;
    // Copied before any check, so that even a state without a usable pick carries the mouse,
    // editor and gesture.
    s.mouse = mouse;
    s.em = em;
    s.arrangement = arrangement;
    s.editor = editor;
    s.gesture = gesture;

    auto const& view = editor.view;
    auto const t = lane_transform(view, em, arrangement);
    if (!t.usable() || !std::isfinite(mouse.x) || !std::isfinite(mouse.y))
        return s;
    auto const h = t.row_height();
    auto const cx = t.content_x(mouse.x);
    // A finite pointer can still overflow once scroll and zoom are applied, so the mapped position
    // is checked as well.
    if (!std::isfinite(cx) || !std::isfinite(t.content_y(mouse.y)))
        return s;

    // Above the first row counts as the first track; far below the last one
    // stays past it rather than overflowing the index.
    auto const track_index = t.row_near(mouse.y);
    s.time = t.time_at(mouse.x);
    // A far scroll over a tiny zoom overflows: no edit carries that time.
    if (!std::isfinite(s.time))
        return s;
    auto const& items = editor.timeline.items;
    s.pick = model::pick_timeline(arrangement,
                                  items,
                                  track_index,
                                  s.time,
                                  model::section_selection(editor.selection, editor.timeline),
                                  false);
    // Without a track there is no row to measure in. The time is set by now, but the type stays at
    // its default.
    if (s.pick.track_id.is_nil())
        return s;

    // Measured in the row of the track the pick settled on, which need not be the raw row index
    // computed above.
    auto const y_in = t.y_in_row(mouse.y, s.pick.track_index);
    auto const upper = y_in <= h / 2.0;
    auto const* region = s.pick.region_id.is_nil() ? nullptr : lane_find_region(items, s.pick);
    // An empty spot in a lane, or a pick that no longer matches, starts a selection: of time in
    // the upper half, of regions in the lower. In a row 40 high, an offset of exactly 20 still
    // counts as upper.
    if (!region) {
        s.type = upper ? interaction_type::select_time : interaction_type::select_regions;
        return s;
    }
    // In gain mode the whole region is one value slider, so no edge, fade or corner zone is
    // tested.
    if (view.edit_mode == model::region_edit_mode::gain) {
        s.type = interaction_type::change_region_gain;
        return s;
    }

    auto const& item = items[s.pick.item_index];
    // Region times are in beats from the item's start, and the item's tempo turns them into
    // seconds. At 120 bpm a start_time of 8 lies 8 / 120 * 60 = 4 seconds after item.start.
    auto const start_s = item.start + region->start_time / item.bpm * 60.0;
    // The length comes from the pick's own start and end, not from the region's fields.
    auto const length_s = (s.pick.end - s.pick.start) / item.bpm * 60.0;
    auto const left = t.content_x_at(start_s);
    auto const width = t.width_of(length_s);
    auto const right = left + width;

    if (view.edit_mode == model::region_edit_mode::probability) {
        // The corner sits at the lower right. With em 16 it is 28 wide and 24 high, so in a row 60
        // high, for a region ending at 300, it takes offsets from 36 down and positions from 272
        // to 300.
        auto const corner = y_in >= h - group_corner_height_em * em &&
                            right - group_corner_width_em * em <= cx && cx <= right;
        s.type = corner ? interaction_type::change_region_group
                        : interaction_type::change_region_probability;
        if (corner) {
            // The anchor is the region's right edge and the corner's top. It is set for this type
            // only, so other types must not read it.
            s.group_x = t.x_at(start_s + length_s);
            s.group_y = t.row_y(s.pick.track_index) + h - group_corner_height_em * em;
        }
        return s;
    }

    // Edge handles are one em wide, and regions under the minimum width have none. With em 16, a
    // region 48 wide just gets them, 16 on each side, and at 47 the whole body moves or selects.
    auto const handle = std::min(em, width / 2.0);
    auto const handles = width >= handles_min_width_em * em;
    if (upper) {
        // A fade can be grabbed along its full length, and along at least one handle when it is
        // shorter or absent. Fade-in is tested first, so it wins where two long fades overlap.
        if (handles && left <= cx &&
            cx <= left + std::max(t.width_of(region->fade_in_duration), handle))
            s.type = interaction_type::drag_region_fade_in;
        else if (handles && right - std::max(t.width_of(region->fade_out_duration), handle) <= cx &&
                 cx <= right)
            s.type = interaction_type::drag_region_fade_out;
        else
            s.type = interaction_type::select_time;
        return s;
    }
    // The lower half uses the fixed handle width whatever the fades are; between the handles the
    // region is moved or selected.
    if (handles && left <= cx && cx <= left + handle)
        s.type = interaction_type::drag_region_left_edge;
    else if (handles && right - handle <= cx && cx <= right)
        s.type = interaction_type::drag_region_right_edge;
    else
        s.type = interaction_type::move_or_select_region;
    return s;
}

// Answers two questions at once: whether the selection is one of regions, and whether it covers
// the pick. A cursor covers nothing, a time selection goes by track and time, and a region
// selection by the pick's key.
pick_in_selection_t is_pick_in_selection(interaction_state const& s)
{
    auto const& items = s.editor.timeline.items;
    return std::visit(
      [&](auto const& sel) -> pick_in_selection_t {
          using T = std::decay_t<decltype(sel)>;
          if constexpr (std::is_same_v<T, model::cursor>) {
              return { false, false };
          } else if constexpr (std::is_same_v<T, model::time_selection>) {
              // The ends may be stored in either order, as after a drag to the left. With a = 8
              // and b = 3, a time of 5 is inside, and both ends are included.
              auto const a = sel.start.to_seconds(items);
              auto const b = sel.end.to_seconds(items);
              auto const inside = sel.tracks.count(s.pick.track_id) != 0 &&
                                  std::min(a, b) <= s.time && s.time <= std::max(a, b);
              return { false, inside };
          } else {
              return { true, sel.regions.count(model::pick_key{}(s.pick)) != 0 };
          }
      },
      s.editor.selection);
}

// Stricter than contains alone: a region that merely lies under a time selection does not count as
// selected.
bool is_pick_region_selected(interaction_state const& s)
{
    auto const r = is_pick_in_selection(s);
    return r.is_region_selection && r.contains;
}

// The row's top is 100 and its bottom 0. In a row 40 high, an offset of 10 gives 100 - 100 * 10 /
// 40 = 75, and positions beyond the row are held at the nearer end.
float probability_at(interaction_state const& s, std::int64_t k)
{
    auto const t = lane_transform(s.editor.view, s.em, s.arrangement);
    auto const p = static_cast<float>(100.0 - 100.0 * t.y_in_row(s.mouse.y, k) / t.row_height());
    // Also what a row without height or a NaN pointer gives: nothing beyond
    // the ends.
    if (!(p > 0.0f))
        return 0.0f;
    return std::min(p, 100.0f);
}

float gain_at(interaction_state const& s, std::int64_t k)
{
    auto const t = lane_transform(s.editor.view, s.em, s.arrangement);
    auto position = 1.0 - t.y_in_row(s.mouse.y, k) / t.row_height();
    // The comparison is written so that NaN fails it and becomes 0. An offset of 10 in a row 40
    // high gives 0.75, which the slider curve then turns into a gain.
    position = position > 0.0 ? std::min(position, 1.0) : 0.0;
    return static_cast<float>(model::region_slider_to_gain(position));
}

// Mostly settles the selection, while the drags themselves begin with the first move. A default
// future is returned when the press has nothing to dispatch.
flux::future interact_press(area_context const& context, interaction_state const& p)
{
    auto const mods = p.mouse.modifiers;
    auto const& selection = p.editor.selection;
    switch (p.type) {
        case interaction_type::none:
            return {};
        case interaction_type::select_time:
            // The split is a complete edit in itself, so it goes out with a default gesture id
            // instead of the press's. Control turns snapping off for it.
            if (lane_alt(mods))
                return lane_send_gesture(
                  context, model::gesture_id{}, lane_split_here(p, lane_control(mods)));
            // Both ends are the press point, giving a range without length that later moves
            // stretch. With Shift the existing selection is handed along; otherwise none is.
            return lane_send_selection(
              context,
              model::select_time_range_action{
                p.pick.track_index,
                p.pick.track_index,
                p.time,
                lane_control(mods),
                p.time,
                lane_control(mods),
                lane_shift(mods) ? std::optional<model::selection>{ selection } : std::nullopt });
        case interaction_type::select_regions:
            return lane_send_selection(context,
                                       model::select_region_range_action{
                                         p.pick.track_index,
                                         p.pick.track_index,
                                         p.time,
                                         p.time,
                                         lane_shift(mods) ? selection : model::empty_selection(),
                                         selection });
        case interaction_type::change_region_probability:
        case interaction_type::change_region_gain:
            return lane_press_value(context, p);
        case interaction_type::change_region_group:
        case interaction_type::drag_region_fade_in:
        case interaction_type::drag_region_fade_out:
        case interaction_type::drag_region_right_edge:
            // The moves that follow act on the selection, so a region outside it must be selected
            // now. One already selected is left alone, which lets a drag act on several regions.
            if (lane_shift(mods))
                return lane_send_selection(context, model::select_toggle_region_action{ p.pick });
            if (!is_pick_region_selected(p))
                return lane_send_selection(context, model::select_region_action{ p.pick });
            return {};
        case interaction_type::drag_region_left_edge:
            // Shift does not toggle here, because on this edge it chooses dragging the audio over
            // dragging the start in interact_move.
            if (!is_pick_region_selected(p))
                return lane_send_selection(context, model::select_region_action{ p.pick });
            return {};
        case interaction_type::move_or_select_region:
            if (lane_shift(mods)) {
                // Shift toggles only within a region selection; with a cursor or a time selection
                // the press does nothing.
                if (std::holds_alternative<model::region_selection>(selection))
                    return lane_send_selection(context,
                                               model::select_toggle_region_action{ p.pick });
            } else if (!is_pick_in_selection(p).contains) {
                // A press inside the selection keeps it, whether of time or regions, so that the
                // whole of it can be moved.
                return lane_send_selection(context, model::select_region_action{ p.pick });
            }
            return {};
    }
    return {};
}

// Each move sends the drag as a whole, from the press point to the current one, rather than the
// step since the last move. The selection comes from the press state, while modifiers and buttons
// mostly come from c, so pressing Shift or Control halfway takes effect.
void interact_move(area_context const& context,
                   interaction_state const& p,
                   interaction_state const& c)
{
    auto const shift = lane_shift(c.mouse.modifiers);
    auto const control = lane_control(c.mouse.modifiers);
    auto const right = lane_right(c.mouse.buttons);
    auto const& selection = p.editor.selection;
    auto const drag = [&](auto action) {
        lane_send_gesture(context,
                          p.gesture,
                          model::edit_action{ model::edit_regions_action{ std::move(action) } });
    };
    switch (p.type) {
        case interaction_type::none:
        case interaction_type::change_region_group:
            return;
        case interaction_type::select_time:
            // Each end has its own snap flag: the start keeps the Control state of the press, the
            // end follows the key as it is now.
            lane_send_selection(
              context,
              model::select_time_range_action{ p.pick.track_index,
                                               c.pick.track_index,
                                               p.time,
                                               lane_control(p.mouse.modifiers),
                                               c.time,
                                               control,
                                               shift ? std::optional<model::selection>{ selection }
                                                     : std::nullopt });
            return;
        case interaction_type::select_regions:
            lane_send_selection(
              context,
              model::select_region_range_action{ p.pick.track_index,
                                                 c.pick.track_index,
                                                 p.time,
                                                 c.time,
                                                 shift ? selection : model::empty_selection(),
                                                 selection });
            return;
        case interaction_type::change_region_probability:
        case interaction_type::change_region_gain:
            lane_move_value(context, p, c);
            return;
        case interaction_type::drag_region_fade_in:
            drag(model::drag_region_fade_in_action{ p.time, c.time, right, selection });
            return;
        case interaction_type::drag_region_fade_out:
            drag(model::drag_region_fade_out_action{ p.time, c.time, right, selection });
            return;
        case interaction_type::drag_region_left_edge:
            if (shift)
                drag(model::drag_region_audio_action{ p.time, c.time, control, selection });
            else
                drag(model::drag_region_start_action{ p.time, c.time, control, selection });
            return;
        case interaction_type::drag_region_right_edge:
            drag(model::drag_region_end_action{ p.time, c.time, control, selection });
            return;
        case interaction_type::move_or_select_region:
            // This edits the selection rather than regions, so it also serves a time selection
            // that was pressed inside.
            lane_send_gesture(context,
                              p.gesture,
                              model::edit_action{ model::edit_selection_action{
                                model::move_selection_action{ p.time,
                                                              c.time,
                                                              p.pick.track_index,
                                                              c.pick.track_index,
                                                              control,
                                                              lane_alt(c.mouse.modifiers),
                                                              selection } } });
            return;
    }
}

// Returns the rubber band in content coordinates, and an empty rectangle for every other
// interaction. Each corner uses its own state's view, so the start stays on its content if the
// view scrolls during the drag.
QRectF selected_area(interaction_state const& p, interaction_state const& c)
{
    if (p.type != interaction_type::select_regions)
        return { 0.0, 0.0, 0.0, 0.0 };
    auto const pt = lane_transform(p.editor.view, p.em, p.arrangement);
    auto const ct = lane_transform(c.editor.view, c.em, c.arrangement);
    auto const px = pt.content_x(p.mouse.x);
    auto const py = pt.content_y(p.mouse.y);
    auto const cx = ct.content_x(c.mouse.x);
    auto const cy = ct.content_y(c.mouse.y);
    // The drag may run in any direction. From 120 back to 40 gives a left side of 40 and a width
    // of 80.
    return { std::min(px, cx), std::min(py, cy), std::abs(px - cx), std::abs(py - cy) };
}

Qt::CursorShape cursor_shape(interaction_state const& s)
{
    switch (s.type) {
        case interaction_type::select_time:
            return Qt::IBeamCursor;
        case interaction_type::select_regions:
            return Qt::CrossCursor;
        case interaction_type::change_region_group:
            return Qt::PointingHandCursor;
        // A region's body moves it, its lower corners trim it, its upper ones
        // draw its fades (leaning as the fade's ramp does), and the values
        // follow the pointer's height; the hand closes on the selection a
        // press has taken hold of.
        case interaction_type::move_or_select_region:
            if (s.mouse.buttons != 0 && is_pick_in_selection(s).contains)
                return Qt::ClosedHandCursor;
            return Qt::SizeAllCursor;
        case interaction_type::drag_region_left_edge:
        case interaction_type::drag_region_right_edge:
            return Qt::SizeHorCursor;
        case interaction_type::drag_region_fade_in:
            return Qt::SizeBDiagCursor;
        case interaction_type::drag_region_fade_out:
            return Qt::SizeFDiagCursor;
        case interaction_type::change_region_probability:
        case interaction_type::change_region_gain:
            return Qt::SizeVerCursor;
        case interaction_type::none:
            return Qt::ArrowCursor;
    }
    return Qt::ArrowCursor;
}

// The region under the pointer comes first; failing that, the cursor is used if a region lies
// under it. Any other selection, or a cursor over empty lanes, gives no edit.
std::optional<model::edit_action> split_edit(model::arrangement const& arrangement,
                                             model::editor const& editor,
                                             interaction_state const& pointer)
{
    // Snapped as a press that splits snaps: the Control of a shortcut is no
    // wish to leave the grid.
    if (pointer.type != interaction_type::none && !pointer.pick.region_id.is_nil())
        return lane_split_here(pointer, false);
    auto const* cursor = std::get_if<model::cursor>(&editor.selection);
    if (!cursor)
        return std::nullopt;
    auto const& items = editor.timeline.items;
    auto const t = cursor->time.to_seconds(items);
    // One track with a region at the cursor's time is enough, and the edit then carries the whole
    // cursor, not just that track. Tracks no longer in the arrangement are skipped.
    for (auto const& track : cursor->tracks) {
        auto const index = model::find_track(arrangement, track);
        if (index < 0)
            continue;
        if (!model::pick_timeline(arrangement, items, index, t, model::item_index_set{}, false)
               .region_id.is_nil())
            return model::edit_action{ model::edit_selection_action{
              model::delete_selection_action{ model::selection{ *cursor } } } };
    }
    return std::nullopt;
}

// Lists 0, the groups used in the sections the selection covers and in the pick's own section, and
// finally a free number. The used ones come out ascending and without duplicates because they pass
// through a set.
QStringList all_group_numbers(interaction_state const& s)
{
    auto const& sections = s.arrangement.sections;
    auto const* own = sections.find(s.pick.section_id);
    // Without the pick's section there is nothing to choose for, so not even 0 is offered.
    if (!own)
        return {};
    std::set<int> numbers{ 0 };
    auto const covered = model::section_selection(s.editor.selection, s.editor.timeline);
    for (auto const index : covered)
        if (auto const* section = sections.find(s.editor.timeline.ids.at(index)))
            lane_insert_section_groups(numbers, *section);
    // The pick's section counts even when the selection does not reach it; if it was covered, the
    // loop above has already added it.
    if (covered.count(s.pick.item_index) == 0)
        lane_insert_section_groups(numbers, *own);

    QStringList out;
    for (auto const n : numbers)
        out.push_back(QString::number(n));
    // With every number taken the list ends without a free one.
    bool any_free = false;
    // Stops at the first gap: with 0, 1, 2 and 4 in use it ends at 3. next_available_group is
    // asked only when 1 to 512 has such a gap.
    for (int n = 1; n <= 512 && !any_free; ++n)
        any_free = numbers.count(n) == 0;
    if (any_free)
        out.push_back(QString::number(model::next_available_group(numbers, 1)));
    return out;
}

// Always includes the pick's own group, and adds those of a region selection; a time selection
// adds nothing. A pick that does not match the timeline throws, so the state must be current.
QStringList selected_group_numbers(interaction_state const& s)
{
    auto const& items = s.editor.timeline.items;
    std::set<int> numbers{ lane_region_at(items, s.pick).group.value };
    if (auto const* regions = std::get_if<model::region_selection>(&s.editor.selection))
        for (auto const& pick : regions->regions)
            numbers.insert(lane_region_at(items, pick).group.value);
    QStringList out;
    for (auto const n : numbers)
        out.push_back(QString::number(n));
    return out;
}

// Uses the press position, so a small movement before the button is let go does not shift the
// point.
void interact_click(area_context const& context, interaction_state const& press, bool add)
{
    lane_send_selection(context,
                        model::select_time_point_action{ press.pick.track_id, press.time, add });
}

// Replaces the snap point with an empty one, so no snap result from the drag stays in the editor.
void interact_release(area_context const& context)
{
    context.dispatch(model::editor_action{
      model::update_snap_point_action{ model::snap_result{ 0.0, model::snap_none{} } } });
}

// One edit sets the group for the whole selection passed in, without a gesture id.
void change_group(area_context const& context, int group, model::selection const& selection)
{
    context.dispatch(model::edit_action{ model::edit_regions_action{
      model::change_region_group_for_selection_action{ group, selection } } });
}

} // namespace zan::qml::lane_input
