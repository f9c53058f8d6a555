/*
 * Works out how far a moved selection really goes once snapping has corrected it. move_offset_of
 * turns pointer positions into a time delta and a row shift and passes them to snap_selection,
 * which finds the target tracks, removes the selected material from a working timeline and snaps
 * the moved start and end against the rest. The caller's arrangement and editor are left
 * unchanged.
 */
#include "model/edit/snap_selection.hpp"

#include "model/arrangement/overloaded.hpp"
#include "model/edit/take_regions.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/editor/snap.hpp"
#include "model/timeline/time_pos.hpp"
#include "model/timeline/timeline_items.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

namespace zan::model {

namespace {

// The track `shift` rows from position i, when both lie in the order.
std::optional<track_id> shifted_track(arrangement const& a, std::int64_t i, std::int64_t shift)
{
    // The sum is checked for overflow first, and the sign before the cast, as a negative position
    // would turn into a huge unsigned one. With 4 tracks, position 2 shifted by 1 gives 3, and
    // shifted by 2 gives nothing.
    std::int64_t position = 0;
    if (__builtin_add_overflow(i, shift, &position) || position < 0 ||
        static_cast<std::uint64_t>(position) >= a.track_order.size())
        return std::nullopt;
    return a.track_order[static_cast<std::size_t>(position)];
}

// Walks the whole order to learn each selected track's position. Tracks that would land outside
// the order are dropped, so the result can be smaller than the input or empty.
track_set shift_tracks(arrangement const& a, track_set const& tracks, std::int64_t shift)
{
    track_set shifted;
    std::int64_t i = 0;
    for (auto const& id : a.track_order) {
        if (tracks.count(id)) {
            if (auto const to = shifted_track(a, i, shift))
                shifted = std::move(shifted).insert(*to);
        }
        ++i;
    }
    return shifted;
}

// The tracks the moved material will occupy.
track_set shifted_track_selection(arrangement const& a,
                                  selection const& current,
                                  std::int64_t shift)
{
    return std::visit(overloaded{
                        [&](cursor const& c) { return shift_tracks(a, c.tracks, shift); },
                        [&](time_selection const& t) { return shift_tracks(a, t.tracks, shift); },
                        [&](region_selection const& r) {
                            track_set shifted;
                            // Picks carry their track position, so no walk over the order is
                            // needed, and several picks on one track add that track once.
                            for (auto const& p : r.regions) {
                                if (auto const to = shifted_track(a, p.track_index, shift))
                                    shifted = std::move(shifted).insert(*to);
                            }
                            return shifted;
                        },
                      },
                      current);
}

} // namespace

std::pair<arrangement, timeline_state> cut_selection_for_snap(arrangement a,
                                                              timeline_state state,
                                                              selection const& current)
{
    auto cut = cut_selection(std::move(a), state, current);
    // The timeline must be updated from the cut arrangement before that arrangement is moved into
    // the result.
    state = update(std::move(state), update_timeline_state_action{}, cut.arrangement);
    return { std::move(cut.arrangement), std::move(state) };
}

namespace {

// The items cut_selection_for_snap would give. Snapping reads nothing else,
// and redrawing the region choices of a changed item would cost more than
// the whole snap.
timeline_state items_without_selection(arrangement const& a,
                                       timeline_state const& state,
                                       selection const& current)
{
    auto const cut = cut_selection(a, state, current);
    // Everything but items stays at its default, so this state serves for snapping only and must
    // not replace the editor's timeline.
    timeline_state items_only;
    items_only.items = make_timeline_items(cut.arrangement, cut.arrangement.timeline, state.items);
    return items_only;
}

} // namespace

selection_snap_result snap_selection(arrangement a,
                                     grid const& g,
                                     timeline_state state,
                                     selection const& current,
                                     double delta,
                                     std::int64_t shift)
{
    // The tracks and the time range are read first, because the next step replaces the state with
    // one that no longer holds the selection.
    auto const tracks = shifted_track_selection(a, current, shift);
    auto const [start, end] = time_range(state.items, current);
    state = items_without_selection(a, state, current);

    auto const moved_start = start + delta;
    auto const s = snap(g, state, tracks, moved_start);
    // The correction to subtract from delta. A start at 4.0 moved by 1.1 lands on 5.1; if that
    // snaps to 5.0, ds is 0.1 and the delta becomes 1.0.
    auto const ds = moved_start - s.first;

    auto const moved_end = end + delta;
    // The end competes only while it lands inside an item and finds an object. Continuing the
    // example, an end moved from 8.0 to 9.1 near an edge at 9.05 needs just 0.05, so the delta
    // becomes 1.05 and the end's snap point is reported. On equal corrections the start wins.
    if (timeline_item_at(state.items, moved_end) != state.items.end()) {
        auto const o = snap_objects(state, tracks, moved_end);
        if (!std::holds_alternative<snap_none>(o.second) &&
            std::abs(ds) > std::abs(moved_end - o.first))
            return { delta - (moved_end - o.first), o };
    }
    return { delta - ds, s };
}

selection_snap_result snap_selection(arrangement a,
                                     grid const& g,
                                     timeline_state state,
                                     selection const& current,
                                     double delta,
                                     std::int64_t shift,
                                     bool no_snap)
{
    // Leaves the delta as it is and skips the cutting and searching altogether.
    if (no_snap)
        return { delta, { delta, snap_none{} } };
    return snap_selection(std::move(a), g, std::move(state), current, delta, shift);
}

move_offset move_offset_of(arrangement const& a,
                           editor const& e,
                           selection const& moved,
                           double from_time,
                           double to_time,
                           std::int64_t from_track,
                           std::int64_t to_track,
                           bool no_snap)
{
    auto rows = to_track - from_track;
    // The pointer's row is capped for regions before the difference is taken. With 4 tracks, a
    // drag from row 1 to row 9 counts as one to row 4 and gives 3 rows. Time selections keep the
    // full difference.
    if (std::holds_alternative<region_selection>(moved))
        rows = std::min(static_cast<std::int64_t>(a.track_order.size()), to_track) - from_track;
    auto [seconds, snapped] = snap_selection(
      a, e.view.grid_division, e.timeline, moved, to_time - from_time, rows, no_snap);
    return { seconds, rows, std::move(snapped) };
}

} // namespace zan::model
