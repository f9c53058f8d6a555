/*
 * Measures candidate times in seconds against a requested time and returns the chosen one with
 * what it hit. Grid lines and region positions are counted in beats from an item's start, so both
 * paths convert through that item's bpm before seconds are compared. The grid path computes its
 * line by rounding a step count, while the object path feeds item edges and then region edges to a
 * running best. The combined call runs both on the same time and lets the distance to the grid
 * line decide whether the object wins.
 */
#include "model/editor/snap.hpp"

#include "model/arrangement/region_queries.hpp"
#include "model/timeline/time_pos.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace zan::model {

namespace {

// The item under the time, or the last one past the timeline; none without
// items.
timeline_item const* item_or_last(timeline_items const& items, double time)
{
    if (items.empty())
        return nullptr;
    auto it = timeline_item_at(items, time);
    return it == items.end() ? &items.back() : &*it;
}

// Keeps the strictly nearest candidate.
struct nearest
{
    double time;
    // Signed, the requested time minus the candidate, so subtracting it from the time gives the
    // candidate back. The huge start value lets the first finite candidate win.
    double distance = std::numeric_limits<double>::max();
    snap_point point = snap_none{};

    void offer(double candidate, snap_point p)
    {
        // A NaN candidate fails this comparison and is dropped.
        if (std::abs(distance) > std::abs(time - candidate)) {
            distance = time - candidate;
            point = std::move(p);
        }
    }

    // The edges of the region each lane on the tracks has last started
    // before the time, measured in the given item.
    void offer_regions(timeline_item const& item, track_set const& tracks)
    {
        // At 120 bpm, 5 s in an item starting at 2 s is beat 6. The passed item's own start and
        // bpm count here, even when the time lies under a later item.
        auto const beats = (time - item.start) * item.bpm / 60.0;
        for (auto const& [track, regions] : item.lanes) {
            if (!tracks.count(track))
                continue;
            auto const r = region_nearest(regions, beats, item.bpm);
            if (r == regions.end())
                continue;
            auto const start = r->start_time / item.bpm * 60.0 + item.start;
            auto const end = start + region_duration(regions, r, item.bpm) / item.bpm * 60.0;
            offer(start, snap_region{ r->id, snap_edge::start });
            offer(end, snap_region{ r->id, snap_edge::end });
        }
    }
};

} // namespace

snap_result snap_to_grid(timeline_state const& state,
                         grid const& g,
                         double time,
                         std::optional<std::size_t> index)
{
    auto const& items = state.items;
    timeline_item const* item = nullptr;
    if (index) {
        if (*index >= items.size())
            throw std::out_of_range{ "index out of timeline" };
        item = &items[*index];
    } else {
        item = item_or_last(items, time);
        if (!item)
            return { time, snap_none{} };
    }
    auto const step = grid_to_beats(item->signature, normalize_grid(item->signature, g));
    // The negated test also catches a NaN step, and it must come before the division by the step.
    if (!(step > 0.0))
        return { time, snap_none{} };
    // At 120 bpm with a step of 0.5 beats, 1.3 s into the item is 2.6 beats or 5.2 steps, which
    // rounds to 5, so beat 2.5 at 1.25 s. The count is not limited to the item: it can be negative
    // or land past the item's end.
    auto const n = std::round((time - item->start) * item->bpm / 60.0 / step);
    auto const beats = step * n;
    return { beats / item->bpm * 60.0 + item->start, snap_grid{ item->section_id, beats } };
}

snap_result snap_objects(timeline_state const& state, track_set const& tracks, double time)
{
    auto const& items = state.items;
    nearest best{ time };
    auto const it = timeline_item_at(items, time);
    // Past the timeline there is no fallback to the last item, unlike on the grid path.
    if (it == items.end())
        return { time, snap_none{} };
    best.offer(it->start, snap_section{ it->section_id, snap_edge::start });
    if (it.index() + 1 < items.size())
        best.offer(it->end, snap_section{ it->section_id, snap_edge::end });
    if (!tracks.empty()) {
        best.offer_regions(*it, tracks);
        for (auto const& o : it->overhangs) {
            if (o.index < items.size())
                best.offer_regions(items[o.index], tracks);
        }
    }
    return { time - best.distance, best.point };
}

snap_result snap(grid const& g, timeline_state const& state, track_set const& tracks, double time)
{
    // Must come first: the branch without a grid dereferences item_or_last, which is null when
    // there are no items.
    if (state.items.empty())
        return { time, snap_none{} };
    auto const on_grid = snap_to_grid(state, g, time);
    auto const on_object = snap_objects(state, tracks, time);
    double threshold = 0.0;
    if (std::holds_alternative<snap_grid>(on_grid.second)) {
        threshold = std::abs(time - on_grid.first);
    } else {
        // Without a grid a quarter-note step, in beats, serves as seconds.
        auto const& sig = item_or_last(state.items, time)->signature;
        threshold = grid_to_beats(sig, normalize_grid(sig, grid{ 4, tuplet{ 0, 0 } }));
    }
    if (!std::holds_alternative<snap_none>(on_object.second) &&
        std::abs(time - on_object.first) < threshold)
        return on_object;
    return on_grid;
}

snap_result snap(grid const& g,
                 timeline_state const& state,
                 track_set const& tracks,
                 double time,
                 bool no_snap)
{
    if (no_snap)
        return { time, snap_none{} };
    return snap(g, state, tracks, time);
}

} // namespace zan::model
