#pragma once

#include "lib/persist/box.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/ids.hpp"
#include "model/editor/clipboard.hpp"
#include "model/editor/editor.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

// Splitting, copying, cutting, pasting and duplicating material. Copies keep
// a snapshot of the whole state on the clipboard; pasting takes the selected
// material out of a snapshot with fresh ids drawn from the target.
namespace zan::model {

struct split_action
{
    model::track_id track_id;
    double time = 0.0;
    bool no_snap = false;
    friend bool operator==(split_action const&, split_action const&) = default;
};

struct copy_action
{
    friend bool operator==(copy_action const&, copy_action const&) = default;
};

struct cut_action
{
    friend bool operator==(cut_action const&, cut_action const&) = default;
};

// Without an item, the clipboard's current one. The item is boxed: an item
// holds a whole arrangement, and every history entry that records an edit
// keeps a copy of it.
struct paste_action
{
    std::optional<persist::box<clipboard_item>> item;
    friend bool operator==(paste_action const&, paste_action const&) = default;
};

struct duplicate_action
{
    std::uint64_t repetitions = 0;
    friend bool operator==(duplicate_action const&, duplicate_action const&) = default;
};

struct duplicate_to_fill_section_action
{
    friend bool operator==(duplicate_to_fill_section_action const&,
                           duplicate_to_fill_section_action const&) = default;
};

struct duplicate_to_fill_timeline_action
{
    bool prevent_regions_overlap = false;
    friend bool operator==(duplicate_to_fill_timeline_action const&,
                           duplicate_to_fill_timeline_action const&) = default;
};

struct paste_at_action
{
    std::int64_t track_index = 0;
    double time = 0.0;
    std::optional<persist::box<clipboard_item>> item; // boxed as in paste_action
    friend bool operator==(paste_at_action const&, paste_at_action const&) = default;
};

using edit_clipboard_action = std::variant<split_action,
                                           copy_action,
                                           cut_action,
                                           paste_action,
                                           duplicate_action,
                                           duplicate_to_fill_section_action,
                                           duplicate_to_fill_timeline_action,
                                           paste_at_action>;

// `now` stamps the clipboard items that copy and cut add. Throws
// std::runtime_error ("bad region pick!!!") for a stale region pick; the
// inputs stay as they were.
std::pair<arrangement, editor> update(arrangement a,
                                      editor e,
                                      edit_clipboard_action const& action,
                                      clipboard_time now);
std::string describe(edit_clipboard_action const& action, arrangement const& a);

} // namespace zan::model
