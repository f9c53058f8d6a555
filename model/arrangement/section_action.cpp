/*
 * Applies a rename or a length change to a copy of a section, replacing just that field, and words
 * the undo text for it.
 */
#include "model/arrangement/section_action.hpp"

#include "model/arrangement/overloaded.hpp"
#include "util/text_name.hpp"

#include <fmt/format.h>

namespace zan::model {

section update(section s, section_action const& action)
{
    std::visit(overloaded{
                 [&](change_section_name_action const& a) { s.name = a.name; },
                 [&](change_section_duration_action const& a) { s.duration = a.duration; },
               },
               action);
    return s;
}

std::string describe(section_action const& action, section const& s)
{
    return std::visit(
      overloaded{
        [](change_section_name_action const& a) {
            return fmt::format("Change section name to: {}", util::text_name(a.name));
        },
        [&](change_section_duration_action const& a) {
            // The length text identifies the section by its name in `s`, whereas the rename text
            // needs only the new name from the action.
            return fmt::format(
              "Change section '{}' length to {:.2f} beats", util::text_name(s.name), a.duration);
        },
      },
      action);
}

} // namespace zan::model
