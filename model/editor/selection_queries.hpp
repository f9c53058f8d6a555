#pragma once

#include "lib/persist/flex_vector.hpp"
#include "lib/persist/set.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/signature.hpp"
#include "model/editor/selection.hpp"
#include "model/timeline/timeline_item.hpp"
#include "model/timeline/timeline_state.hpp"

#include <cstdint>
#include <map>
#include <utility>

// Pure queries over the editor's selection. "items" is the generated
// timeline of the editor's timeline state.
namespace zan::model {

// Positions keep their beats and move to the nearest item showing their
// section (the later one on a tie), else to the zero position; region picks
// are found again or dropped. Tracks are not checked.
selection fix_selection(arrangement const& a, timeline_state const& state, selection current);

// Each pick found again with repick_timeline: kept, refreshed under its new
// key (an old key of another item stays), or dropped when its region is gone.
region_selection fix_region_selection(arrangement const& a,
                                      timeline_items const& items,
                                      region_selection current);

// Picks follow their track's position in the order; picks on removed tracks
// are dropped.
region_selection fix_region_selection_tracks(arrangement const& a, region_selection current);

// For a selection read from a document: positions take the section of the
// item at their index, or the zero position when the index is past the end.
selection init_selection(timeline_state const& state, selection current);

// First and last position, in time order. A region selection spans its picks
// (two zero positions when it has none).
std::pair<time_pos, time_pos> time_pos_range(timeline_items const& items, selection const& current);
// The same in seconds, start never after end.
std::pair<double, double> time_range(timeline_items const& items, selection const& current);

// At least a millisecond long.
bool can_render_selection(timeline_items const& items, selection const& current);

track_set track_selection(selection const& current);

// The members in the order's order; those missing from it come last, and of
// several missing ones only one is kept.
template<typename T>
persist::flex_vector<T> sort_selection(persist::set<T> const& members,
                                       persist::flex_vector<T> const& order)
{
    std::map<std::size_t, T> by_position;
    for (auto const& member : members) {
        std::size_t position = 0;
        while (position < order.size() && !(order[position] == member))
            ++position;
        by_position.emplace(position, member);
    }
    persist::flex_vector<T> sorted;
    for (auto const& [position, member] : by_position)
        sorted = std::move(sorted).push_back(member);
    return sorted;
}

persist::flex_vector<track_id> sorted_track_selection(selection const& current,
                                                      persist::flex_vector<track_id> const& order);

// Positions of the first and last selected track in the order; 0 for a side
// where no selected track is in the order.
std::pair<std::int64_t, std::int64_t> track_selection_range(
  persist::flex_vector<track_id> const& order,
  selection const& current);
std::pair<std::int64_t, std::int64_t> track_selection_range(
  persist::flex_vector<track_id> const& order,
  track_set const& tracks);

// Indexes of the timeline items the selection touches.
persist::set<std::uint64_t> section_selection(selection const& current,
                                              timeline_state const& state);
persist::flex_vector<std::uint64_t> sorted_section_selection(selection const& current,
                                                             timeline_state const& state);

// A tempo or signature to show for the selected sections: the first one's own
// value or the arrangement's, whether the first has its own (locked), and
// whether all selected sections agree with the first (uniform).
template<typename T>
struct selection_value
{
    T value;
    bool locked = false;
    bool uniform = true;

    friend bool operator==(selection_value const&, selection_value const&) = default;
};

selection_value<double> selection_bpm(arrangement const& a,
                                      timeline_state const& state,
                                      selection const& current);
selection_value<signature> selection_signature(arrangement const& a,
                                               timeline_state const& state,
                                               selection const& current);

} // namespace zan::model
