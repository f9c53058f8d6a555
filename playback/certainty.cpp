/*
 * Makes the timeline play the regions the user has selected, in place of the ones chosen for it.
 * get_certainty_cache does the part that depends on items and selection, and consider_certainty
 * then applies its result to a set of choices, so one cache serves both the current and the next
 * choices.
 */
#include "playback/certainty.hpp"

namespace zan::playback {

namespace {

using group_map = persist::map<model::region_id, std::int32_t>;

// Group 0 stands for no group, so such regions are left out and can never be dropped as rivals of
// a selected one.
group_map grouped_regions(model::timeline_item const& item)
{
    auto out = group_map{};
    for (auto const& [track, lane] : item.lanes)
        for (auto const& r : lane)
            if (r.group.value != 0)
                out = std::move(out).set(r.id, r.group.value);
    return out;
}

} // namespace

std::optional<certainty_cache> get_certainty_cache(model::timeline_items const& items,
                                                   model::selection selection,
                                                   bool certainty)
{
    auto* regions = std::get_if<model::region_selection>(&selection);
    if (!certainty || !regions)
        return std::nullopt;
    auto cache = certainty_cache{};
    cache.picks = std::move(regions->regions);
    for (auto const& pick : cache.picks) {
        if (pick.item_index >= items.size())
            continue;
        auto const index = static_cast<std::size_t>(pick.item_index);
        // Several picks in one item share a single scan of its lanes.
        auto const* known = cache.groups.find(index);
        auto const groups = known ? *known : grouped_regions(items[index]);
        if (!known)
            cache.groups = std::move(cache.groups).set(index, groups);
        auto const* group = groups.find(pick.region_id);
        if (group && *group != 0)
            cache.forced_groups = std::move(cache.forced_groups).insert({ index, *group });
    }
    return cache;
}

model::timeline_choices consider_certainty(model::timeline_choices choices,
                                           std::optional<certainty_cache> const& cache)
{
    if (!cache)
        return choices;
    // With r1 and r3 in group 7, r3 selected and {r1, r2} chosen, this pass drops r1 and the next
    // adds r3, giving {r2, r3}.
    for (auto const& [index, groups] : cache->groups) {
        if (index >= choices.size())
            continue;
        auto const& before = choices[index].regions;
        auto kept = before;
        for (auto const& id : before) {
            auto const* group = groups.find(id);
            if (group && cache->forced_groups.count({ index, *group }) > 0)
                kept = std::move(kept).erase(id);
        }
        if (kept.size() != before.size())
            choices = std::move(choices).update(index, [&](model::timeline_choice c) {
                c.regions = std::move(kept);
                return c;
            });
    }
    // Has to come second: the pass above also drops a selected region that was already chosen, as
    // it belongs to its own forced group, and this puts it back.
    for (auto const& pick : cache->picks) {
        if (pick.item_index >= choices.size())
            continue;
        auto const index = static_cast<std::size_t>(pick.item_index);
        if (choices[index].regions.count(pick.region_id) > 0)
            continue;
        choices = std::move(choices).update(index, [&](model::timeline_choice c) {
            c.regions = std::move(c.regions).insert(pick.region_id);
            return c;
        });
    }
    return choices;
}

} // namespace zan::playback
