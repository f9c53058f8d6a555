#include "model/timeline/region_choice.hpp"

#include "model/timeline/weighted_choice.hpp"
#include "util/random_draws.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <map>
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
    bool old_style;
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

// Lists a pass fills and drops again. They are kept per thread between
// passes: a pass over a large item fills some hundred kilobytes, and fresh
// pages from the system for each pass cost more than the pass itself.
struct scratch
{
    std::vector<independent_entry> independent;
    std::vector<linked_entry> linked;
    std::vector<region_id> unsure;
    std::vector<region_id> picked;
    std::vector<region_id> sorted;
    std::vector<std::uint32_t> starts;
};

// What one pass draws for, in the order the regions were met.
class draw_entries
{
  public:
    explicit draw_entries(scratch& lists)
      : independent(lists.independent)
      , linked(lists.linked)
    {
        independent.clear();
        linked.clear();
    }

    std::vector<independent_entry>& independent;
    // Ordered by group number: the order in which groups take their draws.
    std::map<std::int32_t, group_entry> groups;
    std::vector<linked_entry>& linked;

    void add(region const& r)
    {
        if (!r.linked_region_id.value.is_nil()) {
            linked.push_back({ r.id, r.linked_region_id });
        } else if (r.group.use_pre_v7_semantics) {
            independent.push_back({ r.id, r.probability, r.group.value, true });
        } else if (r.group.value != 0) {
            auto& g = groups[r.group.value];
            g.largest = std::max(g.largest, r.probability);
            g.members.push_back({ r.id, r.probability });
        } else {
            independent.push_back({ r.id, r.probability, 0, false });
        }
    }

    // Takes out the regions of the given ids, as if never added.
    void drop(std::unordered_set<region_id> const& ids)
    {
        auto const gone = [&](auto const& entry) { return ids.count(entry.id) != 0; };
        std::erase_if(independent, gone);
        std::erase_if(linked, gone);
        for (auto g = groups.begin(); g != groups.end();) {
            std::erase_if(g->second.members, gone);
            if (g->second.members.empty()) {
                g = groups.erase(g);
                continue;
            }
            g->second.largest = 0.0f;
            for (auto const& m : g->second.members)
                g->second.largest = std::max(g->second.largest, m.probability);
            ++g;
        }
    }

    bool old_semantics() const
    {
        return std::any_of(independent.begin(), independent.end(), [](auto const& entry) {
            return entry.old_style;
        });
    }
};

// Word by word: the generic comparison of the two words goes through memcmp,
// which the walks over whole items feel.
bool same_id(region_id const& a, region_id const& b)
{
    return a.value.words[0] == b.value.words[0] && a.value.words[1] == b.value.words[1];
}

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

// Adds the regions of `l` that `leave_alone` does not hold, in lane order. A
// lane is walked in step with the one it replaces, so that regions still
// where they were need no look-up; only the others are searched for in all of
// `leave_alone`, once the walk is over.
void add_regions_to_draw(draw_entries& entries,
                         std::vector<region_id>& unsure,
                         lanes const& l,
                         lanes const& leave_alone)
{
    unsure.clear();
    auto const maybe_left_alone = [&](region const& r) {
        if (!leave_alone.empty())
            unsure.push_back(r.id);
        entries.add(r);
    };
    for (auto const& [track, regions] : l) {
        auto const* before = leave_alone.find(track);
        if (!before) {
            for (auto const& r : regions)
                maybe_left_alone(r);
            continue;
        }
        if (*before == regions)
            continue;
        // As many regions gone as there are fewer now, as many new as more.
        auto surplus =
          static_cast<std::int64_t>(regions.size()) - static_cast<std::int64_t>(before->size());
        auto old = before->begin();
        auto const old_end = before->end();
        for (auto r = regions.begin(); r != regions.end();) {
            if (old != old_end && same_id(old->id, r->id)) {
                ++old;
                ++r;
            } else if (old != old_end && surplus < 0) {
                ++old;
                ++surplus;
            } else {
                maybe_left_alone(*r);
                ++r;
                if (surplus > 0)
                    --surplus;
                else if (old != old_end)
                    ++old;
            }
        }
    }
    if (unsure.empty())
        return;

    auto const wanted = std::unordered_set<region_id>(unsure.begin(), unsure.end());
    auto held = std::unordered_set<region_id>{};
    for (auto const& [track, regions] : leave_alone)
        for (auto const& r : regions)
            if (wanted.count(r.id))
                held.insert(r.id);
    if (!held.empty())
        entries.drop(held);
}

// Ascending order without repeats. Region ids are random, so spreading them
// over about as many buckets as there are ids by their leading bits leaves a
// few per bucket to sort; ids that are not spread out still sort, a bucket at
// a time.
void sort_unique(std::vector<region_id>& ids, scratch& lists)
{
    auto const n = ids.size();
    if (n >= 64) {
        auto const bits = static_cast<unsigned>(std::bit_width(n) - 1);
        auto const bucket = [&](region_id const& id) { return id.value.words[0] >> (64 - bits); };
        auto& starts = lists.starts;
        starts.assign((std::size_t{ 1 } << bits) + 1, 0);
        for (auto const& id : ids)
            ++starts[bucket(id) + 1];
        for (std::size_t b = 1; b < starts.size(); ++b)
            starts[b] += starts[b - 1];
        auto& sorted = lists.sorted;
        sorted.resize(n);
        for (auto const& id : ids)
            sorted[starts[bucket(id)]++] = id;
        // Each start has moved on to the next bucket's.
        std::uint32_t first = 0;
        for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
            auto const last = starts[b];
            if (last - first > 1)
                std::sort(sorted.begin() + first, sorted.begin() + last);
            first = last;
        }
        std::swap(ids, sorted);
    } else {
        std::sort(ids.begin(), ids.end());
    }
    ids.erase(std::unique(ids.begin(), ids.end(), same_id), ids.end());
}

// `chosen` with the ascending `added` ids; a fresh result equal to one of
// `likes` is that set itself.
region_set with_ids(region_set chosen,
                    std::vector<region_id> const& added,
                    std::initializer_list<region_set> likes)
{
    if (!chosen.empty())
        return chosen.with(added);
    for (auto const& like : likes)
        if (like.size() == added.size() &&
            std::equal(added.begin(), added.end(), like.begin(), same_id))
            return like;
    return region_set::from_sorted(added.begin(), added.end());
}

region_set draw(util::random_engine& engine,
                lanes const& l,
                lanes const& leave_alone,
                region_set chosen,
                std::initializer_list<region_set> likes)
{
    thread_local scratch lists;
    auto entries = draw_entries{ lists };
    add_regions_to_draw(entries, lists.unsure, l, leave_alone);

    auto& picked = lists.picked;
    picked.clear();
    // Any 32-bit group number may occur (old documents carry -1), so the
    // taken numbers are kept in a set rather than a fixed range of bits.
    auto taken = std::unordered_set<std::int32_t>{};
    for (auto const& [number, g] : entries.groups) {
        taken.insert(number);
        if (g.largest > draw_percent(engine)) {
            auto const member = weighted_random_choice(
              engine, g.members, [](group_member const& m) { return m.probability; });
            if (member)
                picked.push_back(member->id);
        }
    }

    auto& independent = entries.independent;
    if (independent.size() >= 2 && entries.old_semantics())
        shuffle(engine, independent);

    for (auto const& entry : independent) {
        if (!taken.empty() && taken.count(entry.group))
            continue;
        if (entry.probability > draw_percent(engine)) {
            picked.push_back(entry.id);
            if (entry.group != 0)
                taken.insert(entry.group);
        }
    }
    sort_unique(picked, lists);

    // A linked region follows what is chosen by the time it comes, links
    // followed earlier included.
    auto followed = std::unordered_set<region_id>{};
    for (auto const& entry : entries.linked) {
        auto const& link = entry.linked;
        if (std::binary_search(picked.begin(), picked.end(), link) || chosen.count(link) ||
            followed.count(link))
            followed.insert(entry.id);
    }
    if (!followed.empty()) {
        picked.insert(picked.end(), followed.begin(), followed.end());
        sort_unique(picked, lists);
    }
    return with_ids(std::move(chosen), picked, likes);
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
    return draw(engine, l, leave_alone, std::move(chosen), {});
}

region_set choose_regions_like(util::random_engine& engine,
                               lanes const& l,
                               std::initializer_list<region_set> likes)
{
    return draw(engine, l, {}, {}, likes);
}

} // namespace zan::model
