#pragma once

#include "model/app_state/audio_cache.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/arrangement_action.hpp"
#include "model/edit/clipboard_edits.hpp"
#include "model/edit/edit_regions.hpp"
#include "model/edit/edit_sections.hpp"
#include "model/edit/edit_selected_sections.hpp"
#include "model/edit/edit_timeline.hpp"
#include "model/edit/edit_tracks.hpp"
#include "model/edit/selection_edits.hpp"
#include "model/editor/clipboard.hpp"
#include "model/editor/editor.hpp"

#include <string>
#include <utility>
#include <variant>

// Every change a user makes to a document in the composer. The order of the
// families is part of the type: recorded edits are compared and dispatched
// by it.
namespace zan::model {

using edit_action = std::variant<arrangement_action,
                                 edit_regions_action,
                                 edit_selected_sections_action,
                                 edit_selection_action,
                                 edit_clipboard_action,
                                 edit_tracks_action,
                                 edit_sections_action,
                                 edit_timeline_action>;

// Applies one edit to copies of the inputs, then brings the editor in line
// with the new arrangement, also when the edit changed nothing. Errors of
// the families pass through; the inputs stay as they were.
std::pair<arrangement, editor> update(arrangement a,
                                      editor e,
                                      edit_action const& action,
                                      audio_cache const& cache,
                                      clipboard_time time);

// The undo text; `a` is the arrangement recorded after the edit.
std::string describe(edit_action const& action, arrangement const& a);

} // namespace zan::model
