#pragma once

#include "lib/persist/flex_vector.hpp"
#include "lib/persist/set.hpp"
#include "model/arrangement/arrangement.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// Small pure functions over the arrangement shared by its reducer, timeline
// generation and the edits. Those taking the arrangement by value return the
// changed copy; the caller's value is untouched.
namespace zan::model {

// The tempos the interface offers. Past them a section lasts less than an
// audio block or near forever, so documents are clamped into them when
// loaded and the reducer refuses a change to any other.
inline constexpr double min_bpm = 1.0;
inline constexpr double max_bpm = 999.0;
bool valid_bpm(double bpm);

// The section's own tempo or signature, else the arrangement's.
double get_bpm(arrangement const& a, section const& s);
signature get_signature(arrangement const& a, section const& s);

// The form `id` names, or an empty form (nil id) when the table does not hold
// it: a document may name a form it no longer has.
form const& form_or_empty(persist::table<form> const& forms, form_id const& id);

// Position of the track in track_order, -1 when it is not there.
std::int64_t find_track(arrangement const& a, track_id id);
// Smallest position among the ids; -1 for none and for any id not in the order.
std::int64_t find_first_track(arrangement const& a, persist::set<track_id> const& ids);
// Largest position among the ids; -1 for none, 0 when no id is in the order.
std::int64_t find_last_track(arrangement const& a, persist::set<track_id> const& ids);

// The entry holding the path, or a new one drawn from the generator.
std::pair<arrangement, audio_file_id> get_or_add_audio(arrangement a, audio_file_path const& path);

// Documents hold tens of tracks and the engine mixes every one in each block:
// thousands are past what a block period holds, so an index at this bound
// comes from a damaged pick or a peer, not from a document.
inline constexpr std::int64_t max_track_count = 4096;

// The track at the position, adding tracks at the end until it exists; a
// negative index gives the nil id and changes nothing. An index at
// max_track_count or beyond throws std::out_of_range("out of range").
std::pair<arrangement, track_id> get_or_add_track(arrangement a, std::int64_t index);

// A new track named by the track rule, inserted into track_order at the index
// (appended without one, or at or past the end). For the arrangement reducer.
arrangement add_track(arrangement a, std::optional<std::int64_t> index = std::nullopt);

// Copies the source track under new_id with a numbered name, and its lanes
// with fresh region ids. track_order is left to the caller. Throws
// std::out_of_range("key not found") for an unknown source.
arrangement duplicate_track(arrangement a, track_id source, track_id new_id);

// "a + b + c" for the sections, with " (2)", " (3)", ... when a section
// already carries it; empty when any id names no section.
std::string combine_sections_names(arrangement const& a,
                                   persist::flex_vector<section_id> const& ids);

} // namespace zan::model
