#pragma once

#include "model/arrangement/arrangement.hpp"
#include "model/edit/regions_in_transit.hpp"
#include "model/editor/editor.hpp"

#include <utility>

namespace zan::model {

// A new section as long as the selection (at the arrangement's tempo), after
// the item in which the selection ends, reached and left as that item's
// section is, holding the copied material at the selection's relative place.
// Nothing is made for less than 0.5 s or an empty timeline.
std::pair<arrangement, editor> create_section_from_selection(arrangement a,
                                                             editor e,
                                                             region_table const& regions,
                                                             pick_vector picks,
                                                             double start,
                                                             double end);

// Copies what the selection covers into a new section; a cursor makes none.
std::pair<arrangement, editor> create_section_from_selection(arrangement a, editor e);

} // namespace zan::model
