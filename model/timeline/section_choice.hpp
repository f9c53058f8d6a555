#pragma once

#include "lib/persist/flex_vector.hpp"
#include "lib/persist/set.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/form.hpp"
#include "model/arrangement/ids.hpp"
#include "model/timeline/timeline_generation_options.hpp"
#include "model/timeline/timeline_item.hpp"
#include "util/random_engine.hpp"

#include <optional>
#include <utility>

// The draws that build the sequence of sections of a timeline from a form.
// Each advances the engine by a fixed number of outputs, so a timeline is
// repeatable from the engine's state.
namespace zan::model {

// A start section by the form's start weights, in key order; one output.
// The ids are not checked against the arrangement.
std::optional<section_id> choose_start_section(
  util::random_engine& engine,
  persist::map<section_id, float> const& start_probabilities);

// The section after `current`, among the section order and then the end
// (the nil id); nothing when the form ends. One output, none with `repeat`.
std::optional<section_id> choose_next_section(util::random_engine& engine,
                                              persist::flex_vector<section_id> section_order,
                                              section_id current,
                                              form const& f,
                                              timeline_generation_options options);

// A form not yet used, each with the same chance; two outputs.
std::optional<form_id> choose_next_form(util::random_engine& engine,
                                        persist::flex_vector<form_id> form_order,
                                        persist::set<form_id> used);

// The section that follows the items in form `current_form`, with the form
// it was drawn in (which changes only through random_form). Throws
// std::out_of_range "key not found" when the form is not in the arrangement.
std::pair<std::optional<section_id>, form_id> choose_section(util::random_engine& engine,
                                                             arrangement const& a,
                                                             timeline_items const& items,
                                                             form_id current_form,
                                                             timeline_generation_options options);

} // namespace zan::model
