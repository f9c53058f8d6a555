#include "model/edit/place_regions.hpp"

#include "lib/persist/set.hpp"
#include "model/arrangement/lookups.hpp"
#include "model/arrangement/region_queries.hpp"
#include "model/edit/clear_time.hpp"
#include "model/edit/pick_order.hpp"
#include "model/timeline/time_pos.hpp"

#include <algorithm>
#include <cstddef>

namespace zan::model {

namespace {

// Cuts off the part of the region before the timeline's start, t < 0
// seconds away from it.
void cut_before_timeline(region& r, double t)
{
    r.start_time = 0.0;
    r.duration_raw += t;
    r.buffer_start -= t;
    r.fade_in_duration = std::min(r.fade_in_duration, r.duration_raw);
    r.fade_out_duration = std::min(r.fade_out_duration, r.duration_raw - r.fade_in_duration);
}

} // namespace

std::pair<arrangement, pick_vector> place_regions(arrangement a,
                                                  editor const& e,
                                                  region_table const& regions,
                                                  pick_vector picks,
                                                  timeline_state const& source,
                                                  double time_offset,
                                                  std::int64_t track_offset)
{
    auto const& from = source.items;
    auto const& to = e.timeline.items;
    picks = sort_picks_to_insert(from, std::move(picks));
    auto placed_ids = persist::set<region_id>{}.transient();

    // Picks are read at `i` and the placed ones written back at `kept`.
    std::size_t i = 0;
    std::size_t kept = 0;
    auto const start_of = [&](timeline_pick const& p) { return p.to_seconds(from, p.start); };
    auto const end_of = [&](timeline_pick const& p) { return p.to_seconds(from, p.end); };
    auto const drop_track = [&] {
        auto const track_index = picks[i].track_index;
        while (i < picks.size() && picks[i].track_index == track_index)
            ++i;
    };

    while (i < picks.size()) {
        auto const target_index = picks[i].track_index + track_offset;
        auto [with_track, target] = get_or_add_track(std::move(a), target_index);
        a = std::move(with_track);
        if (target.is_nil()) {
            drop_track();
            continue;
        }
        if (end_of(picks[i]) + time_offset < 0.0) {
            while (i < picks.size() && end_of(picks[i]) + time_offset < 0.0)
                ++i;
            continue;
        }

        auto const key = picks[i].track_id;
        auto item = timeline_item_at(to, start_of(picks[i]) + time_offset);
        for (; item != to.end() && i < picks.size() && picks[i].track_id == key; ++item) {
            auto const bpm = item->bpm;
            auto const tolerance = min_piece * 60.0 / bpm;
            auto const* found = a.sections.find(item->section_id);
            if (!found)
                continue;
            auto s = *found;
            auto l = s.regions[target];
            auto const first_placed = kept;
            for (; i < picks.size() && picks[i].track_id == key; ++i) {
                auto p = picks[i];
                auto t = start_of(p) + time_offset;
                if (!(t + tolerance < item->end))
                    break;
                auto const* in_table = regions.find(p.region_id);
                if (!in_table)
                    continue;
                auto r = *in_table;
                // Only what sounded where the region was lifted is cleared:
                // a raw tail that a neighbour had silenced must not now cut
                // into material that the region never played over.
                auto sounded = std::max(0.0, end_of(p) - start_of(p));
                if (t < 0.0) {
                    sounded += t;
                    cut_before_timeline(r, t);
                    t = 0.0;
                    // A region moved to end at or just after 0 s leaves nothing.
                    if (r.duration_raw * bpm / 60.0 < min_piece)
                        continue;
                } else {
                    r.start_time = (t - item->start) * bpm / 60.0;
                }
                // At least the shortest piece, so that nothing keeps its
                // start beside the region's.
                auto const covered = std::min(r.duration_raw, std::max(tolerance, sounded));
                auto const clear_end = r.start_time + covered * bpm / 60.0;
                auto [cleared, position] =
                  clear_section_time(a.generator, bpm, l, r.start_time, clear_end, s.duration);
                if (placed_ids.count(r.id))
                    r.id = region_id::generate(a.generator);
                placed_ids.insert(r.id);
                l = std::move(cleared).insert(position, r);

                p.item_index = item.index();
                p.track_index = target_index;
                p.region_index = position;
                p.track_id = target;
                p.section_id = item->section_id;
                p.region_id = r.id;
                p.start = (t - item->start) * bpm / 60.0;
                picks[kept++] = p;
            }
            if (kept == first_placed)
                continue;
            // Ends as the lane now sounds them, once the later regions of
            // the item are in.
            for (auto k = first_placed; k < kept; ++k)
                picks[k].end = picks[k].start + region_duration(l, picks[k].region_index, bpm);
            s.regions = std::move(s.regions).set(target, std::move(l));
            a.sections = std::move(a.sections).insert(std::move(s));
        }
        if (i < picks.size() && picks[i].track_id == key)
            drop_track();
    }
    picks.resize(kept);
    return { std::move(a), std::move(picks) };
}

} // namespace zan::model
