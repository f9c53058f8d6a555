#pragma once

#include "lib/persist/flex_vector.hpp"
#include "lib/persist/set.hpp"
#include "model/arrangement/ids.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

// Edits of the arrangement's own section sequence (its `timeline` field).
// Positions are 0-based; inserting at a position at or past the end appends.
namespace zan::model {

// The user-arranged section sequence; a section may occur several times.
using timeline = persist::flex_vector<section_id>;

struct add_timeline_item_action
{
    std::optional<std::uint64_t> position; // absent: append
    section_id section;

    friend bool operator==(add_timeline_item_action const&,
                           add_timeline_item_action const&) = default;
};

struct add_timeline_items_action
{
    std::optional<std::uint64_t> position;
    timeline sections;

    friend bool operator==(add_timeline_items_action const&,
                           add_timeline_items_action const&) = default;
};

// The position must lie inside the timeline ("out of range" otherwise).
struct replace_timeline_item_action
{
    std::uint64_t position = 0;
    section_id section;

    friend bool operator==(replace_timeline_item_action const&,
                           replace_timeline_item_action const&) = default;
};

// Keeps the ids up to and including the position and appends the section.
struct replace_timeline_items_after_action
{
    std::uint64_t position = 0;
    section_id section;

    friend bool operator==(replace_timeline_items_after_action const&,
                           replace_timeline_items_after_action const&) = default;
};

struct remove_timeline_item_action
{
    std::uint64_t position = 0;

    friend bool operator==(remove_timeline_item_action const&,
                           remove_timeline_item_action const&) = default;
};

// `to` names the gap before which the item lands, counted before the move.
struct move_timeline_item_action
{
    std::uint64_t from = 0;
    std::uint64_t to = 0;

    friend bool operator==(move_timeline_item_action const&,
                           move_timeline_item_action const&) = default;
};

// The items at `positions` move, in their order, as one block to `target`,
// counted in the timeline without them.
struct move_timeline_items_action
{
    std::uint64_t target = 0;
    persist::set<std::uint64_t> positions;

    friend bool operator==(move_timeline_items_action const&,
                           move_timeline_items_action const&) = default;
};

struct clear_timeline_action
{
    friend bool operator==(clear_timeline_action const&, clear_timeline_action const&) = default;
};

struct change_timeline_action
{
    timeline sections;

    friend bool operator==(change_timeline_action const&, change_timeline_action const&) = default;
};

// Drops the ids that name no section of the arrangement.
struct cleanup_timeline_action
{
    friend bool operator==(cleanup_timeline_action const&,
                           cleanup_timeline_action const&) = default;
};

using timeline_action = std::variant<add_timeline_item_action,
                                     add_timeline_items_action,
                                     replace_timeline_item_action,
                                     replace_timeline_items_after_action,
                                     remove_timeline_item_action,
                                     move_timeline_item_action,
                                     move_timeline_items_action,
                                     clear_timeline_action,
                                     change_timeline_action,
                                     cleanup_timeline_action>;

// The arrangement is read only by the clean-up. Throws std::out_of_range for a
// move from, or a replacement at, a position outside the timeline.
timeline update(timeline t, timeline_action const& action, arrangement const& a);

std::string describe(timeline_action const& action, arrangement const& a);

} // namespace zan::model
