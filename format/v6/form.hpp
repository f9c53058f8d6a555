/*
 * Defines a form: a named set of weights for where a timeline starts and how it moves between
 * sections. Sections are referred to by id alone, so a form can be stored and replaced without
 * touching them.
 */
#pragma once

#include "format/v2/ids.hpp"
#include "lib/persist/map.hpp"
#include "model/arrangement/record_fields.hpp"
#include "util/shared_text.hpp"
#include "util/uuid.hpp"

#include <string>
#include <utility>

namespace zan::format::v6 {

// Carries no data; it is just the template argument that tells form ids apart from ids made with
// other tags.
struct form_tag
{};
using form_id = util::uuid_for<form_tag>;

// Weights of the section graph. A transition to the nil section ends the
// timeline.
struct form
{
    form_id id;
    util::shared_text name;
    persist::map<v2::section_id, float> start_probabilities;
    // The key is ordered, the section left first and the section entered second, so A to B and B
    // to A are separate entries with their own weights.
    persist::map<std::pair<v2::section_id, v2::section_id>, float> transition_probabilities;

    static constexpr auto fields()
    {
        return model::field_list{ model::field("id", &form::id),
                                  model::field("name", &form::name),
                                  model::field("start_probabilities", &form::start_probabilities),
                                  model::field("transition_probabilities",
                                               &form::transition_probabilities) };
    }
    friend bool operator==(form const&, form const&) = default;
};

} // namespace zan::format::v6
