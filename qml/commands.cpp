/*
 * Turns script arguments into edit and gesture actions, throwing when one cannot be used. Nothing
 * is dispatched here; the callers dispatch what a builder returns. The helpers in the unnamed
 * namespace check or convert single arguments, or wrap a track change according to its scope, and
 * the public builders combine them. Where several arguments are bad, the order of the checks
 * decides which one the error names, so moving a check changes what a script's log shows.
 */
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

// Only negative channels are refused; there is no upper limit here, so a channel beyond the
// device's range passes through.
std::int32_t command_channel(std::string_view argument, int value)
{
    if (value < 0)
        refuse_argument(argument, value);
    return value;
}

// Clamps to the two slots: -3 and 0 give slot 0, while 1 and 7 give slot 1. No value is refused.
std::uint64_t command_slot(int ch)
{
    return ch <= 0 ? 0 : 1;
}

// Widens the float to double and refuses NaN and the infinities; no gain range is applied.
double command_gain(float value)
{
    return require_finite<double>("value", value);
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

// Group is the action type that reaches several tracks. The pressed track's id still has to parse,
// even though the change is not limited to that track.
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

gesture_action command_scoped_gesture(track_scope scope,
                                      QString const& gesture,
                                      QString const& track,
                                      track_action action)
{
    switch (scope) {
        case track_scope::selection:
            return command_group_gesture<change_selected_tracks_action>(
              gesture, track, std::move(action));
        case track_scope::all:
            return command_group_gesture<change_all_tracks_action>(
              gesture, track, std::move(action));
        case track_scope::track:
            break;
    }
    // The track scope breaks out of the switch to get here, so the function returns on every path,
    // even for a value that matches no case.
    return command_track_gesture(gesture, track, std::move(action));
}

// A refused channel is named after the side it was meant for.
template<typename Io>
track_action command_io_change(int ch, int channel)
{
    // Chosen at compile time from the action type. Any type other than the input action is
    // reported as "output", so a further Io type would need its own name here.
    constexpr std::string_view argument =
      std::is_same_v<Io, change_audio_inputs_action> ? "input" : "output";
    auto const c = command_channel(argument, channel);
    // The list holds a single change, for one slot. For example ch 1 with channel 3 sends slot 1
    // and channel 3.
    return track_action{ Io{ channel_changes{ channel_change{ command_slot(ch), c } } } };
}

// The track's own routing change goes through the arrangement, as the track
// object sends it; the selection's and all tracks' name no pressed track.
template<typename Io>
edit_action command_scoped_io(track_scope scope, QString const& track, int ch, int channel)
{
    switch (scope) {
        case track_scope::selection:
            return edit_tracks_action{ change_selected_tracks_action{
              track_id{}, command_io_change<Io>(ch, channel) } };
        case track_scope::all:
            return edit_tracks_action{ change_all_tracks_action{
              track_id{}, command_io_change<Io>(ch, channel) } };
        case track_scope::track:
            break;
    }
    // The id is parsed only in this scope, and before the channel is checked. In the group scopes
    // above, the track text is never read, so even a malformed one is accepted.
    auto const id = id_from_text<track_id>(track);
    return arrangement_action{ track_edit{ id, command_io_change<Io>(ch, channel) } };
}

template<typename Item>
edit_action command_timeline_item(int index, QString const& id)
{
    // Checked in a statement of its own before the id is parsed, so with both arguments bad the
    // error names the index.
    auto const position = command_position("index", index);
    return edit_timeline_action{ Item{ position, id_from_text<section_id>(id) } };
}

// Keeps the order and any duplicates of the texts. One malformed id abandons the whole list,
// unlike the file paths below, where an unusable element is skipped. An empty list gives an empty
// array.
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
        // An element that does not convert gives an empty URL, and a URL that is not a local file
        // gives an empty path. Both are skipped. The warning shows the element's own text in the
        // first case, since the empty URL would print nothing. If every element is skipped, the
        // result is empty and the command still goes ahead.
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

std::uint64_t command_position(std::string_view argument, int value)
{
    if (value < 0)
        refuse_argument(argument, value);
    // The check above has to come first: converted directly, -1 would become 2^64 - 1.
    return static_cast<std::uint64_t>(value);
}

float command_finite_float(std::string_view argument, float value)
{
    // The check runs on a widened copy, which is finite exactly when the float is; the original
    // float is returned, so its type stays unchanged for the action.
    require_finite<double>(argument, value);
    return value;
}

gesture_action command_gesture(QString const& gesture, edit_action edit)
{
    return gesture_action{ id_from_text<model::gesture_id>(gesture), std::move(edit), 0 };
}

track_scope command_scope(int scope)
{
    // The cast below relies on the enumerators running without gaps from track to all. A new scope
    // placed outside that range would be refused here.
    if (scope < static_cast<int>(track_scope::track) || scope > static_cast<int>(track_scope::all))
        refuse_argument("scope", scope);
    return static_cast<track_scope>(scope);
}

edit_action change_bpm(double v)
{
    if (!model::valid_bpm(v))
        refuse_argument("bpm", v);
    return arrangement_action{ change_bpm_action{ v, {} } };
}

edit_action change_signature(int beats_per_bar, int beat_unit)
{
    // Both parts need only be at least 1, and beats are checked first: 0 over 0 is reported as a
    // bad "beats per bar".
    if (beats_per_bar < 1)
        refuse_argument("beats per bar", beats_per_bar);
    if (beat_unit < 1)
        refuse_argument("beat unit", beat_unit);
    return arrangement_action{ change_signature_action{ signature{ beats_per_bar, beat_unit },
                                                        {} } };
}

edit_action reorder_sections(int from_index, int to_index)
{
    // Taken before the action is built, so from_index is the one named when both are negative.
    // Neither is compared with the number of sections.
    auto const from = command_position("from_index", from_index);
    return edit_sections_action{ reorder_sections_action{
      from, command_position("to_index", to_index) } };
}

edit_action slide_region_audio(int direction, int unit)
{
    // Both numbers are cast straight to their enums below, so the enumerator values must keep
    // matching the 0 and 1 that scripts send.
    if (direction != 0 && direction != 1)
        refuse_argument("direction", direction);
    if (unit != 0 && unit != 1)
        refuse_argument("unit", unit);
    return edit_regions_action{ slide_region_audio_action{ static_cast<slide_direction>(direction),
                                                           static_cast<slide_unit>(unit) } };
}

edit_action add_and_select(int index, QString const& id)
{
    return command_timeline_item<add_and_select_timeline_item_action>(index, id);
}

edit_action replace_and_select(int index, QString const& id)
{
    return command_timeline_item<replace_and_select_timeline_item_action>(index, id);
}

gesture_action change_gain(track_scope scope,
                           QString const& gesture_id,
                           QString const& track_id,
                           float value)
{
    // The value is checked while the arguments are evaluated, before either id is parsed. A NaN
    // with a malformed gesture id is therefore reported as the bad value.
    return command_scoped_gesture(
      scope, gesture_id, track_id, change_gain_slider_action{ command_gain(value) });
}

gesture_action change_panning(track_scope scope,
                              QString const& gesture_id,
                              QString const& track_id,
                              float value)
{
    // Scripts know the track's knob value as "value", the groups' as "panning".
    auto const argument = scope == track_scope::track ? "value" : "panning";
    return command_scoped_gesture(
      scope, gesture_id, track_id, change_panning_action{ command_finite_float(argument, value) });
}

edit_action change_audio_output(track_scope scope, QString const& track_id, int ch, int output)
{
    return command_scoped_io<change_audio_outputs_action>(scope, track_id, ch, output);
}

edit_action change_audio_input(track_scope scope, QString const& track_id, int ch, int input)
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
    // Braced initialisers are evaluated left to right, and both id conversions are already done,
    // so a non-finite sec is the last thing refused.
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
    // Checked before the paths are converted, so a call refused for its time logs no warnings
    // about skipped files.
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
    // As in the builder above, the time comes before the paths to keep a refused call free of file
    // warnings.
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
    // The action counts the copies to add, not the total: 4 repetitions are stored as 3, and 1 as
    // 0. The check above keeps the subtraction from going below zero before the cast.
    return gesture_action{ g,
                           edit_clipboard_action{
                             duplicate_action{ static_cast<std::uint64_t>(repetitions - 1) } },
                           0 };
}

gesture_action paste_gesture(QString const& gesture_id, int track_index, double sec)
{
    auto const g = id_from_text<model::gesture_id>(gesture_id);
    // The track index is passed on unchecked, negative or not; only the time is validated, after
    // the gesture id.
    return gesture_action{ g,
                           edit_clipboard_action{ paste_at_action{
                             track_index, require_finite<double>("sec", sec), {} } },
                           0 };
}

gesture_action split_regions_by_onsets_gesture(QString const& gesture_id, double threshold)
{
    auto const g = id_from_text<model::gesture_id>(gesture_id);
    // The threshold need only be finite; zero and negative values are passed on as they are.
    return gesture_action{ g,
                           edit_regions_action{ split_regions_by_onsets{
                             require_finite<double>("threshold", threshold) } },
                           0 };
}

} // namespace zan::qml::commands
