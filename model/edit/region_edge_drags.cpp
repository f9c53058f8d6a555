/*
 * Applies one pointer movement to every selected region, sliding its audio or moving its start or
 * end. Sliding rewrites each region where it lies. Moving an edge takes the regions out through
 * take_and_change, alters them and puts them back: drag_region_start through place_regions, which
 * goes by the picks, drag_region_end through place_regions_reverse, which goes by each region's
 * own start_time. An edge_snapper shared by the whole step decides where each edge lands and notes
 * the last snap in the editor.
 */
#include "model/edit/region_edge_drags.hpp"

#include "model/arrangement/lookups.hpp"
#include "model/edit/audio_length.hpp"
#include "model/edit/clear_time.hpp"
#include "model/edit/pick_order.hpp"
#include "model/edit/place_regions.hpp"
#include "model/edit/take_regions.hpp"
#include "model/editor/finite_time.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/editor/snap.hpp"
#include "model/timeline/timeline_items.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <tuple>

namespace zan::model {

namespace {

double item_bpm(timeline_items const& items, timeline_pick const& p)
{
    if (p.item_index >= items.size())
        throw std::out_of_range{ "index out of range" };
    return items[p.item_index].bpm;
}

// The dragged edge of one region: where it is now (seconds), and where it
// lands with the pointer's movement, snapped against the given timeline.
struct edge_snapper
{
    editor& e;
    timeline_state const& target;
    track_set tracks;
    double delta;
    bool no_snap;

    double operator()(double edge) const
    {
        // The edge moves by the pointer's delta and is then snapped, so the pointer may grab
        // beside the edge: with a press at 5.0 s and the pointer now at 5.8 s, an edge at 3.1 s is
        // tried at 3.9 s.
        auto s = snap(e.view.grid_division, target, tracks, edge + delta, no_snap);
        e.view.last_snap = s;
        return s.first;
    }
};

// Takes the selected regions out, changes each through `change` (with its
// pick, the bpm of its item and the edge snapper), and returns the
// arrangement without them, the changed regions and their picks. Edges snap
// against the timeline without the moved regions, so none snaps to itself;
// snapping reads only the items, so the region choices are not redrawn.
using region_change = std::function<void(region&, timeline_pick&, double bpm, edge_snapper const&)>;

cut_result take_and_change(arrangement a,
                           editor& e,
                           region_selection const& selection,
                           double press_time,
                           double current_time,
                           bool no_snap,
                           region_change const& change)
{
    auto cut = cut_regions(std::move(a), selection, e.timeline);
    // A copy takes the new items, because the picks still index the items of e.timeline and their
    // times and tempo are read from there.
    auto target = e.timeline;
    target.items = make_timeline_items(cut.arrangement, cut.arrangement.timeline, e.timeline.items);
    target.ids = cut.arrangement.timeline;
    edge_snapper const snapper{
        e, target, track_selection(selection), current_time - press_time, no_snap
    };
    auto regions = std::move(cut.regions).transient();
    // By reference: a change may move the pick as well as the region, as drag_region_start does.
    for (auto& p : cut.picks) {
        auto const bpm = item_bpm(e.timeline.items, p);
        auto r = regions.at(p.region_id);
        change(r, p, bpm, snapper);
        regions.insert(std::move(r));
    }
    cut.regions = regions.persistent();
    return cut;
}

} // namespace

std::pair<arrangement, editor> drag_region_audio(arrangement a,
                                                 editor e,
                                                 region_selection const& selection,
                                                 double press_time,
                                                 double current_time,
                                                 bool no_snap,
                                                 audio_cache const& cache)
{
    require_finite_times({ press_time, current_time });
    auto const& items = e.timeline.items;
    // Dragging right shows earlier audio.
    edge_snapper const snapper{
        e, e.timeline, track_selection(selection), press_time - current_time, no_snap
    };
    // A region playing in several items has one place in its lane, so a second pick must not slide
    // it again from its already changed buffer_start.
    std::set<std::tuple<section_id, track_id, std::uint64_t>> changed;
    for (auto const& p : selection.regions) {
        auto const* found = a.sections.find(p.section_id);
        if (!found)
            continue;
        auto const* l = found->regions.find(p.track_id);
        if (!l)
            continue;
        auto r = l->at(p.region_index);
        if (r.id != p.region_id)
            throw std::runtime_error{ "bad region pick!!!" };
        if (!changed.insert({ p.section_id, p.track_id, p.region_index }).second)
            continue;
        // Without loaded audio the upper limit is unknown; skipping before the snapper call also
        // leaves last_snap alone.
        auto const* buffer = find_audio(cache, r.audio_id);
        if (!buffer)
            continue;
        // Only the movement of the start counts, as the region itself stays. With a press at 5.0
        // s, the pointer at 5.5 s and no snapping, a start at 2.0 s gives -0.5 s, so buffer_start
        // 3.0 becomes 2.5. For 10 s of audio and a 4 s region it can reach 6 at most.
        auto const g = p.to_seconds(items, p.start);
        auto const b = r.buffer_start + (snapper(g) - g);
        // Audio shorter than the region leaves nothing to slide over.
        r.buffer_start =
          b < 0.0 ? 0.0 : std::max(0.0, std::min(b, audio_seconds(*buffer) - r.duration_raw));
        // found and l point into a.sections, so they are used up before the assignment and looked
        // up afresh for the next pick.
        auto s = *found;
        s.regions = std::move(s.regions).set(p.track_id, l->set(p.region_index, std::move(r)));
        a.sections = std::move(a.sections).insert(std::move(s));
    }
    e.selection = selection;
    return { std::move(a), std::move(e) };
}

std::pair<arrangement, editor> drag_region_start(arrangement a,
                                                 editor e,
                                                 region_selection const& selection,
                                                 double press_time,
                                                 double current_time,
                                                 bool no_snap)
{
    require_finite_times({ press_time, current_time });
    // Stays valid to the end: snapping writes only e.view and the last step only e.selection.
    auto const& items = e.timeline.items;
    auto cut = take_and_change(
      std::move(a),
      e,
      selection,
      press_time,
      current_time,
      no_snap,
      [&](region& r, timeline_pick& p, double bpm, edge_snapper const& snapper) {
          auto const g = p.to_seconds(items, p.start);
          auto const b = r.buffer_start + (snapper(g) - g);
          // The start may go back only as far as there is audio, and forward until min_piece is
          // left before the end: at 120 bpm, buffer_start 2 and length 4 allow up to 5.995.
          auto const buffer_start =
            b < 0.0 ? 0.0 : std::min(b, r.buffer_start + r.duration_raw - min_piece * 60.0 / bpm);
          // The shift after limiting, so that audio, length and pick agree: from buffer_start 0.3
          // a pull of 1 s to the left moves them by only 0.3 s.
          auto const shift = buffer_start - r.buffer_start;
          r.buffer_start = buffer_start;
          r.duration_raw -= shift;
          // The fade in has first claim here: at 3 s length, fades of 2.5 and 1 s become 2.5 and
          // 0.5.
          r.fade_in_duration = std::min(r.fade_in_duration, r.duration_raw);
          r.fade_out_duration = std::min(r.fade_out_duration, r.duration_raw - r.fade_in_duration);
          // Placing puts the region at its pick's start.
          p.start += shift * bpm / 60.0;
      });
    auto [placed_a, placed] = place_regions(
      std::move(cut.arrangement), e, cut.regions, std::move(cut.picks), e.timeline, 0.0, 0);
    e.selection = fix_region_selection(placed_a, items, to_region_selection(placed));
    return { std::move(placed_a), std::move(e) };
}

std::pair<arrangement, editor> drag_region_end(arrangement a,
                                               editor e,
                                               region_selection const& selection,
                                               double press_time,
                                               double current_time,
                                               bool no_snap,
                                               audio_cache const& cache)
{
    require_finite_times({ press_time, current_time });
    auto const& items = e.timeline.items;
    auto cut = take_and_change(
      std::move(a),
      e,
      selection,
      press_time,
      current_time,
      no_snap,
      [&](region& r, timeline_pick& p, double bpm, edge_snapper const& snapper) {
          auto const* buffer = find_audio(cache, r.audio_id);
          if (!buffer)
              return;
          // Measured from the start to the snapped end, both in timeline seconds: a region from
          // 2.0 to 4.0 s whose end moves by 0.5 s gets 2.5 s.
          auto const length = snapper(p.to_seconds(items, p.end)) - p.to_seconds(items, p.start);
          auto const shortest = min_piece * 60.0 / bpm;
          auto const longest = audio_seconds(*buffer) - r.buffer_start;
          // Audio ending before the region's start still leaves the shortest.
          r.duration_raw = std::max(shortest, std::min(longest, length));
          // The fade out is limited first and the fade in takes the rest, the reverse of
          // drag_region_start.
          r.fade_out_duration = std::min(r.fade_out_duration, r.duration_raw);
          r.fade_in_duration = std::min(r.fade_in_duration, r.duration_raw - r.fade_out_duration);
      });
    auto const picks = sort_picks_to_delete(std::move(cut.picks));
    // The picks still hold the old end; placing reads the new one from the regions.
    auto placed_a = place_regions_reverse(std::move(cut.arrangement), e, cut.regions, picks);
    e.selection = fix_region_selection(placed_a, items, to_region_selection(picks));
    return { std::move(placed_a), std::move(e) };
}

arrangement place_regions_reverse(arrangement a,
                                  editor const& /*e*/,
                                  region_table const& regions,
                                  pick_vector const& picks)
{
    // One index runs through all the loops: the outer walks sections, the next tracks, the
    // innermost picks, so a section or lane is written back once per run of picks that share it.
    std::size_t i = 0;
    while (i < picks.size()) {
        auto const sid = picks[i].section_id;
        auto const* found = a.sections.find(sid);
        if (!found) {
            while (i < picks.size() && picks[i].section_id == sid)
                ++i;
            continue;
        }
        auto s = *found;
        auto const bpm = get_bpm(a, s);
        while (i < picks.size() && picks[i].section_id == sid) {
            auto const tid = picks[i].track_id;
            auto l = s.regions[tid];
            for (; i < picks.size() && picks[i].section_id == sid && picks[i].track_id == tid;
                 ++i) {
                auto const* r = regions.find(picks[i].region_id);
                if (!r)
                    continue;
                // In section beats: start_time 4 and 1.5 s at 120 bpm end at 7.
                auto const end = r->start_time + r->duration_raw * bpm / 60.0;
                // The lane already holds the regions placed before, so where two placed regions
                // overlap the later pick wins.
                auto [cleared, position] =
                  clear_section_time(a.generator, bpm, l, r->start_time, end, s.duration);
                l = std::move(cleared).insert(position, *r);
            }
            s.regions = std::move(s.regions).set(tid, std::move(l));
        }
        a.sections = std::move(a.sections).insert(std::move(s));
    }
    return a;
}

} // namespace zan::model
