#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/edit/regions_in_transit.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/selection.hpp"
#include "model/editor/track_set.hpp"
#include "model/timeline/timeline_state.hpp"
#include "util/random_engine.hpp"

#include <tuple>
#include <utility>

// Removing, copying and cutting what a time range of the generated timeline
// covers on some tracks. Each covered timeline item clears its own section
// with the range measured from that item's start, so a section shown twice is
// cleared once per occurrence. Later material never moves. A time selection
// dragged backwards is read forwards.
namespace zan::model {

// Clears [t0, t1) seconds on the tracks; a track without a lane in a covered
// section is left with an empty one. Items of missing sections are skipped.
arrangement delete_time(arrangement a,
                        editor const& e,
                        track_set const& tracks,
                        double t0,
                        double t1);

// Copies of what the selection covers on the tracks that have a lane, each
// with a fresh id from the engine, with their picks in item, track and lane
// order. Throws std::out_of_range("key not found") for a covered item whose
// section is gone.
std::pair<region_table, pick_vector> copy_time(arrangement const& a,
                                               timeline_state const& state,
                                               time_selection const& selection,
                                               util::random_engine& engine);
// The same drawing from the arrangement's generator.
std::tuple<arrangement, region_table, pick_vector> copy_time(arrangement a,
                                                             timeline_state const& state,
                                                             time_selection const& selection);

// Takes the covered material out: whole regions keep their ids, pieces carry
// the ids drawn for them. Items of missing sections are skipped.
std::tuple<arrangement, region_table, pick_vector> cut_time(arrangement a,
                                                            timeline_state const& state,
                                                            time_selection selection);

} // namespace zan::model
