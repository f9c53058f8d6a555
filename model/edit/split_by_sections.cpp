#include "model/edit/split_by_sections.hpp"

#include "model/arrangement/lookups.hpp"
#include "model/edit/clear_time.hpp"
#include "model/edit/region_cuts.hpp"
#include "model/editor/selection_queries.hpp"

#include <set>
#include <stdexcept>

namespace zan::model {
namespace {

section_id arranged_at(arrangement const& a, std::uint64_t index)
{
    if (index >= a.timeline.size())
        throw std::out_of_range("index out of range");
    return a.timeline[index];
}

// Before the first region starting at the same time or later, so the lane
// stays in start order for the searches over it.
lane insert_by_start(lane l, region r)
{
    std::size_t at = 0;
    while (at < l.size() && l[at].start_time < r.start_time)
        ++at;
    return std::move(l).insert(at, std::move(r));
}

// Replaces the lane's region of the same id; one that is not there goes in
// at its place by start.
lane put_region(lane l, region r)
{
    for (std::size_t i = 0; i < l.size(); ++i)
        if (l[i].id == r.id)
            return std::move(l).set(i, std::move(r));
    return insert_by_start(std::move(l), std::move(r));
}

arrangement with_lane_change(arrangement a,
                             section_id const& s,
                             track_id const& track,
                             lane (*change)(lane, region),
                             region r)
{
    a.sections = std::move(a.sections).update_if_exists(s, [&](section sec) {
        sec.regions = std::move(sec.regions).set(track, change(sec.regions[track], std::move(r)));
        return sec;
    });
    return a;
}

bool starts_with_a_region(arrangement const& a, section_id const& s, track_id const& track)
{
    auto const* found = a.sections.find(s);
    auto const* l = found ? found->regions.find(track) : nullptr;
    return l && !l->empty() && l->front().start_time < min_piece;
}

} // namespace

arrangement split_overhang(arrangement a,
                           editor const& e,
                           std::uint64_t index,
                           track_id const& track,
                           region const& r)
{
    auto const& items = e.timeline.items;
    // A loop rather than recursion: a long tail over an expanded timeline
    // can cross very many boundaries.
    for (auto piece = r; index + 1 < items.size(); ++index) {
        auto const& item = items[index];
        auto const bpm = item.bpm;
        auto const length = (item.end - item.start) * bpm / 60.0;

        auto const s = arranged_at(a, index);
        auto const t = arranged_at(a, index + 1);
        // A rest put in front of a region that starts with the section
        // would sound nothing: the piece stays whole, as at the last item.
        if (starts_with_a_region(a, t, track))
            return a;
        a = with_lane_change(
          std::move(a), s, track, put_region, cut_region_end(bpm, piece, length, 0.0));

        auto rest = cut_region_start(bpm, piece, length, 0.0);
        rest.id = region_id::generate(a.generator);
        rest.start_time = 0.0;
        auto const* next = a.sections.find(t);
        if (!next)
            return a;
        auto const still = next->duration < get_bpm(a, *next) * rest.duration_raw / 60.0;
        a = with_lane_change(std::move(a), t, track, insert_by_start, rest);
        if (!still)
            return a;
        piece = std::move(rest);
    }
    return a;
}

arrangement split_regions_by_sections(arrangement a, editor const& e, pick_table const& picks)
{
    auto const& items = e.timeline.items;
    for (auto const i : sorted_section_selection(region_selection{ picks }, e.timeline)) {
        if (i >= items.size())
            throw std::out_of_range("index out of range");
        // A repeated section still sounding when it starts again lists the
        // same region twice: a second split would add a second rest.
        std::set<region_id> split;
        for (auto const& o : items[i].overhangs) {
            for (auto const& [track, r] : o.regions) {
                if (picks.count({ r.id, i }) && split.insert(r.id).second)
                    a = split_overhang(std::move(a), e, i, track, r);
            }
        }
    }
    return a;
}

} // namespace zan::model
