#pragma once

#include "lib/persist/flex_vector.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/timeline/timeline_generation_options.hpp"
#include "model/timeline/timeline_item.hpp"
#include "model/timeline/timeline_state.hpp"
#include "util/random_engine.hpp"

#include <cstddef>
#include <utility>

namespace zan::model {

// Limits that end expansion on documents that would otherwise keep it going
// forever; the timeline is then marked done, as if the form had ended.
// Drawn sections missing from the arrangement, one after the other.
inline constexpr std::size_t max_missing_section_draws = 100;
// Sections of no length appended one after the other (a cycle of them never
// reaches any duration).
inline constexpr std::size_t max_sections_without_length = 1000;
// Sections appended in one expansion or one generated list.
inline constexpr std::size_t max_sections_per_expansion = 100000;
// Regions over all items of a timeline drawn at once, each of which takes
// its choices: a stored timeline repeating a full section is refused past it.
inline constexpr std::size_t max_timeline_regions = std::size_t{ 1 } << 23;

// Appends the section with its choices for the current and the next pass.
// A missing section is logged and leaves the state as it was.
timeline_state expand_timeline(arrangement const& a, timeline_state state, section_id id);

// Draws and appends sections until the timeline lasts `duration` seconds,
// the piece ends, the overrun guard refuses a section, or one of the limits
// above is hit. Does nothing once `done` is set. Throws std::out_of_range
// "key not found" when the state's form is not in the arrangement.
timeline_state expand_timeline(arrangement const& a,
                               timeline_state state,
                               double duration,
                               timeline_generation_options options);

// A state for the ids with a copy of the engine, choices drawn for the
// current pass and then the next, in the arrangement's current form.
timeline_state initial_timeline(util::random_engine const& engine,
                                arrangement const& a,
                                persist::flex_vector<section_id> ids);
timeline_state initial_timeline(util::random_engine const& engine, arrangement const& a);
// Throws std::runtime_error when the arrangement's own timeline holds more
// sections than one expansion may append, or more regions over its items
// than the bound above, before anything is drawn for it.
void check_timeline_bounds(arrangement const& a);

// The end of the last item, 0 for none.
double timeline_length(timeline_items const& items);
// The later of the last item's end and the end of its last overhang.
double timeline_length_with_overhangs(timeline_items const& items);
// Whether the piece has ended and `time` lies past all of it.
bool timeline_finished(timeline_state const& state, double time);

// A list of sections of the current form lasting at most `duration` seconds,
// with its length, for renders of a given length. Throws "key not found" for
// a missing form or section.
std::pair<persist::flex_vector<section_id>, double>
generate_timeline_ids(util::random_engine& engine, arrangement const& a, double duration);

// The summed lengths of the sections in seconds; "key not found" for a
// missing one.
double timeline_ids_length(arrangement const& a, persist::flex_vector<section_id> const& ids);

} // namespace zan::model
