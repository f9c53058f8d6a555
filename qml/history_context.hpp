#pragma once

#include "lib/flux/context.hpp"
#include "model/app/history.hpp"
#include "model/app/preview_action.hpp"
#include "model/app/status.hpp"

namespace zan::qml {

// What the editing objects dispatch: the history's actions (the edits and
// the editor's own among them), the preview and the preview's reset. Narrower
// than the composer's actions, so that their files need not build the whole
// action type.
using history_context = flux::context<
  flux::actions<model::history_action, model::preview_action, model::status_action>>;

} // namespace zan::qml
