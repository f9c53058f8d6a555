/*
 * Works out which pointer movement would match what an edit really did. For a region drag it looks
 * up the same region in the arrangements before and after, measures one field in both and turns
 * the difference into a new pointer time. For a selection move it computes the offset again from
 * the state before the edit. In both cases a copy of the action is changed and returned, and an
 * empty result means the edit can stand as it was sent.
 */
#include "model/edit/applied_edit.hpp"

#include "model/arrangement/overloaded.hpp"
#include "model/edit/snap_selection.hpp"

#include <utility>

namespace zan::model {

namespace {

// Follows the pick by its ids through section, lane and region, and gives null as soon as one of
// them is gone. The pointer leads into `a`, so it lasts no longer than that arrangement.
region const* picked_region(arrangement const& a, timeline_pick const& p)
{
    auto const* s = a.sections.find(p.section_id);
    auto const* l = s ? s->regions.find(p.track_id) : nullptr;
    if (!l)
        return nullptr;
    for (auto const& r : *l)
        if (r.id == p.region_id)
            return &r;
    return nullptr;
}

// The change `measure` reads between the first selected region the edit kept
// and the same region before it.
template<typename Measure>
std::optional<double> first_change(selection const& s,
                                   arrangement const& before,
                                   arrangement const& after,
                                   Measure measure)
{
    auto const* regions = std::get_if<region_selection>(&s);
    if (!regions)
        return std::nullopt;
    // A region found on one side only, such as one the edit removed, has no change to measure, so
    // the next pick is tried.
    for (auto const& p : regions->regions) {
        auto const* was = picked_region(before, p);
        auto const* now = picked_region(after, p);
        if (was && now)
            return measure(*now) - measure(*was);
    }
    return std::nullopt;
}

// The drag with its pointer moved by `sign` times the change it made.
template<typename Drag, typename Measure>
std::optional<edit_action> moved_by_change(Drag drag,
                                           arrangement const& before,
                                           arrangement const& after,
                                           double sign,
                                           Measure measure)
{
    auto const change = first_change(drag.selection, before, after, measure);
    if (!change)
        return std::nullopt;
    // Counted from the press, not from the last pointer time. With a press at 10 s, a fade out
    // grown from 1 s to 1.5 s and a sign of -1, the pointer ends at 9.5 s.
    auto const current = drag.press_time + sign * *change;
    // The pointer already stands where the change puts it, so there is nothing to replace.
    if (current == drag.current_time)
        return std::nullopt;
    drag.current_time = current;
    return edit_action{ edit_regions_action{ std::move(drag) } };
}

std::optional<edit_action> applied_drag(edit_regions_action const& edit,
                                        arrangement const& before,
                                        arrangement const& after)
{
    auto const fade_in = [](region const& r) { return r.fade_in_duration; };
    auto const fade_out = [](region const& r) { return r.fade_out_duration; };
    auto const audio_start = [](region const& r) { return r.buffer_start; };
    // The stored length is compared, not the one cut short by a following region.
    auto const length = [](region const& r) { return r.duration_raw; };
    return std::visit(overloaded{
                        [&](drag_region_fade_in_action const& x) -> std::optional<edit_action> {
                            if (x.reset)
                                return std::nullopt;
                            return moved_by_change(x, before, after, 1.0, fade_in);
                        },
                        [&](drag_region_fade_out_action const& x) -> std::optional<edit_action> {
                            if (x.reset)
                                return std::nullopt;
                            // A fade out grows as the pointer goes left, hence the negative sign.
                            return moved_by_change(x, before, after, -1.0, fade_out);
                        },
                        // Dragging right shows earlier audio.
                        [&](drag_region_audio_action const& x) {
                            return moved_by_change(x, before, after, -1.0, audio_start);
                        },
                        // The start moves with the audio under it.
                        [&](drag_region_start_action const& x) {
                            return moved_by_change(x, before, after, 1.0, audio_start);
                        },
                        [&](drag_region_end_action const& x) {
                            // The start stays put when the end is dragged, so the change in length
                            // is the movement of the end.
                            return moved_by_change(x, before, after, 1.0, length);
                        },
                        [](auto const&) -> std::optional<edit_action> { return std::nullopt; },
                      },
                      edit);
}

std::optional<edit_action> applied_move(move_selection_action x,
                                        arrangement const& before,
                                        editor const& e)
{
    // A bare cursor holds no regions or range to move.
    if (std::holds_alternative<cursor>(x.selection))
        return std::nullopt;
    // Takes the arrangement and editor from before the edit, since the offset depends on the state
    // the move started from.
    auto const offset = move_offset_of(
      before, e, x.selection, x.from_time, x.to_time, x.from_track, x.to_track, x.no_snap);
    // Only the time is replaced; the tracks stay as sent. A move from 2 s to 2.2 s whose offset is
    // 0.5 s becomes one to 2.5 s.
    auto const to_time = x.from_time + offset.seconds;
    if (to_time == x.to_time)
        return std::nullopt;
    x.to_time = to_time;
    return edit_action{ edit_selection_action{ std::move(x) } };
}

} // namespace

std::optional<edit_action> applied_edit(edit_action const& edit,
                                        arrangement const& before,
                                        editor const& e,
                                        arrangement const& after)
{
    if (auto const* regions = std::get_if<edit_regions_action>(&edit))
        return applied_drag(*regions, before, after);
    // Selection edits other than a move fall through to the empty result.
    if (auto const* selections = std::get_if<edit_selection_action>(&edit))
        if (auto const* move = std::get_if<move_selection_action>(selections))
            return applied_move(*move, before, e);
    return std::nullopt;
}

} // namespace zan::model
