/*
 * Builds the editor's properties as lenses and derived readers over the store, and animates the
 * view between stored states. A write to a view property becomes an action; when the stored view
 * changes, glide_target_ calls glide_to, which starts an animation, and its steps call show_glide
 * to move four local values. Two views result from this: storedView follows the store, shownView
 * follows the local values, and both share the same port and content. Code that places things on
 * screen needs to know which of the two it reads.
 */
#include "qml/editor_object.hpp"

#include "lib/flux/setter.hpp"
#include "model/editor/grid.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/editor/view_scroll.hpp"
#include "qml/lenses_object.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zan::qml {

// Members are initialised in the order the class declares them, and many read earlier ones:
// shown_view_ needs animated_view_, port_ and content_, and these need the values and em_ before
// them. Reordering the declarations would read members not yet built. The probability and gain
// switches are both lenses on the one edit_mode, so they cannot both be on: setting gain replaces
// probability, and clearing a switch goes to none. Track height is stored in em but offered to QML
// in g, held between its minimum and maximum.
Editor::Editor(context_t context,
               flux::reader<model::editor> editor,
               flux::reader<model::arrangement> arrangement,
               flux::reader<model::status> status,
               flux::reader<float> interface_zoom)
  : context_{ std::move(context) }
  , editor_{ std::move(editor) }
  , arrangement_{ std::move(arrangement) }
  // A write sends what it changed from the view it was shown (the cursor's
  // value until it takes the write): a whole view would undo what actions
  // queued before it, in the same frame, do to the other fields.
  , view_{ flux::write_through(editor_[&model::editor::view],
                               [this](model::view_state view) { write_view(std::move(view)); }) }
  , grid_{ view_[&model::view_state::grid_division] }
  , selection_reader_{ editor_[&model::editor::selection] }
  , timeline_{ editor_[&model::editor::timeline] }
  , clipboard_reader_{ editor_[&model::editor::clipboard] }
  , params_{ flux::write_through(
      editor_[&model::editor::player],
      [this](model::playback_params params) { write_params(std::move(params)); }) }
  , playback_{ params_ }
  , selection_object_{ selection_context(context_),
                       selection_reader_,
                       timeline_,
                       arrangement_[&model::arrangement::track_order] }
  , clipboard_{ context_, clipboard_reader_ }
  , timeline_ids_{ "timeline",
                   timeline_[&model::timeline_state::ids].map(
                     [](persist::flex_vector<model::section_id> const& ids) {
                         // QML gets the section ids as text, in timeline order, rebuilt when the
                         // ids change.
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
             flux::with(arrangement_[&model::arrangement::signature],
                        flux::reader<model::grid>{ grid_ })
               .map([](model::signature const& s, model::grid const& g) {
                   // The grid's length in beats, normalised first because the stored grid is kept
                   // as chosen and may not suit the signature. The signature is the arrangement's
                   // own, so changing either one updates the value.
                   return static_cast<double>(model::grid_to_beats(s, model::normalize_grid(s, g)));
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
                       .zoom(scaled(g_per_em))
                       .zoom(clamped(min_track_height_g, max_track_height_g))
                       .zoom(finite_number("trackHeightG")),
                     this,
                     &Editor::trackHeightGChanged }
  , waveform_zoom_{ "waveformZoom",
                    view_[&model::view_state::waveform_zoom].zoom(finite_number("waveformZoom")),
                    this,
                    &Editor::waveformZoomChanged }
  , viewport_width_{ "viewportWidth",
                     flux::write_through(
                       status[&model::status::viewport_width],
                       [context = context_](double v) {
                           // The lambda keeps its own copy of the context instead of a pointer to
                           // the editor. The width is read from the status and written back to it
                           // by an action, so the property changes once the store has taken the
                           // write.
                           write_status(context, model::update_viewport_width_status_action{ v });
                       })
                       .zoom(finite_number("viewportWidth")),
                     this,
                     &Editor::viewportWidthChanged }
  , viewport_height_{ "viewportHeight",
                      flux::write_through(
                        status[&model::status::viewport_height],
                        [context = context_](double v) {
                            // Height takes the same route as width, with its own action, so a
                            // resize of both sides is two separate writes.
                            write_status(context, model::update_viewport_height_status_action{ v });
                        })
                        .zoom(finite_number("viewportHeight")),
                      this,
                      &Editor::viewportHeightChanged }
  , disable_keep_selection_in_view_{ "disableKeepSelectionInView",
                                     flux::write_through(
                                       status[&model::status::disable_keep_selection_in_view],
                                       [context = context_](bool v) {
                                           // A plain bool needs no range check, so unlike the
                                           // viewport sizes this lens has no finite_number step.
                                           write_status(
                                             context,
                                             model::
                                               update_disable_keep_selection_in_view_status_action{
                                                 v });
                                       }),
                                     this,
                                     &Editor::disableKeepSelectionInViewChanged }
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
                          // Depends on the arrangement, the timeline and the selection together,
                          // so an edit to a section's tempo updates the value just as selecting
                          // other sections does. It has no write path: changes go through
                          // changeSelectionBpm.
                          return SelectionBpm{ model::selection_bpm(a, t, s) };
                      }),
                    this,
                    &Editor::selectionBpmChanged }
  , selection_signature_{ "selectionSignature",
                          flux::with(arrangement_, timeline_, selection_reader_)
                            .map([](model::arrangement const& a,
                                    model::timeline_state const& t,
                                    model::selection const& s) {
                                // Read-only in the same way as the tempo; changeSelectionSignature
                                // is the way to write it.
                                return SelectionSignature{ model::selection_signature(a, t, s) };
                            }),
                          this,
                          &Editor::selectionSignatureChanged }
  , offset_x_value_{ offsetX() }
  , offset_y_value_{ offsetY() }
  , pixels_per_s_value_{ pixelsPerS() }
  , track_height_g_value_{ trackHeightG() }
  , animated_offset_x_{ "animatedOffsetX",
                        flux::reader<double>{ offset_x_value_ },
                        this,
                        &Editor::animatedOffsetXChanged }
  , animated_offset_y_{ "animatedOffsetY",
                        flux::reader<double>{ offset_y_value_ },
                        this,
                        &Editor::animatedOffsetYChanged }
  , animated_pixels_per_s_{ "animatedPixelsPerS",
                            flux::reader<double>{ pixels_per_s_value_ },
                            this,
                            &Editor::animatedPixelsPerSChanged }
  , animated_track_height_g_{ "animatedTrackHeightG",
                              flux::reader<double>{ track_height_g_value_ },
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
                          // Only the four gliding fields are replaced. The others, such as the
                          // grid and the edit mode, come straight from the stored view and so
                          // change at once. The local values start out equal to the stored
                          // properties, so the first view shown does not glide in from zero.
                          view.offset_x = offset_x;
                          view.offset_y = offset_y;
                          view.pixels_per_s = pixels_per_s;
                          // The local value is in g and the view wants em. show_glide multiplies
                          // by the same factor, so the two must change together.
                          view.track_height_em = track_height_g / g_per_em;
                          return view;
                      }) }
  , em_{ interface_zoom.map([](float zoom) { return model::em_at_zoom(zoom); }) }
  , bottom_room_value_{ 0.0 }
  , view_em_{ "viewEm", em_, this, &Editor::viewEmChanged }
  , view_bottom_room_{ "viewBottomRoom",
                       bottom_room_value_.zoom(finite_number("viewBottomRoom")),
                       this,
                       &Editor::viewBottomRoomChanged }
  , port_{ flux::with(status[&model::status::viewport_width],
                      status[&model::status::viewport_height],
                      em_,
                      flux::reader<double>{ bottom_room_value_ })
             .map([](double width, double height, double em, double bottom_room) {
                 // Gathers what the transforms need to know about the window: its size from the
                 // status, em from the interface zoom, and the bottom room that QML sets through
                 // viewBottomRoom and that is held here, starting at 0.
                 return model::view_port{ width, height, em, bottom_room };
             }) }
  , content_{ flux::with(editor_, arrangement_)
                .map([](model::editor const& e, model::arrangement const& a) {
                    // Takes the whole editor and arrangement, so a change in either one recomputes
                    // the content for both views.
                    return model::content_of(e, a);
                }) }
  , shown_view_{ "shownView",
                 flux::with(animated_view_, port_, content_)
                   .map([](model::view_state const& v,
                           model::view_port const& port,
                           model::view_content const& content) {
                       // Built from the animated view, so this property is renewed on each step of
                       // a glide that moves something.
                       return TimelineView{ model::view_transform{ v, port, content } };
                   }),
                 this,
                 &Editor::shownViewChanged }
  , stored_view_{ "storedView",
                  flux::with(flux::reader<model::view_state>{ view_ }, port_, content_)
                    .map([](model::view_state v,
                            model::view_port const& port,
                            model::view_content const& content) {
                        // Rows as the glide lands them.
                        v.track_height_em = model::shown_track_height_em(v.track_height_em);
                        // Differs from shownView only in the view it starts from. It jumps to the
                        // new place as soon as the store changes, while shownView is still on its
                        // way there.
                        return TimelineView{ model::view_transform{ v, port, content } };
                    }),
                  this,
                  &Editor::storedViewChanged }
  , glide_target_{ view_ }
{
    // The animation runs over a bare fraction from 0 to 1, not over the view. All four values are
    // then worked out from that one fraction and stay in step with each other.
    glide_.setStartValue(0.0);
    glide_.setEndValue(1.0);
    glide_.setDuration(glide_ms);
    connect(&glide_, &QVariantAnimation::valueChanged, this, [this](QVariant const& fraction) {
        show_glide(fraction.toDouble());
    });
    // Watching begins last, when the animation has its range, duration and handler, because the
    // callback may start it.
    glide_target_.watch([this](model::view_state const& stored) { glide_to(stored); });
}

// Starts a glide from what is on screen to the newly stored view. It returns early when the target
// has a number that is not finite or a scale that is not above zero, and a glide already running
// then keeps its old target.
void Editor::glide_to(model::view_state const& stored)
{
    auto to = stored;
    // Aims at the row height as it will be shown, not as stored. The comparison with the current
    // height below would otherwise see a difference that no glide could close.
    to.track_height_em = model::shown_track_height_em(stored.track_height_em);
    // A view the painted items could not draw is refused at its writes; it
    // is not shown either.
    if (!std::isfinite(to.offset_x) || !std::isfinite(to.offset_y) ||
        !std::isfinite(to.pixels_per_s) || !(to.pixels_per_s > 0.0))
        return;
    // Starting as a copy of the target makes the fields that do not glide equal, so the comparison
    // below comes down to the four that do. Those are read from the screen: if a glide from 0 to
    // 100 has reached 40 when the target becomes 200, the new one runs from 40 to 200 without a
    // jump.
    auto from = to;
    from.offset_x = animatedOffsetX();
    from.offset_y = animatedOffsetY();
    from.pixels_per_s = animatedPixelsPerS();
    from.track_height_em = animatedTrackHeightG() / g_per_em;
    // A change of, say, only the edit mode moves nothing and needs no glide. A running one must
    // still be replaced even when both ends match: if it is passing 40 as the target becomes 40,
    // leaving it alone would carry the view on to its old end.
    if (from == to && glide_.state() != QAbstractAnimation::Running)
        return;
    // Both ends are set before the start, because starting can already report a value and so call
    // show_glide, which reads them.
    glide_from_ = from;
    glide_to_ = to;
    // Qt ignores start on an animation that is already running, so it is stopped first to begin
    // again at fraction 0.
    glide_.stop();
    glide_.start();
}

// One step of the glide. It sets local values only and dispatches nothing, so the stored view, and
// with it glide_target_, is not touched by the animation.
void Editor::show_glide(double fraction)
{
    auto const v = model::glide_view(glide_from_, glide_to_, fraction);
    // The four values are set one after the other, so a reader of the combined view may see a new
    // offset with the old scale until the last one is set.
    offset_x_value_.set(v.offset_x);
    offset_y_value_.set(v.offset_y);
    pixels_per_s_value_.set(v.pixels_per_s);
    // Back from em to g, the unit that animatedTrackHeightG shows and that glide_to divides out
    // again.
    track_height_g_value_.set(g_per_em * v.track_height_em);
}

Editor::~Editor() = default;

} // namespace zan::qml
