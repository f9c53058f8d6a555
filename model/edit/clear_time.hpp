#pragma once

#include "model/arrangement/beats.hpp"
#include "model/arrangement/region.hpp"
#include "util/random_engine.hpp"

#include <cstddef>
#include <functional>
#include <utility>

namespace zan::model {

// Pieces of a region this long (beats) or shorter are dropped by the cuts.
inline constexpr audio::beats_t min_piece = 0.01;

// Receives each region or piece of a region taken out of the range: its
// index in the input lane, and the piece (a whole region keeps its id).
using cleared_callback = std::function<void(std::size_t, region const&)>;

// Empties [start, end) (beats) of the lane without moving later regions,
// measuring regions by their effective length (cut where the next one
// starts). Pieces that keep sounding outside the range are trimmed; those
// left 0.01 beat long or shorter go. Pieces handed over get ids drawn from
// the engine, also when nobody listens. Returns the lane and the position
// where content for the range belongs: regions before it end by `start`,
// regions from it on start at or after `end`. A range with end before start
// (or a NaN bound) changes nothing; the position is then the first region
// not starting before start.
std::pair<lane, std::size_t> clear_time(util::random_engine& engine,
                                        double bpm,
                                        lane const& regions,
                                        audio::beats_t start,
                                        audio::beats_t end,
                                        cleared_callback const& on_cleared);
std::pair<lane, std::size_t> clear_time(util::random_engine& engine,
                                        double bpm,
                                        lane const& regions,
                                        audio::beats_t start,
                                        audio::beats_t end);

// After clearing up to `end` beats of a section `duration` beats long: a
// range reaching the section's end leaves what it split off a region
// sounding on past there starting at that end, where no occurrence of the
// section plays it. Such rests are taken out; regions that already started
// there (as in a section since shortened) stay as they were in `before`.
lane without_unplayable_rests(lane cleared,
                              lane const& before,
                              audio::beats_t end,
                              audio::beats_t duration);

// `clear_time` in a section `duration` beats long, then `without_unplayable_rests`
// of the result: what every edit that empties a range of a section's lane needs.
std::pair<lane, std::size_t> clear_section_time(util::random_engine& engine,
                                                double bpm,
                                                lane const& regions,
                                                audio::beats_t start,
                                                audio::beats_t end,
                                                audio::beats_t duration,
                                                cleared_callback const& on_cleared = {});

} // namespace zan::model
