#pragma once

#include "lib/persist/set.hpp"
#include "model/arrangement/beats.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/record_fields.hpp"
#include "model/arrangement/region.hpp"
#include "model/timeline/timeline_item.hpp"

#include <cstdint>
#include <functional>
#include <utility>

// Points on the generated timeline, named by a timeline item and a beat offset
// inside it, and the lookups of items by time. Times are seconds from the
// timeline's start; positions outside the timeline count as 0 seconds.
namespace zan::model {

using timeline_item_iterator = timeline_items::iterator;

struct time_pos
{
    // Carried along; never used to find the item.
    model::section_id section_id;
    std::uint64_t index = 0;
    // From the item's start; negative or past the item's duration for times
    // outside the timeline.
    audio::beats_t beats = 0.0;

    static constexpr auto fields()
    {
        return field_list{ field("section_id", &time_pos::section_id),
                           field("index", &time_pos::index),
                           field("beats", &time_pos::beats) };
    }
    friend bool operator==(time_pos const& a, time_pos const& b) { return fields_equal(a, b); }

    double to_seconds(timeline_items const& items) const;
    // A time equal to an item's end belongs to the next item; times before the
    // timeline fall in the first item, times after it in the last.
    static time_pos from_seconds(timeline_items const& items, double seconds);

    // A position in the given item; with an index outside the timeline, nil.
    static time_pos section_begin(timeline_item_iterator item, audio::beats_t beats);
    static time_pos section_begin(timeline_items const& items,
                                  std::uint64_t index,
                                  audio::beats_t beats);
    static time_pos section_begin(timeline_item const& item,
                                  std::uint64_t index,
                                  audio::beats_t beats);
    // The position at the item's end; with an index outside the timeline, nil.
    static time_pos section_end(timeline_items const& items, std::uint64_t index);
    static time_pos section_end(timeline_item_iterator item);
    static time_pos section_end(timeline_item const& item, std::uint64_t index);

    // On an item's start edge: the same instant seen as the previous item's end.
    time_pos section_edge_prev(timeline_items const& items) const;
    // On an item's end edge: the same instant seen as the next item's start.
    time_pos section_edge_next(timeline_items const& items) const;

    // other's seconds minus these.
    double distance(timeline_items const& items, time_pos const& other) const;
    time_pos add(timeline_items const& items, time_pos const& other) const;
    time_pos add(timeline_items const& items, double seconds) const;
    time_pos sub(timeline_items const& items, time_pos const& other) const;
    time_pos sub(timeline_items const& items, double seconds) const;
};

struct timeline_pos_opt
{
    // An item whose end equals the time still holds it.
    bool inclusive_end = false;
    // An item also holds a time while its last overhang lasts.
    bool with_overhangs = false;
};

// The first item that holds the time; the end when none does.
timeline_item_iterator timeline_item_at(timeline_items const& items,
                                        double seconds,
                                        timeline_pos_opt opt = {});
// The item of the position's index (the end past the timeline).
timeline_item_iterator timeline_item_at(timeline_items const& items, time_pos const& pos);

using item_index_set = persist::set<std::uint64_t>;
// Returns true to stop.
using timeline_item_visitor = std::function<bool(timeline_item_iterator)>;

// Offers the items that sound at the time: first those of the preferred
// indexes among the items whose overhangs still sound, then the item that
// holds the time, then the other overhanging items. With
// `only_at_item_end`, an earlier item's overhang counts only at the instant
// that item ends. Returns true when the visitor stopped.
bool for_each_timeline_item_at(timeline_items const& items,
                               double seconds,
                               item_index_set const& preferred,
                               bool only_at_item_end,
                               timeline_item_visitor const& visitor);

// The start of the first item starting after the time; past the last start,
// the timeline's end.
double timeline_next(timeline_items const& items, double seconds);
// The start of the item before the one holding the time (so from inside item
// i, the start of item i - 1); past the end, the last item's start.
double timeline_prev(timeline_items const& items, double seconds);

// The last item's end; nil for an empty timeline.
time_pos timeline_end_pos(timeline_items const& items);
// As timeline_end_pos, or later where the last item's overhangs sound longer
// (then with beats past the last item's duration).
time_pos timeline_end_with_overhangs_pos(timeline_items const& items);

// The start and end position of a region of the item's lane.
std::pair<time_pos, time_pos> timeline_region_range(timeline_item_iterator item,
                                                    lane const& regions,
                                                    lane::iterator region);

} // namespace zan::model
