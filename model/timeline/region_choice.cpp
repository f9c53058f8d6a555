#include "model/timeline/region_choice.hpp"

#include "model/timeline/weighted_choice.hpp"
#include "util/random_draws.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zan::model {

namespace {

struct independent_entry
{
    region_id id;
    float probability;
    std::int32_t group;
};

struct group_member
{
    region_id id;
    float probability;
};

struct group_entry
{
    float largest = 0.0f;
    std::vector<group_member> members;
};

struct linked_entry
{
    region_id id;
    region_id linked;
};

// A draw against a percentage: [0, 100] from one output.
float draw_percent(util::random_engine& engine)
{
    return util::canonical_float(engine) * 100.0f + 0.0f;
}

void shuffle(util::random_engine& engine, std::vector<independent_entry>& entries)
{
    auto const n = entries.size();
    for (std::size_t k = 0; k + 1 < n; ++k) {
        auto const j = util::uniform_index(engine, static_cast<std::uint32_t>(n - 1 - k));
        if (j != 0)
            std::swap(entries[k], entries[k + j]);
    }
}

} // namespace

std::unordered_set<region_id> get_lane_regions(lanes const& l)
{
    auto ids = std::unordered_set<region_id>{};
    for (auto const& [track, regions] : l)
        for (auto const& r : regions)
            ids.insert(r.id);
    return ids;
}

region_set choose_regions(util::random_engine& engine,
                          lanes const& l,
                          lanes const& leave_alone,
                          region_set chosen)
{
    // A lane that `leave_alone` holds unchanged is skipped whole; the ids of
    // all its regions are gathered only for lanes that differ, where a region
    // may have come from another track.
    auto skipped = std::optional<std::unordered_set<region_id>>{};
    auto independent = std::vector<independent_entry>{};
    // Ordered by group number: the order in which groups take their draws.
    auto groups = std::map<std::int32_t, group_entry>{};
    auto linked = std::vector<linked_entry>{};
    auto old_semantics = false;

    for (auto const& [track, regions] : l) {
        if (auto const* before = leave_alone.find(track); before && *before == regions)
            continue;
        if (!skipped)
            skipped = get_lane_regions(leave_alone);
        for (auto const& r : regions) {
            if (skipped->count(r.id))
                continue;
            if (r.linked_region_id != region_id{}) {
                linked.push_back({ r.id, r.linked_region_id });
            } else if (r.group.use_pre_v7_semantics) {
                independent.push_back({ r.id, r.probability, r.group.value });
                old_semantics = true;
            } else if (r.group.value != 0) {
                auto& g = groups[r.group.value];
                g.largest = std::max(g.largest, r.probability);
                g.members.push_back({ r.id, r.probability });
            } else {
                independent.push_back({ r.id, r.probability, 0 });
            }
        }
    }

    // Any 32-bit group number may occur (old documents carry -1), so the
    // taken numbers are kept in a set rather than a fixed range of bits.
    auto taken = std::unordered_set<std::int32_t>{};
    for (auto const& [number, g] : groups) {
        taken.insert(number);
        if (g.largest > draw_percent(engine)) {
            auto const member = weighted_random_choice(
              engine, g.members, [](group_member const& m) { return m.probability; });
            if (member)
                chosen = std::move(chosen).insert(member->id);
        }
    }

    if (old_semantics && independent.size() >= 2)
        shuffle(engine, independent);

    for (auto const& entry : independent) {
        if (taken.count(entry.group))
            continue;
        if (entry.probability > draw_percent(engine)) {
            chosen = std::move(chosen).insert(entry.id);
            if (entry.group != 0)
                taken.insert(entry.group);
        }
    }

    for (auto const& entry : linked) {
        if (chosen.count(entry.linked))
            chosen = std::move(chosen).insert(entry.id);
    }
    return chosen;
}

} // namespace zan::model
