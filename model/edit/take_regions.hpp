#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/edit/regions_in_transit.hpp"
#include "model/editor/selection.hpp"
#include "model/timeline/timeline_state.hpp"
#include "util/random_engine.hpp"

#include <tuple>
#include <utility>

// Lifting selected regions out of the arrangement as regions in transit.
namespace zan::model {

// Copies of the picked regions under fresh ids from the engine, one per
// pick in deletion order, with picks that still say where the originals
// sit but name the copies. Throws std::out_of_range ("key not found") for a
// missing section or lane, ("out of range") for a lane position past its
// end, and std::runtime_error ("bad region pick!!!") when the region at the
// position is another one.
std::pair<region_table, pick_vector> copy_regions(arrangement const& a,
                                                  region_selection const& selection,
                                                  util::random_engine& engine);
// The same drawing from the arrangement's generator.
std::tuple<arrangement, region_table, pick_vector> copy_regions(arrangement a,
                                                                region_selection const& selection);

// Removes the picked regions, each once even when picked in several
// occurrences of its section. The picks returned, in deletion order, are
// those of the removed regions; picks on empty lanes or in missing sections
// remove nothing. The selection afterwards is a cursor on the picked tracks
// at the earliest pick. Throws std::runtime_error ("bad region pick!!!")
// for a picked region missing from a lane that holds regions.
cut_result cut_regions(arrangement a,
                       region_selection const& selection,
                       timeline_state const& state);

// What the selection covers: nothing for a cursor, the time range for a time
// selection (which stays selected), the regions for a region selection.
cut_result cut_selection(arrangement a, timeline_state const& state, selection const& current);

} // namespace zan::model
