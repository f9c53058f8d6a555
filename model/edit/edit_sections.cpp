/*
 * Edits whole sections in the timeline and in the section order. Timeline positions and section
 * ids are separate: one section can stand at several positions, so handlers that work on sections
 * turn the editor's selected positions into ids first. Moving, adding and joining go through
 * update_timeline_and_selection, which receives the timeline change and the matching selection
 * together, so that the new or moved items end up selected. Fitting and reordering change the
 * arrangement only.
 */
#include "model/edit/edit_sections.hpp"

#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/move_selected_items.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/arrangement/timeline_action.hpp"
#include "model/edit/create_section.hpp"
#include "model/edit/duplicate_sections.hpp"
#include "model/edit/fit_sections.hpp"
#include "model/edit/join_sections.hpp"
#include "model/edit/section_list.hpp"
#include "model/edit/split_section.hpp"
#include "model/editor/selection_action.hpp"
#include "model/editor/selection_queries.hpp"

#include <stdexcept>

namespace zan::model {
namespace {

std::pair<arrangement, editor> move_sections(arrangement a, editor e, move_sections_action const& x)
{
    // Nothing to do for a drop on the item itself or on one of the moved ones, or without items;
    // the last case would also make the size minus 1 below wrap.
    if (x.from_index == x.to_index || x.indices.empty() || x.indices.count(x.to_index))
        return { std::move(a), std::move(e) };
    if (!x.copy) {
        // The moved items before the drop gap shorten the list in front of
        // it, whichever way the pressed item travels; the ones after it
        // do not.
        auto target = x.to_index;
        // With items 1 and 2 dropped at 5, both lie before 5 and target becomes 3. They then
        // occupy 3 to 4, which is the inclusive range to select.
        for (auto const i : x.indices)
            if (i < x.to_index)
                --target;
        auto const last = target + x.indices.size() - 1;
        return update_timeline_and_selection(std::move(a),
                                             std::move(e),
                                             move_timeline_items_action{ target, x.indices },
                                             select_timeline_items_action{ target, last });
    }
    persist::flex_vector<std::size_t> positions;
    for (auto const i : x.indices)
        positions = std::move(positions).push_back(static_cast<std::size_t>(i));
    auto [copied, ids] = duplicate_sections(std::move(a), e.timeline, positions, true);
    // Without copies there is nothing to insert, and the last index below would fall before
    // x.to_index.
    if (ids.empty())
        return { std::move(copied), std::move(e) };
    // Copying takes nothing out of the timeline, so the drop index needs no lowering: two copies
    // dropped at 5 fill 5 and 6.
    auto const last = x.to_index + ids.size() - 1;
    timeline added;
    for (auto const& id : ids)
        added = std::move(added).push_back(id);
    return update_timeline_and_selection(std::move(copied),
                                         std::move(e),
                                         add_timeline_items_action{ x.to_index, added },
                                         select_timeline_items_action{ x.to_index, last });
}

// The new section goes after the last selected item, or at the end when none is selected. With
// items 1 and 3 selected, the reference is item 3 and the new item gets position 4; in the section
// order it follows the reference's section. With no selection and an empty timeline, reference
// stays empty and no transition is set.
std::pair<arrangement, editor> add_section(arrangement a, editor e, add_new_section_action const& x)
{
    auto const selected = sorted_section_selection(e.selection, e.timeline);
    section_id reference;
    std::uint64_t at_item = 0;
    std::uint64_t at_order = a.section_order.size();
    if (!selected.empty()) {
        auto const last = selected.back();
        if (last >= a.timeline.size())
            throw std::out_of_range("out of range");
        reference = a.timeline[last];
        at_item = last + 1;
        at_order = section_position(a.section_order, reference) + 1;
    } else if (!a.timeline.empty()) {
        reference = a.timeline.back();
        at_item = a.timeline.size();
    }
    a = update(std::move(a), arrangement_action{ add_section_action{ at_order } });
    // update returns only the arrangement, so the new id is read back from the place asked for,
    // held to the last index; this needs the section order to be non-empty by then.
    auto const added =
      a.section_order[std::min<std::uint64_t>(at_order, a.section_order.size() - 1)];
    std::tie(a, e) = update_timeline_and_selection(std::move(a),
                                                   std::move(e),
                                                   add_timeline_item_action{ at_item, added },
                                                   select_timeline_item_action{ at_item });
    if (x.should_link_in_matrix && reference != section_id{}) {
        a = update(std::move(a),
                   arrangement_action{ current_form_action{
                     change_section_probability_action{ reference, added, 100.0f } } });
    }
    return { std::move(a), std::move(e) };
}

std::pair<arrangement, editor> join_selected(arrangement a, editor e)
{
    auto const selected = sorted_section_selection(e.selection, e.timeline);
    if (selected.size() < 2)
        return { std::move(a), std::move(e) };
    auto [joined, id] = join_sections(std::move(a), selected);
    // selected is sorted, so back is the rightmost: items 2 and 4 put the joined section at 5. The
    // sources are not taken out of the timeline here.
    auto const at = selected.back() + 1;
    return update_timeline_and_selection(std::move(joined),
                                         std::move(e),
                                         add_timeline_item_action{ at, id },
                                         select_timeline_item_action{ at });
}

arrangement fit_selected(arrangement a, editor const& e)
{
    for (auto const p : section_selection(e.selection, e.timeline)) {
        if (p >= a.timeline.size())
            throw std::out_of_range("out of range");
        auto const id = a.timeline[p];
        a = fit_section_to_contents(std::move(a), id);
    }
    return a;
}

arrangement reorder_sections(arrangement a, editor const& e, reorder_sections_action const& x)
{
    if (x.from_index >= a.section_order.size())
        throw std::runtime_error("bad section index!");
    persist::set<section_id> chosen;
    for (auto const p : section_selection(e.selection, e.timeline)) {
        if (p < e.timeline.ids.size())
            chosen = std::move(chosen).insert(e.timeline.ids[p]);
    }
    auto const dragged = a.section_order[x.from_index];
    // A dragged section outside the selection moves alone: with A and B chosen, dragging C moves
    // only C, while dragging B moves both.
    if (!chosen.count(dragged))
        chosen = persist::set<section_id>{}.insert(dragged);
    a.section_order = move_selected_items_to_position(chosen, x.to_index, a.section_order);
    return a;
}

} // namespace

std::pair<arrangement, editor> update(arrangement a, editor e, edit_sections_action action)
{
    return std::visit(
      overloaded{
        [&](move_sections_action const& x) { return move_sections(std::move(a), std::move(e), x); },
        [&](add_new_section_action const& x) { return add_section(std::move(a), std::move(e), x); },
        [&](split_section_action const&) {
            // Braces fix the order from left to right, so split_section reads e before it is moved
            // into the pair; the two similar returns below rely on this too.
            return std::pair{ split_section(std::move(a), e), std::move(e) };
        },
        [&](join_sections_action const&) { return join_selected(std::move(a), std::move(e)); },
        [&](reorder_sections_action const& x) {
            return std::pair{ reorder_sections(std::move(a), e, x), std::move(e) };
        },
        [&](fit_sections_to_contents_action const&) {
            return std::pair{ fit_selected(std::move(a), e), std::move(e) };
        },
        [&](create_section_from_selection_action const&) {
            return create_section_from_selection(std::move(a), std::move(e));
        },
      },
      action);
}

std::string describe(edit_sections_action const& action, arrangement const& /*a*/)
{
    // Each lambda gives a char const*, the one type visit needs, and the string is made on return.
    return std::visit(
      overloaded{
        [](move_sections_action const&) { return "Move sections"; },
        [](split_section_action const&) { return "Split section"; },
        [](join_sections_action const&) { return "Join sections"; },
        [](add_new_section_action const&) { return "Add section"; },
        [](reorder_sections_action const&) { return "Reorder sections"; },
        [](create_section_from_selection_action const&) { return "Create section from selection"; },
        [](fit_sections_to_contents_action const&) { return "Fit section to contents"; },
      },
      action);
}

} // namespace zan::model
