/*
 * Looks up positions in section lists, changes the arrangement's list together with the editor
 * state that depends on it, and links neighbouring sections in the current form.
 */
#include "model/edit/section_list.hpp"

#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/form_action.hpp"

namespace zan::model {

std::size_t section_position(persist::flex_vector<section_id> const& ids, section_id const& id)
{
    std::size_t i = 0;
    for (auto const& x : ids) {
        if (x == id)
            return i;
        ++i;
    }
    // Three ids without a match give 2; an empty list wraps round, and the caller's + 1 brings it
    // back to 0.
    return ids.size() - 1;
}

std::pair<arrangement, editor> update_timeline_and_selection(arrangement a,
                                                             editor e,
                                                             timeline_action timeline_change,
                                                             selection_action selection_change)
{
    auto changed = update(a.timeline, timeline_change, a);
    if (changed == a.timeline)
        return { std::move(a), std::move(e) };
    // The order matters: the editor's timeline is rebuilt from the new list, and the selection
    // change then reads that rebuilt timeline.
    a.timeline = std::move(changed);
    e.timeline = update(std::move(e.timeline), update_timeline_state_action{}, a);
    e.selection = update(std::move(e.selection), selection_change, a, e.timeline, e.view);
    return { std::move(a), std::move(e) };
}

arrangement make_path_in_graph_for_sections(arrangement a,
                                            persist::flex_vector<section_id> const& ids)
{
    // Written as `i + 1 < size` because `size - 1` would wrap on an empty list. Three ids set two
    // transitions, a single id none.
    for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
        a = update(std::move(a),
                   arrangement_action{ current_form_action{
                     change_section_probability_action{ ids[i], ids[i + 1], 100.0f } } });
    }
    return a;
}

} // namespace zan::model
