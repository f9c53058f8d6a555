/*
 * Turns calls made from QML into store actions, with the body of each public command except the
 * grid helpers run inside guarded. Arguments that need checking are checked before the dispatch,
 * so a refused call leaves the store as it was. Single-track toggles go another way: they write
 * through the params_ lens, which ends in write_params. Pixel positions become times through one
 * of two transforms, the one shown mid-glide or the stored one, and each command picks the one it
 * needs. The write_ methods are the far end of the lenses that the constructor sets up.
 */
#include "qml/editor_object.hpp"

#include "lib/flux/setter.hpp"
#include "model/arrangement/lookups.hpp"
#include "model/edit/clipboard_edits.hpp"
#include "model/edit/edit.hpp"
#include "model/edit/edit_selected_sections.hpp"
#include "model/editor/grid.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/editor/snap.hpp"
#include "model/editor/view_scroll.hpp"
#include "qml/boundary.hpp"
#include "qml/commands.hpp"
#include "qml/lenses_object.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

// The editor's commands.
namespace zan::qml {

namespace {

model::track_id pressed_track(QString const& text)
{
    return id_from_text<model::track_id>(text);
}

// Empty text means that no track was pressed and yields a default id without going through the
// parser. Commands that work without a pressed track use this one.
model::track_id pressed_track_or_none(QString const& text)
{
    return text.isEmpty() ? model::track_id{} : pressed_track(text);
}

} // namespace

void Editor::toggleSoloSelection(QString pressed)
{
    guarded("toggleSoloSelection", [&] {
        context_.dispatch(model::toggle_solo_selection_action{ pressed_track_or_none(pressed) });
    });
}

void Editor::toggleMuteSelection(QString pressed)
{
    guarded("toggleMuteSelection", [&] {
        context_.dispatch(model::toggle_mute_selection_action{ pressed_track(pressed) });
    });
}

void Editor::toggleSoloAll(QString pressed)
{
    guarded("toggleSoloAll",
            [&] { context_.dispatch(model::toggle_solo_all_action{ pressed_track(pressed) }); });
}

void Editor::toggleMuteAll(QString pressed)
{
    guarded("toggleMuteAll",
            [&] { context_.dispatch(model::toggle_mute_all_action{ pressed_track(pressed) }); });
}

void Editor::togglePremuteSelection(QString pressed)
{
    guarded("togglePremuteSelection", [&] {
        context_.dispatch(model::toggle_premute_selection_action{ pressed_track_or_none(pressed) });
    });
}

void Editor::togglePremuteAll(QString pressed)
{
    guarded("togglePremuteAll",
            [&] { context_.dispatch(model::toggle_premute_all_action{ pressed_track(pressed) }); });
}

// The track alone flips as its switch's value does; the selection and all
// tracks follow the pressed track.
template<typename Selection, typename All>
void Editor::toggle_in_scope(model::track_set model::playback_params::*set,
                             int scope,
                             QString const& track)
{
    // The scope arrives from QML as a plain int and is converted before any branch acts on it.
    // Both wider scopes dispatch an action that names the pressed track and return; the track
    // scope falls out of the switch to the lens below.
    switch (commands::command_scope(scope)) {
        case model::track_scope::selection:
            context_.dispatch(Selection{ pressed_track(track) });
            return;
        case model::track_scope::all:
            context_.dispatch(All{ pressed_track(track) });
            return;
        case model::track_scope::track:
            break;
    }
    // Narrows the chosen set in params_ to one bool, whether this track is in it. With mute
    // holding only A, toggling B reads false and writes true, so B joins and A stays. The write
    // leaves through write_params.
    auto member = params_[set].zoom(set_to_bool(pressed_track(track)));
    member.set(!member.get());
}

// The two template arguments serve the selection and all scopes, the member pointer serves the
// single track. All three must concern the same set, or the scopes would toggle different things.
void Editor::toggleMute(int scope, QString track_id)
{
    guarded("toggleMute", [&] {
        toggle_in_scope<model::toggle_mute_selection_action, model::toggle_mute_all_action>(
          &model::playback_params::mute, scope, track_id);
    });
}

void Editor::toggleSolo(int scope, QString track_id)
{
    guarded("toggleSolo", [&] {
        toggle_in_scope<model::toggle_solo_selection_action, model::toggle_solo_all_action>(
          &model::playback_params::solo, scope, track_id);
    });
}

void Editor::togglePremute(int scope, QString track_id)
{
    guarded("togglePremute", [&] {
        toggle_in_scope<model::toggle_premute_selection_action, model::toggle_premute_all_action>(
          &model::playback_params::premute, scope, track_id);
    });
}

// The sections' reducer refuses the same values; refused here, the error
// names the call and the store stays quiet.
void Editor::changeSelectionBpm(double v)
{
    guarded("changeSelectionBpm", [&] {
        if (!model::valid_bpm(v))
            refuse_argument("v", v);
        context_.dispatch(model::change_selected_sections_bpm_action{ v });
    });
}

void Editor::changeSelectionBpmLock(bool lock)
{
    guarded("changeSelectionBpmLock",
            [&] { context_.dispatch(model::change_selected_sections_bpm_lock_action{ lock }); });
}

// Both numbers must be at least 1. A call with 0 and 4 is refused for beats_per_bar, one with 4
// and 0 for beat_unit; when both are bad, only the first is named.
void Editor::changeSelectionSignature(int beats_per_bar, int beat_unit)
{
    guarded("changeSelectionSignature", [&] {
        if (beats_per_bar <= 0)
            refuse_argument("beats_per_bar", beats_per_bar);
        if (beat_unit <= 0)
            refuse_argument("beat_unit", beat_unit);
        context_.dispatch(model::change_selected_sections_signature_action{
          model::signature{ beats_per_bar, beat_unit } });
    });
}

void Editor::changeSelectionSignatureLock(bool lock)
{
    guarded("changeSelectionSignatureLock", [&] {
        context_.dispatch(model::change_selected_sections_signature_lock_action{ lock });
    });
}

Grid Editor::makeGrid(int div, bool dotted, bool triplet) const
{
    return Grid{ model::make_grid(div, dotted, triplet) };
}

// Nothing is dispatched: the result goes back to the caller, and the grid in the view changes only
// if QML writes it to the grid property.
Grid Editor::normalizeGrid(Signature s, Grid g) const
{
    return Grid{ model::normalize_grid(model::signature{ s.beatsPerBar(), s.beatUnit() },
                                       static_cast<model::grid>(g)) };
}

Grid Editor::increaseGridResolution(Grid g) const
{
    return Grid{ model::increase_grid_resolution(static_cast<model::grid>(g)) };
}

Grid Editor::decreaseGridResolution(Grid g) const
{
    return Grid{ model::decrease_grid_resolution(static_cast<model::grid>(g)) };
}

// The view as it is on screen, part way through a glide if one is running.
model::view_transform Editor::shown_transform() const
{
    return shown_view_.get().transform();
}

// The view as the store has it, which is where a running glide is heading.
model::view_transform Editor::stored_transform() const
{
    return stored_view_.get().transform();
}

// The port travels with the action because its bottom room is held by this object.
void Editor::scrollTo(double x, double y)
{
    guarded("scrollTo", [&] { context_.dispatch(model::scroll_view_action{ x, y, port_.get() }); });
}

void Editor::zoomAbout(double x, double pixelsPerS)
{
    guarded("zoomAbout", [&] {
        // Pairs pixel x with the time the stored view has there. Both describe the same point, so
        // the time must come from the same view that the zoom starts from.
        context_.dispatch(model::zoom_view_action{ pixelsPerS, x, stored_transform().time_at(x) });
    });
}

void Editor::wheel(double x, double angleX, double angleY, int modifiers)
{
    guarded("wheel", [&] {
        // The time is read from the shown view, so it is the one the user sees under the pointer
        // even during a glide. The int carries Qt's keyboard modifier bits, and the masks pick out
        // Control and Shift.
        model::wheel_turn const turn{
            x,      shown_transform().time_at(x),           angleX,
            angleY, (modifiers & Qt::ControlModifier) != 0, (modifiers & Qt::ShiftModifier) != 0
        };
        context_.dispatch(model::wheel_view_action{ turn, port_.get() });
    });
}

void Editor::followPlayhead(double playheadS, bool playing)
{
    guarded("followPlayhead", [&] {
        // Forgetting the item on stop lets the next playback fit its first item again, even if it
        // is the same one.
        if (!playing) {
            followed_item_ = -1;
            return;
        }
        auto const mode = view_->follow;
        if (mode == model::follow_mode::none)
            return;
        auto fit = false;
        // Fits once per item, not on each playhead step. Starting from -1, a playhead in item 2
        // fits and stores 2, further steps in item 2 do not fit, and reaching item 3 fits again. A
        // negative index, for no item, neither fits nor clears the stored one.
        if (mode == model::follow_mode::zoom) {
            auto const index = model::timeline_index_at(timeline_->items, playheadS);
            fit = index >= 0 && index != followed_item_;
            if (fit)
                followed_item_ = index;
        }
        context_.dispatch(model::follow_playhead_action{ playheadS, fit, port_.get() });
    });
}

double Editor::dropTimeS(double x)
{
    return guarded("dropTimeS", 0.0, [&] {
        auto const time = std::max(0.0, shown_transform().time_at(x));
        // std::max(0.0, NaN) returns 0.0, so a NaN would pass as time zero if only the time were
        // tested. That is why x is tested as well; an infinite positive time survives the max and
        // is caught by the second test.
        if (!std::isfinite(x) || !std::isfinite(time))
            refuse_argument("x", x);
        return model::snap_to_grid(timeline_.get(), grid_.get(), time).first;
    });
}

void Editor::write_view(model::view_state view)
{
    // Sends the latest view along with the changed one, so that the two can be compared field by
    // field. Setting any property built on view_, such as the grid or an offset, ends up here.
    context_.dispatch(model::change_view_action{ view_.latest(), std::move(view) });
}

void Editor::write_params(model::playback_params params)
{
    context_.dispatch(model::change_playback_params_action{ params_.latest(), std::move(params) });
}

// Takes the context as an argument so that the status lenses can call it from lambdas that hold no
// pointer to the editor.
void Editor::write_status(context_t const& context, model::status_action action)
{
    context.dispatch(std::move(action));
}

Selection::context_t Editor::selection_context(context_t const& context)
{
    return Selection::context_t{ context };
}

void Editor::dispatch_snap_point(model::snap_result const& result)
{
    context_.dispatch(model::update_snap_point_action{ result });
}

double Editor::snapS(double time, int track_index, bool update_last_snap)
{
    return guarded("snapS", time, [&] {
        if (!std::isfinite(time))
            refuse_argument("time", time);
        model::track_set tracks;
        auto const& order = arrangement_->track_order;
        // An index outside the track order, such as -1 or 3 with three tracks, is not an error:
        // the set stays empty and the snap is asked for without a track.
        if (track_index >= 0 && static_cast<std::size_t>(track_index) < order.size())
            tracks = std::move(tracks).insert(order[static_cast<std::size_t>(track_index)]);
        auto const result = model::snap(grid_.get(), timeline_.get(), tracks, time);
        // Storing the point is optional, so a caller can ask where a time would land without
        // changing the view's last snap.
        if (update_last_snap)
            dispatch_snap_point(result);
        return result.first;
    });
}

// Like snapS but against the timeline and grid alone, with no track taken into account.
double Editor::snapGridS(double time, bool update_last_snap)
{
    return guarded("snapGridS", time, [&] {
        if (!std::isfinite(time))
            refuse_argument("time", time);
        auto const result = model::snap_to_grid(timeline_.get(), grid_.get(), time);
        if (update_last_snap)
            dispatch_snap_point(result);
        return result.first;
    });
}

void Editor::clearSnapPoint()
{
    guarded("clearSnapPoint", [&] {
        // There is no separate action for clearing: a result of kind snap_none replaces the last
        // point, and its 0.0 only fills the time field.
        dispatch_snap_point(model::snap_result{ 0.0, model::snap_none{} });
    });
}

void Editor::pasteAtGesture(QString gesture_id, int item_position, int track_index, double sec)
{
    guarded("pasteAtGesture", [&] {
        // The row, the gesture id and the time are all dealt with before the dispatch, so a bad
        // argument cannot leave a half-made paste in the gesture.
        auto item = Clipboard::item_at_row(clipboard_reader_->items, item_position);
        if (!item)
            throw argument_error{ fmt::format("no clipboard item at row {}", item_position) };
        auto const gesture = lens_detail::parse_id<model::gesture_id>(gesture_id);
        if (!std::isfinite(sec))
            refuse_argument("sec", sec);
        // The item is moved out of the optional into the box, so item must not be read after this
        // line.
        model::paste_at_action paste{ track_index, sec, persist::box{ std::move(*item) } };
        context_.dispatch(model::gesture_action{
          gesture, model::edit_action{ model::edit_clipboard_action{ std::move(paste) } }, 0 });
    });
}

} // namespace zan::qml
