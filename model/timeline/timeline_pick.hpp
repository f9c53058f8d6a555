#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/beats.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/record_fields.hpp"
#include "model/timeline/time_pos.hpp"
#include "model/timeline/timeline_item.hpp"

#include <cstdint>
#include <functional>
#include <utility>

// Regions picked on the generated timeline: one region of one track in one
// timeline item. Regions are always looked up in the arrangement's current
// section, not in the item's snapshot of its lanes. Every function that looks
// up an item's section throws std::out_of_range("key not found") when the
// section is gone (or the item is the placeholder of a missing section).
namespace zan::model {

struct timeline_pick
{
    std::uint64_t item_index = 0;
    // Position of the track in the arrangement's track_order.
    std::int64_t track_index = 0;
    // Index of the region in its lane.
    std::uint64_t region_index = 0;
    model::track_id track_id;
    model::section_id section_id;
    // Nil when nothing was picked.
    model::region_id region_id;
    // Nil in the pick by indexes.
    audio_file_id audio_id;
    // Beats from the item's start; end is start plus the effective length.
    audio::beats_t start = 0.0;
    audio::beats_t end = 0.0;

    static constexpr auto fields()
    {
        return field_list{ field("item_index", &timeline_pick::item_index),
                           field("track_index", &timeline_pick::track_index),
                           field("region_index", &timeline_pick::region_index),
                           field("track_id", &timeline_pick::track_id),
                           field("section_id", &timeline_pick::section_id),
                           field("region_id", &timeline_pick::region_id),
                           field("audio_id", &timeline_pick::audio_id),
                           field("start", &timeline_pick::start),
                           field("end", &timeline_pick::end) };
    }
    friend bool operator==(timeline_pick const& a, timeline_pick const& b)
    {
        return fields_equal(a, b);
    }

    // Nil positions and 0 seconds when the item index lies outside the timeline.
    time_pos start_time_pos(timeline_items const& items) const;
    time_pos end_time_pos(timeline_items const& items) const;
    double to_seconds(timeline_items const& items, audio::beats_t beats) const;
    std::pair<double, double> range(timeline_items const& items) const;
    double duration(timeline_items const& items) const;
};

// The region at an index of the track's lane in the item, when it starts
// inside the item; otherwise a pick without a region.
timeline_pick pick_timeline(arrangement const& a,
                            timeline_items const& items,
                            std::uint64_t item_index,
                            std::int64_t track_index,
                            std::uint64_t region_index);

// The track's region sounding at the time, in the items that
// for_each_timeline_item_at offers, in its order.
timeline_pick pick_timeline(arrangement const& a,
                            timeline_items const& items,
                            std::int64_t track_index,
                            double seconds,
                            item_index_set const& preferred,
                            bool only_at_item_end);

// Returns true to stop.
using timeline_pick_predicate = std::function<bool(timeline_pick const&)>;

// Offers, in timeline order, every region of the track that ends after
// `from` and starts before `to` (by at least 0.01 beat).
void pick_timeline(arrangement const& a,
                   timeline_items const& items,
                   std::int64_t track_index,
                   double from,
                   double to,
                   timeline_pick_predicate const& predicate);

// The picked region found again after the arrangement or the timeline
// changed: at its old index, elsewhere in its lane, or elsewhere in its old
// time range; a pick without a region when it is gone.
timeline_pick repick_timeline(arrangement const& a,
                              timeline_items const& items,
                              timeline_pick const& pick);

} // namespace zan::model
