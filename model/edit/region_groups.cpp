/*
 * Reads and assigns the group numbers that tie regions together, where 0 stands for no group.
 * group_selection and regroup_selection first collect the numbers held by unselected regions of
 * the touched sections, then choose new ones, with next_available_group where needed, and write
 * them only after all choices are made. They write through set_group_value, while
 * change_region_group goes through update and so also renews the group rule.
 */
#include "model/edit/region_groups.hpp"

#include "lib/persist/set.hpp"
#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/region_action.hpp"
#include "model/edit/pick_order.hpp"

#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zan::model {

namespace {

constexpr int last_group = 512;

[[noreturn]] void none_available()
{
    throw std::runtime_error{ "no available group!" };
}

// The picked region, when its section, lane and lane position exist.
region const* find_picked(arrangement const& a, timeline_pick const& p)
{
    auto const* s = a.sections.find(p.section_id);
    if (!s)
        return nullptr;
    auto const* l = s->regions.find(p.track_id);
    if (!l || p.region_index >= l->size())
        return nullptr;
    // Points into a, so it is good only until that section is replaced.
    return &(*l)[p.region_index];
}

// Sets the group number of the picked region, keeping its group rule.
arrangement set_group_value(arrangement a, timeline_pick const& p, std::int32_t value)
{
    auto s = a.sections.at(p.section_id);
    s.regions = s.regions.update(p.track_id, [&](lane l) {
        return std::move(l).update(p.region_index, [&](region r) {
            r.group.value = value;
            return r;
        });
    });
    a.sections = std::move(a.sections).insert(std::move(s));
    return a;
}

} // namespace

int next_available_group(std::set<int> const& used, int start)
{
    if (used.empty())
        return start;
    auto candidate = start;
    // With 511, 512 and 1 used, a start of 511 tries 511, 512 and 1 and returns 2.
    while (used.count(candidate)) {
        if (candidate == last_group) {
            // From a start below 1 the wrap comes after all of 1..512 were
            // tried; from one in the range the start comes back first.
            if (start < 1)
                none_available();
            candidate = 1;
        } else if (candidate == std::numeric_limits<int>::max()) {
            // Reached only from a start above 512; counting on would overflow.
            none_available();
        } else {
            ++candidate;
        }
        // Back at the start: the whole circle was tried.
        if (candidate == start)
            none_available();
    }
    return candidate;
}

std::set<int> groups_outside_selected_regions(arrangement const& a, pick_table const& picks)
{
    // Collected in full before the scan, as a section's regions may be named by picks that come
    // later.
    persist::set<region_id> selected;
    for (auto const& p : picks)
        selected = std::move(selected).insert(p.region_id);
    persist::set<section_id> visited;
    std::set<int> taken;
    for (auto const& p : picks) {
        if (visited.count(p.section_id))
            continue;
        auto const* s = a.sections.find(p.section_id);
        if (!s)
            continue;
        for (auto const& [track, l] : s->regions)
            for (auto const& r : l)
                if (!selected.count(r.id))
                    taken.insert(r.group.value);
        visited = std::move(visited).insert(p.section_id);
    }
    return taken;
}

arrangement change_region_group(arrangement a, pick_table const& picks, std::int32_t value)
{
    for (auto const& p : picks) {
        if (!find_picked(a, p))
            continue;
        a =
          update(std::move(a),
                 region_edit{
                   p.section_id, p.track_id, p.region_index, change_region_group_action{ value } });
    }
    return a;
}

arrangement group_selection(arrangement a, pick_table const& picks)
{
    auto const taken = groups_outside_selected_regions(a, picks);
    std::set<int> selected_groups;
    for (auto const& p : picks) {
        // Throws for a stale pick before any number is written.
        selected_groups.insert(picked_region(a, p).group.value);
    }
    int chosen = 0;
    // The set runs upwards, so the first match is the smallest: own numbers 0, 3 and 5 with 3
    // taken give 5.
    for (auto const g : selected_groups)
        if (g != 0 && !taken.count(g)) {
            chosen = g;
            break;
        }
    // 0 still means that no own number was usable.
    if (chosen == 0)
        chosen = next_available_group(taken, 1);
    for (auto const& p : picks)
        a = set_group_value(std::move(a), p, chosen);
    return a;
}

arrangement regroup_selection(arrangement a, pick_table const& picks)
{
    // The picks of existing regions with their numbers before the change.
    std::vector<std::pair<timeline_pick, int>> olds;
    for (auto const& p : picks)
        if (auto const* r = find_picked(a, p))
            olds.emplace_back(p, r->group.value);

    auto const outside = groups_outside_selected_regions(a, picks);
    // Numbers that selected groups keep are not free for the others either,
    // whichever region comes first.
    auto used = outside;
    for (auto const& [p, old] : olds)
        if (old != 0)
            used.insert(old);

    std::map<int, int> renumbering;
    auto const renumber = [&](int old) {
        if (renumbering.count(old))
            return;
        // 0 is tested first, or ungrouped regions could keep it. With 2, 5 and 0 selected and 2
        // and 3 outside, 2 moves to 4, 5 stays and 0 becomes 1.
        auto const fresh = old == 0             ? next_available_group(used, 1)
                           : outside.count(old) ? next_available_group(used, old)
                                                : old;
        renumbering[old] = fresh;
        // Kept from the numbers chosen later, so two old groups do not merge.
        used.insert(fresh);
    };
    // Groups first, so that the new group of the ungrouped regions takes
    // none of their numbers.
    for (auto const& [p, old] : olds)
        if (old != 0)
            renumber(old);
    for (auto const& [p, old] : olds)
        if (old == 0)
            renumber(old);

    // Goes by the noted old number, not the current one, so a region picked twice gets the same
    // result both times.
    for (auto const& [p, old] : olds)
        a = set_group_value(std::move(a), p, renumbering[old]);
    return a;
}

} // namespace zan::model
