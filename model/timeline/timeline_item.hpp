#pragma once

#include "lib/persist/flex_vector.hpp"
#include "lib/persist/map.hpp"
#include "lib/persist/vector.hpp"
#include "model/arrangement/beats.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/record_fields.hpp"
#include "model/arrangement/region.hpp"
#include "model/arrangement/section.hpp"
#include "model/arrangement/signature.hpp"
#include "model/timeline/region_set.hpp"

#include <cstdint>

namespace zan::model {

// The tail of a section that sounds past the section's end, listed on every
// item that starts while it sounds.
struct overhang
{
    double start = 0.0; // seconds: start of the item whose section overhangs
    double end = 0.0;   // seconds: when its last overhanging region stops
    std::uint64_t index = 0;
    persist::map<track_id, region> regions;

    static constexpr auto fields()
    {
        return field_list{ field("start", &overhang::start),
                           field("end", &overhang::end),
                           field("index", &overhang::index),
                           field("regions", &overhang::regions) };
    }
    friend bool operator==(overhang const& a, overhang const& b) { return fields_equal(a, b); }
};

// Sorted by end; equal ends keep the order in which they were added.
using overhang_list = persist::flex_vector<overhang>;

// One occurrence of a section on a generated timeline.
struct timeline_item
{
    model::section_id section_id;
    double start = 0.0; // seconds on the timeline
    double end = 0.0;   // seconds on the timeline
    audio::beats_t duration = 0.0;
    double bpm = 120.0;
    model::signature signature;
    // The section's regions as they were when the item was made.
    model::lanes lanes;
    // Overhangs sounding at the item's start, its own included.
    overhang_list overhangs;

    static constexpr auto fields()
    {
        return field_list{ field("section_id", &timeline_item::section_id),
                           field("start", &timeline_item::start),
                           field("end", &timeline_item::end),
                           field("duration", &timeline_item::duration),
                           field("bpm", &timeline_item::bpm),
                           field("signature", &timeline_item::signature),
                           field("lanes", &timeline_item::lanes),
                           field("overhangs", &timeline_item::overhangs) };
    }
    friend bool operator==(timeline_item const& a, timeline_item const& b)
    {
        return fields_equal(a, b);
    }
};

// Which regions of one item sound in one pass. It may name regions that are
// no longer in the item's lanes.
struct timeline_choice
{
    model::section_id section_id;
    region_set regions;

    static constexpr auto fields()
    {
        return field_list{ field("section_id", &timeline_choice::section_id),
                           field("regions", &timeline_choice::regions) };
    }
    friend bool operator==(timeline_choice const& a, timeline_choice const& b)
    {
        return fields_equal(a, b);
    }
};

using timeline_items = persist::vector<timeline_item>;
using timeline_choices = persist::flex_vector<timeline_choice>;

} // namespace zan::model
