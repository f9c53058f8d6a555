#pragma once

#include "lib/persist/set.hpp"
#include "model/arrangement/ids.hpp"

namespace zan::model {

using track_set = persist::set<track_id>;

} // namespace zan::model
