#include "model/arrangement/region_queries.hpp"

#include <algorithm>

namespace zan::model {

namespace {

// A region must start this far before its section's end to start inside it.
// The slack keeps a start typed as "0.01 beat before the end" inside although
// decimal fractions do not subtract exactly in binary (16 - 15.99 < 0.01).
constexpr audio::beats_t inside_margin = 0.01 - 1e-9;

audio::beats_t raw_beats(region const& r, double bpm)
{
    return r.duration_raw * bpm / 60.0;
}

// The first index in [0, size) for which the predicate holds, size when none
// does; the predicate must be false then true along the lane.
template<typename Predicate>
std::size_t first_index(lane const& regions, Predicate holds)
{
    std::size_t low = 0;
    std::size_t high = regions.size();
    while (low < high) {
        auto const mid = low + (high - low) / 2;
        if (holds(mid))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

std::size_t region_after_index(lane const& regions, audio::beats_t t, double bpm)
{
    return first_index(regions, [&](std::size_t i) {
        return regions[i].start_time + region_duration(regions, i, bpm) > t;
    });
}

std::size_t region_before_index(lane const& regions, audio::beats_t t)
{
    auto const first_not_before =
      first_index(regions, [&](std::size_t i) { return !(regions[i].start_time < t); });
    return first_not_before == 0 ? regions.size() : first_not_before - 1;
}

lane_iterator at_index(lane const& regions, std::size_t index)
{
    return regions.begin() + static_cast<std::ptrdiff_t>(index);
}

} // namespace

bool region_starts_inside_section(audio::beats_t region_start, audio::beats_t section_length)
{
    return section_length - region_start >= inside_margin;
}

bool region_starts_inside_section(double region_start, double section_end, double bpm)
{
    return section_end - region_start >= inside_margin * 60.0 / bpm;
}

audio::beats_t region_duration(lane const& regions, std::size_t index, double bpm)
{
    if (index >= regions.size())
        return 0.0;
    auto const& current = regions[index];
    auto const raw = raw_beats(current, bpm);
    if (index + 1 == regions.size())
        return raw;
    auto const gap = regions[index + 1].start_time - current.start_time;
    return gap >= raw ? raw : gap;
}

audio::beats_t region_duration(lane const& regions, lane_iterator it, double bpm)
{
    return region_duration(regions, static_cast<std::size_t>(it - regions.begin()), bpm);
}

audio::beats_t overlapping_part_duration(region const& a, region const& b, double bpm)
{
    return std::max(0.0, a.start_time + raw_beats(a, bpm) - b.start_time);
}

lane_iterator region_after(lane const& regions, audio::beats_t t, double bpm)
{
    return at_index(regions, region_after_index(regions, t, bpm));
}

lane_iterator region_at(lane const& regions, audio::beats_t t, double bpm)
{
    auto const index = region_after_index(regions, t, bpm);
    if (index < regions.size() && t >= regions[index].start_time)
        return at_index(regions, index);
    return regions.end();
}

lane_iterator region_before(lane const& regions, audio::beats_t t)
{
    return at_index(regions, region_before_index(regions, t));
}

lane_iterator region_nearest(lane const& regions, audio::beats_t t, double /*bpm*/)
{
    // The snapping that asks measures both edges of the region it gets, so the
    // region starting before t serves whatever the tempo.
    return region_before(regions, t);
}

std::optional<std::pair<audio::beats_t, region>> lane_overhang(lane const& regions,
                                                               audio::beats_t length,
                                                               double bpm)
{
    for (auto i = regions.size(); i-- > 0;) {
        auto const start = regions[i].start_time;
        auto const effective = region_duration(regions, i, bpm);
        if (length >= start + effective)
            break;
        if (region_starts_inside_section(start, length)) {
            auto cut = regions[i];
            cut.duration_raw = effective * 60.0 / bpm;
            return std::pair{ start + effective, std::move(cut) };
        }
    }
    return std::nullopt;
}

std::pair<audio::beats_t, overhang_regions> duration_with_overhang(section const& s, double bpm)
{
    auto total = s.duration;
    auto overhangs = overhang_regions{};
    for (auto const& [track, regions] : s.regions) {
        if (auto tail = lane_overhang(regions, s.duration, bpm)) {
            total = std::max(total, tail->first);
            overhangs = std::move(overhangs).set(track, std::move(tail->second));
        }
    }
    return { total, std::move(overhangs) };
}

} // namespace zan::model
