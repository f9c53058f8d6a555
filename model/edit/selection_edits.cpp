/*
 * Runs one selection command on the arrangement and the editor and gives both back. `update`
 * dispatches on the action: the select commands and the steps only work out a new selection, while
 * moving, deleting and connecting go to functions that take the arrangement over. Three of the
 * select-all commands share a path: a span or the current picks become a run of timeline items,
 * `collect` gathers the regions of those items on the wanted tracks, and `chosen_or` decides
 * whether the result replaces the old selection. `describe` gives the text for the same set of
 * actions.
 */
#include "model/edit/selection_edits.hpp"

#include "model/arrangement/lookups.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/edit/section_list.hpp"
#include "model/edit/split_at.hpp"
#include "model/edit/take_regions.hpp"
#include "model/edit/time_range_edits.hpp"
#include "model/edit/track_selection_moves.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/timeline/expansion.hpp"
#include "model/timeline/timeline_pick.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace zan::model {

namespace {

using item_run = std::vector<std::size_t>;

// The items a span [from, to] in seconds touches: a start on an item edge
// belongs to the later item, an end on an edge to the earlier one.
item_run items_of_span(timeline_items const& items, double from, double to)
{
    // A start that falls in no item, as on an empty timeline, gives an empty run, and the callers
    // then keep their selection.
    auto const first = timeline_item_at(items, from);
    if (first == items.end())
        return {};
    auto const begin = static_cast<std::size_t>(first - items.begin());
    auto const last = timeline_item_at(items, to, { .inclusive_end = true });
    auto end = begin + 1;
    // With items 0-4, 4-8 and 8-12, a span from 2 to 8 gives the first two and one from 4 to 8
    // only the second. A cursor at 4 has equal ends and must skip this step: the inclusive lookup
    // would find the item before the edge and leave the run empty. An end beyond the last item
    // runs to the end of the list.
    if (from != to && last != first)
        end =
          last == items.end() ? items.size() : static_cast<std::size_t>(last - items.begin()) + 1;
    item_run run;
    for (auto i = begin; i < end; ++i)
        run.push_back(i);
    return run;
}

// Every region of the track that sounds in some part of the item.
void collect_item(arrangement const& a,
                  timeline_items const& items,
                  std::size_t item,
                  std::int64_t track,
                  pick_table& picks)
{
    // Limiting the walk to the item's own start and end yields picks for this occurrence of the
    // section only. The callback returns false so that the walk goes on past the first region
    // found.
    pick_timeline(a, items, track, items[item].start, items[item].end, [&](timeline_pick const& p) {
        // `insert` hands back the new table, so the result has to be assigned to keep the pick.
        picks = std::move(picks).insert(p);
        return false;
    });
}

// The collected picks as the new selection; finding none keeps the old one.
selection chosen_or(pick_table picks, selection current)
{
    if (picks.empty())
        return current;
    return region_selection{ std::move(picks) };
}

// Positions in the track order of the selected tracks. Ids that no track answers to come back
// negative from `find_track` and are left out.
std::vector<std::int64_t> selected_track_positions(arrangement const& a, selection const& current)
{
    std::vector<std::int64_t> positions;
    for (auto const& id : track_selection(current))
        if (auto const p = find_track(a, id); p >= 0)
            positions.push_back(p);
    return positions;
}

// Every position in the track order, whatever is selected.
std::vector<std::int64_t> all_track_positions(arrangement const& a)
{
    std::vector<std::int64_t> positions;
    for (std::size_t i = 0; i < a.track_order.size(); ++i)
        positions.push_back(static_cast<std::int64_t>(i));
    return positions;
}

// Gathers the regions of each item in the run on each of the tracks. An empty run or an empty
// track list finds nothing, so `current` comes back unchanged.
selection collect(arrangement const& a,
                  timeline_items const& items,
                  item_run const& run,
                  std::vector<std::int64_t> const& tracks,
                  selection const& current)
{
    pick_table picks;
    for (auto const item : run)
        for (auto const track : tracks)
            collect_item(a, items, item, track, picks);
    return chosen_or(std::move(picks), current);
}

// Takes the time range of the selection, widens it to whole items and collects there on the
// selected tracks. Regions outside the range are therefore chosen too when they share an item with
// it.
selection select_on_current_track(arrangement const& a, editor const& e)
{
    auto const& items = e.timeline.items;
    auto const [from, to] = time_range(items, e.selection);
    return collect(a,
                   items,
                   items_of_span(items, from, to),
                   selected_track_positions(a, e.selection),
                   e.selection);
}

selection select_on_current_track_from_timeline(arrangement const& a, editor const& e)
{
    auto const& items = e.timeline.items;
    // Without this check `items[0]` and `size() - 1` below would reach outside an empty list.
    if (items.empty())
        return e.selection;
    // The span from the first item's start to the last item's end makes the run cover the whole
    // timeline, so only the track list limits the result.
    return collect(a,
                   items,
                   items_of_span(items, items[0].start, items[items.size() - 1].end),
                   selected_track_positions(a, e.selection),
                   e.selection);
}

// Works on all tracks, unlike the current-track commands; the selection only decides which items
// are searched.
selection select_in_current_section(arrangement const& a, editor const& e)
{
    auto const& items = e.timeline.items;
    auto const run = std::visit(overloaded{
                                  [&](cursor const& c) {
                                      auto const t = c.time.to_seconds(items);
                                      // Equal ends ask for the single item under the cursor, the
                                      // later one when it sits on an edge.
                                      return items_of_span(items, t, t);
                                  },
                                  [&](time_selection const&) {
                                      auto const [from, to] = time_range(items, e.selection);
                                      return items_of_span(items, from, to);
                                  },
                                  [&](region_selection const& r) {
                                      item_run run;
                                      // Picks whose item index lies beyond the current timeline
                                      // are skipped, as `collect_item` indexes the items directly.
                                      // Two picks in one item list it twice, which only repeats
                                      // the same inserts.
                                      for (auto const& p : r.regions)
                                          if (p.item_index < items.size())
                                              run.push_back(static_cast<std::size_t>(p.item_index));
                                      return run;
                                  },
                                },
                                e.selection);
    return collect(a, items, run, all_track_positions(a), e.selection);
}

selection select_on_timeline(arrangement const& a, editor const& e)
{
    auto const& items = e.timeline.items;
    pick_table picks;
    auto const length = timeline_length(items);
    // One walk per track over the full length is enough here, since no item has to be left out.
    for (auto const track : all_track_positions(a))
        pick_timeline(a, items, track, 0.0, length, [&](timeline_pick const& p) {
            picks = std::move(picks).insert(p);
            return false;
        });
    return chosen_or(std::move(picks), e.selection);
}

// A time selection from `start` to `end` with its anchor at the start; a
// region selection stays.
selection time_selection_over(arrangement const& a,
                              selection const& current,
                              time_pos const& start,
                              time_pos const& end)
{
    // The tracks carry over from the current selection, so only the time range changes. With the
    // anchor at the start, a later extending step moves the end.
    auto const tracks = track_selection(current);
    return time_selection{ tracks, start, end, start, find_first_track(a, tracks) };
}

selection select_to_start(arrangement const& a, editor const& e)
{
    // The default `time_pos` stands for the timeline start. A cursor at 3 s gives 0 to 3, and a
    // selection from 3 to 5 gives 0 to 5, keeping its end.
    return std::visit(
      overloaded{
        [&](cursor const& c) { return time_selection_over(a, e.selection, {}, c.time); },
        [&](time_selection const& t) { return time_selection_over(a, e.selection, {}, t.end); },
        [&](region_selection const&) { return e.selection; },
      },
      e.selection);
}

selection select_to_end(arrangement const& a, editor const& e)
{
    // The end takes in the overhangs, unlike the plain timeline length used by
    // `select_on_timeline`. A selection from 3 to 5 keeps its start at 3 and has its end moved
    // here.
    auto const end = timeline_end_with_overhangs_pos(e.timeline.items);
    return std::visit(
      overloaded{
        [&](cursor const& c) { return time_selection_over(a, e.selection, c.time, end); },
        [&](time_selection const& t) { return time_selection_over(a, e.selection, t.start, end); },
        [&](region_selection const&) { return e.selection; },
      },
      e.selection);
}

// Turns the selected timeline positions, in sorted order, into section ids and links each to the
// next. They need not be adjacent: positions 1, 2 and 4 link 1 to 2 and 2 to 4. A single section
// links nothing.
arrangement connect_selection(arrangement a, editor const& e)
{
    persist::flex_vector<section_id> path;
    for (auto const index : sorted_section_selection(e.selection, e.timeline))
        path = std::move(path).push_back(a.timeline.at(static_cast<std::size_t>(index)));
    return make_path_in_graph_for_sections(std::move(a), path);
}

std::pair<arrangement, editor> delete_selection(arrangement a,
                                                editor e,
                                                delete_selection_action const& action)
{
    // A copy, not a reference into `e`: the branches below move `e` away while still using the
    // tracks and regions of the visited selection.
    auto const current = action.selection ? *action.selection : e.selection;
    auto const& items = e.timeline.items;
    return std::visit(
      overloaded{
        [&](cursor const& c) {
            // `items` refers into `e`, so the time has to be read before `e` is moved in the next
            // statement.
            auto const t = c.time.to_seconds(items);
            return split_at(std::move(a), std::move(e), c.tracks, t, true);
        },
        [&](time_selection const& t) {
            auto const [from, to] = time_range(items, current);
            // Only the arrangement changes here; the editor goes back with the selection it had,
            // even when the action brought its own.
            a = delete_time(std::move(a), e, t.tracks, from, to);
            return std::pair{ std::move(a), std::move(e) };
        },
        [&](region_selection const& r) { return delete_regions(std::move(a), std::move(e), r); },
      },
      current);
}

} // namespace

std::pair<arrangement, editor> delete_regions(arrangement a,
                                              editor e,
                                              region_selection const& chosen)
{
    // Nothing chosen means nothing to cut, and the editor's selection stays instead of being
    // replaced by the cut's.
    if (chosen.regions.empty())
        return { std::move(a), std::move(e) };
    // The cut reads the timeline still held by `e`, which is moved only in the return.
    auto cut = cut_regions(std::move(a), chosen, e.timeline);
    e.selection = std::move(cut.selection);
    return { std::move(cut.arrangement), std::move(e) };
}

std::pair<arrangement, editor> update(arrangement a, editor e, edit_selection_action const& action)
{
    // Moves `a` and `e` out, so it may run once per update. The new selection is passed by value
    // and is complete before the call, which lets the branches read `a` and `e` while working it
    // out.
    auto with_selection = [&](selection s) {
        e.selection = std::move(s);
        return std::pair{ std::move(a), std::move(e) };
    };
    return std::visit(
      overloaded{
        [&](move_track_selection_action const& x) {
            return move_track_selection(std::move(a), std::move(e), x.position);
        },
        [&](move_selection_action const& x) {
            return move_selection(std::move(a), std::move(e), x);
        },
        [&](delete_selection_action const& x) {
            return delete_selection(std::move(a), std::move(e), x);
        },
        [&](select_all_regions_on_current_track const&) {
            return with_selection(select_on_current_track(a, e));
        },
        [&](select_all_regions_on_current_track_from_current_timeline_action const&) {
            return with_selection(select_on_current_track_from_timeline(a, e));
        },
        [&](select_all_regions_in_current_section const&) {
            return with_selection(select_in_current_section(a, e));
        },
        [&](select_all_regions_on_current_timeline const&) {
            return with_selection(select_on_timeline(a, e));
        },
        [&](select_to_timeline_start_action const&) {
            return with_selection(select_to_start(a, e));
        },
        [&](select_to_timeline_end_action const&) { return with_selection(select_to_end(a, e)); },
        [&](selection_move_up_action const& x) {
            return with_selection(move_to_previous_track(a, e.timeline, e.selection, x.extend));
        },
        [&](selection_move_down_action const& x) {
            return with_selection(move_to_next_track(a, e.timeline, e.selection, x.extend));
        },
        [&](selection_move_previous_action const& x) {
            return with_selection(move_to_previous_boundary(a, e.timeline, e.selection, x.extend));
        },
        [&](selection_move_next_action const& x) {
            return with_selection(move_to_next_boundary(a, e.timeline, e.selection, x.extend));
        },
        [&](connect_selection_action const&) {
            // `connect_selection` only reads the editor, so the selection stays and the same
            // sections can be connected again.
            a = connect_selection(std::move(a), e);
            return std::pair{ std::move(a), std::move(e) };
        },
      },
      action);
}

std::string describe(edit_selection_action const& action, arrangement const&)
{
    // As in `update`, every action in the variant needs its own branch, or the visit does not
    // compile. The arrangement is not used for the text.
    return std::visit(
      overloaded{
        [](move_track_selection_action const& x) {
            return fmt::format("Move track selection to position {}", x.position);
        },
        [](move_selection_action const& x) {
            // The distance is shown without direction: a drag from 5.0 to 3.5 reads "Move
            // selection by 1.50s". A change of track is not mentioned.
            return fmt::format("Move selection by {:.2f}s", std::abs(x.to_time - x.from_time));
        },
        [](delete_selection_action const&) { return std::string{ "Delete or split selection" }; },
        [](select_all_regions_on_current_track const&) {
            return std::string{ "Select all regions on current track" };
        },
        [](select_all_regions_on_current_track_from_current_timeline_action const&) {
            return std::string{ "Select all regions on current track from current timeline" };
        },
        [](select_all_regions_in_current_section const&) {
            return std::string{ "Select all regions in current section" };
        },
        [](select_all_regions_on_current_timeline const&) {
            return std::string{ "Select all regions on current timeline" };
        },
        [](select_to_timeline_start_action const&) {
            return std::string{ "Select to timeline start" };
        },
        [](select_to_timeline_end_action const&) {
            return std::string{ "Select to timeline end" };
        },
        [](selection_move_up_action const&) { return std::string{ "Selection move up" }; },
        [](selection_move_down_action const&) { return std::string{ "Selection move down" }; },
        [](selection_move_previous_action const&) {
            return std::string{ "Selection move previous" };
        },
        [](selection_move_next_action const&) { return std::string{ "Selection move next" }; },
        [](connect_selection_action const&) {
            return std::string{ "Connect selection to current form" };
        },
      },
      action);
}

} // namespace zan::model
