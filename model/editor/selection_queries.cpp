/*
 * Reads facts out of a selection, such as its time span, tracks, timeline items, tempo and
 * signature, and moves a stored selection onto a timeline or track order that has changed. Nothing
 * here keeps state between calls; results are new values. The readers build on one another:
 * seconds come from ordered positions, while tempo and signature go from the selection to sorted
 * item indexes and from there to the arrangement's sections. Positions carry an item index, so
 * after the timeline changes they must be re-attached before index-based answers refer to the
 * sections that were meant.
 */
#include "model/editor/selection_queries.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/timeline/timeline_pick.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace zan::model {

namespace {

// The nearest item at or around the stored index that shows the stored
// section; upwards first at each distance.
time_pos reattach(timeline_items const& items, time_pos pos)
{
    std::uint64_t const n = items.size();
    // Indexes are unsigned: with no items, n - 1 below would wrap to a huge number.
    if (n == 0)
        return {};
    auto shows = [&](std::uint64_t i) { return items[i].section_id == pos.section_id; };
    std::uint64_t const i = pos.index;
    if (i >= n) {
        // Only the downward search has indexes left; its nearest is the last.
        for (std::uint64_t j = n; j-- > 0;) {
            if (shows(j))
                return { pos.section_id, j, pos.beats };
        }
        return {};
    }
    // The larger of the distances to the two ends, so the search can reach the whole list. With 5
    // items and index 1 there are 3 steps upwards and 1 downwards, and k runs from 0 to 3.
    std::uint64_t const furthest = std::max(n - 1 - i, i);
    for (std::uint64_t k = 0; k <= furthest; ++k) {
        // The bound is checked before the item is read. If items 1 and 3 show the section and the
        // stored index is 2, k = 1 tries item 3 first and returns it.
        if (k <= n - 1 - i && shows(i + k))
            return { pos.section_id, i + k, pos.beats };
        // Without the k <= i test, i - k would wrap around below zero.
        if (k <= i && shows(i - k))
            return { pos.section_id, i - k, pos.beats };
    }
    return {};
}

// The opposite of reattach: the index is believed and the section is taken from the item found
// there, while the beats are passed through.
time_pos begin_at(timeline_items const& items, time_pos const& pos)
{
    return time_pos::section_begin(items, pos.index, pos.beats);
}

// Shared by tempo and signature; own points to the optional member of section to read. The
// sections are compared by their optional values, so a section without its own value differs from
// one that sets the same number as the arrangement.
template<typename T>
selection_value<T> section_value(arrangement const& a,
                                 timeline_state const& state,
                                 selection const& current,
                                 std::optional<T> section::*own,
                                 T const& fallback)
{
    // The order matters: element 0 is the earliest selected item, and its value is the one shown.
    auto const indexes = sorted_section_selection(current, state);
    auto const& list = a.timeline;
    // The indexes ascend, so when the first lies past the list they all do, and the arrangement's
    // value is shown unlocked.
    if (indexes.empty() || indexes[0] >= list.size())
        return { fallback, false, true };
    // A section id that is not found reads the same as a section without its own value.
    auto own_value = [&](std::uint64_t index) -> std::optional<T> {
        auto const* s = a.sections.find(list[index]);
        return s ? (*s).*own : std::nullopt;
    };
    auto const first = own_value(indexes[0]);
    bool uniform = true;
    // Own tempos of 120 and none give the value 120, locked, not uniform. The first difference
    // settles the answer and ends the loop.
    for (auto index : indexes) {
        if (!uniform)
            break;
        // The indexes come from the generated items but are used on the arrangement's list, which
        // may be shorter; those past its end do not count.
        if (index < list.size())
            uniform = own_value(index) == first;
    }
    return { first.value_or(fallback), first.has_value(), uniform };
}

} // namespace

// Each position is re-attached on its own, so a range can come out reversed. If sections A, B
// become B, A, a start in A moves to item 1 and an end in B to item 0; time_pos_range still reads
// it in order.
selection fix_selection(arrangement const& a, timeline_state const& state, selection current)
{
    auto const& items = state.items;
    return std::visit(overloaded{
                        [&](cursor c) -> selection {
                            c.time = reattach(items, c.time);
                            return c;
                        },
                        [&](time_selection t) -> selection {
                            t.start = reattach(items, t.start);
                            t.end = reattach(items, t.end);
                            t.time_anchor = reattach(items, t.time_anchor);
                            return t;
                        },
                        [&](region_selection r) -> selection {
                            return fix_region_selection(a, items, std::move(r));
                        },
                      },
                      std::move(current));
}

region_selection fix_region_selection(arrangement const& a,
                                      timeline_items const& items,
                                      region_selection current)
{
    // Built anew: a pick re-found in another item takes that item's key, and
    // its old key, naming nothing there, must not stay behind.
    auto regions = pick_table{};
    for (auto const& pick : current.regions) {
        auto found = repick_timeline(a, items, pick);
        // Another region in the result means this one was not found again, so the pick is left
        // out.
        if (found.region_id != pick.region_id)
            continue;
        // A pick by indexes does not name the audio; the region's stays.
        found.audio_id = pick.audio_id;
        // Two picks that end up with the same region and item share a key and become one.
        regions = std::move(regions).insert(found);
    }
    return { std::move(regions) };
}

region_selection fix_region_selection_tracks(arrangement const& a, region_selection current)
{
    // Positions are gathered once, so each pick costs one lookup instead of a walk through the
    // order.
    std::map<track_id, std::int64_t> positions;
    std::int64_t position = 0;
    for (auto const& id : a.track_order)
        positions.emplace(id, position++);

    // The edits go to a second table, so the loop over current.regions is not disturbed.
    auto regions = current.regions;
    for (auto const& pick : current.regions) {
        auto it = positions.find(pick.track_id);
        if (it == positions.end()) {
            regions = std::move(regions).erase(pick_key{}(pick));
        } else if (it->second != pick.track_index) {
            // The track position is not part of the key, so the moved pick replaces the old one
            // and needs no erase.
            auto moved = pick;
            moved.track_index = it->second;
            regions = std::move(regions).insert(moved);
        }
    }
    return { std::move(regions) };
}

// Region picks pass through unchanged, since they name their region and item and hold no time_pos
// to complete.
selection init_selection(timeline_state const& state, selection current)
{
    auto const& items = state.items;
    return std::visit(overloaded{
                        [&](cursor c) -> selection {
                            c.time = begin_at(items, c.time);
                            return c;
                        },
                        [&](time_selection t) -> selection {
                            t.start = begin_at(items, t.start);
                            t.end = begin_at(items, t.end);
                            t.time_anchor = begin_at(items, t.time_anchor);
                            return t;
                        },
                        [&](region_selection r) -> selection { return r; },
                      },
                      std::move(current));
}

std::pair<time_pos, time_pos> time_pos_range(timeline_items const& items, selection const& current)
{
    return std::visit(overloaded{
                        [&](cursor const& c) {
                            return std::pair{ c.time, c.time };
                        },
                        [&](time_selection const& t) {
                            // A range dragged backwards is read forwards.
                            if (t.end.to_seconds(items) < t.start.to_seconds(items))
                                return std::pair{ t.end, t.start };
                            return std::pair{ t.start, t.end };
                        },
                        [&](region_selection const& r) {
                            // Starting values that a real time will beat, so the first pick sets
                            // both ends. The lower one is -max() because min() of a double is the
                            // smallest positive number.
                            double smallest = std::numeric_limits<double>::max();
                            double largest = -std::numeric_limits<double>::max();
                            std::pair<time_pos, time_pos> range;
                            // The two ends may come from different picks: picks of 2 to 6 s and 4
                            // to 10 s give 2 to 10 s.
                            for (auto const& pick : r.regions) {
                                auto [start, end] = pick.range(items);
                                if (start < smallest) {
                                    smallest = start;
                                    range.first = pick.start_time_pos(items);
                                }
                                if (end > largest) {
                                    largest = end;
                                    range.second = pick.end_time_pos(items);
                                }
                            }
                            return range;
                        },
                      },
                      current);
}

std::pair<double, double> time_range(timeline_items const& items, selection const& current)
{
    auto [first, last] = time_pos_range(items, current);
    return { first.to_seconds(items), last.to_seconds(items) };
}

bool can_render_selection(timeline_items const& items, selection const& current)
{
    auto [start, end] = time_range(items, current);
    // A cursor and a region selection without picks both have length 0 and cannot be rendered.
    return !(end - start < 0.001);
}

track_set track_selection(selection const& current)
{
    return std::visit(overloaded{
                        [](cursor const& c) { return c.tracks; },
                        [](time_selection const& t) { return t.tracks; },
                        [](region_selection const& r) {
                            // Several picks on one track give a single entry.
                            track_set tracks;
                            for (auto const& pick : r.regions)
                                tracks = std::move(tracks).insert(pick.track_id);
                            return tracks;
                        },
                      },
                      current);
}

persist::flex_vector<track_id> sorted_track_selection(selection const& current,
                                                      persist::flex_vector<track_id> const& order)
{
    return sort_selection(track_selection(current), order);
}

std::pair<std::int64_t, std::int64_t> track_selection_range(
  persist::flex_vector<track_id> const& order,
  track_set const& tracks)
{
    // -1 marks "none found yet", as 0 is a real position. In the order A, B, C, D the tracks B and
    // D give 1 and 3.
    std::int64_t first = -1;
    std::int64_t last = -1;
    std::int64_t position = 0;
    for (auto const& id : order) {
        if (tracks.count(id)) {
            if (first < 0)
                first = position;
            last = position;
        }
        ++position;
    }
    // The mark becomes 0 here, so callers cannot tell an empty selection from one on the first
    // track alone.
    return { std::max<std::int64_t>(first, 0), std::max<std::int64_t>(last, 0) };
}

std::pair<std::int64_t, std::int64_t> track_selection_range(
  persist::flex_vector<track_id> const& order,
  selection const& current)
{
    return track_selection_range(order, track_selection(current));
}

persist::set<std::uint64_t> section_selection(selection const& current, timeline_state const& state)
{
    std::uint64_t const n = state.items.size();
    return std::visit(overloaded{
                        [&](cursor const& c) {
                            persist::set<std::uint64_t> indexes;
                            // A cursor past the last item touches no section, unlike a time range,
                            // which is pulled back to the last item.
                            if (c.time.index < n)
                                indexes = std::move(indexes).insert(c.time.index);
                            return indexes;
                        },
                        [&](time_selection const& t) {
                            persist::set<std::uint64_t> indexes;
                            if (n == 0)
                                return indexes;
                            // A backwards drag can leave start in a later item than end.
                            auto [from, to] = std::minmax(t.start.index, t.end.index);
                            // Both ends are limited to the last item. With 4 items, a range over
                            // items 2 to 9 gives 2 and 3, and one over 7 to 9 gives 3. The early
                            // return above keeps n - 1 from wrapping.
                            for (auto i = std::min(from, n - 1); i <= std::min(to, n - 1); ++i)
                                indexes = std::move(indexes).insert(i);
                            return indexes;
                        },
                        [&](region_selection const& r) {
                            persist::set<std::uint64_t> indexes;
                            // The picks' indexes are taken as stored and not compared with n;
                            // section_value checks them against its own list.
                            for (auto const& pick : r.regions)
                                indexes = std::move(indexes).insert(pick.item_index);
                            return indexes;
                        },
                      },
                      current);
}

persist::flex_vector<std::uint64_t> sorted_section_selection(selection const& current,
                                                             timeline_state const& state)
{
    auto const indexes = section_selection(current, state);
    // The set iterates in ascending order.
    return { indexes.begin(), indexes.end() };
}

// With an arrangement at 120 and no selected section setting a tempo, this gives 120, unlocked and
// uniform.
selection_value<double> selection_bpm(arrangement const& a,
                                      timeline_state const& state,
                                      selection const& current)
{
    return section_value(a, state, current, &section::bpm, a.bpm);
}

selection_value<signature> selection_signature(arrangement const& a,
                                               timeline_state const& state,
                                               selection const& current)
{
    return section_value(a, state, current, &section::signature, a.signature);
}

} // namespace zan::model
