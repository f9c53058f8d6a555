#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/ids.hpp"

namespace zan::model {

// Sets the section's length to where the last region of its longest-reaching
// lane ends (raw length at the section's tempo); a section without regions,
// or an unknown id, stays as it is.
arrangement fit_section_to_contents(arrangement a, section_id const& id);

} // namespace zan::model
