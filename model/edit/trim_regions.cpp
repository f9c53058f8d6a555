/*
 * Trims regions so that they start or end at a given time. The selection is turned into a cursor,
 * the regions under it are cut out of the arrangement together with their picks, a trim function
 * edits each one in the region table, and those that survive are placed back. The two table
 * functions know nothing of tracks or items, which is why the shared update can take either as an
 * argument. Region starts are in beats but raw lengths and buffer offsets are in seconds, so each
 * conversion needs the tempo of the item that was picked.
 */
#include "model/edit/trim_regions.hpp"

#include "model/arrangement/lookups.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/edit/clear_time.hpp"
#include "model/edit/pick_order.hpp"
#include "model/edit/place_regions.hpp"
#include "model/edit/take_regions.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/timeline/time_pos.hpp"
#include "model/timeline/timeline_pick.hpp"

#include <algorithm>
#include <stdexcept>

namespace zan::model {

namespace {

// Fades fit into the new length, the fade in first.
void fit_fades(region& r)
{
    // The fade in is limited before the fade out because the second line subtracts its new value.
    // A region cut to 3 s with two fades of 2 s keeps its fade in of 2 s and gets a fade out of 1
    // s, so the fades do not overlap.
    r.fade_in_duration = std::min(r.fade_in_duration, r.duration_raw);
    r.fade_out_duration = std::min(r.fade_out_duration, r.duration_raw - r.fade_in_duration);
}

enum class edge
{
    start,
    end,
};

// The point to trim at: the cursor itself, or one edge of a time selection
// read in time order, as a cursor on its tracks.
std::optional<cursor> trim_point(editor const& e, edge which)
{
    return std::visit(overloaded{
                        [](cursor const& c) -> std::optional<cursor> { return c; },
                        [&](time_selection const& t) -> std::optional<cursor> {
                            auto const range = time_pos_range(e.timeline.items, t);
                            return cursor{ t.tracks,
                                           which == edge::start ? range.first : range.second,
                                           t.track_anchor };
                        },
                        [](region_selection const&) -> std::optional<cursor> { return {}; },
                      },
                      e.selection);
}

} // namespace

region_table trim_region_start_to_time(region_table regions,
                                       region_id id,
                                       audio::beats_t time,
                                       double bpm)
{
    auto const* found = regions.find(id);
    if (!found)
        return regions;
    auto r = *found;
    // Positive beats cut material off the front; negative beats uncover earlier audio and make the
    // region longer.
    auto const delta = time - r.start_time;
    // What is left, in beats. At 120 bpm a region of 4 s is 8 beats long; if it starts at beat 2
    // and is trimmed to beat 5, delta is 3 and 5 beats remain.
    auto const remaining = r.duration_raw * bpm / 60.0 - delta;
    // A time past the region's end makes this negative, so that case removes the region too.
    if (remaining < min_piece)
        return std::move(regions).erase(id);
    // The same shift in seconds, 1.5 in the example. Moving the start, the buffer offset and the
    // length by one amount keeps the end at beat 10 and the audio at its old place.
    auto const delta_s = delta / bpm * 60.0;
    r.start_time += delta;
    r.buffer_start += delta_s;
    r.duration_raw -= delta_s;
    fit_fades(r);
    return std::move(regions).insert(std::move(r));
}

region_table trim_region_end_to_time(region_table regions,
                                     region_id id,
                                     audio::beats_t time,
                                     double bpm)
{
    auto const* found = regions.find(id);
    if (!found)
        return regions;
    auto r = *found;
    auto const length = r.duration_raw * bpm / 60.0;
    // The beats to take off the end, negative when the region grows. A start at beat 2, a length
    // of 8 and a time of 7 give a cut of 3.
    auto const cut = r.start_time + length - time;
    // This difference equals the time minus the region's start, so a time at or before the start
    // also removes the region.
    if (length - cut < min_piece)
        return std::move(regions).erase(id);
    // The factor is negative because a positive cut shortens: 3 beats at 120 bpm take 1.5 s off a
    // length of 4 s.
    r.duration_raw += cut / bpm * -60.0;
    fit_fades(r);
    return std::move(regions).insert(std::move(r));
}

arrangement update_regions_under_cursor(arrangement a,
                                        editor const& e,
                                        cursor const& at,
                                        trim_function const& trim,
                                        bool only_at_item_end)
{
    auto const& items = e.timeline.items;
    // Picking works in seconds on the timeline; the beats within an item are worked out later for
    // each pick.
    auto const t = at.time.to_seconds(items);
    region_selection under;
    for (auto const& id : at.tracks) {
        // A cursor can name a track that the arrangement does not have; it is skipped.
        auto const index = find_track(a, id);
        if (index < 0)
            continue;
        // A nil region id means that nothing lies under the time on this track.
        auto p = pick_timeline(a, items, index, t, item_index_set{}, only_at_item_end);
        if (!p.region_id.is_nil())
            under.regions = std::move(under.regions).insert(std::move(p));
    }
    if (under.regions.empty())
        return a;

    auto cut = cut_regions(std::move(a), under, e.timeline);
    // A copy from before trimming. The loop replaces entries in `regions`, and the old starts are
    // still needed to tell whether a pick has to move.
    auto const old = cut.regions;
    auto regions = std::move(cut.regions);
    pick_vector kept;
    for (auto p : cut.picks) {
        if (p.item_index >= items.size())
            throw std::out_of_range{ "index out of range" };
        auto const& item = items[p.item_index];
        auto const bpm = item.bpm;
        // Seconds on the timeline become beats from the item's start: 10 s in an item that starts
        // at 4 s with 120 bpm is beat 12.
        auto const beats = (t - item.start) * bpm / 60.0;
        regions = trim(std::move(regions), p.region_id, beats, bpm);
        // The trim function may have erased the region; its pick is then dropped, so the region is
        // not put back.
        auto const* now = regions.find(p.region_id);
        if (!now)
            continue;
        // A later start is placed where it now begins.
        if (now->start_time > old.at(p.region_id).start_time)
            p.start += beats - p.start;
        kept.push_back(p);
    }
    return place_regions(
             std::move(cut.arrangement), e, regions, std::move(kept), e.timeline, 0.0, 0)
      .first;
}

arrangement trim_start_at_selection(arrangement a, editor const& e)
{
    auto const point = trim_point(e, edge::start);
    if (!point)
        return a;
    return update_regions_under_cursor(std::move(a), e, *point, trim_region_start_to_time, true);
}

arrangement trim_end_at_selection(arrangement a, editor const& e)
{
    auto const point = trim_point(e, edge::end);
    if (!point)
        return a;
    return update_regions_under_cursor(std::move(a), e, *point, trim_region_end_to_time, true);
}

arrangement trim_to_time_selection(arrangement a, editor const& e)
{
    if (!std::holds_alternative<time_selection>(e.selection))
        return a;
    // The optional can be read directly, since a time selection always yields a point. The end is
    // trimmed in the result of the first pass, where regions are picked anew, so a region that
    // spans both edges is cut at both.
    a = update_regions_under_cursor(
      std::move(a), e, *trim_point(e, edge::start), trim_region_start_to_time, false);
    return update_regions_under_cursor(
      std::move(a), e, *trim_point(e, edge::end), trim_region_end_to_time, false);
}

} // namespace zan::model
