/*
 * Lifts picked regions out of an arrangement, as copies under new ids or by removing them, and
 * routes a cut by the kind of selection. Copying and removing both sort the picks into deletion
 * order first, so the section and lane already in hand serve the next pick until either changes.
 * Removal works on copies held by lane_editor, which stores them back when the section or track
 * changes and on a final close(). Cutting a time range is left to cut_time.
 */
#include "model/edit/take_regions.hpp"

#include "model/arrangement/lookups.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/edit/pick_order.hpp"
#include "model/edit/time_range_edits.hpp"

#include <optional>
#include <stdexcept>

namespace zan::model {

namespace {

[[noreturn]] void bad_pick()
{
    throw std::runtime_error{ "bad region pick!!!" };
}

// One section of the arrangement being edited lane by lane: the picks in
// deletion order come in runs of one section and, inside, of one track.
class lane_editor
{
  public:
    explicit lane_editor(arrangement& a)
      : a_(a)
    {
    }

    // The lane of the pick's track, or none when its section is missing.
    lane* open(timeline_pick const& p)
    {
        if (!section_ || section_->id != p.section_id) {
            // Stores the previous section before its copy is replaced. This also drops the cached
            // lane, so the test below fetches a new one even when the next pick names the same
            // track.
            close();
            auto const* found = a_.sections.find(p.section_id);
            if (!found)
                return nullptr;
            section_ = *found;
        }
        if (!lane_ || track_ != p.track_id) {
            close_lane();
            track_ = p.track_id;
            // A track without a lane gives an empty one here. It reaches the section only after
            // changed(), so merely opening it adds nothing.
            lane_ = section_->regions[track_];
        }
        // Points into the cache, so it must not be used after a later open() has moved to another
        // lane or after close().
        return &*lane_;
    }

    // Must follow an edit made through the pointer from open(): close_lane() discards a lane that
    // was not marked.
    void changed() { changed_ = true; }

    void close()
    {
        // The lane goes first, because storing it is what sets section_changed_.
        close_lane();
        if (section_ && section_changed_)
            a_.sections = std::move(a_.sections).insert(std::move(*section_));
        section_.reset();
        section_changed_ = false;
    }

  private:
    void close_lane()
    {
        if (lane_ && changed_) {
            section_->regions = std::move(section_->regions).set(track_, std::move(*lane_));
            section_changed_ = true;
        }
        lane_.reset();
        changed_ = false;
    }

    arrangement& a_;
    std::optional<section> section_;
    track_id track_;
    std::optional<lane> lane_;
    bool changed_ = false;
    bool section_changed_ = false;
};

} // namespace

std::pair<region_table, pick_vector> copy_regions(arrangement const& a,
                                                  region_selection const& selection,
                                                  util::random_engine& engine)
{
    auto picks = sort_picks_to_delete(to_pick_vector(selection));
    auto regions = region_table{}.transient();
    section const* s = nullptr;
    lane const* l = nullptr;
    for (std::size_t i = 0; i < picks.size(); ++i) {
        auto& p = picks[i];
        if (i == 0 || p.section_id != picks[i - 1].section_id) {
            s = &a.sections.at(p.section_id);
            // The first pick in the new section may name the same track as the last one, and the
            // old section's lane must not serve it.
            l = nullptr;
        }
        if (!l || p.track_id != picks[i - 1].track_id)
            l = &s->regions.at(p.track_id);
        // The region is taken by the pick's position alone; the id check then catches a pick that
        // no longer matches the lane.
        auto copy = l->at(p.region_index);
        if (copy.id != p.region_id)
            bad_pick();
        // Drawn per pick, so a region picked in two occurrences of its section gives two entries
        // in the table instead of one.
        copy.id = region_id::generate(engine);
        p.region_id = copy.id;
        regions.insert(std::move(copy));
    }
    return { regions.persistent(), std::move(picks) };
}

std::tuple<arrangement, region_table, pick_vector> copy_regions(arrangement a,
                                                                region_selection const& selection)
{
    // The generator advances inside `a` while the rest is only read, so the arrangement returned
    // continues the id sequence.
    auto [regions, picks] = copy_regions(a, selection, a.generator);
    return { std::move(a), std::move(regions), std::move(picks) };
}

cut_result cut_regions(arrangement a,
                       region_selection const& selection,
                       timeline_state const& state)
{
    // Besides keeping the selection, this guarantees the first pick that the lines below read.
    if (selection.regions.empty())
        return { std::move(a), {}, {}, selection };

    auto const& items = state.items;
    auto picks = sort_picks_to_delete(to_pick_vector(selection));
    auto earliest = picks.front().to_seconds(items, picks.front().start);
    auto earliest_pos = picks.front().start_time_pos(items);
    auto removed = region_table{}.transient();
    track_set tracks;
    std::size_t kept = 0;
    {
        lane_editor lanes{ a };
        for (auto const& p : picks) {
            auto* l = lanes.open(p);
            if (!l)
                continue;
            // Track and time are taken before the test for an empty lane, so a pick that removes
            // nothing there still shapes the resulting cursor.
            tracks = std::move(tracks).insert(p.track_id);
            if (auto const t = p.to_seconds(items, p.start); t < earliest) {
                earliest = t;
                earliest_pos = p.start_time_pos(items);
            }
            // A lane emptied by earlier picks also ends here, so a repeated pick of its last
            // region never reaches the duplicate test below.
            if (l->empty())
                continue;
            auto const at = find_region_for_remove(*l, p);
            if (at < 0) {
                // Picked again in another occurrence of its section.
                if (removed.count(p.region_id))
                    continue;
                bad_pick();
            }
            removed.insert((*l)[static_cast<std::size_t>(at)]);
            *l = std::move(*l).erase(static_cast<std::size_t>(at));
            lanes.changed();
            // Compacts in place: kept never passes the pick being read, so no unread pick is
            // overwritten. With four picks and the second skipped, those at 0, 2 and 3 end up at
            // 0, 1 and 2, and the resize drops the tail.
            picks[kept++] = p;
        }
        // The last section edited is still only in the cache, and no destructor stores it; without
        // this call its removals would be lost.
        lanes.close();
    }
    picks.resize(kept);
    // Needs both the arrangement and the tracks, so it comes before the return moves them away.
    auto anchor = find_first_track(a, tracks);
    return { std::move(a),
             removed.persistent(),
             std::move(picks),
             cursor{ std::move(tracks), earliest_pos, anchor } };
}

cut_result cut_selection(arrangement a, timeline_state const& state, selection const& current)
{
    // Just one of the alternatives runs, which is why each may move `a` out although all capture
    // it by reference.
    return std::visit(
      overloaded{
        [&](cursor const& c) -> cut_result {
            return { std::move(a), {}, {}, c };
        },
        [&](time_selection const& t) -> cut_result {
            auto [cut, regions, picks] = cut_time(std::move(a), state, t);
            return { std::move(cut), std::move(regions), std::move(picks), t };
        },
        [&](region_selection const& r) { return cut_regions(std::move(a), r, state); },
      },
      current);
}

} // namespace zan::model
