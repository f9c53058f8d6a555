#pragma once

#include "lib/persist/vector.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/record_fields.hpp"
#include "model/editor/selection.hpp"
#include "model/timeline/timeline_state.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace zan::model {

using clipboard_time =
  std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

// The whole state at copy time; material is taken out of it only when
// pasted. Everything is shared with the state it was taken from.
struct clipboard_item
{
    model::arrangement arrangement;
    timeline_state timeline; // the selection's positions refer to its items
    model::selection selection;
    clipboard_time copied_at{}; // zero for items made internally

    static constexpr auto fields()
    {
        return field_list{ field("arrangement", &clipboard_item::arrangement),
                           field("timeline", &clipboard_item::timeline),
                           field("selection", &clipboard_item::selection),
                           field("copied_at", &clipboard_item::copied_at) };
    }
    friend bool operator==(clipboard_item const& a, clipboard_item const& b)
    {
        return fields_equal(a, b);
    }
};

// Every copy, oldest first, and the one that pasting uses.
struct clipboard
{
    persist::vector<clipboard_item> items;
    std::uint64_t position = 0;

    static constexpr auto fields()
    {
        return field_list{ field("items", &clipboard::items),
                           field("position", &clipboard::position) };
    }
    friend bool operator==(clipboard const& a, clipboard const& b) { return fields_equal(a, b); }
};

struct add_to_clipboard_action
{
    clipboard_item item;
};

struct select_clipboard_action
{
    std::uint64_t index = 0;
};

using clipboard_action = std::variant<add_to_clipboard_action, select_clipboard_action>;

// Copying the last or the current state again adds nothing; any other copy
// is appended and becomes current. An index past the end is ignored.
clipboard update(clipboard c, clipboard_action action);

std::optional<clipboard_item> current_clipboard_item(clipboard const& c);

// "Empty selection", "1.50s time on 3 tracks", "4 regions".
std::string describe(clipboard_item const& item);

} // namespace zan::model
