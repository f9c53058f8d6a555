#pragma once

#include "lib/flux/future.hpp"
#include "model/app/history.hpp"
#include "model/edit/edit.hpp"
#include "model/editor/track_scope.hpp"
#include "qml/boundary.hpp"
#include "qml/gesture_callback.hpp"

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

// What the arrangement's editing commands share. An invokable builds its
// action in its own body when nothing needs checking; a command whose
// arguments are checked or converted has its builder here, which throws
// before anything is built when an argument cannot be used. Each of the
// arrangement object's invokables runs through `run_command` or
// `run_gesture_command`; the object's meta-object is the list of them.
namespace zan::qml::commands {

// Two edits dispatched back to back within one call.
using edit_pair = std::array<model::edit_action, 2>;

// A position or count the reducers hold unsigned: a negative one is refused
// here, where the caller still learns which argument was wrong.
std::uint64_t command_position(std::string_view argument, int value);
// A finite float, kept a float; refused otherwise.
float command_finite_float(std::string_view argument, float value);
// One step of the gesture whose id is the text `gesture`.
model::gesture_action command_gesture(QString const& gesture, model::edit_action edit);
// The scope of a track control's command (0 the track, 1 the selection,
// 2 all, as CoreUtil's TrackScope); any other number is refused.
model::track_scope command_scope(int scope);

model::edit_action change_bpm(double v);
model::edit_action change_signature(int beats_per_bar, int beat_unit);
model::edit_action reorder_sections(int from_index, int to_index);
// 0 left, 1 right; 0 region duration, 1 grid length.
model::edit_action slide_region_audio(int direction, int unit);
model::edit_action add_and_select(int index, QString const& id);
model::edit_action replace_and_select(int index, QString const& id);
// A fader or knob steps a gesture, so a drag is one undo entry. `scope`
// picks the track's own command, or the selection's or all tracks' with the
// track as the pressed one.
model::gesture_action change_gain(model::track_scope scope,
                                  QString const& gesture_id,
                                  QString const& track_id,
                                  float value);
model::gesture_action change_panning(model::track_scope scope,
                                     QString const& gesture_id,
                                     QString const& track_id,
                                     float value);
// `ch` picks the slot: 0 and below the first, 1 and above the second. Only
// the track's own change reads `track_id`.
model::edit_action change_audio_output(model::track_scope scope,
                                       QString const& track_id,
                                       int ch,
                                       int output);
model::edit_action change_audio_input(model::track_scope scope,
                                      QString const& track_id,
                                      int ch,
                                      int input);

// Outputs first, then inputs, both back to the defaults, for the tracks
// `Group` (the selection's or all tracks' change) reaches.
template<typename Group>
edit_pair clear_io()
{
    return { model::edit_action{ model::edit_tracks_action{
               Group{ model::track_id{}, model::change_audio_outputs_action{} } } },
             model::edit_action{ model::edit_tracks_action{
               Group{ model::track_id{}, model::change_audio_inputs_action{} } } } };
}

// Gesture steps. A negative track index is passed on: the reducers read it
// as a new track.
model::gesture_action add_regions_gesture(QString const& gesture_id,
                                          QStringList const& audio_ids,
                                          int track_index,
                                          double sec);
model::gesture_action add_regions_row_gesture(QString const& gesture_id,
                                              QStringList const& audio_ids,
                                              int track_index,
                                              double sec);
// Elements that name no local file are left out with a warning.
model::gesture_action add_regions_audio_gesture(QString const& gesture_id,
                                                QVariantList const& audio_files,
                                                int track_index,
                                                double sec);
model::gesture_action add_regions_audio_row_gesture(QString const& gesture_id,
                                                    QVariantList const& audio_files,
                                                    int track_index,
                                                    double sec);
// The selection and repetitions − 1 copies behind it; at least 1.
model::gesture_action multi_duplicate_gesture(QString const& gesture_id, int repetitions);
model::gesture_action paste_gesture(QString const& gesture_id, int track_index, double sec);
model::gesture_action split_regions_by_onsets_gesture(QString const& gesture_id, double threshold);

template<typename Context>
flux::future dispatch_command(Context const& context, model::edit_action action)
{
    return context.dispatch(std::move(action));
}
template<typename Context>
flux::future dispatch_command(Context const& context, model::gesture_action action)
{
    return context.dispatch(std::move(action));
}
template<typename Context>
flux::future dispatch_command(Context const& context, edit_pair actions)
{
    context.dispatch(std::move(actions[0]));
    return context.dispatch(std::move(actions[1]));
}
// An invokable's body: builds and dispatches through `context`; a refused
// argument, a malformed id or a dispatch the store's converter rejects is
// logged as "error on <name>: <what>" and nothing is dispatched.
template<typename Context, typename Build, typename... Args>
void run_command(std::string_view name, Context const& context, Build build, Args&&... args)
{
    guarded(name, [&] { dispatch_command(context, build(std::forward<Args>(args)...)); });
}

// The same for the gesture commands with a script callback, which runs once
// the store has processed the step, and never after a failure.
template<typename Context, typename Build, typename... Args>
void run_gesture_command(std::string_view name,
                         Context const& context,
                         QObject const* owner,
                         QJSValue callback,
                         Build build,
                         Args&&... args)
{
    dispatch_then_call(
      name,
      [&] { return dispatch_command(context, build(std::forward<Args>(args)...)); },
      std::move(callback),
      owner);
}

} // namespace zan::qml::commands
