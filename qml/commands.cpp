#include "qml/commands.hpp"

#include "lib/persist/array.hpp"
#include "model/arrangement/lookups.hpp"
#include "qml/lenses_object.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <QUrl>
#include <QVariant>

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

namespace zan::qml::commands {

using namespace zan::model;

namespace {

// Values the reducers hold unsigned or compute with are refused here, where
// the caller still learns which argument was wrong.
std::uint64_t command_position(std::string_view argument, int value)
{
    if (value < 0)
        refuse_argument(argument, value);
    return static_cast<std::uint64_t>(value);
}

std::int32_t command_channel(std::string_view argument, int value)
{
    if (value < 0)
        refuse_argument(argument, value);
    return value;
}

std::uint64_t command_slot(int ch)
{
    return ch <= 0 ? 0 : 1;
}

gesture_action command_gesture(QString const& gesture, edit_action edit)
{
    return gesture_action{ id_from_text<model::gesture_id>(gesture), std::move(edit), 0 };
}

// The gesture id is parsed before the track.
gesture_action command_track_gesture(QString const& gesture,
                                     QString const& track,
                                     track_action action)
{
    auto const g = id_from_text<gesture_id>(gesture);
    return gesture_action{ g,
                           edit_action{ arrangement_action{
                             track_edit{ id_from_text<track_id>(track), std::move(action) } } },
                           0 };
}

template<typename Group>
gesture_action command_group_gesture(QString const& gesture,
                                     QString const& pressed,
                                     track_action action)
{
    auto const g = id_from_text<gesture_id>(gesture);
    return gesture_action{ g,
                           edit_action{ edit_tracks_action{
                             Group{ id_from_text<track_id>(pressed), std::move(action) } } },
                           0 };
}

// A refused channel is named after the side it was meant for.
template<typename Io>
track_action command_io_change(int ch, int channel)
{
    constexpr std::string_view argument =
      std::is_same_v<Io, change_audio_inputs_action> ? "input" : "output";
    auto const c = command_channel(argument, channel);
    return track_action{ Io{ channel_changes{ channel_change{ command_slot(ch), c } } } };
}

template<typename Group, typename Io>
edit_action command_io(int ch, int channel)
{
    return edit_action{ edit_tracks_action{
      Group{ track_id{}, command_io_change<Io>(ch, channel) } } };
}

template<typename Group>
edit_pair command_clear_io()
{
    return {
        edit_action{ edit_tracks_action{ Group{ track_id{}, change_audio_outputs_action{} } } },
        edit_action{ edit_tracks_action{ Group{ track_id{}, change_audio_inputs_action{} } } }
    };
}

double command_gain(float value)
{
    return require_finite<double>("value", value);
}

float command_finite_float(std::string_view argument, float value)
{
    require_finite<double>(argument, value);
    return value;
}

audio_ids command_audio_ids(QStringList const& texts)
{
    persist::array_transient<audio_file_id> ids;
    for (auto const& t : texts)
        ids.push_back(id_from_text<audio_file_id>(t));
    return std::move(ids).persistent();
}

audio_paths command_audio_paths(std::string_view name, QVariantList const& files)
{
    persist::array_transient<audio_file_path> paths;
    for (auto const& f : files) {
        auto const url = f.toUrl();
        auto const local = url.toLocalFile();
        if (local.isEmpty()) {
            logging::warn("{}: not a local file: {}",
                          name,
                          url.isEmpty() ? f.toString().toStdString()
                                        : url.toString().toStdString());
            continue;
        }
        paths.push_back(audio_file_path{ local_file_path{ local.toStdString() } });
    }
    return std::move(paths).persistent();
}

} // namespace

edit_action change_bpm(double v)
{
    if (!model::valid_bpm(v))
        refuse_argument("bpm", v);
    return arrangement_action{ change_bpm_action{ v, {} } };
}

edit_action change_signature(int beats_per_bar, int beat_unit)
{
    if (beats_per_bar < 1)
        refuse_argument("beats per bar", beats_per_bar);
    if (beat_unit < 1)
        refuse_argument("beat unit", beat_unit);
    return arrangement_action{ change_signature_action{ signature{ beats_per_bar, beat_unit },
                                                        {} } };
}

edit_action change_master_gain(float v)
{
    return arrangement_action{ change_master_gain_action{ command_finite_float("gain", v) } };
}

edit_action change_master_panning(float v)
{
    return arrangement_action{ change_master_panning_action{ command_finite_float("panning", v) } };
}

edit_action change_artist_name(QString const& v)
{
    return arrangement_action{ change_artist_name_action{ v.toStdString() } };
}

edit_action change_track_title(QString const& v)
{
    return arrangement_action{ change_track_title_action{ v.toStdString() } };
}

edit_action delete_selection()
{
    return edit_selection_action{ delete_selection_action{} };
}

edit_action move_track_selection(int to)
{
    return edit_selection_action{ move_track_selection_action{ command_position("to", to) } };
}

edit_action copy()
{
    return edit_clipboard_action{ copy_action{} };
}

edit_action cut()
{
    return edit_clipboard_action{ cut_action{} };
}

edit_action paste()
{
    return edit_clipboard_action{ paste_action{} };
}

edit_action duplicate()
{
    return edit_clipboard_action{ duplicate_action{ 1 } };
}

edit_action delete_selected_tracks()
{
    return edit_tracks_action{ delete_selected_tracks_action{} };
}

edit_action duplicate_selected_tracks()
{
    return edit_tracks_action{ duplicate_selected_tracks_action{} };
}

edit_action delete_selected_sections()
{
    return edit_selected_sections_action{ delete_selected_sections_action{} };
}

edit_action remove_selected_sections()
{
    return edit_selected_sections_action{ remove_selected_sections_action{} };
}

edit_action duplicate_sections(bool should_link_in_matrix)
{
    return edit_selected_sections_action{ duplicate_selected_sections_action{
      should_link_in_matrix } };
}

edit_action split_section()
{
    return edit_sections_action{ split_section_action{} };
}

edit_action join_sections()
{
    return edit_sections_action{ join_sections_action{} };
}

edit_action add_section(bool should_link_in_matrix)
{
    return edit_sections_action{ add_new_section_action{ should_link_in_matrix } };
}

edit_action reorder_sections(int from_index, int to_index)
{
    auto const from = command_position("from_index", from_index);
    return edit_sections_action{ reorder_sections_action{
      from, command_position("to_index", to_index) } };
}

edit_action create_section_from_selection()
{
    return edit_sections_action{ create_section_from_selection_action{} };
}

edit_action fit_sections_to_contents()
{
    return edit_sections_action{ fit_sections_to_contents_action{} };
}

edit_action split_regions_by_sections()
{
    return edit_timeline_action{ split_selected_regions_by_sections_action{} };
}

edit_action toggle_region_mute_selection()
{
    return edit_regions_action{ toggle_region_mute_selection_action{} };
}

edit_action connect_current_timeline()
{
    return edit_timeline_action{ connect_current_timeline_action{} };
}

edit_action connect_selection()
{
    return edit_selection_action{ connect_selection_action{} };
}

edit_action trim_region_start_to_selection()
{
    return edit_regions_action{ model::trim_region_start_to_selection{} };
}

edit_action trim_region_end_to_selection()
{
    return edit_regions_action{ model::trim_region_end_to_selection{} };
}

edit_action trim_region_to_selection()
{
    return edit_regions_action{ model::trim_region_to_selection{} };
}

edit_action group_selection()
{
    return edit_regions_action{ group_selection_action{} };
}

edit_action regroup_selection()
{
    return edit_regions_action{ regroup_selection_action{} };
}

edit_action slide_region_audio(int direction, int unit)
{
    if (direction != 0 && direction != 1)
        refuse_argument("direction", direction);
    if (unit != 0 && unit != 1)
        refuse_argument("unit", unit);
    return edit_regions_action{ slide_region_audio_action{ static_cast<slide_direction>(direction),
                                                           static_cast<slide_unit>(unit) } };
}

edit_action select_all_regions_on_current_track()
{
    return edit_selection_action{ model::select_all_regions_on_current_track{} };
}

edit_action select_all_regions_on_current_track_from_current_timeline()
{
    return edit_selection_action{
        select_all_regions_on_current_track_from_current_timeline_action{}
    };
}

edit_action select_all_regions_in_current_section()
{
    return edit_selection_action{ model::select_all_regions_in_current_section{} };
}

edit_action select_all_regions_on_current_timeline()
{
    return edit_selection_action{ model::select_all_regions_on_current_timeline{} };
}

edit_action select_to_timeline_start()
{
    return edit_selection_action{ select_to_timeline_start_action{} };
}

edit_action select_to_timeline_end()
{
    return edit_selection_action{ select_to_timeline_end_action{} };
}

edit_action selection_move_up()
{
    return edit_selection_action{ selection_move_up_action{ false } };
}

edit_action selection_extend_up()
{
    return edit_selection_action{ selection_move_up_action{ true } };
}

edit_action selection_move_down()
{
    return edit_selection_action{ selection_move_down_action{ false } };
}

edit_action selection_extend_down()
{
    return edit_selection_action{ selection_move_down_action{ true } };
}

edit_action selection_move_previous()
{
    return edit_selection_action{ selection_move_previous_action{ false } };
}

edit_action selection_extend_previous()
{
    return edit_selection_action{ selection_move_previous_action{ true } };
}

edit_action selection_move_next()
{
    return edit_selection_action{ selection_move_next_action{ false } };
}

edit_action selection_extend_next()
{
    return edit_selection_action{ selection_move_next_action{ true } };
}

edit_action add_and_select(int index, QString const& id)
{
    auto const position = command_position("index", index);
    return edit_timeline_action{ add_and_select_timeline_item_action{
      position, id_from_text<section_id>(id) } };
}

edit_action replace_and_select(int index, QString const& id)
{
    auto const position = command_position("index", index);
    return edit_timeline_action{ replace_and_select_timeline_item_action{
      position, id_from_text<section_id>(id) } };
}

gesture_action change_gain_track(QString const& gesture_id, QString const& track_id, float value)
{
    return command_track_gesture(
      gesture_id, track_id, change_gain_slider_action{ command_gain(value) });
}

gesture_action change_gain_selection(QString const& gesture_id, QString const& pressed, float value)
{
    return command_group_gesture<change_selected_tracks_action>(
      gesture_id, pressed, change_gain_slider_action{ command_gain(value) });
}

gesture_action change_gain_all(QString const& gesture_id, QString const& pressed, float value)
{
    return command_group_gesture<change_all_tracks_action>(
      gesture_id, pressed, change_gain_slider_action{ command_gain(value) });
}

gesture_action change_panning_track(QString const& gesture_id, QString const& track_id, float value)
{
    return command_track_gesture(
      gesture_id, track_id, change_panning_action{ command_finite_float("value", value) });
}

gesture_action change_panning_selection(QString const& gesture_id,
                                        QString const& pressed,
                                        float panning)
{
    return command_group_gesture<change_selected_tracks_action>(
      gesture_id, pressed, change_panning_action{ command_finite_float("panning", panning) });
}

gesture_action change_panning_all(QString const& gesture_id, QString const& pressed, float panning)
{
    return command_group_gesture<change_all_tracks_action>(
      gesture_id, pressed, change_panning_action{ command_finite_float("panning", panning) });
}

edit_action change_audio_output_selection(int ch, int output)
{
    return command_io<change_selected_tracks_action, change_audio_outputs_action>(ch, output);
}

edit_action change_audio_output_all(int ch, int output)
{
    return command_io<change_all_tracks_action, change_audio_outputs_action>(ch, output);
}

edit_action change_audio_input_selection(int ch, int input)
{
    return command_io<change_selected_tracks_action, change_audio_inputs_action>(ch, input);
}

edit_action change_audio_input_all(int ch, int input)
{
    return command_io<change_all_tracks_action, change_audio_inputs_action>(ch, input);
}

edit_pair clear_io_selection()
{
    return command_clear_io<change_selected_tracks_action>();
}

edit_pair clear_io_all()
{
    return command_clear_io<change_all_tracks_action>();
}

track_scope command_scope(int scope)
{
    if (scope < static_cast<int>(track_scope::track) || scope > static_cast<int>(track_scope::all))
        refuse_argument("scope", scope);
    return static_cast<track_scope>(scope);
}

namespace {

// The command of a header's control that its scope picks.
template<typename Command, typename... Args>
auto command_in_scope(int scope, Command track, Command selection, Command all, Args const&... args)
{
    switch (command_scope(scope)) {
        case track_scope::selection:
            return selection(args...);
        case track_scope::all:
            return all(args...);
        case track_scope::track:
            break;
    }
    return track(args...);
}

} // namespace

gesture_action change_gain(int scope,
                           QString const& gesture_id,
                           QString const& track_id,
                           float value)
{
    return command_in_scope(scope,
                            change_gain_track,
                            change_gain_selection,
                            change_gain_all,
                            gesture_id,
                            track_id,
                            value);
}

gesture_action change_panning(int scope,
                              QString const& gesture_id,
                              QString const& track_id,
                              float value)
{
    return command_in_scope(scope,
                            change_panning_track,
                            change_panning_selection,
                            change_panning_all,
                            gesture_id,
                            track_id,
                            value);
}

namespace {

// The track's own routing change goes through the arrangement, as the track
// object sends it; the selection's and all tracks' name no pressed track.
template<typename Io>
edit_action command_scoped_io(int scope, QString const& track, int ch, int channel)
{
    switch (command_scope(scope)) {
        case track_scope::selection:
            return command_io<change_selected_tracks_action, Io>(ch, channel);
        case track_scope::all:
            return command_io<change_all_tracks_action, Io>(ch, channel);
        case track_scope::track:
            break;
    }
    auto const id = id_from_text<track_id>(track);
    return edit_action{ arrangement_action{
      track_edit{ id, command_io_change<Io>(ch, channel) } } };
}

} // namespace

edit_action change_audio_output(int scope, QString const& track_id, int ch, int output)
{
    return command_scoped_io<change_audio_outputs_action>(scope, track_id, ch, output);
}

edit_action change_audio_input(int scope, QString const& track_id, int ch, int input)
{
    return command_scoped_io<change_audio_inputs_action>(scope, track_id, ch, input);
}

gesture_action add_regions_gesture(QString const& gesture_id,
                                   QStringList const& audio_ids,
                                   int track_index,
                                   double sec)
{
    auto const g = id_from_text<model::gesture_id>(gesture_id);
    auto ids = command_audio_ids(audio_ids);
    return gesture_action{
        g,
        edit_regions_action{ add_regions_action{
          std::move(ids), track_index, require_finite<double>("sec", sec), 0.0, 0.0 } },
        0
    };
}

gesture_action add_regions_row_gesture(QString const& gesture_id,
                                       QStringList const& audio_ids,
                                       int track_index,
                                       double sec)
{
    auto const g = id_from_text<model::gesture_id>(gesture_id);
    auto ids = command_audio_ids(audio_ids);
    return gesture_action{ g,
                           edit_regions_action{ add_regions_row_action{
                             std::move(ids), track_index, require_finite<double>("sec", sec) } },
                           0 };
}

gesture_action add_regions_audio_gesture(QString const& gesture_id,
                                         QVariantList const& audio_files,
                                         int track_index,
                                         double sec)
{
    auto const g = id_from_text<model::gesture_id>(gesture_id);
    require_finite<double>("sec", sec);
    return gesture_action{
        g,
        edit_regions_action{ add_regions_audio_action{
          command_audio_paths("addRegionsAudioGesture", audio_files), track_index, sec } },
        0
    };
}

gesture_action add_regions_audio_row_gesture(QString const& gesture_id,
                                             QVariantList const& audio_files,
                                             int track_index,
                                             double sec)
{
    auto const g = id_from_text<model::gesture_id>(gesture_id);
    require_finite<double>("sec", sec);
    return gesture_action{
        g,
        edit_regions_action{ add_regions_audio_row_action{
          command_audio_paths("addRegionsAudioRowGesture", audio_files), track_index, sec } },
        0
    };
}

gesture_action multi_duplicate_gesture(QString const& gesture_id, int repetitions)
{
    auto const g = id_from_text<model::gesture_id>(gesture_id);
    // The reducer holds the count unsigned: 0 or below would copy to the
    // end of the timeline instead of not at all.
    if (repetitions < 1)
        throw argument_error{ "repetitions must be at least 1" };
    return gesture_action{ g,
                           edit_clipboard_action{
                             duplicate_action{ static_cast<std::uint64_t>(repetitions - 1) } },
                           0 };
}

gesture_action duplicate_to_fill_section_gesture(QString const& gesture_id)
{
    return command_gesture(gesture_id, edit_clipboard_action{ duplicate_to_fill_section_action{} });
}

gesture_action duplicate_to_fill_timeline_gesture(QString const& gesture_id,
                                                  bool prevent_regions_overlap)
{
    return command_gesture(
      gesture_id,
      edit_clipboard_action{ duplicate_to_fill_timeline_action{ prevent_regions_overlap } });
}

gesture_action paste_gesture(QString const& gesture_id, int track_index, double sec)
{
    auto const g = id_from_text<model::gesture_id>(gesture_id);
    return gesture_action{ g,
                           edit_clipboard_action{ paste_at_action{
                             track_index, require_finite<double>("sec", sec), {} } },
                           0 };
}

gesture_action split_regions_by_onsets_gesture(QString const& gesture_id, double threshold)
{
    auto const g = id_from_text<model::gesture_id>(gesture_id);
    return gesture_action{ g,
                           edit_regions_action{ split_regions_by_onsets{
                             require_finite<double>("threshold", threshold) } },
                           0 };
}

} // namespace zan::qml::commands
