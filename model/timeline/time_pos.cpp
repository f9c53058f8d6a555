/*
 * Converts between seconds and positions made of an item index and a beat offset, and finds items
 * by time. Each conversion uses the start and tempo of the one item involved, so arithmetic on
 * positions goes through seconds and may land in an item with another tempo. The lookups are
 * binary searches and need items whose starts and ends ascend.
 */
#include "model/timeline/time_pos.hpp"

#include "model/arrangement/region_queries.hpp"

#include <algorithm>
#include <cmath>

namespace zan::model {

namespace {

// How close to an item edge a position counts as on it.
constexpr audio::beats_t edge_tolerance = 0.001;

// An item starting at 10 s with 120 bpm puts beat 4 at 10 + 4 * 60 / 120 = 12 s. Beats are not
// clamped to the duration, so offsets outside the item extrapolate at its tempo.
double seconds_in(timeline_item const& item, audio::beats_t beats)
{
    return item.start + beats * 60.0 / item.bpm;
}

audio::beats_t beats_in(timeline_item const& item, double seconds)
{
    return (seconds - item.start) * item.bpm / 60.0;
}

// The first item whose end lies after the time.
timeline_item_iterator first_ending_after(timeline_items const& items, double seconds)
{
    // With ends at 4, 8 and 12, time 8 gives the third item, since an end equal to the time is
    // passed over. From 12 on it gives the end iterator, which callers must handle before
    // dereferencing.
    return std::partition_point(
      items.begin(), items.end(), [&](timeline_item const& item) { return item.end <= seconds; });
}

// The item's end, or the end of its last overhang when that is later.
double end_with_overhangs(timeline_item const& item)
{
    // The list is sorted by end, so its back sounds longest. It can still stop before the item
    // does, hence the max.
    return item.overhangs.empty() ? item.end : std::max(item.end, item.overhangs.back().end);
}

} // namespace

double time_pos::to_seconds(timeline_items const& items) const
{
    return index < items.size() ? seconds_in(items[index], beats) : 0.0;
}

time_pos time_pos::from_seconds(timeline_items const& items, double seconds)
{
    if (items.empty())
        return {};
    auto it = first_ending_after(items, seconds);
    // Past the timeline the last item is extrapolated: for one of 8 beats from 8 s to 12 s at 120
    // bpm, 13 s becomes beat 10.
    if (it == items.end())
        --it;
    return section_begin(it, beats_in(*it, seconds));
}

time_pos time_pos::section_begin(timeline_item_iterator item, audio::beats_t beats)
{
    return section_begin(*item, item.index(), beats);
}

time_pos time_pos::section_begin(timeline_items const& items,
                                 std::uint64_t index,
                                 audio::beats_t beats)
{
    // The nil position has index 0 and beat 0, so on a timeline with items to_seconds turns it
    // into the first item's start.
    return index < items.size() ? section_begin(items[index], index, beats) : time_pos{};
}

time_pos time_pos::section_begin(timeline_item const& item,
                                 std::uint64_t index,
                                 audio::beats_t beats)
{
    return { item.section_id, index, beats };
}

time_pos time_pos::section_end(timeline_items const& items, std::uint64_t index)
{
    return index < items.size() ? section_end(items[index], index) : time_pos{};
}

time_pos time_pos::section_end(timeline_item_iterator item)
{
    return section_end(*item, item.index());
}

time_pos time_pos::section_end(timeline_item const& item, std::uint64_t index)
{
    return { item.section_id, index, item.duration };
}

time_pos time_pos::section_edge_prev(timeline_items const& items) const
{
    // An index equal to the size is accepted because only the item before it is read; with three
    // items, index 3 at beat 0 becomes the end of the last.
    if (index > 0 && index <= items.size() && std::abs(beats) < edge_tolerance)
        return section_end(items, index - 1);
    return *this;
}

time_pos time_pos::section_edge_next(timeline_items const& items) const
{
    // Written so that the largest index does not wrap round to the first item.
    if (index < items.size() && items.size() - index > 1 &&
        std::abs(items[index].duration - beats) < edge_tolerance)
        return section_begin(items, index + 1, 0.0);
    return *this;
}

double time_pos::distance(timeline_items const& items, time_pos const& other) const
{
    return other.to_seconds(items) - to_seconds(items);
}

// `other` serves as a length here: its distance in seconds from time 0.
time_pos time_pos::add(timeline_items const& items, time_pos const& other) const
{
    return add(items, other.to_seconds(items));
}

// With items of 0 to 4 s at 120 bpm and 4 to 8 s at 60 bpm, beat 6 of the first is 3 s; adding 2 s
// gives 5 s, which is beat 1 of the second.
time_pos time_pos::add(timeline_items const& items, double seconds) const
{
    return from_seconds(items, to_seconds(items) + seconds);
}

time_pos time_pos::sub(timeline_items const& items, time_pos const& other) const
{
    return sub(items, other.to_seconds(items));
}

time_pos time_pos::sub(timeline_items const& items, double seconds) const
{
    return from_seconds(items, to_seconds(items) - seconds);
}

timeline_item_iterator timeline_item_at(timeline_items const& items,
                                        double seconds,
                                        timeline_pos_opt opt)
{
    // Items and their overhangs end in time order, so holding is monotone.
    return std::partition_point(items.begin(), items.end(), [&](timeline_item const& item) {
        // Only ends are tested, so a time before the first item's start is held by that item.
        // Unlike from_seconds, a time that no item holds yields the end iterator.
        auto const end = opt.with_overhangs ? end_with_overhangs(item) : item.end;
        auto const holds = opt.inclusive_end ? seconds <= end : seconds < end;
        return !holds;
    });
}

timeline_item_iterator timeline_item_at(timeline_items const& items, time_pos const& pos)
{
    // Clamping comes before the cast, so even the largest index gives the end rather than a
    // negative offset.
    return items.begin() +
           static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(pos.index, items.size()));
}

bool for_each_timeline_item_at(timeline_items const& items,
                               double seconds,
                               item_index_set const& preferred,
                               bool only_at_item_end,
                               timeline_item_visitor const& visitor)
{
    if (items.empty())
        return false;
    auto holder = first_ending_after(items, seconds);
    // After the last end the last item stands in as holder, so that its overhangs can still be
    // offered.
    if (holder == items.end())
        --holder;

    auto const qualifies = [&](overhang const& o) {
        if (!(o.start <= seconds && seconds < o.end))
            return false;
        // Items before the holder end at or before `seconds`, so for them this passes only when
        // the two are equal.
        return !only_at_item_end || (o.index < items.size() && seconds <= items[o.index].end);
    };
    // The two calls split the overhangs by membership in `preferred`, so neither repeats an entry
    // of the other.
    auto const visit_overhangs = [&](bool of_preferred) {
        for (auto const& o : holder->overhangs) {
            if (qualifies(o) && preferred.count(o.index) == (of_preferred ? 1u : 0u) &&
                o.index < items.size() &&
                visitor(items.begin() + static_cast<std::ptrdiff_t>(o.index)))
                return true;
        }
        return false;
    };
    // Short-circuiting sets the order of the visits and ends them once the visitor returns true.
    return visit_overhangs(true) || visitor(holder) || visit_overhangs(false);
}

double timeline_next(timeline_items const& items, double seconds)
{
    if (items.empty())
        return 0.0;
    // With starts at 0, 4 and 8, time 4 gives 8: a start equal to the time is already behind.
    auto const it = std::partition_point(
      items.begin(), items.end(), [&](timeline_item const& item) { return item.start <= seconds; });
    return it == items.end() ? items.back().end : it->start;
}

double timeline_prev(timeline_items const& items, double seconds)
{
    if (items.empty())
        return 0.0;
    // With items of 0 to 4, 4 to 8 and 8 to 12 s, time 9 gives 4, and time 4 gives 0 because the
    // second item already holds it.
    auto const holder = first_ending_after(items, seconds);
    if (holder == items.end())
        return items.back().start;
    return holder == items.begin() ? 0.0 : (holder - 1)->start;
}

time_pos timeline_end_pos(timeline_items const& items)
{
    return items.empty() ? time_pos{} : time_pos::section_end(items, items.size() - 1);
}

time_pos timeline_end_with_overhangs_pos(timeline_items const& items)
{
    // The time is never before the last item's end, so from_seconds falls back to that item and
    // extends its beats.
    return items.empty() ? time_pos{}
                         : time_pos::from_seconds(items, end_with_overhangs(items.back()));
}

std::pair<time_pos, time_pos> timeline_region_range(timeline_item_iterator item,
                                                    lane const& regions,
                                                    lane::iterator region)
{
    // Both offsets are beats from the item's start, and the end is not cut at the item's duration.
    auto const start = region->start_time;
    auto const end = start + region_duration(regions, region, item->bpm);
    return { time_pos::section_begin(item, start), time_pos::section_begin(item, end) };
}

} // namespace zan::model
