#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/editor/editor.hpp"

#include <utility>

// Toggling the mute of the regions a selection covers.
namespace zan::model {

// Mutes what the selection covers (a time selection's range is split out of
// the regions), or unmutes it all when any of it is muted; the toggled
// regions become the selection. A cursor covers nothing.
std::pair<arrangement, editor> toggle_region_mute_selection(arrangement a, editor e);

} // namespace zan::model
