#pragma once

#include "lib/persist/set.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/editor/editor.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

// Edits of which sections an arrangement has and in which order they stand.
namespace zan::model {

// A drag of timeline items ended: `from_index` is the item pressed,
// `to_index` the drop gap counted before the move, `indices` the items that
// move (generated-timeline positions); `copy` drops copies instead.
struct move_sections_action
{
    std::uint64_t from_index = 0;
    std::uint64_t to_index = 0;
    persist::set<std::uint64_t> indices;
    bool copy = false;
    friend bool operator==(move_sections_action const&, move_sections_action const&) = default;
};

struct split_section_action
{
    friend bool operator==(split_section_action const&, split_section_action const&) = default;
};

struct join_sections_action
{
    friend bool operator==(join_sections_action const&, join_sections_action const&) = default;
};

// Adds an empty section after the selected items (or at the end); linking
// leads the current form from the section before it to the new one.
struct add_new_section_action
{
    bool should_link_in_matrix = false;
    friend bool operator==(add_new_section_action const&, add_new_section_action const&) = default;
};

// Positions in the section order: the dragged section and the drop gap
// counted before the move.
struct reorder_sections_action
{
    std::uint64_t from_index = 0;
    std::uint64_t to_index = 0;
    friend bool operator==(reorder_sections_action const&,
                           reorder_sections_action const&) = default;
};

struct create_section_from_selection_action
{
    friend bool operator==(create_section_from_selection_action const&,
                           create_section_from_selection_action const&) = default;
};

struct fit_sections_to_contents_action
{
    friend bool operator==(fit_sections_to_contents_action const&,
                           fit_sections_to_contents_action const&) = default;
};

using edit_sections_action = std::variant<move_sections_action,
                                          split_section_action,
                                          join_sections_action,
                                          add_new_section_action,
                                          reorder_sections_action,
                                          create_section_from_selection_action,
                                          fit_sections_to_contents_action>;

std::pair<arrangement, editor> update(arrangement a, editor e, edit_sections_action action);

std::string describe(edit_sections_action const& action, arrangement const& a);

} // namespace zan::model
