#pragma once

#include "lib/persist/map.hpp"
#include "lib/persist/table.hpp"
#include "model/arrangement/form.hpp"
#include "model/arrangement/section.hpp"

#include <string>
#include <variant>

// The edits of one form, their undo texts, and the helpers that copy or
// regroup its transition weights.
namespace zan::model {

struct change_section_start_probability_action
{
    section_id section;
    float probability = 0.0f; // a plain weight

    friend bool operator==(change_section_start_probability_action const&,
                           change_section_start_probability_action const&) = default;
};

// A target of the nil section id is the transition to the end.
struct change_section_probability_action
{
    section_id from;
    section_id to;
    float probability = 0.0f;

    friend bool operator==(change_section_probability_action const&,
                           change_section_probability_action const&) = default;
};

struct change_form_name_action
{
    std::string name;

    friend bool operator==(change_form_name_action const&,
                           change_form_name_action const&) = default;
};

using form_action = std::variant<change_section_start_probability_action,
                                 change_section_probability_action,
                                 change_form_name_action>;

// Sets the weight or name as given: ids are not checked, and a weight of 0
// stays stored as 0.
form update(form f, form_action const& action);

// Section names are looked up in `sections`; an unknown id prints
// "Invalid section ID".
std::string describe(form_action const& action, persist::table<section> const& sections);

// Every weight leaving `source` is also set leaving `target`.
form copy_transitions_from(form f, section_id source, section_id target);
// Every weight entering `source` is also set entering `target`.
form copy_transitions_into(form f, section_id source, section_id target);

// Positive weights grouped by their source section (the end keeps its nil key).
using section_probabilities = persist::map<section_id, persist::map<section_id, float>>;
section_probabilities get_section_probabilities(
  persist::map<section_transition, float> const& transitions);

} // namespace zan::model
