#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/editor/editor.hpp"

#include <optional>
#include <utility>
#include <variant>

namespace zan::model {

using preview_t = std::optional<std::pair<arrangement, editor>>;

// What the composer's interface is doing right now, apart from the document:
// never saved, never undone.
struct status
{
    // Shown instead of the history's current arrangement and editor.
    preview_t preview;
    bool playing = false;
    double viewport_width = 1024.0;
    double viewport_height = 768.0;
    bool disable_keep_selection_in_view = false;

    // Defaulted in status.cpp: compared by every reader of the status.
    friend bool operator==(const status&, const status&);
};

struct update_preview_status_action
{
    preview_t value;
};
struct update_playing_status_action
{
    bool value = false;
};
struct update_viewport_width_status_action
{
    double value = 0.0;
};
struct update_viewport_height_status_action
{
    double value = 0.0;
};
struct update_disable_keep_selection_in_view_status_action
{
    bool value = false;
};

using status_action = std::variant<update_preview_status_action,
                                   update_playing_status_action,
                                   update_viewport_width_status_action,
                                   update_viewport_height_status_action,
                                   update_disable_keep_selection_in_view_status_action>;

// Each action sets its own field as given, unchecked.
status update(status model, status_action action);

} // namespace zan::model
