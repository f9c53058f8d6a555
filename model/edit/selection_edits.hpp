#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/selection.hpp"
#include "model/timeline/time_pos.hpp"
#include "model/timeline/timeline_state.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

// The editing commands that work from the editor's selection: moving the
// selected tracks, dragging, stepping and deleting the selection, the
// select-all commands, and connecting the selected sections.
namespace zan::model {

struct move_track_selection_action
{
    std::uint64_t position = 0;
    friend bool operator==(move_track_selection_action const&,
                           move_track_selection_action const&) = default;
};

// A drag in the lanes: the selection the drag started with, moved by the
// pointer's way from (from_time, from_track) to (to_time, to_track).
struct move_selection_action
{
    double from_time = 0.0;
    double to_time = 0.0;
    std::int64_t from_track = 0;
    std::int64_t to_track = 0;
    bool no_snap = false;
    bool copy = false;
    model::selection selection = empty_selection();
    friend bool operator==(move_selection_action const&, move_selection_action const&) = default;
};

// A cursor splits what sounds under it, a time selection clears its range, a
// region selection removes its regions. Without a selection of its own, the
// editor's is used.
struct delete_selection_action
{
    std::optional<model::selection> selection;
    friend bool operator==(delete_selection_action const&,
                           delete_selection_action const&) = default;
};

struct select_all_regions_on_current_track
{
    friend bool operator==(select_all_regions_on_current_track const&,
                           select_all_regions_on_current_track const&) = default;
};

struct select_all_regions_on_current_track_from_current_timeline_action
{
    friend bool operator==(
      select_all_regions_on_current_track_from_current_timeline_action const&,
      select_all_regions_on_current_track_from_current_timeline_action const&) = default;
};

struct select_all_regions_in_current_section
{
    friend bool operator==(select_all_regions_in_current_section const&,
                           select_all_regions_in_current_section const&) = default;
};

struct select_all_regions_on_current_timeline
{
    friend bool operator==(select_all_regions_on_current_timeline const&,
                           select_all_regions_on_current_timeline const&) = default;
};

struct select_to_timeline_start_action
{
    friend bool operator==(select_to_timeline_start_action const&,
                           select_to_timeline_start_action const&) = default;
};

struct select_to_timeline_end_action
{
    friend bool operator==(select_to_timeline_end_action const&,
                           select_to_timeline_end_action const&) = default;
};

// The four steps move the selection, or with `extend` grow or shrink it at
// the edge away from its anchor.
struct selection_move_up_action
{
    bool extend = false;
    friend bool operator==(selection_move_up_action const&,
                           selection_move_up_action const&) = default;
};

struct selection_move_down_action
{
    bool extend = false;
    friend bool operator==(selection_move_down_action const&,
                           selection_move_down_action const&) = default;
};

struct selection_move_previous_action
{
    bool extend = false;
    friend bool operator==(selection_move_previous_action const&,
                           selection_move_previous_action const&) = default;
};

struct selection_move_next_action
{
    bool extend = false;
    friend bool operator==(selection_move_next_action const&,
                           selection_move_next_action const&) = default;
};

struct connect_selection_action
{
    friend bool operator==(connect_selection_action const&,
                           connect_selection_action const&) = default;
};

using edit_selection_action =
  std::variant<move_track_selection_action,
               move_selection_action,
               delete_selection_action,
               select_all_regions_on_current_track,
               select_all_regions_on_current_track_from_current_timeline_action,
               select_all_regions_in_current_section,
               select_all_regions_on_current_timeline,
               select_to_timeline_start_action,
               select_to_timeline_end_action,
               selection_move_up_action,
               selection_move_down_action,
               selection_move_previous_action,
               selection_move_next_action,
               connect_selection_action>;

// Reads the generated timeline from the editor and never regenerates it; the
// caller resynchronises the editor afterwards. Throws what the edits it runs
// throw (std::out_of_range for track steps without tracks, std::runtime_error
// "bad region pick!!!" for a stale pick); the inputs stay as they were.
std::pair<arrangement, editor> update(arrangement a, editor e, edit_selection_action const& action);
std::string describe(edit_selection_action const& action, arrangement const& a);

// The steps, each giving the new selection.
selection move_to_previous_track(arrangement const& a,
                                 timeline_state const& state,
                                 selection const& current,
                                 bool extend);
selection move_to_next_track(arrangement const& a,
                             timeline_state const& state,
                             selection const& current,
                             bool extend);
selection move_to_previous_boundary(arrangement const& a,
                                    timeline_state const& state,
                                    selection const& current,
                                    bool extend);
selection move_to_next_boundary(arrangement const& a,
                                timeline_state const& state,
                                selection const& current,
                                bool extend);

// A drag of the action's own selection: regions move (or are copied) with
// move_regions; a time selection's material is cut (or copied), placed by the
// snapped distance and selected there; a cursor stays.
std::pair<arrangement, editor> move_selection(arrangement a,
                                              editor e,
                                              move_selection_action const& action);

// Removes each picked region once (a region picked in several occurrences of
// its section too); a cursor on the touched tracks at the earliest removed
// start becomes the selection. Picks of removed sections are skipped.
std::pair<arrangement, editor> delete_regions(arrangement a,
                                              editor e,
                                              region_selection const& chosen);

} // namespace zan::model
