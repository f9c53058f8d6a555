#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/edit/edit.hpp"
#include "model/editor/editor.hpp"

#include <optional>

// The undo text of a drag tells the movement the pointer made, which the
// edit snaps and bounds: a region end dragged 0.25 s lands on the beat 0.5 s
// on. The history keeps each drag as it was made instead.
namespace zan::model {

// The edit with the pointer times of the movement it made, when they differ
// from those it was sent with: a selection move by its snapped offset, a
// region drag (start, end, audio, fades) by the change it made to the first
// selected region it kept. `before` and `e` are the state the edit was
// applied to, `after` the arrangement it made. None for every other edit,
// and for a fade reset, which has no movement.
std::optional<edit_action> applied_edit(edit_action const& edit,
                                        arrangement const& before,
                                        editor const& e,
                                        arrangement const& after);

} // namespace zan::model
