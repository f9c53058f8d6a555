#pragma once

#include "lib/persist/flex_vector.hpp"
#include "lib/persist/table.hpp"
#include "model/arrangement/form.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/section.hpp"
#include "model/arrangement/track.hpp"

// Repairs of the references between the parts of an arrangement. A loaded
// document goes through them in this order: section probabilities, duplicate
// files, timeline ids, lanes.
namespace zan::model {

// Merges audio file entries with equal paths into the least id, with one
// warning naming the first replaced id and the count; regions follow the
// surviving id.
arrangement cleanup_duplicate_files(arrangement a);

// Drops the weights that name the section (a deleted one).
persist::table<form> cleanup_section_probabilities(persist::table<form> const& forms,
                                                   section_id id);

// Drops the weights that name a section which is neither nil nor in `sections`.
persist::table<form> cleanup_section_probabilities(persist::table<section> const& sections,
                                                   persist::table<form> const& forms);

// Drops the ids that are not sections (the nil id too); repeats of existing
// sections stay.
persist::flex_vector<section_id> cleanup_section_ids(persist::table<section> const& sections,
                                                     persist::flex_vector<section_id> ids);

// Drops the lanes of tracks that do not exist; no section is removed.
persist::table<section> cleanup_lanes(persist::table<track> const& tracks,
                                      persist::table<section> sections);

// Drops the order entries without an entry in their table and repeats of an
// id (its first place kept), and a current form that is not a form (to nil),
// with one warning for each kind of drop in each order, naming the first
// dropped id and the count.
arrangement cleanup_orders(arrangement a);

// Brings the document's tempo and the sections' own into min_bpm..max_bpm:
// a tempo past them is clamped, a document tempo that is not a number
// becomes the default and a section's own one is dropped (it follows the
// document's), with one warning naming the first and the count.
arrangement cleanup_tempos(arrangement a);

} // namespace zan::model
