/*
 * Finds which region of a track lies at given indexes, at a moment or within a stretch of time,
 * and finds a picked region again after edits. The lookups turn the track index into an id, start
 * from an empty pick and fill in the region's fields once a region qualifies. Items supply start
 * time, tempo and section id, while lanes are read from the arrangement. Picks hold beats relative
 * to their item, so their seconds depend on the item list passed in.
 */
#include "model/timeline/timeline_pick.hpp"

#include "model/arrangement/region_queries.hpp"

#include <cstddef>

namespace zan::model {

namespace {

// An index outside track_order, negative ones included, gives a nil id instead of throwing.
track_id track_at(arrangement const& a, std::int64_t track_index)
{
    auto const in_order =
      track_index >= 0 && static_cast<std::uint64_t>(track_index) < a.track_order.size();
    return in_order ? a.track_order[static_cast<std::size_t>(track_index)] : track_id{};
}

// The track's lane in the arrangement's section of the item, if any.
lane const* lane_in(arrangement const& a, timeline_item const& item, track_id const& track)
{
    return a.sections.at(item.section_id).regions.find(track);
}

// Whether the region of the item starts at least 0.01 beat before `end`
// (seconds on the timeline).
bool starts_before(timeline_item const& item, region const& r, double end)
{
    // Region starts are in beats and `end` is in seconds: in an item at 10 s and 120 bpm, beat 4
    // starts at 10 + 4 * 60 / 120 = 12 s.
    return region_starts_inside_section(item.start + r.start_time * 60.0 / item.bpm, end, item.bpm);
}

bool starts_inside(timeline_item const& item, region const& r)
{
    return starts_before(item, r, item.end);
}

timeline_pick empty_pick(std::uint64_t item_index, std::int64_t track_index, track_id const& track)
{
    auto pick = timeline_pick{};
    pick.item_index = item_index;
    pick.track_index = track_index;
    pick.track_id = track;
    return pick;
}

// Fills only the region's part of the pick; item, track and section are the caller's to set.
// `index` must lie inside the lane.
void take_region(timeline_pick& pick, lane const& regions, std::size_t index, double bpm)
{
    auto const& r = regions[index];
    pick.region_index = index;
    pick.region_id = r.id;
    pick.audio_id = r.audio_id;
    pick.start = r.start_time;
    pick.end = r.start_time + region_duration(regions, index, bpm);
}

} // namespace

time_pos timeline_pick::start_time_pos(timeline_items const& items) const
{
    return time_pos::section_begin(items, item_index, start);
}

time_pos timeline_pick::end_time_pos(timeline_items const& items) const
{
    return time_pos::section_begin(items, item_index, end);
}

double timeline_pick::to_seconds(timeline_items const& items, audio::beats_t beats) const
{
    return time_pos{ section_id, item_index, beats }.to_seconds(items);
}

std::pair<double, double> timeline_pick::range(timeline_items const& items) const
{
    return { to_seconds(items, start), to_seconds(items, end) };
}

double timeline_pick::duration(timeline_items const& items) const
{
    return to_seconds(items, end) - to_seconds(items, start);
}

timeline_pick pick_timeline(arrangement const& a,
                            timeline_items const& items,
                            std::uint64_t item_index,
                            std::int64_t track_index,
                            std::uint64_t region_index)
{
    auto const track = track_at(a, track_index);
    // The result holds item 0 and a nil section, not the index asked for; repick_timeline tests
    // for that nil section.
    if (item_index >= items.size())
        return empty_pick(0, track_index, track);

    auto const& item = items[item_index];
    auto pick = empty_pick(item_index, track_index, track);
    pick.section_id = item.section_id;
    auto const* regions = lane_in(a, item, track);
    // The bound is tested before the region is read, so a stale index gives a pick with its item
    // and section but no region.
    if (regions && region_index < regions->size() &&
        starts_inside(item, (*regions)[region_index])) {
        take_region(pick, *regions, region_index, item.bpm);
        // This form names the region only by its id.
        pick.audio_id = {};
    }
    return pick;
}

timeline_pick pick_timeline(arrangement const& a,
                            timeline_items const& items,
                            std::int64_t track_index,
                            double seconds,
                            item_index_set const& preferred,
                            bool only_at_item_end)
{
    auto const track = track_at(a, track_index);
    auto pick = empty_pick(0, track_index, track);
    // Item and section are written before the lane is searched, so when nothing sounds the pick
    // still names the last item offered.
    for_each_timeline_item_at(
      items, seconds, preferred, only_at_item_end, [&](timeline_item_iterator it) {
          auto const& item = *it;
          pick.item_index = it.index();
          pick.section_id = item.section_id;
          auto const* regions = lane_in(a, item, track);
          if (!regions)
              return false;
          // Lanes are searched in beats from the item's start: 12.5 s in an item at 10 s and 120
          // bpm is beat 5.
          auto const r = region_at(*regions, (seconds - item.start) * item.bpm / 60.0, item.bpm);
          if (r == regions->end() || !starts_inside(item, *r))
              return false;
          take_region(pick, *regions, r.index(), item.bpm);
          return true;
      });
    return pick;
}

void pick_timeline(arrangement const& a,
                   timeline_items const& items,
                   std::int64_t track_index,
                   double from,
                   double to,
                   timeline_pick_predicate const& predicate)
{
    auto const track = track_at(a, track_index);
    // Overhangs count here, so the walk can begin at an item that ended before `from` but has a
    // region still sounding then.
    auto const first =
      timeline_item_at(items, from, { .inclusive_end = true, .with_overhangs = true });
    auto pick = empty_pick(first.index(), track_index, track);
    auto found = false;
    // The pick's item index advances with the iterator, also when an item without the lane is
    // skipped.
    for (auto it = first; it != items.end() && !found; ++it, ++pick.item_index) {
        auto const& item = *it;
        if (to <= item.start)
            break;
        auto const* regions = lane_in(a, item, track);
        if (!regions)
            continue;
        // Only an item begun before `from` can have regions to skip; later ones are read from
        // their first region.
        auto c = item.start < from
                   ? region_after(*regions, (from - item.start) * item.bpm / 60.0, item.bpm).index()
                   : std::size_t{ 0 };
        pick.section_id = item.section_id;
        pick.region_index = c;
        for (; c < regions->size() && !found; ++c) {
            if (!starts_before(item, (*regions)[c], to))
                break;
            take_region(pick, *regions, c, item.bpm);
            // The same pick is overwritten for the next region, so a predicate must copy what it
            // wants to keep.
            found = predicate(pick);
            ++pick.region_index;
        }
    }
}

timeline_pick repick_timeline(arrangement const& a,
                              timeline_items const& items,
                              timeline_pick const& pick)
{
    auto r = pick_timeline(a, items, pick.item_index, pick.track_index, pick.region_index);
    // Two nil ids match as well: a pick without a region stays without one if there is still none
    // at its indexes.
    if (r.region_id == pick.region_id)
        return r;
    // The section is nil when the item index lies past the timeline's end. The old time range is
    // worked out from that item, so no search by time follows.
    if (r.section_id.is_nil()) {
        r.region_id = {};
        return r;
    }

    // Moved within its lane.
    auto const* s = a.sections.find(r.section_id);
    auto const* regions = s ? s->regions.find(r.track_id) : nullptr;
    if (regions) {
        for (auto it = regions->begin(); it != regions->end(); ++it) {
            if (it->id != pick.region_id)
                continue;
            // Going through the pick by indexes again also checks that the region still starts
            // inside the item; if not, the search by time takes over.
            r = pick_timeline(a, items, pick.item_index, pick.track_index, it.index());
            if (r.region_id == pick.region_id)
                return r;
            break;
        }
    }

    // Moved elsewhere in its old time range.
    auto found = timeline_pick{};
    // The beats are the old ones but the items are the current ones, so the range moves with the
    // item's start and tempo.
    auto const [from, to] = pick.range(items);
    pick_timeline(a, items, pick.track_index, from, to, [&](timeline_pick const& candidate) {
        if (candidate.region_id != pick.region_id)
            return false;
        found = candidate;
        return true;
    });
    // When nothing matched this is a default pick, without the old item and track indexes.
    return found;
}

} // namespace zan::model
