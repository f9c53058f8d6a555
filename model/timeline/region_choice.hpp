#pragma once

#include "model/arrangement/ids.hpp"
#include "model/arrangement/section.hpp"
#include "model/timeline/timeline_item.hpp"
#include "util/random_engine.hpp"

#include <initializer_list>
#include <unordered_set>

namespace zan::model {

// The ids of every region in every lane.
std::unordered_set<region_id> get_lane_regions(lanes const& l);

// Decides which regions of the lanes sound in one pass, by their percent
// probabilities, exclusive groups and links, and returns `chosen` with them
// added. Regions that occur anywhere in `leave_alone` are neither drawn nor
// added. The draws come in a fixed order: each new-style group (ascending
// group number), the shuffle of the independent regions when old-style
// groups are present, then each independent region whose group is still free.
region_set choose_regions(util::random_engine& engine,
                          lanes const& l,
                          lanes const& leave_alone,
                          region_set chosen);

// A fresh choice, choose_regions(engine, l, {}, {}), that is the first of
// `likes` it comes out equal to, sharing its storage.
region_set choose_regions_like(util::random_engine& engine,
                               lanes const& l,
                               std::initializer_list<region_set> likes);

} // namespace zan::model
