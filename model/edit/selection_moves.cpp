/*
 * Computes where a selection goes when it is dragged, or stepped by one track or one boundary. Of
 * the functions callers can reach, only move_selection changes the arrangement: it picks a path by
 * the kind of selection, and a time range goes through drag_time, which takes or copies the
 * material and places it at the offset. The stepping functions return a new selection and leave
 * the arrangement alone. They rely on two anchors in the selection, a time and a track position,
 * which tell the extending code which edge is fixed and which one moves.
 */
#include "model/arrangement/lookups.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/arrangement/region_queries.hpp"
#include "model/edit/move_regions.hpp"
#include "model/edit/place_regions.hpp"
#include "model/edit/selection_edits.hpp"
#include "model/edit/snap_selection.hpp"
#include "model/edit/time_range_edits.hpp"
#include "model/edit/track_selection_moves.hpp"
#include "model/editor/finite_time.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/timeline/expansion.hpp"

#include <algorithm>
#include <limits>

namespace zan::model {
namespace {

// Boundaries closer than this (in beats) to the starting point do not count
// as a step.
constexpr audio::beats_t step_tolerance = 0.01;

// Shifts the range and its material by the same seconds and rows, so the selection still covers
// what was moved. The time anchor is reset to the new start and the track anchor to the first of
// the new tracks, whatever they were before the drag.
std::pair<arrangement, editor> drag_time(arrangement a,
                                         editor e,
                                         time_selection const& dragged,
                                         move_selection_action const& x)
{
    require_finite_times({ x.from_time, x.to_time });
    // Computed before the material is taken out, because the range and rows are read from the
    // arrangement and timeline as they stand before the move.
    auto const offset =
      move_offset_of(a, e, dragged, x.from_time, x.to_time, x.from_track, x.to_track, x.no_snap);
    // Stored on each drag, also when nothing was snapped to, so that an earlier snap point does
    // not stay in the view.
    e.view.last_snap = offset.snapped;
    auto const d = offset.seconds;
    auto const dk = offset.rows;

    // Copying and moving differ only in this call; the placing below works on the regions and
    // picks either way.
    auto [taken, regions, picks] = x.copy ? copy_time(std::move(a), e.timeline, dragged)
                                          : cut_time(std::move(a), e.timeline, dragged);
    auto placed =
      place_regions(std::move(taken), e, regions, std::move(picks), e.timeline, d, dk).first;

    auto const& items = e.timeline.items;
    // Looked up in the arrangement after placing, so that the new tracks and the anchor match the
    // track order the caller gets back.
    auto tracks = move_track_selection(placed, dragged.tracks, dk);
    auto const start = dragged.start.add(items, d);
    auto const anchor = find_first_track(placed, tracks);
    e.selection =
      time_selection{ std::move(tracks), start, dragged.end.add(items, d), start, anchor };
    return { std::move(placed), std::move(e) };
}

// ---- one track up or down

struct track_step
{
    // A reference to the caller's arrangement, so a track_step must not outlive it.
    arrangement const& a;
    std::int64_t first = 0; // positions of the selected tracks' ends, 0 for none
    std::int64_t last = 0;
    std::int64_t count = 0;
    track_id target;
};

// Finds the track just outside the selection in the given direction and stops at the ends of the
// order. With 4 tracks and positions 1 to 2 selected, up gives position 0 and down gives 3; with 0
// to 3 selected, up gives 0 and down 3 again. An empty selection steps to the first track.
track_step step_to(arrangement const& a, track_set const& tracks, bool up)
{
    auto const [f, l] = track_selection_range(a.track_order, tracks);
    auto const n = static_cast<std::int64_t>(a.track_order.size());
    auto position = std::int64_t{ 0 };
    if (!tracks.empty())
        position = up ? (f >= 1 ? f - 1 : f) : (l + 1 < n ? l + 1 : l);
    // Fails with std::out_of_range when the arrangement has no tracks.
    auto const target = a.track_order.at(static_cast<std::size_t>(position));
    return { a, f, l, n, target };
}

// For a selection that has tracks this is the position step_to chose, with the same limits, so the
// anchor lands on the single track that becomes selected.
std::int64_t plain_anchor(track_step const& s, bool up)
{
    return up ? std::max<std::int64_t>(s.first - 1, 0) : std::min(s.last + 1, s.count - 1);
}

// Grows or shrinks the tracks by one while the anchor stays put. With positions 1 to 3 selected
// and the anchor at 1, up drops 3 and down adds 4; with the anchor at 3, up adds 0 and down drops
// 1. At the end of the order the target is already in the set, so inserting it changes nothing. An
// anchor below the last selected track leaves the set as it is.
track_set extended(track_step const& s, track_set tracks, std::int64_t anchor, bool up)
{
    auto const at = [&](std::int64_t p) { return s.a.track_order.at(static_cast<std::size_t>(p)); };
    if (up) {
        if (anchor < s.last)
            return std::move(tracks).erase(at(s.last));
        if (anchor == s.last)
            return std::move(tracks).insert(s.target);
        return tracks;
    }
    if (anchor < s.last)
        return std::move(tracks).insert(s.target);
    // A single selected track is both first and last. It has to grow here, since dropping the
    // first track would leave nothing selected.
    if (anchor == s.last)
        return anchor == s.first ? std::move(tracks).insert(s.target)
                                 : std::move(tracks).erase(at(s.first));
    return tracks;
}

// Works on a cursor or a time selection, as both carry tracks and track_anchor; their times pass
// through unchanged. Extending keeps the anchor, while a plain step selects one track and moves
// the anchor to it.
template<typename Kind>
selection step_track_of(arrangement const& a, Kind k, bool up, bool extend)
{
    auto const s = step_to(a, k.tracks, up);
    if (extend) {
        k.tracks = extended(s, std::move(k.tracks), k.track_anchor, up);
        return k;
    }
    k.tracks = track_set{}.insert(s.target);
    k.track_anchor = plain_anchor(s, up);
    return k;
}

// Steps the tracks and keeps the kind of selection, except that selected regions become a time
// selection over their full time range and tracks.
selection move_track(arrangement const& a,
                     timeline_state const& state,
                     selection const& current,
                     bool up,
                     bool extend)
{
    return std::visit(
      overloaded{
        [&](cursor const& c) { return step_track_of(a, c, up, extend); },
        [&](time_selection const& t) { return step_track_of(a, t, up, extend); },
        [&](region_selection const&) {
            // The anchor of 0 in the plain step is only a placeholder, as step_track_of replaces
            // it when not extending.
            auto const [s, e] = time_pos_range(state.items, current);
            auto const tracks = track_selection(current);
            if (!extend)
                return step_track_of(a, time_selection{ tracks, s, e, s, 0 }, up, false);
            // Regions have no track anchor, so it is put on the edge opposite to the step. That
            // makes extended take its growing branch: going up from positions 1 to 2 the anchor is
            // 2, equal to the last, and track 0 is added.
            auto const anchor = up ? find_last_track(a, tracks) : find_first_track(a, tracks);
            return step_track_of(a, time_selection{ tracks, s, e, s, anchor }, up, true);
        },
      },
      current);
}

// ---- previous and next boundary

struct boundary_search
{
    arrangement const& a;
    timeline_items const& items;
    track_set const& tracks;

    double seconds(time_pos const& p) const { return p.to_seconds(items); }

    lane const* lane_in(std::size_t item, track_id const& t) const
    {
        return items[item].lanes.find(t);
    }

    // Where item i starts, seen as the end of the item before it.
    time_pos start_of(std::size_t i) const
    {
        // The first item has no predecessor whose end could be used, so its own beginning is
        // given.
        return i == 0 ? time_pos::section_begin(items, 0, 0.0)
                      : time_pos::section_end(items, i - 1);
    }

    // The times are compared exactly, without the step tolerance. The first item gives false,
    // since nothing lies before it.
    bool at_item_start(time_pos const& p, std::size_t i) const
    {
        return i > 0 && seconds(p) == items[i - 1].end;
    }

    // The nearest region edge of the track before p (in item i or earlier);
    // each earlier item is searched from its own end.
    time_pos previous_region_boundary(std::size_t i, track_id const& t, time_pos p) const
    {
        for (;;) {
            auto const* regions = lane_in(i, t);
            if (regions) {
                auto const found = region_before(*regions, std::max(p.beats - step_tolerance, 0.0));
                if (found != regions->end()) {
                    auto const [rs, re] = timeline_region_range(items.begin() + i, *regions, found);
                    // An edge at or after p is no step back, so the region's end counts only when
                    // it lies before p by more than the tolerance. For a found region from beat 4
                    // to 8, p at 10 gives 8, while p at 8 or 6 gives 4.
                    return re.beats >= p.beats - step_tolerance ? rs : re;
                }
            }
            if (i == 0)
                return {};
            --i;
            // The beats of p belong to one item, so p has to be restated as the end of the new
            // item along with the index.
            p = time_pos::section_end(items, i);
        }
    }

    // Gives the latest boundary before p over the selected tracks, where the start of an item
    // counts as one too. Without tracks only item starts count.
    time_pos previous_boundary(time_pos const& p, std::size_t i) const
    {
        auto const at_start = at_item_start(p, i);
        if (tracks.empty()) {
            if (i == 0)
                return time_pos::section_begin(items, 0, 0.0);
            return at_start ? time_pos::section_begin(items, i - 1, 0.0) : start_of(i);
        }
        time_pos best;
        for (auto const& t : tracks) {
            auto const c = previous_region_boundary(i, t, p);
            // From the very start of an item its own start would be no step, so the limit becomes
            // the start of the previous item, unless a region edge lies later than that.
            if (at_start) {
                auto const before = time_pos::section_begin(items, i - 1, 0.0);
                auto const candidate = seconds(c) > seconds(before) ? c : before;
                if (seconds(candidate) > seconds(best))
                    best = candidate;
                continue;
            }
            auto const start = start_of(i);
            if (seconds(start) > seconds(best))
                best = start;
            // On equal times the region edge replaces the item start, which is expressed as the
            // end of the item before.
            if (seconds(c) >= seconds(best))
                best = c;
        }
        return best;
    }

    // The nearest region edge of the track after `after` beats of item i, or
    // of any region in a later item; the timeline's end when there is none.
    time_pos next_region_boundary(std::size_t i, track_id const& t, audio::beats_t after) const
    {
        for (;;) {
            auto const& item = items[i];
            if (auto const* regions = lane_in(i, t)) {
                auto const found = region_after(*regions, after + step_tolerance, item.bpm);
                if (found != regions->end()) {
                    auto const [rs, re] = timeline_region_range(items.begin() + i, *regions, found);
                    // A region that has already begun, or begins within the tolerance, offers its
                    // end instead. For a region from beat 4 to 8, starting from 2 gives 4 and
                    // starting from 4 gives 8. An end past the item is cut to the item's end.
                    if (rs.beats > after + step_tolerance)
                        return rs;
                    return re.beats <= item.duration ? re : time_pos::section_end(items, i);
                }
            }
            if (i + 1 >= items.size())
                return time_pos::section_end(items, i);
            ++i;
            // In a later item even a region at beat 0 lies ahead, and minus infinity lets its
            // start pass the check above.
            after = -std::numeric_limits<double>::infinity();
        }
    }

    // Gives the earliest boundary after p over the selected tracks, and never one past the end of
    // the item searched. Item i must exist, which the callers check with has_item.
    time_pos next_boundary(time_pos p, std::size_t i) const
    {
        for (;;) {
            auto const end = time_pos::section_end(items, i);
            if (tracks.empty())
                return p == end && i + 1 < items.size() ? time_pos::section_end(items, i + 1) : end;
            auto best_seconds = items.back().end;
            auto best = timeline_end_pos(items);
            for (auto const& t : tracks) {
                auto const c = next_region_boundary(i, t, p.beats);
                // The search starts from the timeline's end, and this lowers the limit to the end
                // of item i before a track's edge is compared with it. On equal times the region
                // edge is taken.
                if (best_seconds > items[i].end) {
                    best_seconds = items[i].end;
                    best = end;
                }
                if (seconds(c) <= best_seconds) {
                    best_seconds = seconds(c);
                    best = c;
                }
            }
            // When the only boundary found is p itself at the item's end, the search goes on from
            // the start of the next item. The index grows each time, so the loop ends at the last
            // item at the latest.
            if (best == p && seconds(p) == items[i].end && i + 1 < items.size()) {
                ++i;
                p = time_pos::section_begin(items, i, 0.0);
                continue;
            }
            return best;
        }
    }

    // The beat tolerance at the tempo of item i: at 120 bpm, 0.01 beats are 0.005 seconds.
    double tolerance_seconds(std::size_t i) const { return step_tolerance * 60.0 / items[i].bpm; }
};

// False for a position past the last item, and for any position when there are no items. It must
// hold before the index is used to reach into items.
bool has_item(timeline_items const& items, time_pos const& p)
{
    return p.index < items.size();
}

// Moves the edge that is not the anchor, where a and b are the start and end in time order. With
// the anchor at the end the start moves, otherwise the end does. An edge moving away from the
// anchor grows the range; one that reaches or passes the anchor turns it into a cursor there.
selection step_time_selection(boundary_search const& s,
                              time_selection const& t,
                              time_pos const& a,
                              time_pos const& b,
                              bool previous)
{
    auto const& items = s.items;
    auto const collapse = [&] { return cursor{ t.tracks, t.time_anchor, t.track_anchor }; };
    // The range read in time order, with one edge moved.
    auto const with = [&](time_pos const& start, time_pos const& end) {
        return time_selection{ t.tracks, start, end, t.time_anchor, t.track_anchor };
    };
    auto const moving_start = s.seconds(t.time_anchor) > s.seconds(a);
    if (previous) {
        if (moving_start) {
            if (!has_item(items, a))
                return t;
            return with(s.previous_boundary(a, static_cast<std::size_t>(a.index)), b);
        }
        std::size_t item = 0;
        if (has_item(items, b))
            item = static_cast<std::size_t>(b.index);
        else if (has_item(items, a))
            item = items.size() - 1;
        else
            return t;
        auto const q = s.previous_boundary(b, item);
        // The tolerance makes a near hit collapse too. With the anchor at 2 s and 120 bpm, an end
        // stepping to 2.004 s gives a cursor at 2 s and not a 4 ms range.
        if (s.seconds(t.time_anchor) >= s.seconds(q) - s.tolerance_seconds(item))
            return collapse();
        return with(a, q);
    }
    if (moving_start) {
        if (!has_item(items, a))
            return t;
        auto const item = static_cast<std::size_t>(a.index);
        auto const q = s.next_boundary(a, item);
        if (s.seconds(t.time_anchor) <= s.seconds(q) + s.tolerance_seconds(item))
            return collapse();
        return with(q, b);
    }
    if (!has_item(items, b))
        return t;
    return with(a, s.next_boundary(b, static_cast<std::size_t>(b.index)));
}

// Steps a cursor, or with extend opens a range between its old and new time. The old time becomes
// the anchor, so the next extending step moves the same outer edge.
selection step_cursor(boundary_search const& s, cursor c, bool previous, bool extend)
{
    auto const& items = s.items;
    auto const old = c.time;
    std::size_t item = 0;
    if (previous) {
        if (items.empty())
            return c;
        if (has_item(items, old))
            item = static_cast<std::size_t>(old.index);
        else if (s.seconds(old) > timeline_length(items))
            return c;
        else
            item = items.size() - 1;
    } else {
        if (!has_item(items, old))
            return c;
        item = static_cast<std::size_t>(old.index);
    }
    auto const q = previous ? s.previous_boundary(old, item) : s.next_boundary(old, item);
    if (!extend) {
        c.time = q;
        return c;
    }
    return previous ? time_selection{ c.tracks, q, old, old, c.track_anchor }
                    : time_selection{ c.tracks, old, q, old, c.track_anchor };
}

// Without extend a range or a set of regions collapses to a cursor at its edge in the direction of
// the step, with no search for a boundary; only a cursor steps on.
selection move_boundary(arrangement const& a,
                        timeline_state const& state,
                        selection const& current,
                        bool previous,
                        bool extend)
{
    auto const& items = state.items;
    auto const [from, to] = time_pos_range(items, current);
    return std::visit(
      overloaded{
        [&](cursor const& c) {
            return step_cursor({ a, items, c.tracks }, c, previous, extend);
        },
        [&](time_selection const& t) -> selection {
            if (!extend)
                return cursor{ t.tracks, previous ? from : to, t.track_anchor };
            return step_time_selection({ a, items, t.tracks }, t, from, to, previous);
        },
        [&](region_selection const&) -> selection {
            auto const tracks = track_selection(current);
            auto const anchor = find_first_track(a, tracks);
            if (!extend)
                return cursor{ tracks, previous ? from : to, anchor };
            // The anchor goes on the edge opposite to the step, so the first extending step from
            // selected regions grows the range: backward it holds the end, forward the start.
            time_selection t{ tracks, from, to, previous ? to : from, anchor };
            return step_time_selection({ a, items, tracks }, t, from, to, previous);
        },
      },
      current);
}

} // namespace

// Moves the selection carried by the action, not the one in the editor. A cursor covers no
// material, so both values come back unchanged.
std::pair<arrangement, editor> move_selection(arrangement a,
                                              editor e,
                                              move_selection_action const& action)
{
    return std::visit(
      overloaded{
        [&](cursor const&) {
            return std::pair{ std::move(a), std::move(e) };
        },
        [&](region_selection const& r) {
            return move_regions(std::move(a),
                                std::move(e),
                                r,
                                action.from_time,
                                action.to_time,
                                action.from_track,
                                action.to_track,
                                action.no_snap,
                                action.copy);
        },
        [&](time_selection const& t) { return drag_time(std::move(a), std::move(e), t, action); },
      },
      action.selection);
}

// Up means toward the front of track_order.
selection move_to_previous_track(arrangement const& a,
                                 timeline_state const& state,
                                 selection const& current,
                                 bool extend)
{
    return move_track(a, state, current, true, extend);
}

selection move_to_next_track(arrangement const& a,
                             timeline_state const& state,
                             selection const& current,
                             bool extend)
{
    return move_track(a, state, current, false, extend);
}

// With extend this can also shrink a range, when the anchor is at its start and the end is the
// edge that moves.
selection move_to_previous_boundary(arrangement const& a,
                                    timeline_state const& state,
                                    selection const& current,
                                    bool extend)
{
    return move_boundary(a, state, current, true, extend);
}

selection move_to_next_boundary(arrangement const& a,
                                timeline_state const& state,
                                selection const& current,
                                bool extend)
{
    return move_boundary(a, state, current, false, extend);
}

} // namespace zan::model
