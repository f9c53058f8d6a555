/*
 * Carries out the edits of the timeline header: cutting selected regions at section boundaries,
 * linking neighbours in the form, inserting or replacing list entries, and dragging a section's
 * length. Arrangement and editor come in by value and go back as a pair, so the selection or
 * scroll position follows the change in the same step. Indices and section ids that an edit names
 * are looked up before it is applied, and a bad one ends the edit with an exception.
 */
#include "model/edit/edit_timeline.hpp"

#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/arrangement/timeline_action.hpp"
#include "model/edit/section_list.hpp"
#include "model/edit/split_by_sections.hpp"
#include "model/editor/selection_action.hpp"
#include "model/editor/view_transform.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zan::model {
namespace {

// Acts on a region selection with at least one pick; a cursor or time selection comes back
// unchanged.
std::pair<arrangement, editor> split_selected(arrangement a, editor e)
{
    // `chosen` points into `e.selection`, so `e` must not be moved from until the split is done.
    auto const* chosen = std::get_if<region_selection>(&e.selection);
    if (!chosen || chosen->regions.empty())
        return { std::move(a), std::move(e) };
    a = split_regions_by_sections(std::move(a), e, chosen->regions);
    return { std::move(a), std::move(e) };
}

// The length belongs to the section and not to the item, so each occurrence on the timeline
// changes with it.
std::pair<arrangement, editor> change_duration(arrangement a,
                                               editor e,
                                               change_timeline_section_duration_action const& x)
{
    // The header hands over any double; a length that is not a number, or
    // an endless or negative one, would make the section unplayable.
    if (!std::isfinite(x.duration) || x.duration < 0.0)
        throw std::invalid_argument("invalid section duration");
    // These are the items as generated before the edit; the timeline is not generated anew here,
    // so ids and tempos below are the earlier ones.
    auto const& items = e.timeline.items;
    if (x.index >= items.size())
        throw std::out_of_range("index out of range");
    auto const& item = items[x.index];
    // Has to be read before the update replaces the section, or the difference below would be
    // zero.
    auto const old = a.sections.at(item.section_id).duration;
    a = update(std::move(a),
               arrangement_action{
                 section_edit{ item.section_id, change_section_duration_action{ x.duration } } });

    // Earlier occurrences of the section grow or shrink with it; the scroll
    // moves by as much so that the edited one stays where it is on screen.
    std::uint64_t count = 0;
    // Counts earlier occurrences alone: the edited item's own growth happens to the right of its
    // start and needs no scrolling.
    for (std::uint64_t i = 0; i < x.index; ++i)
        if (items[i].section_id == item.section_id)
            ++count;
    // Beats to seconds. Going from 8 to 12 beats at 120 bpm gives 4 / 120 * 60 = 2 seconds, so two
    // earlier occurrences push the item 4 seconds to the right.
    auto const per_occurrence = (x.duration - old) / item.bpm * 60.0;
    auto const shift =
      view_transform{ e.view, view_port{} }.width_of(static_cast<double>(count) * per_occurrence);
    // The shift is negative when the section shrinks. The offset stops at 0, so close to the
    // timeline's start the item can still move on screen.
    e.view.offset_x = std::max(0.0, e.view.offset_x + shift);
    return { std::move(a), std::move(e) };
}

// The list must not name a section that does not exist.
void require_section(arrangement const& a, section_id const& id)
{
    // The lookup is made for its exception; the section found is not needed.
    static_cast<void>(a.sections.at(id));
}

} // namespace

std::pair<arrangement, editor> update(arrangement a, editor e, edit_timeline_action action)
{
    return std::visit(
      overloaded{
        [&](split_selected_regions_by_sections_action const&) {
            return split_selected(std::move(a), std::move(e));
        },
        [&](connect_current_timeline_action const&) {
            // Copied beforehand because the call moves `a`, and the order in which arguments are
            // evaluated is not fixed.
            auto const list = a.timeline;
            return std::pair{ make_path_in_graph_for_sections(std::move(a), list), std::move(e) };
        },
        [&](add_and_select_timeline_item_action const& x) {
            require_section(a, x.id);
            // An absent index appends, so the new item's position is the size before the
            // insertion: 3 for a list of three. It is read while `a` is still whole.
            auto const position = x.index.value_or(a.timeline.size());
            return update_timeline_and_selection(std::move(a),
                                                 std::move(e),
                                                 add_timeline_item_action{ x.index, x.id },
                                                 select_timeline_item_action{ position });
        },
        [&](replace_and_select_timeline_item_action const& x) {
            require_section(a, x.id);
            // Replacing keeps the list's length, so the new entry is selected at the index it was
            // given.
            return update_timeline_and_selection(std::move(a),
                                                 std::move(e),
                                                 replace_timeline_item_action{ x.index, x.id },
                                                 select_timeline_item_action{ x.index });
        },
        [&](change_timeline_section_duration_action const& x) {
            return change_duration(std::move(a), std::move(e), x);
        },
      },
      action);
}

std::string describe(edit_timeline_action const& action, arrangement const& /*a*/)
{
    // Each branch returns a literal, so the visit yields a char pointer that becomes a string on
    // return.
    return std::visit(
      overloaded{
        [](split_selected_regions_by_sections_action const&) {
            return "Split selected regions by sections";
        },
        [](connect_current_timeline_action const&) { return "Connect current timeline"; },
        [](add_and_select_timeline_item_action const&) {
            return "Add and select section in timeline";
        },
        [](replace_and_select_timeline_item_action const&) {
            return "Replace and select section in timeline";
        },
        [](change_timeline_section_duration_action const&) { return "Change section duration"; },
      },
      action);
}

} // namespace zan::model
