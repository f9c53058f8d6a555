#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/ids.hpp"
#include "model/editor/editor.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

// Edits of the arrangement's own section list as the timeline header shows
// it, and of the tails that sound across its section boundaries.
namespace zan::model {

struct split_selected_regions_by_sections_action
{
    friend bool operator==(split_selected_regions_by_sections_action const&,
                           split_selected_regions_by_sections_action const&) = default;
};

// Every pair of neighbours on the list becomes a 100 transition of the
// current form.
struct connect_current_timeline_action
{
    friend bool operator==(connect_current_timeline_action const&,
                           connect_current_timeline_action const&) = default;
};

// Inserts the section before the list's element at `index` (absent: at the
// end) and selects its item.
struct add_and_select_timeline_item_action
{
    std::optional<std::uint64_t> index;
    section_id id;
    friend bool operator==(add_and_select_timeline_item_action const&,
                           add_and_select_timeline_item_action const&) = default;
};

struct replace_and_select_timeline_item_action
{
    std::uint64_t index = 0;
    section_id id;
    friend bool operator==(replace_and_select_timeline_item_action const&,
                           replace_and_select_timeline_item_action const&) = default;
};

// A step of the header's length drag: `index` names an item of the generated
// timeline, `duration` its section's new length in beats.
struct change_timeline_section_duration_action
{
    std::uint64_t index = 0;
    double duration = 0.0;
    friend bool operator==(change_timeline_section_duration_action const&,
                           change_timeline_section_duration_action const&) = default;
};

using edit_timeline_action = std::variant<split_selected_regions_by_sections_action,
                                          connect_current_timeline_action,
                                          add_and_select_timeline_item_action,
                                          replace_and_select_timeline_item_action,
                                          change_timeline_section_duration_action>;

// Throws std::out_of_range ("index out of range", "key not found", "out of
// range") for items, sections and list positions that do not exist, and
// std::invalid_argument("invalid section duration") for a length that is not
// a finite number of beats at least 0.
std::pair<arrangement, editor> update(arrangement a, editor e, edit_timeline_action action);

std::string describe(edit_timeline_action const& action, arrangement const& a);

} // namespace zan::model
