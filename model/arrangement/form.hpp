#pragma once

#include "lib/persist/map.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/record_fields.hpp"
#include "util/shared_text.hpp"

#include <string>
#include <utility>

namespace zan::model {

// (from, to); a transition to the nil section id ends the piece.
using section_transition = std::pair<section_id, section_id>;

// A weighted graph over the sections, from which timelines are drawn.
struct form
{
    form_id id;
    util::shared_text name;
    persist::map<section_id, float> start_probabilities;
    persist::map<section_transition, float> transition_probabilities;

    static constexpr auto fields()
    {
        return field_list{ field("id", &form::id),
                           field("name", &form::name),
                           field("start_probabilities", &form::start_probabilities),
                           field("transition_probabilities", &form::transition_probabilities) };
    }
    friend bool operator==(form const& a, form const& b) { return fields_equal(a, b); }
};

} // namespace zan::model
