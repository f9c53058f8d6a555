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
#include <string_view>
#include <utility>

// The arrangement's editing commands as plain functions: each converts and
// checks the interface's arguments and builds the action(s) to dispatch,
// throwing before anything is built when an argument cannot be used. Each
// of the arrangement object's invokables runs its own through `run_command`
// or `run_gesture_command`; the object's meta-object is the list of them.
namespace zan::qml::commands {

// Two edits dispatched back to back within one call.
using edit_pair = std::array<model::edit_action, 2>;

model::edit_action change_bpm(double v);
model::edit_action change_signature(int beats_per_bar, int beat_unit);
model::edit_action change_master_gain(float v);
model::edit_action change_master_panning(float v);
model::edit_action change_artist_name(QString const& v);
model::edit_action change_track_title(QString const& v);
model::edit_action delete_selection();
model::edit_action move_track_selection(int to);
model::edit_action copy();
model::edit_action cut();
model::edit_action paste();
model::edit_action duplicate();
model::edit_action delete_selected_tracks();
model::edit_action duplicate_selected_tracks();
model::edit_action delete_selected_sections();
model::edit_action remove_selected_sections();
model::edit_action duplicate_sections(bool should_link_in_matrix);
model::edit_action split_section();
model::edit_action join_sections();
model::edit_action add_section(bool should_link_in_matrix);
model::edit_action reorder_sections(int from_index, int to_index);
model::edit_action create_section_from_selection();
model::edit_action fit_sections_to_contents();
model::edit_action split_regions_by_sections();
model::edit_action toggle_region_mute_selection();
model::edit_action connect_current_timeline();
model::edit_action connect_selection();
model::edit_action trim_region_start_to_selection();
model::edit_action trim_region_end_to_selection();
model::edit_action trim_region_to_selection();
model::edit_action group_selection();
model::edit_action regroup_selection();
// 0 left, 1 right; 0 region duration, 1 grid length.
model::edit_action slide_region_audio(int direction, int unit);
model::edit_action select_all_regions_on_current_track();
model::edit_action select_all_regions_on_current_track_from_current_timeline();
model::edit_action select_all_regions_in_current_section();
model::edit_action select_all_regions_on_current_timeline();
model::edit_action select_to_timeline_start();
model::edit_action select_to_timeline_end();
model::edit_action selection_move_up();
model::edit_action selection_extend_up();
model::edit_action selection_move_down();
model::edit_action selection_extend_down();
model::edit_action selection_move_previous();
model::edit_action selection_extend_previous();
model::edit_action selection_move_next();
model::edit_action selection_extend_next();
model::edit_action add_and_select(int index, QString const& id);
model::edit_action replace_and_select(int index, QString const& id);
// The fader and knob commands step a gesture, so a drag is one undo entry.
model::gesture_action change_gain_track(QString const& gesture_id,
                                        QString const& track_id,
                                        float value);
model::gesture_action change_gain_selection(QString const& gesture_id,
                                            QString const& pressed,
                                            float value);
model::gesture_action change_gain_all(QString const& gesture_id,
                                      QString const& pressed,
                                      float value);
model::gesture_action change_panning_track(QString const& gesture_id,
                                           QString const& track_id,
                                           float value);
model::gesture_action change_panning_selection(QString const& gesture_id,
                                               QString const& pressed,
                                               float panning);
model::gesture_action change_panning_all(QString const& gesture_id,
                                         QString const& pressed,
                                         float panning);
// `ch` picks the slot: 0 and below the first, 1 and above the second.
model::edit_action change_audio_output_selection(int ch, int output);
model::edit_action change_audio_output_all(int ch, int output);
model::edit_action change_audio_input_selection(int ch, int input);
model::edit_action change_audio_input_all(int ch, int input);
// Outputs first, then inputs, both back to the defaults.
edit_pair clear_io_selection();
edit_pair clear_io_all();
// A track header's controls, reaching the tracks `scope` names (0 the track,
// 1 the selection, 2 all, as CoreUtil's TrackScope): the track's own command,
// or the selection's or all tracks' with the track as the pressed one.
model::gesture_action change_gain(int scope,
                                  QString const& gesture_id,
                                  QString const& track_id,
                                  float value);
model::gesture_action change_panning(int scope,
                                     QString const& gesture_id,
                                     QString const& track_id,
                                     float value);
model::edit_action change_audio_output(int scope, QString const& track_id, int ch, int output);
model::edit_action change_audio_input(int scope, QString const& track_id, int ch, int input);
// The scope of a track control's command; any other number is refused.
model::track_scope command_scope(int scope);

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
model::gesture_action duplicate_to_fill_section_gesture(QString const& gesture_id);
model::gesture_action duplicate_to_fill_timeline_gesture(QString const& gesture_id,
                                                         bool prevent_regions_overlap = false);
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
