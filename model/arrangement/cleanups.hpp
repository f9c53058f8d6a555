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

// Merges audio file entries with equal paths into the least id, with a warning
// per replaced id; regions follow the surviving id.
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
// with a warning for each.
arrangement cleanup_orders(arrangement a);

} // namespace zan::model
