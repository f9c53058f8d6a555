/*
 * Turns the material a selection covers into a new section and puts it on the timeline. The
 * one-argument-pair overload copies the material and measures the selection in seconds; the other
 * builds the section, enters it in the form, the section order and the timeline list, rebuilds the
 * editor's timeline, and only then places the regions. That order matters, because the regions
 * need the new section's item to land on. The selection finally moves along to the copies.
 */
#include "model/edit/create_section.hpp"

#include "model/arrangement/form_action.hpp"
#include "model/arrangement/lookups.hpp"
#include "model/arrangement/names.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/arrangement/timeline_action.hpp"
#include "model/edit/pick_order.hpp"
#include "model/edit/place_regions.hpp"
#include "model/edit/section_list.hpp"
#include "model/edit/take_regions.hpp"
#include "model/edit/time_range_edits.hpp"
#include "model/edit/track_selection_moves.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/timeline/time_pos.hpp"
#include "util/log.hpp"

#include <stdexcept>

namespace zan::model {

namespace {
constexpr double min_section_seconds = 0.5;
}

std::pair<arrangement, editor> create_section_from_selection(arrangement a,
                                                             editor e,
                                                             region_table const& regions,
                                                             pick_vector picks,
                                                             double start,
                                                             double end)
{
    // Drawn before the checks below, so the engine has advanced even when no section is made.
    auto const n = section_id::generate(a.generator);
    auto const name = find_new_section_name(a);
    auto const& items = e.timeline.items;
    if (end - start < min_section_seconds || items.empty())
        return { std::move(a), std::move(e) };
    // A selection ending past the last item counts as ending in it. Stepping back is valid because
    // an empty timeline has already returned.
    auto it = timeline_item_at(items, end);
    if (it == items.end())
        --it;
    auto const k = it.index();
    auto const item = *it;
    // Past the arranged list (items that playback appended) the new section
    // goes to the list's end, which the rebuilt timeline shows elsewhere.
    auto const listed = k < a.timeline.size();
    // With 5 items in the list, a selection ending in item 2 gives position 3, and one ending in
    // appended item 6 gives position 5.
    auto const position = listed ? k + 1 : a.timeline.size();
    auto const* found = a.sections.find(item.section_id);
    if (!found) {
        logging::warn("Couldn't find section with id {}", item.section_id);
        return { std::move(a), std::move(e) };
    }
    // The id is copied because the pointer leads into a.sections, which is moved from below.
    auto const s = found->id;
    section created;
    created.id = n;
    created.name = name;
    // Durations are in beats: 6 s at 120 bpm make 12.
    created.duration = (end - start) * a.bpm / 60.0;
    a.forms = std::move(a.forms).update_if_exists(a.current_form, [&](form f) {
        f = copy_transitions_from(std::move(f), s, n);
        return copy_transitions_into(std::move(f), s, n);
    });
    // Has to come before the timeline updates, which are handed the arrangement and meet the new
    // id there.
    a.sections = std::move(a.sections).insert(std::move(created));
    a.section_order =
      std::move(a.section_order).insert(section_position(a.section_order, s) + 1, n);
    // The list is taken out first because the call also reads a; it then sees an empty list there
    // and not one that has been moved from.
    auto list = std::move(a.timeline);
    a.timeline = {};
    a.timeline = update(std::move(list), add_timeline_item_action{ k + 1, n }, a);

    // The picks and the old selection refer to the timeline as it was, so it is kept for reading
    // them after the rebuild.
    auto const source = e.timeline;
    e.timeline = update(std::move(e.timeline), update_timeline_state_action{}, a);
    if (position >= e.timeline.items.size())
        throw std::out_of_range("index out of range");
    // Brings the selection's start to the new section's start. For an item from 8 to 16 s and a
    // selection from 10 to 14 s the offset is 6, so the material lands at 16 to 20.
    auto const offset = (listed ? item.end : e.timeline.items[position].start) - start;
    auto [placed_a, placed] =
      place_regions(std::move(a), e, regions, std::move(picks), source, offset, 0);
    a = std::move(placed_a);
    if (auto const* range = std::get_if<time_selection>(&e.selection)) {
        time_selection moved;
        moved.tracks = move_track_selection(a, range->tracks, 0);
        // Shifting the old positions directly works on the rebuilt timeline when the section
        // follows its item. Otherwise the items may lie differently, so the seconds are read on
        // the old timeline and converted.
        if (listed) {
            moved.start = range->start.add(e.timeline.items, offset);
            moved.end = range->end.add(e.timeline.items, offset);
        } else {
            auto const& items = e.timeline.items;
            moved.start =
              time_pos::from_seconds(items, range->start.to_seconds(source.items) + offset);
            moved.end = time_pos::from_seconds(items, range->end.to_seconds(source.items) + offset);
        }
        moved.time_anchor = moved.start;
        moved.track_anchor = find_first_track(a, moved.tracks);
        e.selection = moved;
    } else if (std::holds_alternative<region_selection>(e.selection)) {
        e.selection = fix_region_selection(a, e.timeline.items, to_region_selection(placed));
    }
    return { std::move(a), std::move(e) };
}

std::pair<arrangement, editor> create_section_from_selection(arrangement a, editor e)
{
    if (auto const* range = std::get_if<time_selection>(&e.selection)) {
        // The arrangement passes through the copying, which returns it along with the copies, so
        // the later steps must go on with the returned one.
        auto [copied, regions, picks] = copy_time(std::move(a), e.timeline, *range);
        auto const [start, end] = time_range(e.timeline.items, e.selection);
        return create_section_from_selection(
          std::move(copied), std::move(e), regions, std::move(picks), start, end);
    }
    if (auto const* chosen = std::get_if<region_selection>(&e.selection)) {
        auto const [start, end] = time_range(e.timeline.items, e.selection);
        auto [copied, regions, picks] = copy_regions(std::move(a), *chosen);
        return create_section_from_selection(
          std::move(copied), std::move(e), regions, std::move(picks), start, end);
    }
    return { std::move(a), std::move(e) };
}

} // namespace zan::model
