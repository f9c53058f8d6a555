/*
 * Splits the regions under one time on the given tracks and leaves the pieces selected. The
 * regions found are cut out, divided into a left piece with the old id and a right piece with a
 * new one, and placed back without any offset. The cut yields regions and picks that belong
 * together by region id, so each new piece needs an entry in both.
 */
#include "model/edit/split_at.hpp"

#include "model/arrangement/lookups.hpp"
#include "model/edit/clear_time.hpp"
#include "model/edit/pick_order.hpp"
#include "model/edit/place_regions.hpp"
#include "model/edit/take_regions.hpp"
#include "model/editor/snap.hpp"
#include "model/timeline/timeline_pick.hpp"
#include "util/log.hpp"

#include <algorithm>

namespace zan::model {

std::pair<arrangement, editor> split_at(arrangement a,
                                        editor e,
                                        track_set const& tracks,
                                        double time,
                                        bool no_snap)
{
    auto const& items = e.timeline.items;
    // Snapped once with no tracks given, so that all tracks are split at the same time.
    if (!no_snap)
        time = snap(e.view.grid_division, e.timeline, track_set{}, time).first;

    pick_vector found;
    for (auto const& track : tracks) {
        auto const index = find_track(a, track);
        if (index < 0)
            continue;
        auto p = pick_timeline(a, items, index, time, item_index_set{}, false);
        // A track with no region at this time is logged and skipped, and the others are still
        // split.
        if (p.region_id.is_nil()) {
            logging::error("Couldn't make a split at time point {}", time);
            continue;
        }
        found.push_back(std::move(p));
    }

    auto cut = cut_regions(std::move(a), to_region_selection(found), e.timeline);
    auto regions = std::move(cut.regions).transient();
    auto picks = std::move(cut.picks);
    // The count is fixed before the loop, since right pieces are appended to picks and must not be
    // split again.
    auto const removed = picks.size();
    for (std::size_t i = 0; i < removed; ++i) {
        auto& pick = picks[i];
        auto const& item = items[pick.item_index];
        auto const bpm = item.bpm;
        auto r = regions.at(pick.region_id);
        // Works in beats from the item's start. At 120 bpm, a time 2 s into the item is beat 4; a
        // region from beat 1 lasting 2.5 s ends at beat 6, so left is 3 and right is 2 beats.
        auto const p = (time - item.start) * bpm / 60.0;
        auto const left = p - r.start_time;
        auto const right = r.start_time + r.duration_raw * bpm / 60.0 - p;
        // A cut too near an edge leaves the region and its pick untouched, and it is placed back
        // whole.
        if (left < min_piece || right < min_piece)
            continue;

        // The right piece is the region's copy, so gain, mute and link carry
        // over and a split never changes what is heard.
        auto second = r;
        second.id = region_id::generate(cut.arrangement.generator);
        second.start_time = p;
        second.duration_raw = right * 60.0 / bpm;
        // The right piece reads on where the left one stops: 3 beats at 120 bpm move its buffer
        // start by 1.5 s.
        second.buffer_start = r.buffer_start + left * 60.0 / bpm;
        second.fade_in_duration = 0.0;
        second.fade_out_duration = std::min(r.fade_out_duration, second.duration_raw);

        r.duration_raw = left * 60.0 / bpm;
        r.fade_in_duration = std::min(r.fade_in_duration, r.duration_raw);
        // The cut edges get no fade, and each outer fade is limited to the length of its piece.
        r.fade_out_duration = 0.0;
        regions.insert(r);
        regions.insert(second);

        // The right piece clears only what the region sounded over, not a
        // raw tail that a later region silences.
        auto const sounded_end = pick.end;
        pick.end = p;
        auto second_pick = pick;
        second_pick.region_id = second.id;
        second_pick.start = p;
        second_pick.end = std::min(p + right, sounded_end);
        picks.push_back(second_pick);
    }

    auto [placed_a, placed] = place_regions(
      std::move(cut.arrangement), e, regions.persistent(), std::move(picks), e.timeline, 0.0, 0);
    e.selection = to_region_selection(placed);
    return { std::move(placed_a), std::move(e) };
}

} // namespace zan::model
