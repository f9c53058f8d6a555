/*
 * Turns a selection and one gesture into the next selection, without keeping any state of its own.
 * The public update dispatches on the action: region gestures build pick tables, track gestures
 * swap the track set while keeping the time, and time gestures convert seconds to positions on the
 * generated timeline. Times from pointer gestures in the lanes pass through the caller's snap
 * function first. Two actions only repair a selection after the timeline or the track order has
 * changed, and hand over to the selection queries. Drags carry their origin with them, so repeated
 * moves do not build on each other's results.
 */
#include "model/editor/selection_action.hpp"

#include "model/arrangement/lookups.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/editor/view_transform.hpp"
#include "model/timeline/timeline_pick.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zan::model {

namespace {

// A pick with one of these ids nil does not point at a region; the click handlers answer it by
// clearing the selection.
bool names_a_region(timeline_pick const& pick)
{
    return !pick.section_id.is_nil() && !pick.track_id.is_nil() && !pick.region_id.is_nil();
}

bool in_track_order(arrangement const& a, std::int64_t position)
{
    // The sign is tested first, so a negative position is never cast to unsigned.
    return position >= 0 && static_cast<std::uint64_t>(position) < a.track_order.size();
}

// Returns a reference into items, which must outlive its use.
timeline_item const& item_at(timeline_items const& items, std::uint64_t index)
{
    if (index >= items.size())
        throw std::out_of_range{ "index out of range" };
    return items[index];
}

// Replaces the tracks. A cursor keeps its own anchor; a region selection
// becomes the time range of its picks, or a cursor at their start.
selection select_tracks(selection const& current,
                        timeline_items const& items,
                        track_set tracks,
                        std::int64_t anchor)
{
    return std::visit(overloaded{
                        [&](cursor c) -> selection {
                            // The anchor argument is ignored here: a cursor's anchor stays where
                            // the cursor was placed.
                            c.tracks = std::move(tracks);
                            return c;
                        },
                        [&](time_selection t) -> selection {
                            t.tracks = std::move(tracks);
                            t.track_anchor = anchor;
                            return t;
                        },
                        [&](region_selection const&) -> selection {
                            auto [s, e] = time_pos_range(items, current);
                            // Picks from 2 to 6 s become that range with its time anchor at 2 s.
                            // Up to a millisecond, or with no picks at all, the result is a
                            // cursor.
                            if (e.to_seconds(items) > s.to_seconds(items) + 0.001)
                                return time_selection{ std::move(tracks), s, e, s, anchor };
                            return cursor{ std::move(tracks), s, anchor };
                        },
                      },
                      current);
}

// Starts from the action's base rather than the current selection, which already holds what
// earlier moves of the same band caught. A band that shrinks therefore lets regions go again.
selection select_region_range(select_region_range_action const& act,
                              arrangement const& a,
                              timeline_items const& items)
{
    auto [t0, t1] = std::minmax(act.origin_time, act.time);
    auto [lo, hi] = std::minmax(act.origin_track, act.track);
    pick_table picks;
    // A base of another kind has no picks to add to, and the band starts from an empty table.
    if (auto const* base = std::get_if<region_selection>(&act.base))
        picks = base->regions;
    // Positions outside the track order hold no regions; skip them rather
    // than walk a range the caller made arbitrarily wide.
    auto const last = static_cast<std::int64_t>(a.track_order.size()) - 1;
    // With 3 tracks, a band from track 1 to 99 visits 1 and 2. With no tracks, last is -1 and the
    // loop does not run.
    for (auto i = std::max<std::int64_t>(lo, 0); i <= std::min(hi, last); ++i) {
        pick_timeline(a, items, i, t0, t1, [&](timeline_pick const& pick) {
            // A region already in the base stays picked; the band adds and does not toggle.
            picks = std::move(picks).insert(pick);
            return false;
        });
    }
    // The fallback applies only when the base had no picks either. With a non-empty base, a band
    // that catches nothing returns the base.
    if (picks.empty())
        return act.fallback;
    return region_selection{ std::move(picks) };
}

selection select_time_range(selection const& current,
                            select_time_range_action const& act,
                            arrangement const& a,
                            timeline_state const& state,
                            view_state const& view,
                            time_snapper const& snap)
{
    auto const& order = a.track_order;
    auto const& items = state.items;
    // The lanes send positions of existing tracks; anything else is ignored.
    if (!in_track_order(a, act.origin_track) || !in_track_order(a, act.track))
        return current;

    auto track_at = [&](std::int64_t i) { return track_set{ order[static_cast<std::size_t>(i)] }; };
    // Each end is snapped with its own track and its own no_snap flag, so one end can snap while
    // the other stays free.
    double const a_time = snap(
      view.grid_division, state, track_at(act.origin_track), act.origin_time, act.origin_no_snap);
    double const b_time =
      snap(view.grid_division, state, track_at(act.track), act.time, act.no_snap);

    // Without a selection to extend, the drag is anchored where it began.
    std::int64_t anchor_track = act.origin_track;
    double anchor_time = a_time;
    if (act.extend_from) {
        // Anchor at the far end of the extended selection, seen from the origin.
        auto [first, last] = track_selection_range(order, *act.extend_from);
        auto [o, p] = time_range(items, *act.extend_from);
        // Extending tracks 2 to 5 from track 6 compares distances 4 and 1 and anchors at 2; from
        // track 1 they are 1 and 4, and it anchors at 5. A tie takes the first track.
        anchor_track =
          std::abs(act.origin_track - first) < std::abs(act.origin_track - last) ? last : first;
        // The same in seconds: for a range of 4 to 8 s, an origin at 9 s anchors at 4 and one at 2
        // s anchors at 8. A tie takes the start.
        anchor_time = std::abs(a_time - p) <= std::abs(a_time - o) ? o : p;
    }

    // Either end may lie before the timeline when dragged to the left, and is held at 0.
    double const start = std::max(std::min(anchor_time, b_time), 0.0);
    double const end = std::max(std::max(anchor_time, b_time), 0.0);
    auto const [lo, hi] = std::minmax(anchor_track, act.track);
    auto const n = static_cast<std::int64_t>(order.size());
    // Rebuilt from anchor to pointer on each move, so tracks drop out when the pointer comes back.
    track_set tracks;
    for (auto i = std::max<std::int64_t>(lo, 0); i <= std::min(hi, n - 1); ++i)
        tracks = std::move(tracks).insert(order[static_cast<std::size_t>(i)]);

    // A range must be longer than a millisecond and also wider than 2.0 at the current zoom. A
    // click with a slight pointer movement thus stays a cursor, and the same drag in seconds can
    // be a range when zoomed in and a cursor when zoomed out.
    if (start < end - 0.001 && view_transform{ view, view_port{} }.width_of(end - start) > 2.0) {
        return time_selection{ std::move(tracks),
                               time_pos::from_seconds(items, start).section_edge_next(items),
                               time_pos::from_seconds(items, end).section_edge_prev(items),
                               time_pos::from_seconds(items, anchor_time),
                               anchor_track };
    }
    // The cursor lands on the earlier of anchor and pointer, but still covers the tracks between
    // them.
    return cursor{ std::move(tracks), time_pos::from_seconds(items, start), anchor_track };
}

selection select_track_toggle(selection const& current,
                              std::int64_t index,
                              arrangement const& a,
                              timeline_items const& items)
{
    // A negative index turns into a huge unsigned one in the cast, so at() rejects it like one
    // past the end.
    auto const id = a.track_order.at(static_cast<std::size_t>(index));
    // Taken before the toggle, so the anchor is the first track that was selected until now, or 0
    // when none was.
    auto const anchor = track_selection_range(a.track_order, current).first;
    auto tracks = track_selection(current);
    // Removing the last selected track is allowed and leaves an empty set.
    tracks = tracks.count(id) ? std::move(tracks).erase(id) : std::move(tracks).insert(id);
    return select_tracks(current, items, std::move(tracks), anchor);
}

// Extends the tracks from the nearest selected track below the clicked one
// (or above it, when none is below) to the clicked one.
selection select_track_extend(selection const& current,
                              std::int64_t index,
                              arrangement const& a,
                              timeline_items const& items)
{
    auto const& order = a.track_order;
    // A position past the last track reaches the last one.
    if (index < 0 || order.empty())
        return current;
    auto tracks = track_selection(current);
    // k is the nearest selected position before the clicked one, -1 while there is none; t is
    // where the filling ends.
    std::int64_t k = -1;
    std::int64_t t = index;
    std::int64_t j = 0;
    for (auto const& id : order) {
        if (tracks.count(id)) {
            // The clicked track is already selected: k and t both point at it, so no track is
            // added.
            if (j == t) {
                k = t;
                break;
            }
            // The first selected track past the click ends the walk and becomes the end of the
            // fill. With only 4 selected and 1 clicked, 1 to 4 is filled; with 1 and 5 selected
            // and 3 clicked, 1 to 5.
            if (j > t) {
                if (k == -1)
                    k = t;
                t = j;
                break;
            }
            k = j;
        }
        ++j;
    }
    // No track was selected, so the fill starts at the top of the order.
    if (k == -1)
        k = 0;
    // With 6 tracks, track 2 selected and index 9, this fills 2 to 5.
    t = std::min(t, static_cast<std::int64_t>(order.size()) - 1);
    for (auto i = k; i <= t; ++i)
        tracks = std::move(tracks).insert(order[static_cast<std::size_t>(i)]);
    return select_tracks(current, items, std::move(tracks), k);
}

time_selection over_items(arrangement const& a,
                          selection const& current,
                          time_pos start,
                          time_pos end)
{
    auto tracks = track_selection(current);
    // Must come before tracks is moved into the result. The time anchor is the start, so the range
    // counts as made forwards.
    auto anchor = find_first_track(a, tracks);
    return { std::move(tracks), start, end, start, anchor };
}

} // namespace

double unsnapped_time(grid const&, timeline_state const&, track_set const&, double time, bool)
{
    return time;
}

selection update(selection current,
                 selection_action const& action,
                 arrangement const& a,
                 timeline_state const& state,
                 view_state const& view,
                 time_snapper const& snap)
{
    auto const& items = state.items;
    return std::visit(
      overloaded{
        [&](cancel_selection_action const&) { return empty_selection(); },
        [&](select_region_action const& act) -> selection {
            if (!names_a_region(act.pick))
                return region_selection{};
            return region_selection{ pick_table{ act.pick } };
        },
        [&](select_toggle_region_action const& act) -> selection {
            // A toggle that names no region clears all picks, just as a plain click does.
            if (!names_a_region(act.pick))
                return region_selection{};
            auto const* regions = std::get_if<region_selection>(&current);
            // A cursor or time range holds no picks to toggle, so the region begins a new
            // selection.
            if (!regions)
                return region_selection{ pick_table{ act.pick } };
            // The key includes the item index, so another occurrence of the same region stays as
            // it is.
            auto const key = pick_key{}(act.pick);
            if (regions->regions.count(key))
                return region_selection{ regions->regions.erase(key) };
            return region_selection{ regions->regions.insert(act.pick) };
        },
        [&](select_region_range_action const& act) { return select_region_range(act, a, items); },
        [&](select_time_point_action const& act) -> selection {
            double t =
              snap(view.grid_division, state, track_set{ act.track }, act.time, act.no_snap);
            return cursor{ track_set{ act.track },
                           time_pos::from_seconds(items, t),
                           find_track(a, act.track) };
        },
        [&](select_time_range_action const& act) {
            return select_time_range(current, act, a, state, view, snap);
        },
        [&](select_track_action const& act) {
            // at() throws for a bad index before anything is built.
            auto const id = a.track_order.at(static_cast<std::size_t>(act.index));
            return select_tracks(current, items, track_set{ id }, act.index);
        },
        [&](select_tracks_action const& act) {
            return select_tracks(current, items, act.tracks, find_first_track(a, act.tracks));
        },
        [&](select_track_toggle_action const& act) {
            return select_track_toggle(current, act.index, a, items);
        },
        [&](select_track_extend_action const& act) {
            return select_track_extend(current, act.index, a, items);
        },
        [&](select_timeline_item_action const& act) -> selection {
            auto const& item = item_at(items, act.index);
            return over_items(a,
                              current,
                              time_pos::section_begin(item, act.index, 0.0),
                              time_pos::section_end(item, act.index));
        },
        [&](select_timeline_item_extend_action const& act) -> selection {
            auto [s, e] = time_pos_range(items, current);
            auto const& item = item_at(items, act.index);
            // The range only grows. Extending 4 to 8 s by an item at 10 to 12 s gives 4 to 12 s,
            // while an item at 5 to 7 s leaves it unchanged. A cursor counts as a range of length
            // 0 at its time.
            auto start =
              s.to_seconds(items) < item.start ? s : time_pos::section_begin(item, act.index, 0.0);
            auto end = e.to_seconds(items) > item.end ? e : time_pos::section_end(item, act.index);
            return over_items(a, current, start, end);
        },
        [&](select_timeline_items_action const& act) -> selection {
            (void)item_at(items, act.first);
            (void)item_at(items, act.last);
            // Items picked from the later one back still span both: read in
            // order, a range from the later item's start to the earlier one's
            // end would hold only the items between them.
            auto const [lo, hi] = std::minmax(act.first, act.last);
            return over_items(a,
                              current,
                              time_pos::section_begin(items[lo], lo, 0.0),
                              time_pos::section_end(items[hi], hi));
        },
        [&](update_selection_action const&) { return fix_selection(a, state, current); },
        [&](update_region_selection_track_order_action const&) -> selection {
            // Only picks store a track position per region; the other kinds are returned as they
            // are, including their track anchor.
            if (auto const* regions = std::get_if<region_selection>(&current))
                return fix_region_selection_tracks(a, *regions);
            return current;
        },
      },
      action);
}

selection update(selection current,
                 selection_action const& action,
                 arrangement const& a,
                 timeline_state const& state,
                 view_state const& view)
{
    // Without a snapper the no_snap flags make no difference.
    return update(std::move(current), action, a, state, view, unsnapped_time);
}

} // namespace zan::model
