#pragma once

#include "lib/persist/flex_vector.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/ids.hpp"
#include "model/arrangement/timeline_action.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/selection_action.hpp"

#include <cstddef>
#include <utility>

// Helpers over the arrangement's lists of section ids.
namespace zan::model {

// The index of the first occurrence of the id; for an absent id size - 1 in
// unsigned arithmetic, so that inserting at the result + 1 appends.
std::size_t section_position(persist::flex_vector<section_id> const& ids, section_id const& id);

// Changes the arrangement's own section list, the generated timeline with
// it, and then the selection on the new timeline. When the list stays as it
// was, nothing changes, the selection included.
std::pair<arrangement, editor> update_timeline_and_selection(arrangement a,
                                                             editor e,
                                                             timeline_action timeline_change,
                                                             selection_action selection_change);

// Sets the current form's transition weight between each pair of
// neighbouring ids to 100.
arrangement make_path_in_graph_for_sections(arrangement a,
                                            persist::flex_vector<section_id> const& ids);

} // namespace zan::model
