/*
 * Runs the region choice and a slow reference side by side from equal copies of one engine, over
 * lanes built from a seed. The chosen sets must be equal, and where the engines are compared too,
 * they match only if both sides have drawn equally often. The order of the draws in plain_choice,
 * and the cases where it draws nothing, are therefore part of what is tested. The lanes come from
 * a generator of their own, so shaping them does not move the engines.
 */
#include "model/timeline/region_choice.hpp"
#include "tests/model/timeline/timeline_fixture.hpp"
#include "util/random_draws.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

// Region choices against a plain re-implementation: every id of the lanes
// left alone gathered first, then one draw after the other over the rest,
// each pick inserted as it comes. Random lanes of random ids, edited in the
// ways the editor edits them, cover the walk in step with the old lanes, the
// sorting and the building of the chosen set.
namespace zan::model {
namespace {

// Draws a number from 0 to max, max included, by masking the engine's output and drawing again
// when it is too large. A max of 0 returns before the engine is touched and costs no draw.
std::uint32_t plain_uniform(util::random_engine& engine, std::uint32_t max)
{
    if (max == 0)
        return 0;
    // The mask grows to the smallest run of one bits that covers max: for 5 it goes 1, 3, 7, and a
    // masked 6 or 7 is thrown away.
    std::uint32_t mask = 1;
    while (mask < max)
        mask = mask * 2 + 1;
    for (;;) {
        auto const v = engine() & mask;
        if (v <= max)
            return v;
    }
}

float plain_percent(util::random_engine& engine)
{
    return util::canonical_float(engine) * 100.0f + 0.0f;
}

// Works in three steps: a choice within each new-style group, then the independent regions one by
// one, then the linked regions, which follow their targets without a draw. Ids already in chosen
// stay in, whether or not their regions still exist.
region_set plain_choice(util::random_engine& engine,
                        lanes const& l,
                        lanes const& leave_alone,
                        region_set chosen)
{
    auto left_alone = std::set<region_id>{};
    for (auto const& [track, regions] : leave_alone)
        for (auto const& r : regions)
            left_alone.insert(r.id);

    auto independent = std::vector<region>{};
    // The map yields the groups by ascending number, -1 before 1, which fixes the order of their
    // draws.
    auto groups = std::map<std::int32_t, std::vector<region>>{};
    auto linked = std::vector<region>{};
    auto old_style = false;
    for (auto const& [track, regions] : l)
        for (auto const& r : regions) {
            // A region left alone takes no draw and adds nothing to the weights of its group; if
            // it was chosen before, it stays chosen.
            if (left_alone.count(r.id))
                continue;
            if (r.linked_region_id != region_id{})
                linked.push_back(r);
            else if (r.group.use_pre_v7_semantics) {
                independent.push_back(r);
                old_style = true;
            } else if (r.group.value != 0)
                groups[r.group.value].push_back(r);
            else
                independent.push_back(r);
        }

    auto taken = std::set<std::int32_t>{};
    for (auto const& [number, members] : groups) {
        // Marked before the draw, so an old-style region with the same number is passed over later
        // even if this group stays silent.
        taken.insert(number);
        float largest = 0.0f;
        float sum = 0.0f;
        for (auto const& m : members) {
            largest = std::max(largest, m.probability);
            sum += m.probability;
        }
        // The largest probability alone decides whether the group plays at all; the second draw is
        // made only if it does.
        if (!(largest > plain_percent(engine)))
            continue;
        // Members are weighted by probability: with 50 and 12.5 the sum is 62.5, and a u of 55
        // fails against 50, drops to 5 and picks the second.
        float u = sum * util::canonical_float(engine) + 0.0f;
        for (auto const& m : members) {
            if (m.probability > u) {
                chosen = chosen.insert(m.id);
                break;
            }
            u -= m.probability;
        }
    }
    // One old-style region is enough to shuffle the whole list, ungrouped regions included;
    // without one the lane order stands and no draw is spent.
    if (old_style && independent.size() >= 2)
        for (std::size_t k = 0; k + 1 < independent.size(); ++k) {
            // With four entries the bounds are 3, 2 and 1. The offset counts from k, so an entry
            // swaps with itself or a later one.
            auto const j =
              plain_uniform(engine, static_cast<std::uint32_t>(independent.size() - 1 - k));
            std::swap(independent[k], independent[k + j]);
        }
    for (auto const& r : independent) {
        auto const group = r.group.use_pre_v7_semantics ? r.group.value : 0;
        if (taken.count(group))
            continue;
        if (r.probability > plain_percent(engine)) {
            // Only a chosen region closes an old-style group; after a failed draw the next member
            // gets its turn.
            chosen = chosen.insert(r.id);
            if (group != 0)
                taken.insert(group);
        }
    }
    // The set grows during the loop, so a link to a linked region added earlier in it works, while
    // a link to a later one is tested before that one can be added.
    for (auto const& r : linked)
        if (chosen.count(r.linked_region_id))
            chosen = chosen.insert(r.id);
    return chosen;
}

// Random lanes: ids either random over both words or small numbers, which
// all share their leading bits; probabilities of 0, 100 and between; a few
// groups of both kinds and links to earlier, later and absent regions.
class arrangement_maker
{
  public:
    explicit arrangement_maker(std::uint32_t seed)
      : rng_(seed)
      , small_ids_(seed % 4 == 0)
    {
    }

    region_id new_id()
    {
        ++made_;
        if (small_ids_)
            return test::id<region_id>(made_);
        return region_id{ util::uuid{ { rng_(), rng_() } } };
    }

    region new_region(std::vector<region_id> const& earlier)
    {
        auto r = region{};
        r.id = new_id();
        static constexpr float percents[] = { 0.0f, 100.0f, 100.0f, 50.0f, 12.5f, 99.0f };
        r.probability = percents[rng_() % 6];
        switch (rng_() % 8) {
            case 0:
                r.group = { false, static_cast<std::int32_t>(rng_() % 3) - 1 };
                break;
            case 1:
                // Value 0 makes an old-style region without a group, which still brings on the
                // shuffle.
                r.group = { true, static_cast<std::int32_t>(rng_() % 3) };
                break;
            case 2:
                if (!earlier.empty())
                    r.linked_region_id = earlier[rng_() % earlier.size()];
                break;
            case 3:
                // These numbers lie far above those new_id counts up to, so the link finds no
                // target.
                r.linked_region_id = test::id<region_id>(1'000'000 + rng_() % 4);
                break;
            default:
                break;
        }
        return r;
    }

    lanes make(std::size_t tracks, std::size_t per_lane)
    {
        auto result = lanes{};
        auto ids = std::vector<region_id>{};
        for (std::size_t t = 0; t < tracks; ++t) {
            auto l = lane{};
            for (std::size_t k = 0; k < per_lane; ++k) {
                auto r = new_region(ids);
                r.start_time = static_cast<double>(k);
                ids.push_back(r.id);
                l = l.push_back(r);
            }
            result = result.set(test::id<track_id>(t + 1), l);
        }
        return result;
    }

    // One of the edits the editor makes to lanes, picked at random.
    lanes edit(lanes l)
    {
        auto tracks = std::vector<track_id>{};
        for (auto const& [track, regions] : l)
            tracks.push_back(track);
        // Earlier edits can have erased the last track, and the modulo below needs at least one.
        if (tracks.empty())
            return l;
        auto const track = tracks[rng_() % tracks.size()];
        auto regions = l.at(track);
        // For an empty lane, 0 avoids a modulo by zero and is still a valid position for insert
        // and take.
        auto const at = regions.empty() ? 0 : rng_() % regions.size();
        switch (rng_() % 7) {
            case 0: // a region changed in place
                if (!regions.empty())
                    regions = regions.update(at, [](region r) {
                        r.start_time += 0.5;
                        return r;
                    });
                break;
            case 1: // a region removed
                if (!regions.empty())
                    regions = regions.erase(at);
                break;
            case 2: // a new region
                regions = regions.insert(at, new_region({}));
                break;
            case 3: { // a region moved to another track
                if (regions.empty())
                    break;
                auto const moved = regions[at];
                regions = regions.erase(at);
                auto const to = tracks[rng_() % tracks.size()];
                // The shortened lane is stored first because the target can be the same track: the
                // update then appends to the lane without the region, which is not doubled.
                l = l.set(track, regions);
                return l.update(to, [&](lane other) { return other.push_back(moved); });
            }
            case 4: // the lane cut short, as a split does
                regions = regions.take(at);
                break;
            case 5: // a track gone
                // Returns at once, because the set at the end would put the track back.
                return l.erase(track);
            default: // a region copied under its own id to another lane
                if (regions.empty())
                    break;
                return l.update(tracks[rng_() % tracks.size()],
                                [&](lane other) { return other.push_front(regions[at]); });
        }
        return l.set(track, regions);
    }

    // Takes about one id in every; a value of 1 takes them all, since a number modulo 1 is 0.
    region_set some_of(lanes const& l, std::uint32_t every)
    {
        auto s = region_set{};
        for (auto const& [track, regions] : l)
            for (auto const& r : regions)
                if (rng_() % every == 0)
                    s = s.insert(r.id);
        return s;
    }

    std::uint32_t next() { return static_cast<std::uint32_t>(rng_()); }

  private:
    std::mt19937_64 rng_;
    bool small_ids_;
    std::uint64_t made_ = 0;
};

TEST(region_choice_reference, fresh_choices_match_for_many_arrangements)
{
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        auto maker = arrangement_maker{ seed };
        auto const l = maker.make(1 + seed % 5, (seed * 37) % 120);
        auto engine = util::random_engine{ seed };
        auto plain = engine;
        // The engines run on from pass to pass, so later passes start from states other than a
        // fresh seed.
        for (int pass = 0; pass < 3; ++pass) {
            auto const expected = plain_choice(plain, l, {}, {});
            ASSERT_EQ(choose_regions(engine, l, {}, {}), expected) << "seed " << seed;
            ASSERT_EQ(engine, plain) << "seed " << seed;
        }
    }
}

TEST(region_choice_reference, choices_kept_over_edited_lanes_match)
{
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        auto maker = arrangement_maker{ seed };
        // Seed 150 gives lanes without regions, as 150 * 53 is a multiple of 150.
        auto const before = maker.make(1 + seed % 4, (seed * 53) % 150);
        auto after = before;
        auto const edits = 1 + maker.next() % 3;
        for (std::uint32_t k = 0; k < edits; ++k)
            after = maker.edit(after);
        // Nothing chosen yet, all, or a few of the regions.
        auto const chosen = seed % 4 == 0 ? region_set{} : maker.some_of(before, 1 + seed % 3 * 10);
        auto engine = util::random_engine{ seed };
        auto plain = engine;
        // The old lanes are the ones left alone, so only ids that the edits brought in can be
        // drawn, and chosen ids whose regions were removed stay in the set.
        auto const expected = plain_choice(plain, after, before, chosen);
        ASSERT_EQ(choose_regions(engine, after, before, chosen), expected) << "seed " << seed;
        ASSERT_EQ(engine, plain) << "seed " << seed;
    }
}

TEST(region_choice_reference, a_fresh_choice_like_another_matches_either_way)
{
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        auto maker = arrangement_maker{ seed };
        auto const l = maker.make(2, 40 + seed);
        auto engine = util::random_engine{ seed };
        // Copied before the first draw, so it replays the draws that led to first.
        auto again = engine;
        auto const first = choose_regions(engine, l, {}, {});
        // The same draw again gives the same set; another one compares as
        // it comes out.
        auto plain = again;
        ASSERT_EQ(choose_regions_like(again, l, { region_set{}, first }),
                  plain_choice(plain, l, {}, {}));
        auto const like = maker.some_of(l, 2);
        // The engine has moved on by one choice since the copy was made, so the reference has to
        // start again from its present state.
        plain = engine;
        ASSERT_EQ(choose_regions_like(engine, l, { like }), plain_choice(plain, l, {}, {}));
        ASSERT_EQ(engine, plain);
    }
}

} // namespace
} // namespace zan::model
