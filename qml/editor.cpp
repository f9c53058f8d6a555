/*
 * Presents the editor's state to QML as properties and turns its calls into actions. Stored
 * properties read from the flux readers, and a write dispatches an action instead of changing the
 * value in place; view_ and params_ are the cursors most of them share. The animated properties
 * are different: they work on local values that start from the stored ones, and animated_view_
 * lays those over the stored view. Calls from QML check their arguments inside guarded before they
 * dispatch, so a refused call leaves the store alone.
 */
#include "qml/editor.hpp"

#include "lib/flux/setter.hpp"
#include "model/arrangement/lookups.hpp"
#include "model/edit/clipboard_edits.hpp"
#include "model/edit/edit.hpp"
#include "model/edit/edit_selected_sections.hpp"
#include "model/editor/grid.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/editor/snap.hpp"
#include "qml/boundary.hpp"
#include "qml/lenses.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <utility>

namespace zan::qml {

namespace {

constexpr model::tuplet dotted_tuplet{ 3, 2 };
constexpr model::tuplet triplet_tuplet{ 2, 3 };

// Tells the tuplets that survive a change of resolution; the two functions below drop all others.
bool plain_tuplet(model::tuplet const& t)
{
    return t == dotted_tuplet || t == triplet_tuplet;
}

model::track_id pressed_track(QString const& text)
{
    return id_from_text<model::track_id>(text);
}

// An empty text gives a default id, for the actions that can do without a pressed track; other
// text must parse as an id.
model::track_id pressed_track_or_none(QString const& text)
{
    return text.isEmpty() ? model::track_id{} : pressed_track(text);
}

} // namespace

// Dotted wins when both flags are set. Below a div of 2 the flags are ignored: (1, true, false)
// gives a plain 1, while (8, false, true) gives 8 with the triplet tuplet.
model::grid make_grid(int div, bool dotted, bool triplet)
{
    if (div >= 2 && dotted)
        return { div, dotted_tuplet };
    if (div >= 2 && triplet)
        return { div, triplet_tuplet };
    return { div, {} };
}

// Climbs from 0 to 1 and then doubles up to the maximum, so 8 with a triplet becomes 16 with a
// triplet. A negative div goes to 0 and one above the maximum comes down to it, both without a
// tuplet.
model::grid increase_grid_resolution(model::grid const& g)
{
    if (g.div < 0)
        return { 0, {} };
    if (g.div > model::max_grid_division)
        return { model::max_grid_division, {} };
    if (g.div == 0)
        return { 1, {} };
    // At the maximum the grid comes back whole, with its tuplet, so repeated calls change nothing.
    if (g.div == model::max_grid_division)
        return g;
    auto const div = g.div * 2;
    return { div, plain_tuplet(g.tuplet) && div >= 2 ? g.tuplet : model::tuplet{} };
}

// Halves down to 1, then goes to 0 and stays there: 8, 4, 2, 1, 0. The division is an integer one,
// so 3 becomes 1.
model::grid decrease_grid_resolution(model::grid const& g)
{
    if (g.div == 1)
        return { 0, {} };
    if (g.div == 0)
        return g;
    // The tuplet needs a div of at least 4 here because the halved one must still be 2 or more,
    // the same limit as in make_grid: a dotted 4 becomes a dotted 2, but a dotted 2 becomes a
    // plain 1.
    return { g.div / 2, plain_tuplet(g.tuplet) && g.div >= 4 ? g.tuplet : model::tuplet{} };
}

// Members are initialised in the order of their declaration, so view_, params_ and the readers
// must be declared before whatever is built from them, and the four local values after the
// properties they start from. A chain of zooms is read from left to right and written from right
// to left: a new track height meets finite_number first, then the clamp, and is scaled to the
// stored unit last.
Editor::Editor(context_t context,
               flux::reader<model::editor> editor,
               flux::reader<model::arrangement> arrangement,
               flux::reader<model::status> status)
  : context_{ std::move(context) }
  , editor_{ std::move(editor) }
  , arrangement_{ std::move(arrangement) }
  // A write sends what it changed from the view it was shown (the cursor's
  // value until it takes the write): a whole view would undo what actions
  // queued before it, in the same frame, do to the other fields.
  , view_{ flux::write_through(editor_[&model::editor::view],
                               [this](model::view_state view) {
                                   // latest() is taken when the write happens, so of two writes in
                                   // one frame the second is compared with the result of the first
                                   // and sends only its own change.
                                   context_.dispatch(
                                     model::change_view_action{ view_.latest(), std::move(view) });
                               }) }
  , grid_{ view_[&model::view_state::grid_division] }
  , selection_reader_{ editor_[&model::editor::selection] }
  , timeline_{ editor_[&model::editor::timeline] }
  , clipboard_reader_{ editor_[&model::editor::clipboard] }
  , params_{ flux::write_through(editor_[&model::editor::player],
                                 [this](model::playback_params params) {
                                     // The same pairing of old and new value as for the view, so
                                     // writing one playback parameter leaves the others to the
                                     // actions queued before it.
                                     context_.dispatch(model::change_playback_params_action{
                                       params_.latest(), std::move(params) });
                                 }) }
  , playback_{ params_ }
  , selection_object_{ Selection::context_t{ context_ },
                       selection_reader_,
                       timeline_,
                       arrangement_[&model::arrangement::track_order] }
  , clipboard_{ context_, clipboard_reader_ }
  , timeline_ids_{ "timeline",
                   timeline_[&model::timeline_state::ids].map(
                     [](persist::flex_vector<model::section_id> const& ids) {
                         // The texts keep the order of the timeline, so an index into this list is
                         // also the index of the section.
                         QStringList texts;
                         texts.reserve(static_cast<qsizetype>(ids.size()));
                         for (auto const& id : ids)
                             texts.push_back(QString::fromStdString(id.to_string()));
                         return texts;
                     }),
                   this,
                   &Editor::timelineChanged }
  , last_snap_{ "lastSnap",
                view_.map([](model::view_state const& v) { return Snap{ v.last_snap }; }),
                this,
                &Editor::lastSnapChanged }
  , grid_property_{ "grid", grid_.zoom(casted<Grid>()), this, &Editor::gridChanged }
  , grid_b_{ "gridB",
             flux::with(arrangement_[&model::arrangement::signature], flux::reader<model::grid>{ grid_ })
               .map([](model::signature const& s, model::grid const& g) {
                   // The grid is normalised for the arrangement's signature before it is measured,
                   // so gridB changes with the signature even when the grid stays the same.
                   return static_cast<double>(
                     model::grid_to_beats(s, model::normalize_grid(s, g)));
               }),
             this,
             &Editor::gridBChanged }
  , offset_x_{ "offsetX",
               view_[&model::view_state::offset_x].zoom(finite_number("offsetX")),
               this,
               &Editor::offsetXChanged }
  , offset_y_{ "offsetY",
               view_[&model::view_state::offset_y].zoom(finite_number("offsetY")),
               this,
               &Editor::offsetYChanged }
  , pixels_per_s_{ "pixelsPerS",
                   view_[&model::view_state::pixels_per_s].zoom(
                     finite_positive_number("pixelsPerS")),
                   this,
                   &Editor::pixelsPerSChanged }
  , track_height_g_{ "trackHeightG",
                     view_[&model::view_state::track_height_em]
                       .zoom(scaled(2.0))
                       .zoom(clamped(min_track_height_g, max_track_height_g))
                       .zoom(finite_number("trackHeightG")),
                     this,
                     &Editor::trackHeightGChanged }
  , waveform_zoom_{ "waveformZoom",
                    view_[&model::view_state::waveform_zoom].zoom(finite_number("waveformZoom")),
                    this,
                    &Editor::waveformZoomChanged }
  , viewport_width_{ "viewportWidth",
                     flux::write_through(status[&model::status::viewport_width],
                                         [context = context_](double v) {
                                             // The viewport size belongs to the status, not to the
                                             // view, so it has an action of its own and does not
                                             // pass through view_. The lambda copies the context
                                             // and needs nothing else from the editor.
                                             context.dispatch(
                                               model::update_viewport_width_status_action{ v });
                                         })
                       .zoom(finite_number("viewportWidth")),
                     this,
                     &Editor::viewportWidthChanged }
  , viewport_height_{ "viewportHeight",
                      flux::write_through(status[&model::status::viewport_height],
                                          [context = context_](double v) {
                                              context.dispatch(
                                                model::update_viewport_height_status_action{ v });
                                          })
                        .zoom(finite_number("viewportHeight")),
                      this,
                      &Editor::viewportHeightChanged }
  , disable_keep_selection_in_view_{
      "disableKeepSelectionInView",
      flux::write_through(
        status[&model::status::disable_keep_selection_in_view],
        [context = context_](bool v) {
            context.dispatch(model::update_disable_keep_selection_in_view_status_action{ v });
        }),
      this,
      &Editor::disableKeepSelectionInViewChanged
  }
  , follow_{ "follow",
             view_[&model::view_state::follow].zoom(from_enum),
             this,
             &Editor::followChanged }
  , edit_mode_{ "editMode",
                view_[&model::view_state::edit_mode].zoom(from_enum),
                this,
                &Editor::editModeChanged }
  , probability_mode_{ "probabilityMode",
                       view_[&model::view_state::edit_mode].zoom(
                         is_value(model::region_edit_mode::probability,
                                  model::region_edit_mode::none)),
                       this,
                       &Editor::probabilityModeChanged }
  , gain_mode_{ "gainMode",
                view_[&model::view_state::edit_mode].zoom(
                  is_value(model::region_edit_mode::gain, model::region_edit_mode::none)),
                this,
                &Editor::gainModeChanged }
  , selection_bpm_{ "selectionBpm",
                    flux::with(arrangement_, timeline_, selection_reader_)
                      .map([](model::arrangement const& a,
                              model::timeline_state const& t,
                              model::selection const& s) {
                          // Reads all three sources because a change to any of them, not just a
                          // new selection, can alter the answer.
                          return SelectionBpm{ model::selection_bpm(a, t, s) };
                      }),
                    this,
                    &Editor::selectionBpmChanged }
  , selection_signature_{ "selectionSignature",
                          flux::with(arrangement_, timeline_, selection_reader_)
                            .map([](model::arrangement const& a,
                                    model::timeline_state const& t,
                                    model::selection const& s) {
                                return SelectionSignature{ model::selection_signature(a, t, s) };
                            }),
                          this,
                          &Editor::selectionSignatureChanged }
  , offset_x_value_{ offsetX() }
  , offset_y_value_{ offsetY() }
  , pixels_per_s_value_{ pixelsPerS() }
  , track_height_g_value_{ trackHeightG() }
  , animated_offset_x_{ "animatedOffsetX",
                        offset_x_value_.zoom(finite_number("animatedOffsetX")),
                        this,
                        &Editor::animatedOffsetXChanged }
  , animated_offset_y_{ "animatedOffsetY",
                        offset_y_value_.zoom(finite_number("animatedOffsetY")),
                        this,
                        &Editor::animatedOffsetYChanged }
  , animated_pixels_per_s_{ "animatedPixelsPerS",
                            pixels_per_s_value_.zoom(finite_positive_number("animatedPixelsPerS")),
                            this,
                            &Editor::animatedPixelsPerSChanged }
  , animated_track_height_g_{ "animatedTrackHeightG",
                              track_height_g_value_.zoom(finite_number("animatedTrackHeightG")),
                              this,
                              &Editor::animatedTrackHeightGChanged }
  , animated_view_{ flux::with(flux::reader<model::view_state>{ view_ },
                               flux::reader<double>{ offset_x_value_ },
                               flux::reader<double>{ offset_y_value_ },
                               flux::reader<double>{ pixels_per_s_value_ },
                               flux::reader<double>{ track_height_g_value_ })
                      .map([](model::view_state view,
                              double offset_x,
                              double offset_y,
                              double pixels_per_s,
                              double track_height_g) {
                          // Only these four fields are replaced; the grid, the edit mode and the
                          // rest still follow the stored view. The view arrives by value, so the
                          // stored one is untouched.
                          view.offset_x = offset_x;
                          view.offset_y = offset_y;
                          view.pixels_per_s = pixels_per_s;
                          // The view keeps the height in units twice as large as those of the
                          // property, so this undoes the factor of 2 in trackHeightG: 3 becomes
                          // 1.5.
                          view.track_height_em = track_height_g * 0.5;
                          return view;
                      }) }
{
}

void Editor::toggleSoloSelection(QString pressed)
{
    guarded("toggleSoloSelection", [&] {
        // An empty text is allowed here and sends a default id.
        context_.dispatch(model::toggle_solo_selection_action{ pressed_track_or_none(pressed) });
    });
}

void Editor::toggleMuteSelection(QString pressed)
{
    guarded("toggleMuteSelection", [&] {
        // Here a pressed track is required: the text goes straight to the parser, with no case for
        // an empty one.
        context_.dispatch(model::toggle_mute_selection_action{ pressed_track(pressed) });
    });
}

void Editor::toggleSoloAll(QString pressed)
{
    guarded("toggleSoloAll", [&] {
        // The action carries only the pressed track; which tracks change, and to what, is left to
        // its reducer.
        context_.dispatch(model::toggle_solo_all_action{ pressed_track(pressed) });
    });
}

void Editor::toggleMuteAll(QString pressed)
{
    guarded("toggleMuteAll", [&] {
        context_.dispatch(model::toggle_mute_all_action{ pressed_track(pressed) });
    });
}

void Editor::togglePremuteSelection(QString pressed)
{
    guarded("togglePremuteSelection", [&] {
        // As with solo, the selection can be toggled without a pressed track.
        context_.dispatch(
          model::toggle_premute_selection_action{ pressed_track_or_none(pressed) });
    });
}

void Editor::togglePremuteAll(QString pressed)
{
    guarded("togglePremuteAll", [&] {
        context_.dispatch(model::toggle_premute_all_action{ pressed_track(pressed) });
    });
}

// The sections' reducer refuses the same values; refused here, the error
// names the call and the store stays quiet.
void Editor::changeSelectionBpm(double v)
{
    guarded("changeSelectionBpm", [&] {
        // The dispatch that follows has no else, so the check relies on refuse_argument not
        // returning.
        if (!model::valid_bpm(v))
            refuse_argument("v", v);
        context_.dispatch(model::change_selected_sections_bpm_action{ v });
    });
}

void Editor::changeSelectionBpmLock(bool lock)
{
    // Sends the wanted state instead of a toggle, so repeating the call with the same flag asks
    // for the same thing.
    guarded("changeSelectionBpmLock",
            [&] { context_.dispatch(model::change_selected_sections_bpm_lock_action{ lock }); });
}

void Editor::changeSelectionSignature(int beats_per_bar, int beat_unit)
{
    guarded("changeSelectionSignature", [&] {
        // The two numbers are checked one by one so that the error names the wrong one: 0 and 4
        // blames beats_per_bar. Only the sign is tested here, so 7 and 5 is passed on.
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

// Only calculates, like the three calls after it: nothing is dispatched and the view's grid stays
// as it is.
Grid Editor::makeGrid(int div, bool dotted, bool triplet) const
{
    return Grid{ make_grid(div, dotted, triplet) };
}

Grid Editor::normalizeGrid(Signature s, Grid g) const
{
    // Uses the signature passed in, whereas gridB uses the arrangement's, so a caller can ask
    // about a section with another signature.
    return Grid{ model::normalize_grid(model::signature{ s.beatsPerBar(), s.beatUnit() },
                                       static_cast<model::grid>(g)) };
}

Grid Editor::increaseGridResolution(Grid g) const
{
    return Grid{ increase_grid_resolution(static_cast<model::grid>(g)) };
}

Grid Editor::decreaseGridResolution(Grid g) const
{
    return Grid{ decrease_grid_resolution(static_cast<model::grid>(g)) };
}

// The one way to the stored snap point, for both snap calls and for clearing it.
void Editor::dispatch_snap_point(model::snap_result const& result)
{
    context_.dispatch(model::update_snap_point_action{ result });
}

// The time itself is the fallback for guarded, so a call that fails returns its input unsnapped
// and a drag in progress does not jump to 0.
double Editor::snapS(double time, int track_index, bool update_last_snap)
{
    return guarded("snapS", time, [&] {
        if (!std::isfinite(time))
            refuse_argument("time", time);
        // Holds one track at most. With three tracks, index 2 adds the last one, while -1 or 3
        // leaves the set empty and is not an error.
        model::track_set tracks;
        auto const& order = arrangement_->track_order;
        // The sign is tested before the cast, since a negative index would turn into a huge
        // unsigned one.
        if (track_index >= 0 && static_cast<std::size_t>(track_index) < order.size())
            tracks = std::move(tracks).insert(order[static_cast<std::size_t>(track_index)]);
        auto const result = model::snap(grid_.get(), timeline_.get(), tracks, time);
        // The snap point is stored only on request, so a caller can try out a time without moving
        // the point that lastSnap shows.
        if (update_last_snap)
            dispatch_snap_point(result);
        return result.first;
    });
}

double Editor::snapGridS(double time, bool update_last_snap)
{
    return guarded("snapGridS", time, [&] {
        if (!std::isfinite(time))
            refuse_argument("time", time);
        // No track set goes in, so the result depends on the timeline, the grid and the time
        // alone. Note that the timeline comes before the grid here, the other way round from
        // model::snap.
        auto const result = model::snap_to_grid(timeline_.get(), grid_.get(), time);
        if (update_last_snap)
            dispatch_snap_point(result);
        return result.first;
    });
}

void Editor::clearSnapPoint()
{
    // Clearing is an ordinary update whose kind is snap_none; the time of 0.0 only fills the pair
    // and is not a snap at the start.
    guarded("clearSnapPoint",
            [&] { dispatch_snap_point(model::snap_result{ 0.0, model::snap_none{} }); });
}

void Editor::pasteAtGesture(QString gesture_id, int item_position, int track_index, double sec)
{
    guarded("pasteAtGesture", [&] {
        // The row is resolved now and the action carries the item itself, so a clipboard that
        // changes before the action is handled cannot change what gets pasted.
        auto item = Clipboard::item_at_row(clipboard_reader_->items, item_position);
        if (!item)
            throw argument_error{ fmt::format("no clipboard item at row {}", item_position) };
        auto const gesture = lens_detail::parse_id<model::gesture_id>(gesture_id);
        // Checked before anything is built or sent, so a refused time leaves no part of the
        // gesture behind.
        if (!std::isfinite(sec))
            refuse_argument("sec", sec);
        model::paste_at_action paste{ track_index, sec, persist::box{ std::move(*item) } };
        // The paste is wrapped as a clipboard edit, then as an edit, then in the gesture, so it
        // travels under the id of the gesture that the caller is running and not as an edit on its
        // own.
        context_.dispatch(model::gesture_action{
          gesture, model::edit_action{ model::edit_clipboard_action{ std::move(paste) } }, 0 });
    });
}

} // namespace zan::qml
