/*
 * Compares statuses field by field and applies one action to a status. The update works on its own
 * copy and returns it, so the caller's status changes only if the result is stored.
 */
#include "model/app/status.hpp"

#include "model/arrangement/overloaded.hpp"

namespace zan::model {

bool operator==(const status&, const status&) = default;

status update(status model, status_action action)
{
    // `action` is this function's own, so the preview can be moved out.
    std::visit(
      overloaded{ [&](update_preview_status_action& a) { model.preview = std::move(a.value); },
                  [&](update_playing_status_action& a) { model.playing = a.value; },
                  [&](update_viewport_width_status_action& a) { model.viewport_width = a.value; },
                  [&](update_viewport_height_status_action& a) { model.viewport_height = a.value; },
                  [&](update_disable_keep_selection_in_view_status_action& a) {
                      model.disable_keep_selection_in_view = a.value;
                  } },
      action);
    return model;
}

} // namespace zan::model
