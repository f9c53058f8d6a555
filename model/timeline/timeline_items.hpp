#pragma once

#include "lib/persist/flex_vector.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/section.hpp"
#include "model/timeline/timeline_item.hpp"
#include "util/random_engine.hpp"

#include <cstdint>

namespace zan::model {

// The overhangs for an item of `s` starting at `start`: those still sounding
// then, plus the section's own when regions sound past its end.
overhang_list update_overhangs(overhang_list overhangs,
                               section const& s,
                               std::uint64_t index,
                               double bpm,
                               double start);

// The shortest audio block the engine runs (16 frames at 192 kHz): a section
// shorter than that ends within one block, and a form of such sections would
// have the player ask for more sections for good.
inline constexpr double shortest_playable_seconds = 16.0 / 192000.0;

// Whether a section of this many seconds can be placed on a timeline: no
// length at all, or at least `shortest_playable_seconds`, and not an infinite
// or undefined one (a tempo of 0 or below).
bool playable_length(double seconds);

// One item per id, back to back from time 0. A missing section, or one whose
// length is not playable, is logged and stands as an empty item of no length
// at the previous item's end, so that the items stay in time order and as
// many as the ids.
timeline_items make_timeline_items(arrangement const& a,
                                   persist::flex_vector<section_id> const& ids);
// The same, taking what the first item of each section in `previous` (made
// by these functions) knows of its overhang when the section's lanes, length
// and tempo are still those of that item.
timeline_items make_timeline_items(arrangement const& a,
                                   persist::flex_vector<section_id> const& ids,
                                   timeline_items const& previous);

// Fresh choices for the items in [first, last), drawn in item order.
timeline_choices make_timeline_choices(util::random_engine& engine,
                                       timeline_items::iterator first,
                                       timeline_items::iterator last);
timeline_choices make_timeline_choices(util::random_engine& engine, timeline_items const& items);

// Carries `choices` (one per old item) over to the new items: unchanged
// items keep theirs, inserted items are drawn, removed ones dropped. A
// changed item of the same section keeps its earlier decisions and draws only
// for its new regions, unless `fresh_on_change`, which draws it afresh.
// A fresh draw that comes out equal to the choice at its position in
// `likes` (choices for the new items, as the other pass's), or for a changed
// item to its old choice, shares that choice's storage.
// Throws std::runtime_error when the choices do not fit the old items.
timeline_choices update_timeline_choices(util::random_engine& engine,
                                         timeline_items old_items,
                                         timeline_items new_items,
                                         timeline_choices choices,
                                         bool fresh_on_change,
                                         timeline_choices const& likes = {});

// Whether the two items' regions differ.
bool has_new_regions_heuristic(timeline_item const& a, timeline_item const& b);

} // namespace zan::model
