#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/editor/grid.hpp"
#include "model/editor/selection.hpp"
#include "model/editor/track_set.hpp"
#include "model/editor/view_state.hpp"
#include "model/timeline/timeline_pick.hpp"
#include "model/timeline/timeline_state.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

// Selection gestures. Track positions index the arrangement's track order,
// item indexes the generated timeline, times are seconds on it.
namespace zan::model {

struct cancel_selection_action
{
    friend bool operator==(cancel_selection_action const&,
                           cancel_selection_action const&) = default;
};

struct select_region_action
{
    timeline_pick pick;

    friend bool operator==(select_region_action const&, select_region_action const&) = default;
};

struct select_toggle_region_action
{
    timeline_pick pick;

    friend bool operator==(select_toggle_region_action const&,
                           select_toggle_region_action const&) = default;
};

// A rubber band over regions; every pointer move sends the whole gesture
// again from its origin.
struct select_region_range_action
{
    std::int64_t origin_track = 0;
    std::int64_t track = 0;
    double origin_time = 0.0;
    double time = 0.0;
    selection base = empty_selection();     // picks the band adds to
    selection fallback = empty_selection(); // the result when it catches nothing

    friend bool operator==(select_region_range_action const&,
                           select_region_range_action const&) = default;
};

struct select_time_point_action
{
    track_id track;
    double time = 0.0;
    bool no_snap = false;

    friend bool operator==(select_time_point_action const&,
                           select_time_point_action const&) = default;
};

// A time drag in the lanes.
struct select_time_range_action
{
    std::int64_t origin_track = 0;
    std::int64_t track = 0;
    double origin_time = 0.0;
    bool origin_no_snap = false;
    double time = 0.0;
    bool no_snap = false;
    std::optional<selection> extend_from; // the selection being extended

    friend bool operator==(select_time_range_action const&,
                           select_time_range_action const&) = default;
};

struct select_track_action
{
    std::int64_t index = 0;

    friend bool operator==(select_track_action const&, select_track_action const&) = default;
};

struct select_tracks_action
{
    track_set tracks;

    friend bool operator==(select_tracks_action const&, select_tracks_action const&) = default;
};

struct select_track_toggle_action
{
    std::int64_t index = 0;

    friend bool operator==(select_track_toggle_action const&,
                           select_track_toggle_action const&) = default;
};

struct select_track_extend_action
{
    std::int64_t index = 0;

    friend bool operator==(select_track_extend_action const&,
                           select_track_extend_action const&) = default;
};

struct select_timeline_item_action
{
    std::uint64_t index = 0;

    friend bool operator==(select_timeline_item_action const&,
                           select_timeline_item_action const&) = default;
};

struct select_timeline_item_extend_action
{
    std::uint64_t index = 0;

    friend bool operator==(select_timeline_item_extend_action const&,
                           select_timeline_item_extend_action const&) = default;
};

struct select_timeline_items_action
{
    std::uint64_t first = 0;
    std::uint64_t last = 0;

    friend bool operator==(select_timeline_items_action const&,
                           select_timeline_items_action const&) = default;
};

// Re-attaches the selection to a changed generated timeline.
struct update_selection_action
{
    friend bool operator==(update_selection_action const&,
                           update_selection_action const&) = default;
};

// Re-maps region picks to a changed track order.
struct update_region_selection_track_order_action
{
    friend bool operator==(update_region_selection_track_order_action const&,
                           update_region_selection_track_order_action const&) = default;
};

using selection_action = std::variant<cancel_selection_action,
                                      select_region_action,
                                      select_toggle_region_action,
                                      select_region_range_action,
                                      select_time_point_action,
                                      select_time_range_action,
                                      select_track_action,
                                      select_tracks_action,
                                      select_track_toggle_action,
                                      select_track_extend_action,
                                      select_timeline_item_action,
                                      select_timeline_item_extend_action,
                                      select_timeline_items_action,
                                      update_selection_action,
                                      update_region_selection_track_order_action>;

// Where a gesture's time lands: (grid, timeline state, tracks, seconds,
// no_snap) to seconds.
using time_snapper =
  std::function<double(grid const&, timeline_state const&, track_set const&, double, bool)>;

// The time as given. Snapping to the grid, regions and sections belongs to
// the editing operations, which hand their snap to the reducer below.
double unsnapped_time(grid const&, timeline_state const&, track_set const&, double time, bool);

// Throws std::out_of_range for a track or item index outside its list where
// an action names one that must exist; the caller's selection stays.
selection update(selection current,
                 selection_action const& action,
                 arrangement const& a,
                 timeline_state const& state,
                 view_state const& view,
                 time_snapper const& snap);
selection update(selection current,
                 selection_action const& action,
                 arrangement const& a,
                 timeline_state const& state,
                 view_state const& view);

} // namespace zan::model
