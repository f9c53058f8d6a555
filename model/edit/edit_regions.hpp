#pragma once

#include "model/app_state/audio_cache.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/edit/insert_regions.hpp"
#include "model/edit/recorded_regions.hpp"
#include "model/edit/slide_region_audio.hpp"
#include "model/editor/clipboard.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/selection.hpp"
#include "model/timeline/timeline_pick.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

// The edits of regions: inserting audio, dragging region values and edges,
// sliding, splitting, muting, trimming and grouping. Drags carry their
// whole movement from the press and the selection held then, since each of
// their steps is applied to the state from before the gesture.
namespace zan::model {

struct add_track_after_selection_action
{
    friend bool operator==(add_track_after_selection_action const&,
                           add_track_after_selection_action const&) = default;
};

// One file per track from the track at `track_index` on, at `sec` seconds.
// Each region plays from `buffer_start` for at most `max_duration` seconds
// (0: to the end of its audio). The insertions' `lengths` are the files'
// lengths as a drop measured them, one per file; empty, the cache's decoded
// audio gives them.
struct add_regions_action
{
    model::audio_ids audio_ids;
    std::int64_t track_index = 0;
    double sec = 0.0;
    double buffer_start = 0.0;
    double max_duration = 0.0;
    audio_lengths lengths = {};
    friend bool operator==(add_regions_action const&, add_regions_action const&) = default;
};

// The files one after the other on the track at `track_index`.
struct add_regions_row_action
{
    model::audio_ids audio_ids;
    std::int64_t track_index = 0;
    double sec = 0.0;
    audio_lengths lengths = {};
    friend bool operator==(add_regions_row_action const&, add_regions_row_action const&) = default;
};

// As add_regions_action and add_regions_row_action for files given by path,
// which the arrangement gains when it lacks them.
struct add_regions_audio_action
{
    audio_paths audio_files;
    std::int64_t track_index = 0;
    double sec = 0.0;
    audio_lengths lengths = {};
    friend bool operator==(add_regions_audio_action const&,
                           add_regions_audio_action const&) = default;
};

struct add_regions_audio_row_action
{
    audio_paths audio_files;
    std::int64_t track_index = 0;
    double sec = 0.0;
    audio_lengths lengths = {};
    friend bool operator==(add_regions_audio_row_action const&,
                           add_regions_audio_row_action const&) = default;
};

// `selection` is the one held at the click.
struct change_region_group_for_selection_action
{
    std::int32_t group = 0;
    model::selection selection;
    friend bool operator==(change_region_group_for_selection_action const&,
                           change_region_group_for_selection_action const&) = default;
};

// The pressed region (`pick`) is to get `probability` percent.
struct drag_region_probability_action
{
    float probability = 0.0f;
    bool reset = false;
    timeline_pick pick;
    model::selection selection;
    friend bool operator==(drag_region_probability_action const&,
                           drag_region_probability_action const&) = default;
};

// The pressed region (`pick`) is to get the linear `gain`.
struct drag_region_gain_action
{
    float gain = 1.0f;
    bool reset = false;
    timeline_pick pick;
    model::selection selection;
    friend bool operator==(drag_region_gain_action const&,
                           drag_region_gain_action const&) = default;
};

// Pointer times in seconds on the generated timeline.
struct drag_region_fade_in_action
{
    double press_time = 0.0;
    double current_time = 0.0;
    bool reset = false;
    model::selection selection;
    friend bool operator==(drag_region_fade_in_action const&,
                           drag_region_fade_in_action const&) = default;
};

struct drag_region_fade_out_action
{
    double press_time = 0.0;
    double current_time = 0.0;
    bool reset = false;
    model::selection selection;
    friend bool operator==(drag_region_fade_out_action const&,
                           drag_region_fade_out_action const&) = default;
};

struct drag_region_audio_action
{
    double press_time = 0.0;
    double current_time = 0.0;
    bool no_snap = false;
    model::selection selection;
    friend bool operator==(drag_region_audio_action const&,
                           drag_region_audio_action const&) = default;
};

struct drag_region_start_action
{
    double press_time = 0.0;
    double current_time = 0.0;
    bool no_snap = false;
    model::selection selection;
    friend bool operator==(drag_region_start_action const&,
                           drag_region_start_action const&) = default;
};

struct drag_region_end_action
{
    double press_time = 0.0;
    double current_time = 0.0;
    bool no_snap = false;
    model::selection selection;
    friend bool operator==(drag_region_end_action const&, drag_region_end_action const&) = default;
};

struct slide_region_audio_action
{
    slide_direction direction = slide_direction::left;
    slide_unit unit = slide_unit::region_duration;
    friend bool operator==(slide_region_audio_action const&,
                           slide_region_audio_action const&) = default;
};

struct split_regions_by_onsets
{
    double threshold = 0.0;
    friend bool operator==(split_regions_by_onsets const&,
                           split_regions_by_onsets const&) = default;
};

struct toggle_region_mute_selection_action
{
    friend bool operator==(toggle_region_mute_selection_action const&,
                           toggle_region_mute_selection_action const&) = default;
};

struct trim_region_start_to_selection
{
    friend bool operator==(trim_region_start_to_selection const&,
                           trim_region_start_to_selection const&) = default;
};

struct trim_region_end_to_selection
{
    friend bool operator==(trim_region_end_to_selection const&,
                           trim_region_end_to_selection const&) = default;
};

struct trim_region_to_selection
{
    friend bool operator==(trim_region_to_selection const&,
                           trim_region_to_selection const&) = default;
};

struct group_selection_action
{
    friend bool operator==(group_selection_action const&, group_selection_action const&) = default;
};

struct regroup_selection_action
{
    friend bool operator==(regroup_selection_action const&,
                           regroup_selection_action const&) = default;
};

// The order of the alternatives is part of the type.
using edit_regions_action = std::variant<add_track_after_selection_action,
                                         add_regions_action,
                                         add_regions_row_action,
                                         add_regions_audio_action,
                                         add_regions_audio_row_action,
                                         add_recorded_regions_action,
                                         change_region_group_for_selection_action,
                                         drag_region_probability_action,
                                         drag_region_gain_action,
                                         drag_region_fade_in_action,
                                         drag_region_fade_out_action,
                                         drag_region_audio_action,
                                         drag_region_start_action,
                                         drag_region_end_action,
                                         slide_region_audio_action,
                                         split_regions_by_onsets,
                                         toggle_region_mute_selection_action,
                                         trim_region_start_to_selection,
                                         trim_region_end_to_selection,
                                         trim_region_to_selection,
                                         group_selection_action,
                                         regroup_selection_action>;

// Applies the edit. Each alternative acts only on the selection kinds it is
// made for (the drags and the group change on the selection they carry, the
// others on the editor's) and returns both values unchanged for any other.
// The split by onsets uses the installed onset detector. The time point is
// not used. Errors of the edits pass through.
std::pair<arrangement, editor> update(arrangement a,
                                      editor e,
                                      edit_regions_action const& action,
                                      audio_cache const& cache,
                                      clipboard_time time);

// The undo text, with the arrangement recorded after the edit.
std::string describe(edit_regions_action const& action, arrangement const& a);

} // namespace zan::model
