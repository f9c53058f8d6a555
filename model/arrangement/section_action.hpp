#pragma once

#include "model/arrangement/section.hpp"

#include <string>
#include <variant>

// The edits of one section and their undo texts.
namespace zan::model {

struct change_section_name_action
{
    std::string name;

    friend bool operator==(change_section_name_action const&,
                           change_section_name_action const&) = default;
};

// Regions are left as they are, also those that now start past the end.
struct change_section_duration_action
{
    audio::beats_t duration = 0.0;

    friend bool operator==(change_section_duration_action const&,
                           change_section_duration_action const&) = default;
};

using section_action = std::variant<change_section_name_action, change_section_duration_action>;

section update(section s, section_action const& action);

// `s` is the section before the change.
std::string describe(section_action const& action, section const& s);

} // namespace zan::model
