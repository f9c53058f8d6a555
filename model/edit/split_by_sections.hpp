#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/region.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/selection.hpp"

#include <cstdint>

// Turning the tails of regions that sound past their section's end into
// material of the sections that follow on the arranged list. Both read the
// overhangs of the editor's generated timeline as they were before the edit.
namespace zan::model {

// Every picked region that sounds past the end of its item is cut there; its
// rest goes to the next sections. A region listed in several overhangs of
// one item is split once. Throws std::out_of_range("index out of range") for
// a picked item missing from the generated timeline or the arranged list.
arrangement split_regions_by_sections(arrangement a, editor const& e, pick_table const& picks);

// Cuts `r` (as its overhang carries it) at the end of item `index`, in place
// of the lane's region with its id, and puts the rest, with a new id, at
// beat 0 of the next arranged section, going on while it still sounds past
// that section's end. A region of the last generated item stays whole.
arrangement split_overhang(arrangement a,
                           editor const& e,
                           std::uint64_t index,
                           track_id const& track,
                           region const& r);

} // namespace zan::model
