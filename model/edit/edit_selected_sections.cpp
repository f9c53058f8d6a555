/*
 * Applies an edit to the sections the selection covers by turning the editor's selection into
 * timeline positions and handing these to the arrangement's own update. Deleting and the tempo,
 * signature and lock changes each become a single arrangement action, while removing and
 * duplicating have helpers because they also rewrite the section list and the selection. Tempo and
 * signature are checked while the action is being built, so a rejected value throws before the
 * arrangement is changed.
 */
#include "model/edit/edit_selected_sections.hpp"

#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/lookups.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/arrangement/timeline_action.hpp"
#include "model/edit/duplicate_sections.hpp"
#include "model/edit/section_list.hpp"
#include "model/editor/selection_action.hpp"
#include "model/editor/selection_queries.hpp"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

namespace zan::model {
namespace {

// The copies go in as one block behind the last selected item, even when the selection has gaps,
// and then become the selection.
std::pair<arrangement, editor> duplicate_selected(arrangement a, editor e, bool link)
{
    // Without selected items there is no last one to insert behind, and sorted.back() below would
    // be undefined.
    auto const sorted = sorted_section_selection(e.selection, e.timeline);
    if (sorted.empty())
        return { std::move(a), std::move(e) };
    persist::flex_vector<std::size_t> positions;
    for (auto const p : sorted)
        positions = std::move(positions).push_back(static_cast<std::size_t>(p));
    // Copying comes first because the list entries added below are the ids it returns. Both
    // `e.timeline` and `positions` still describe the state before the insertion.
    auto [copied, ids] = duplicate_sections(std::move(a), e.timeline, positions, link);
    // With items 1 and 3 selected, `first` is 4; two returned ids are then selected as items 4 to
    // 5.
    auto const first = sorted.back() + 1;
    timeline added;
    for (auto const& id : ids)
        added = std::move(added).push_back(id);
    return update_timeline_and_selection(
      std::move(copied),
      std::move(e),
      add_timeline_items_action{ first, added },
      select_timeline_items_action{ first, first + ids.size() - 1 });
}

// Takes the entries off the section list and leaves `a.sections` untouched.
std::pair<arrangement, editor> remove_selected(arrangement a, editor e)
{
    auto const sorted = sorted_section_selection(e.selection, e.timeline);
    // Runs from the highest position down, so a removal does not shift those still to come: with 1
    // and 3 selected, removing 3 first leaves 1 where it was.
    for (auto p = sorted.size(); p-- > 0;) {
        // The list is moved out because the same call also reads `a`; the reset gives it a plainly
        // empty list to see instead of a moved-from one.
        auto list = std::move(a.timeline);
        a.timeline = {};
        a.timeline = update(std::move(list), remove_timeline_item_action{ sorted[p] }, a);
    }
    // The old selection was made on items that are now gone, so it is replaced by one without
    // picks.
    e.selection = region_selection{};
    return { std::move(a), std::move(e) };
}

// A tempo outside the offered range would make the sections that follow it
// unplayable or endless.
double checked_bpm(double v)
{
    if (!valid_bpm(v))
        throw std::invalid_argument("invalid bpm");
    return v;
}

// Returns its argument so that the check can stand inside the action's initializer; 4/4 passes,
// 0/4 and 4/0 throw.
signature checked_signature(signature s)
{
    if (s.beats_per_bar <= 0 || s.beat_unit <= 0)
        throw std::invalid_argument("invalid signature");
    return s;
}

} // namespace

std::pair<arrangement, editor> update(arrangement a, editor e, edit_selected_sections_action action)
{
    auto const positions = [&] { return section_selection(e.selection, e.timeline); };
    // Moves both `a` and `e` out, so a branch may call it once. Its argument is complete before
    // the body runs, which is why positions() can still read `e` there.
    auto apply = [&](arrangement_action const& x) -> std::pair<arrangement, editor> {
        return { update(std::move(a), x), std::move(e) };
    };
    return std::visit(
      overloaded{
        [&](delete_selected_sections_action const&) {
            return apply(delete_sections_action{ positions() });
        },
        [&](remove_selected_sections_action const&) {
            return remove_selected(std::move(a), std::move(e));
        },
        [&](duplicate_selected_sections_action const& x) {
            return duplicate_selected(std::move(a), std::move(e), x.should_link_in_matrix);
        },
        [&](change_selected_sections_bpm_action const& x) {
            // Braces evaluate left to right, so the tempo is checked before the selection is even
            // read.
            return apply(change_bpm_action{ checked_bpm(x.v), positions() });
        },
        [&](change_selected_sections_signature_action const& x) {
            return apply(change_signature_action{ checked_signature(x.signature), positions() });
        },
        [&](change_selected_sections_bpm_lock_action const& x) {
            return apply(change_bpm_lock_action{ x.lock, positions() });
        },
        [&](change_selected_sections_signature_lock_action const& x) {
            return apply(change_signature_lock_action{ x.lock, positions() });
        },
      },
      action);
}

std::string describe(edit_selected_sections_action const& action, arrangement const& /*a*/)
{
    // Supplies the part of the word before "ock": "L" gives "Lock", "Unl" gives "Unlock".
    auto const lock_word = [](bool lock) { return lock ? "L" : "Unl"; };
    return std::visit(
      overloaded{
        [](delete_selected_sections_action const&) -> std::string {
            // The return type is spelled out because std::visit needs the same type from each
            // branch, and a bare literal would yield a char pointer beside the strings of
            // fmt::format.
            return "Delete selected sections";
        },
        [](remove_selected_sections_action const&) -> std::string {
            return "Remove selected sections from timeline";
        },
        [](duplicate_selected_sections_action const&) -> std::string {
            return "Duplicate selected sections";
        },
        [](change_selected_sections_bpm_action const& x) {
            return fmt::format("Change bpm to {:.2f} bpm for current section selection", x.v);
        },
        [](change_selected_sections_signature_action const& x) {
            return fmt::format("Change time signature to {}/{} for current section selection",
                               x.signature.beats_per_bar,
                               x.signature.beat_unit);
        },
        [&](change_selected_sections_bpm_lock_action const& x) {
            return fmt::format("{}ock bpm for current section selection", lock_word(x.lock));
        },
        [&](change_selected_sections_signature_lock_action const& x) {
            return fmt::format("{}ock time signature for current section selection",
                               lock_word(x.lock));
        },
      },
      action);
}

} // namespace zan::model
