/*
 * Reduces editor actions to a new editor value and keeps that value in step with the arrangement.
 * Each action is dispatched by type, mostly to the reducer of the one field it concerns, with
 * other fields and the arrangement passed along for reading. After an edit of the arrangement,
 * sync_editor updates the timeline first and then sends selection actions through the same update,
 * so that the selection is resolved against the new timeline.
 */
#include "model/editor/editor.hpp"

#include "model/arrangement/overloaded.hpp"
#include "model/editor/merge_changes.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/editor/snap.hpp"
#include "model/editor/view_scroll.hpp"
#include "model/timeline/expansion.hpp"

#include <utility>

namespace zan::model {

bool operator==(editor const& a, editor const& b)
{
    return fields_equal(a, b);
}

namespace {

// Moves the playback start to the selection's start and, if the loop follows the selection, the
// loop as well. A selection from 2 s to 5 s gives a start of 2 and a loop of 3 s.
playback_params from_selection(playback_params player,
                               timeline_items const& items,
                               selection const& current)
{
    auto const [start, end] = time_range(items, current);
    player.start_time = start;
    if (player.selection_loop_enabled) {
        // A selection without length cannot be looped, so looping is switched off. The old loop
        // start and duration stay stored.
        if (start == end) {
            player.loop_enabled = false;
        } else {
            player.loop_enabled = true;
            player.loop_start_time = start;
            player.loop_duration = end - start;
        }
    }
    return player;
}

// Gestures land on grid lines and on item and region edges.
double snapped_time(grid const& g,
                    timeline_state const& state,
                    track_set const& tracks,
                    double time,
                    bool no_snap)
{
    // Only the time is passed on; the selection reducer receives this function as its way of
    // snapping and has no use for the rest of the result.
    return snap(g, state, tracks, time, no_snap).first;
}

} // namespace

editor update(editor e, editor_action action, arrangement const& a)
{
    // A lambda, so the selected tracks are worked out only for the actions that need them.
    auto selected = [&] { return track_selection(e.selection); };
    // The stored view as the lanes show it, before the action.
    auto transform = [&](view_port const& port) {
        return view_transform{ e.view, port, content_of(e, a) };
    };
    // The action is this function's own copy. Handlers that take it by plain reference move its
    // contents out, and the others only read it.
    std::visit(
      overloaded{
        [&](reset_editor_action const&) { e = reset_editor(std::move(e), a); },
        [&](update_view_action& act) { e.view = std::move(act.view); },
        [&](playback_params_action& act) {
            e.player = update(std::move(e.player), std::move(act));
        },
        [&](timeline_state_action& act) {
            e.timeline = update(std::move(e.timeline), std::move(act), a);
        },
        [&](selection_action const& act) {
            // The selection is the only field moved here; the timeline and the view are read as
            // they stand.
            e.selection = update(std::move(e.selection), act, a, e.timeline, e.view, snapped_time);
        },
        [&](clipboard_action& act) {
            e.clipboard = update(std::move(e.clipboard), std::move(act));
        },
        [&](update_playback_from_selection_action const&) {
            // Uses the selection as it is now, so an action that changes the selection must be
            // reduced before this one.
            e.player = from_selection(std::move(e.player), e.timeline.items, e.selection);
        },
        [&](toggle_mute_selection_action const& act) {
            // The selection decides which tracks are toggled, and the pressed track, if there is
            // one, decides the direction. Premute and solo work in the same way on their own sets.
            e.player.mute =
              toggle_for_track_selection(std::move(e.player.mute), selected(), act.pressed);
        },
        [&](toggle_premute_selection_action const& act) {
            e.player.premute =
              toggle_for_track_selection(std::move(e.player.premute), selected(), act.pressed);
        },
        [&](toggle_solo_selection_action const& act) {
            e.player.solo =
              toggle_for_track_selection(std::move(e.player.solo), selected(), act.pressed);
        },
        [&](toggle_mute_all_action const& act) {
            // Here the arrangement's track order supplies the tracks and the selection plays no
            // part.
            e.player.mute =
              toggle_for_all_tracks(std::move(e.player.mute), a.track_order, act.pressed);
        },
        [&](toggle_premute_all_action const& act) {
            e.player.premute =
              toggle_for_all_tracks(std::move(e.player.premute), a.track_order, act.pressed);
        },
        [&](toggle_solo_all_action const& act) {
            e.player.solo =
              toggle_for_all_tracks(std::move(e.player.solo), a.track_order, act.pressed);
        },
        [&](update_snap_point_action& act) { e.view.last_snap = std::move(act.snap_point); },
        [&](change_view_action const& act) {
            e.view = merge_changes(std::move(e.view), act.from, act.to);
        },
        [&](scroll_view_action const& act) {
            e.view = scroll_view(std::move(e.view), transform(act.port), act.x, act.y);
        },
        [&](zoom_view_action const& act) {
            e.view = zoom_view(std::move(e.view), act.pixels_per_s, act.x, act.time_s);
        },
        [&](wheel_view_action const& act) {
            e.view = wheel_view(std::move(e.view), transform(act.port), act.turn);
        },
        [&](follow_playhead_action const& act) {
            e.view = follow_playhead(
              std::move(e.view), transform(act.port), e.timeline.items, act.playhead_s, act.fit);
        },
      },
      action);
    return e;
}

editor reset_editor(editor e, arrangement const& a)
{
    // Starts from default values, so the view, the player, the selection and the clipboard
    // contents are all dropped.
    editor fresh;
    fresh.timeline = initial_timeline(e.timeline.generator, a);
    return fresh;
}

editor sync_editor(arrangement const& before,
                   editor const& editor_before,
                   arrangement const& after,
                   editor edited)
{
    // This has to come first: both selection updates below read the timeline, and the comparison
    // of items needs the synced one.
    edited.timeline = sync_timeline_state(before, after, std::move(edited.timeline));
    // Done even when the timeline's items are unchanged, since reordering tracks can affect region
    // picks on its own.
    if (!(before.track_order == after.track_order))
        edited = update(std::move(edited),
                        selection_action{ update_region_selection_track_order_action{} },
                        after);
    // With the same items as before, the selection's positions still refer to the right places and
    // nothing is left to do.
    if (editor_before.timeline.items == edited.timeline.items)
        return edited;
    // A selection that already differs from the one before the edit is kept as it is.
    if (editor_before.selection == edited.selection)
        edited = update(std::move(edited), selection_action{ update_selection_action{} }, after);
    return edited;
}

} // namespace zan::model
