/*
 * Carries out split, copy, cut, paste and duplicate edits on an arrangement and its editor, both
 * taken by value and handed back as a pair. The action's type picks the handler, and the same type
 * picks the text that describes the edit. Copy and cut store a snapshot of arrangement, timeline
 * and selection; pasting copies the selected material out of a snapshot and shifts it in time and
 * across tracks. Duplicating takes the same path with a snapshot of the current state: it pastes
 * the selection at its own end, and as the paste selects what it placed, the next one carries on
 * from there.
 */
#include "model/edit/clipboard_edits.hpp"

#include "model/arrangement/lookups.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/edit/pick_order.hpp"
#include "model/edit/place_regions.hpp"
#include "model/edit/split_at.hpp"
#include "model/edit/take_regions.hpp"
#include "model/edit/time_range_edits.hpp"
#include "model/edit/track_selection_moves.hpp"
#include "model/editor/finite_time.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/timeline/expansion.hpp"
#include "model/timeline/timeline_pick.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>

namespace zan::model {
namespace {

// Copies, with ids from the engine, of what the selection covers.
std::pair<region_table, pick_vector> copy_selection(arrangement const& a,
                                                    timeline_state const& state,
                                                    selection const& current,
                                                    util::random_engine& engine)
{
    // A cursor covers nothing, so it yields an empty table. Callers test the table for emptiness
    // to decide whether there is anything to do.
    return std::visit(overloaded{
                        [](cursor const&) { return std::pair<region_table, pick_vector>{}; },
                        [&](time_selection const& t) { return copy_time(a, state, t, engine); },
                        [&](region_selection const& r) { return copy_regions(a, r, engine); },
                      },
                      current);
}

std::int64_t first_track_position(arrangement const& a, selection const& current)
{
    return track_selection_range(a.track_order, current).first;
}

std::pair<arrangement, editor> paste(arrangement a,
                                     editor e,
                                     clipboard_item const& item,
                                     double time,
                                     std::int64_t track)
{
    require_finite_times({ time });
    auto [regions, picks] =
      copy_selection(item.arrangement, item.timeline, item.selection, a.generator);
    // This is also where a snapshot taken with a cursor ends, so the cursor branch of the visit
    // further down only completes the set of cases.
    if (regions.empty())
        return { std::move(a), std::move(e) };

    auto const& source = item.timeline.items;
    // The shift is measured from the start of the selection on the snapshot's own timeline.
    // Material selected from 4 s and pasted at 10 s gets dt = 6, so a region at 5 s is meant for
    // 11 s.
    auto const dt = time - time_range(source, item.selection).first;
    // Rows further up than the track count place nothing either; clamping
    // there keeps the offset from overflowing for any row a caller sends.
    auto const tracks = static_cast<std::int64_t>(a.track_order.size());
    // Rows shift by the distance from the selection's first track in the snapshot: with 8 tracks,
    // material whose first row is 2 and a target row of 5, dtr is 3.
    auto const dtr =
      std::clamp(track, -tracks, tracks) - first_track_position(item.arrangement, item.selection);
    // Kept because place_regions takes the arrangement over. The copy is made after the ids were
    // drawn, so a paste that places nothing still returns an advanced engine.
    auto const before = a;
    auto [placed, placed_picks] =
      place_regions(std::move(a), e, regions, std::move(picks), item.timeline, dt, dtr);
    // Nowhere to put anything (rows above the first track, past the
    // timeline): neither the tracks nor the selection change.
    if (placed_picks.empty())
        return { before, std::move(e) };

    // The snapshot's selection, not the editor's, decides the kind of the new one: a time range
    // gives a shifted time range, chosen regions give the regions just placed.
    auto chosen = std::visit(
      overloaded{
        [&](time_selection const& t) -> selection {
            auto moved = move_track_selection(placed, t.tracks, dtr);
            auto const anchor = find_first_track(placed, moved);
            // Read on the timeline pasted into: the clipboard's items may
            // lie quite differently.
            auto const& items = e.timeline.items;
            // Positions belong to a timeline, so each bound goes through seconds: read on the
            // snapshot's items, shifted by dt, then turned into a position on the target's items.
            auto const start = time_pos::from_seconds(items, t.start.to_seconds(source) + dt);
            auto const end = time_pos::from_seconds(items, t.end.to_seconds(source) + dt);
            return time_selection{ std::move(moved), start, end, start, anchor };
        },
        [&](region_selection const&) -> selection {
            return fix_region_selection(
              placed, e.timeline.items, to_region_selection(placed_picks));
        },
        [&](cursor const& c) -> selection { return c; },
      },
      item.selection);
    e.selection = std::move(chosen);
    return { std::move(placed), std::move(e) };
}

std::pair<arrangement, editor> paste_selection_at(arrangement a, editor e, double time)
{
    // The snapshot and the first track have to be read before a and e are moved into the call. The
    // item is local, so the editor's clipboard does not change, and its empty time stamp is not
    // read by paste.
    clipboard_item const item{ a, e.timeline, e.selection, {} };
    // As the snapshot and the target are the same arrangement here, passing the selection's own
    // first track makes dtr 0 and the copies stay on their tracks.
    auto const first = first_track_position(a, e.selection);
    return paste(std::move(a), std::move(e), item, time, first);
}

std::pair<arrangement, editor> paste_item(arrangement a,
                                          editor e,
                                          std::optional<persist::box<clipboard_item>> const& given,
                                          std::optional<double> time,
                                          std::optional<std::int64_t> track)
{
    // A given item wins over the clipboard's. The current item is held by value in this scope, so
    // the pointer to it stays valid when e is moved into paste.
    auto const current = given ? std::nullopt : current_clipboard_item(e.clipboard);
    auto const* item = given ? &given->get() : current ? &*current : nullptr;
    if (!item)
        return { std::move(a), std::move(e) };
    // A missing time or track falls back to where the editor's selection starts. Both are worked
    // out before a and e are moved.
    auto const t = time ? *time : time_range(e.timeline.items, e.selection).first;
    auto const k = track ? *track : first_track_position(a, e.selection);
    return paste(std::move(a), std::move(e), *item, t, k);
}

std::pair<arrangement, editor> copy(arrangement a, editor e, clipboard_time now)
{
    // The test for something to copy draws ids too. It uses a copy of the engine, so copying
    // leaves the arrangement as it was, engine included.
    auto engine = a.generator;
    if (copy_selection(a, e.timeline, e.selection, engine).first.empty())
        return { std::move(a), std::move(e) };
    e.clipboard = update(std::move(e.clipboard),
                         add_to_clipboard_action{ { a, e.timeline, e.selection, now } });
    return { std::move(a), std::move(e) };
}

std::pair<arrangement, editor> cut(arrangement a, editor e, clipboard_time now)
{
    // cut_selection gets its own copy of the arrangement, so a still holds the material when the
    // snapshot is made from it.
    auto result = cut_selection(a, e.timeline, e.selection);
    if (!result.regions.empty())
        e.clipboard =
          update(std::move(e.clipboard),
                 add_to_clipboard_action{ { std::move(a), e.timeline, e.selection, now } });
    // This has to follow the snapshot, which needs the selection as it was before the cut. When no
    // region was cut the clipboard stays the same, but the selection is still replaced.
    e.selection = std::move(result.selection);
    return { std::move(result.arrangement), std::move(e) };
}

// ---- duplication

struct duplication
{
    // Both are replaced by every paste, so references into them must not be kept across
    // paste_next.
    arrangement a;
    editor e;
    double start = 0.0; // of the selection being duplicated
    double end = 0.0;   // of the last copy so far
    // The track range of the original selection, last included. It is read once and not updated by
    // the pastes.
    std::int64_t first = 0;
    std::int64_t last = 0;

    // Pastes the selection at its end; false when the paste did not move
    // the end forward, which would repeat for ever.
    bool paste_next()
    {
        // What gets copied is whatever e.selection covers now, which after the first round is the
        // previous copy and not the original.
        std::tie(a, e) = paste_selection_at(std::move(a), std::move(e), end);
        auto const next = time_range(e.timeline.items, e.selection).second;
        // Written as a negation so that a NaN end stops the loop as well. A paste that placed
        // nothing leaves the selection alone, so next equals end and ends it too.
        if (!(next > end)) {
            logging::warn(
              "duplicating stopped: a copy placed at {:.3f}s did not move the selection", end);
            return false;
        }
        end = next;
        return true;
    }

    std::pair<arrangement, editor> finish(double from) &&
    {
        // Selects the span from `from` to the last copy's end, in the kind of selection the last
        // paste left. A cursor gives no action and stays as it is.
        auto const range = std::visit(
          overloaded{
            [](cursor const&) -> std::optional<selection_action> { return std::nullopt; },
            [&](time_selection const&) -> std::optional<selection_action> {
                return select_time_range_action{ first, last, from, true, end, true, std::nullopt };
            },
            [&](region_selection const&) -> std::optional<selection_action> {
                return select_region_range_action{ first,      last, from, end, empty_selection(),
                                                   e.selection };
            },
          },
          e.selection);
        if (range)
            e.selection = update(e.selection, *range, a, e.timeline, e.view);
        return { std::move(a), std::move(e) };
    }
};

// The frame the three duplications share: nothing happens when the
// selection covers no region (the test draws from the arrangement's engine).
template<typename Loop>
std::pair<arrangement, editor> duplicate(arrangement a, editor e, Loop&& loop)
{
    if (copy_selection(a, e.timeline, e.selection, a.generator).first.empty())
        return { std::move(a), std::move(e) };
    // Read before a and e are moved into the struct, whose fields are filled in declaration order.
    auto const [s, end] = time_range(e.timeline.items, e.selection);
    auto const [first, last] = track_selection_range(a.track_order, e.selection);
    duplication d{ std::move(a), std::move(e), s, end, first, last };
    return std::forward<Loop>(loop)(std::move(d));
}

std::pair<arrangement, editor> duplicate_times(arrangement a, editor e, std::uint64_t repetitions)
{
    return duplicate(std::move(a), std::move(e), [&](duplication d) {
        auto const length = timeline_length(d.e.timeline.items);
        auto const first_end = d.end;
        if (repetitions > 0 && d.end <= length) {
            // A copy only has to start by the timeline's end, it need not fit before it. The
            // length can be read once because pasting changes the editor's selection and not its
            // timeline.
            for (std::uint64_t copies = 0; copies < repetitions && d.end <= length; ++copies)
                if (!d.paste_next())
                    break;
        }
        // A single copy is selected alone, several are selected together with the original. For a
        // selection from 2 s to 4 s, one repetition selects 4 to 6 and three select 2 to 10.
        return std::move(d).finish(repetitions >= 2 ? d.start : first_end);
    });
}

std::pair<arrangement, editor> duplicate_to_fill_section(arrangement a, editor e)
{
    auto const& items = e.timeline.items;
    auto const end = time_range(items, e.selection).second;
    // Past the timeline's end there is no section to fill.
    auto const item = timeline_item_at(items, end);
    if (item == items.end())
        return { std::move(a), std::move(e) };
    // Copied out because the iterator points into e, which is moved on the next line.
    auto const item_end = item->end;
    return duplicate(std::move(a), std::move(e), [&](duplication d) {
        auto const length = d.end - d.start;
        // Only whole copies are added. With the item ending at 16 s and 2 to 6 s selected, copies
        // end at 10 and 14; a third would end at 18, so the loop stops.
        while (d.end + length <= item_end)
            if (!d.paste_next())
                break;
        return std::move(d).finish(d.start);
    });
}

// The earliest region on the tracks that starts after `from`, 0.01 beat on.
std::optional<timeline_pick> earliest_available_pick_on_timeline(arrangement const& a,
                                                                 timeline_items const& items,
                                                                 std::int64_t first,
                                                                 std::int64_t last,
                                                                 double from,
                                                                 double to)
{
    std::optional<timeline_pick> earliest;
    auto const start_of = [&](timeline_pick const& p) { return p.to_seconds(items, p.start); };
    // The 0.01 beat is turned into seconds by the tempo: at 120 bpm the search begins 0.005 s
    // after `from`.
    for (auto track = first; track <= last; ++track)
        pick_timeline(a, items, track, from + 0.01 / a.bpm * 60.0, to, [&](timeline_pick const& p) {
            // The strict comparison keeps the pick found first when two start together, which is
            // the one on the lower track index.
            if (!earliest || start_of(p) < start_of(*earliest))
                earliest = p;
            return false;
        });
    return earliest;
}

std::pair<arrangement, editor> duplicate_to_fill_timeline(arrangement a,
                                                          editor e,
                                                          bool prevent_overlap)
{
    return duplicate(std::move(a), std::move(e), [&](duplication d) {
        auto const& items = d.e.timeline.items;
        auto const total = timeline_length(items);
        auto const length = d.end - d.start;
        std::optional<double> limit;
        // Looked up once, before the first paste, so the copies cannot become the limit
        // themselves. If nothing is found, only the timeline's end bounds the loop.
        if (prevent_overlap && d.first <= d.last)
            if (auto const pick =
                  earliest_available_pick_on_timeline(d.a, items, d.first, d.last, d.end, total))
                limit = pick->to_seconds(items, pick->start);
        // With 0 to 4 s selected on a 20 s timeline, copies end at 8, 12, 16 and 20. A limit of 14
        // stops them after the one ending at 12, since 16 would pass it.
        while (d.end + length <= total && (!limit || d.end + length <= *limit))
            if (!d.paste_next())
                break;
        return std::move(d).finish(d.start);
    });
}

} // namespace

std::pair<arrangement, editor> update(arrangement a,
                                      editor e,
                                      edit_clipboard_action const& action,
                                      clipboard_time now)
{
    // Exactly one branch runs, so each of them may move a and e away.
    return std::visit(
      overloaded{
        [&](split_action const& x) {
            return split_at(
              std::move(a), std::move(e), track_set{}.insert(x.track_id), x.time, x.no_snap);
        },
        [&](copy_action const&) { return copy(std::move(a), std::move(e), now); },
        [&](cut_action const&) { return cut(std::move(a), std::move(e), now); },
        [&](paste_action const& x) {
            // Leaving out time and track makes paste_item use the start of the current selection;
            // paste_at_action below passes both.
            return paste_item(std::move(a), std::move(e), x.item, std::nullopt, std::nullopt);
        },
        [&](duplicate_action const& x) {
            return duplicate_times(std::move(a), std::move(e), x.repetitions);
        },
        [&](duplicate_to_fill_section_action const&) {
            return duplicate_to_fill_section(std::move(a), std::move(e));
        },
        [&](duplicate_to_fill_timeline_action const& x) {
            return duplicate_to_fill_timeline(
              std::move(a), std::move(e), x.prevent_regions_overlap);
        },
        [&](paste_at_action const& x) {
            return paste_item(std::move(a), std::move(e), x.item, x.time, x.track_index);
        },
      },
      action);
}

std::string describe(edit_clipboard_action const& action, arrangement const&)
{
    // The split time is rounded to two decimals, so 3.14159 reads "Split at 3.14s", while the
    // paste position further down is printed unrounded.
    return std::visit(
      overloaded{
        [](split_action const& x) { return fmt::format("Split at {:.2f}s", x.time); },
        [](copy_action const&) { return std::string{ "Copy current selection" }; },
        [](cut_action const&) { return std::string{ "Cut timeline selection" }; },
        [](paste_action const&) { return std::string{ "Paste clipboard item" }; },
        [](duplicate_action const&) { return std::string{ "Duplicate" }; },
        [](duplicate_to_fill_section_action const&) {
            return std::string{ "Duplicate to fill section" };
        },
        [](duplicate_to_fill_timeline_action const& x) {
            return fmt::format("Duplicate to fill {}",
                               x.prevent_regions_overlap ? "space" : "timeline");
        },
        [](paste_at_action const& x) {
            return fmt::format("Paste clipboard at second {}, track {}", x.time, x.track_index);
        },
      },
      action);
}

} // namespace zan::model
