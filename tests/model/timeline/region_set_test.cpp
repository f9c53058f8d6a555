/*
 * Checks an immutable sorted set of region ids that is stored in chunks, where insert, erase and
 * with return a new set and leave the old one alone. Contents are compared with a sorted vector or
 * a std::set, and valid() checks the inner structure after each kind of update. Further tests
 * compare addresses returned by find to show that versions share unchanged chunks, and build and
 * release sets on different threads to show that reused memory does not disturb live ones.
 */
#include "model/timeline/region_set.hpp"
#include "tests/model/timeline/timeline_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace zan::model {
namespace {

using test::id;

std::vector<region_id> ids_of(region_set const& s)
{
    return { s.begin(), s.end() };
}

std::vector<region_id> ids_of(std::set<region_id> const& s)
{
    return { s.begin(), s.end() };
}

// Identifiers spread over both words, so that the order of the second word
// matters where the first ones are equal.
region_id spread_id(std::uint64_t n)
{
    return region_id{ util::uuid{ { (n / 3) * 0x9e3779b97f4a7c15ull, n % 3 } } };
}

TEST(region_set, sorted_lists_of_every_size_around_the_chunk_capacity_read_back_in_order)
{
    constexpr auto cap = region_set::chunk_capacity;
    // The sizes lie on both sides of one and two full chunks, where the number of chunks changes,
    // with the empty set and one of 5333 ids as the extremes.
    for (std::size_t n : { std::size_t{ 0 },
                           std::size_t{ 1 },
                           cap - 1,
                           cap,
                           cap + 1,
                           2 * cap,
                           2 * cap + 1,
                           std::size_t{ 16000 / 3 } }) {
        auto sorted = std::vector<region_id>{};
        for (std::size_t k = 0; k < n; ++k)
            sorted.push_back(spread_id(k));
        // from_sorted relies on the order of its input, and spread_id does not produce it.
        std::sort(sorted.begin(), sorted.end());
        auto const s = region_set::from_sorted(sorted.begin(), sorted.end());
        EXPECT_TRUE(s.valid()) << n;
        EXPECT_EQ(s.size(), n);
        EXPECT_EQ(s.empty(), n == 0);
        EXPECT_EQ(ids_of(s), sorted) << n;
        for (auto const& x : sorted)
            ASSERT_EQ(s.find(x) ? *s.find(x) : region_id{}, x) << n;
        EXPECT_EQ(s.count(id<region_id>(7)), 0u);
    }
}

// Inserts, erases and merges of batches, on sets of one chunk and of many,
// follow an ordered set; every earlier value stays as it was.
TEST(region_set, follows_an_ordered_set_through_inserts_erases_and_merged_batches)
{
    auto rng = std::mt19937_64{ 11 };
    // The small pool makes updates hit ids already present again and again; the large one lets the
    // set grow over many chunks.
    for (std::uint64_t pool : { 90u, 3000u }) {
        auto s = region_set{};
        auto reference = std::set<region_id>{};
        auto history = std::vector<std::pair<region_set, std::set<region_id>>>{};
        for (int step = 0; step < 1500; ++step) {
            auto const before = s;
            // Of the four equally likely outcomes one erases, one inserts, and the remaining two
            // merge a batch. Erasing an absent id and inserting a present one both occur and have
            // to change nothing.
            switch (rng() % 4) {
                case 0: {
                    auto const x = spread_id(rng() % pool);
                    s = s.erase(x);
                    reference.erase(x);
                    break;
                }
                case 1: {
                    auto const x = spread_id(rng() % pool);
                    s = s.insert(x);
                    reference.insert(x);
                    break;
                }
                default: {
                    // Collecting in a std::set sorts the batch and drops duplicates before it is
                    // passed to with().
                    auto batch = std::set<region_id>{};
                    // Usually up to 19 draws, but in about one case of eight up to the whole pool,
                    // so that merges touch many chunks at once. A batch may also be empty.
                    auto const n = rng() % (rng() % 8 == 0 ? pool : 20);
                    for (std::uint64_t k = 0; k < n; ++k)
                        batch.insert(spread_id(rng() % pool));
                    auto const sorted = ids_of(batch);
                    s = s.with(sorted);
                    reference.insert(batch.begin(), batch.end());
                    break;
                }
            }
            ASSERT_TRUE(s.valid()) << pool << " " << step;
            ASSERT_EQ(s.size(), reference.size()) << pool << " " << step;
            ASSERT_EQ(ids_of(s), ids_of(reference)) << pool << " " << step;
            auto const probe = spread_id(rng() % pool);
            ASSERT_EQ(s.count(probe), reference.count(probe)) << pool << " " << step;
            // One step only adds or only removes, so an unchanged size means unchanged contents,
            // and comparing with the earlier set tests both outcomes of equality.
            if (s.size() == before.size())
                EXPECT_EQ(s, before);
            else
                EXPECT_NE(s, before);
            // Keeps a pair of set and reference from every hundredth step. They are read again
            // only after all updates, when a write into a shared chunk would show up as a
            // difference.
            if (step % 100 == 0)
                history.emplace_back(s, reference);
        }
        for (auto const& [old, expected] : history) {
            EXPECT_TRUE(old.valid());
            EXPECT_EQ(ids_of(old), ids_of(expected));
        }
    }
}

TEST(region_set, equality_is_by_ids_whatever_the_chunks)
{
    auto sorted = std::vector<region_id>{};
    // Only even numbers are used, which leaves each odd one free as an absent id next to a present
    // one.
    for (std::uint64_t k = 0; k < 500; ++k)
        sorted.push_back(id<region_id>(2 * k));
    auto const built = region_set::from_sorted(sorted.begin(), sorted.end());
    // Inserted one at a time from the end, chunks split at other places.
    auto inserted = region_set{};
    // The decrement happens after the test, so the body sees 499 down to 0 and the unsigned
    // counter is not used once it has passed zero.
    for (auto k = sorted.size(); k-- > 0;)
        inserted = inserted.insert(sorted[k]);
    EXPECT_EQ(inserted, built);
    EXPECT_EQ(built, inserted);

    // A braced list may be unsorted and may repeat ids; the set sorts it and keeps one of each.
    auto const braced = region_set{ id<region_id>(5), id<region_id>(1), id<region_id>(5) };
    EXPECT_EQ(ids_of(braced), (std::vector{ id<region_id>(1), id<region_id>(5) }));
    EXPECT_EQ(region_set{}, region_set{}.erase(id<region_id>(1)));

    // One id apart: missing, or replaced by another at the start, middle, end.
    for (std::size_t at : { std::size_t{ 0 }, std::size_t{ 250 }, std::size_t{ 499 } }) {
        auto const without = built.erase(sorted[at]);
        EXPECT_NE(without, built) << at;
        // Replaces an id by the next odd number: at position 250, 500 becomes 501. The size and
        // all other positions stay the same, so only comparing the ids themselves can tell the
        // sets apart.
        EXPECT_NE(without.insert(id<region_id>(2 * at + 1)), built) << at;
        EXPECT_EQ(without.insert(sorted[at]), built) << at;
    }
}

TEST(region_set, an_update_shares_what_it_does_not_touch)
{
    auto sorted = std::vector<region_id>{};
    for (std::uint64_t k = 0; k < 1000; ++k)
        sorted.push_back(id<region_id>(2 * k));
    auto const s = region_set::from_sorted(sorted.begin(), sorted.end());
    // find returns the address of the id inside the set's storage. If another set gives the same
    // address for the same id, the two share that storage. s stays alive throughout, which keeps
    // both addresses good for comparison.
    auto const* first = s.find(sorted.front());
    auto const* last = s.find(sorted.back());

    // Present ids and absent ones give back the very same ids.
    EXPECT_EQ(s.insert(sorted[500]).find(sorted.front()), first);
    EXPECT_EQ(s.with(std::vector{ sorted[3], sorted[900] }).find(sorted.back()), last);
    EXPECT_EQ(s.erase(id<region_id>(1)).find(sorted.front()), first);

    // A change at one end leaves the other end's ids where they were.
    auto const grown = s.with(std::vector{ id<region_id>(1997), id<region_id>(1999) });
    EXPECT_EQ(grown.find(sorted.front()), first);
    EXPECT_NE(grown.find(sorted.back()), last);
    EXPECT_EQ(grown.size(), 1002u);
    auto const shrunk = s.erase(sorted.front());
    EXPECT_EQ(shrunk.find(sorted.back()), last);
    EXPECT_EQ(shrunk.size(), 999u);
}

// Large sets built on some threads and released on others, their blocks
// reused meanwhile, keep their ids.
TEST(region_set, large_sets_built_and_released_on_several_threads_keep_their_ids)
{
    constexpr std::uint64_t n = 3000;
    auto const expected = [](std::uint64_t seed) {
        auto ids = std::vector<region_id>{};
        // Each seed gets a range of 4 * n = 12000 numbers and its even ids span less than 6000 of
        // them. Sets of different seeds have no id in common, so memory mixed up between two sets
        // cannot go unnoticed.
        for (std::uint64_t k = 0; k < n; ++k)
            ids.push_back(id<region_id>(seed * 4 * n + 2 * k));
        return ids;
    };
    constexpr int threads = 4;
    constexpr int rounds = 40;
    // What one thread built and the next releases.
    auto handed = std::vector<std::vector<region_set>>(threads);
    auto workers = std::vector<std::thread>{};
    auto mismatches = std::vector<int>(threads, 0);
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                // Runs from 0 to 159 without repeats over all threads and rounds.
                auto const seed = static_cast<std::uint64_t>(t * rounds + r);
                auto const ids = expected(seed);
                auto s = region_set::from_sorted(ids.begin(), ids.end());
                s = s.insert(id<region_id>(seed * 4 * n + 1)).erase(ids[n / 2]);
                // Repeats the update on a plain vector. The erase at 1500 comes first, because
                // inserting at index 1 would shift the id to be removed; the new id is one above
                // the first and so belongs second.
                auto want = ids;
                want.erase(want.begin() + n / 2);
                want.insert(want.begin() + 1, id<region_id>(seed * 4 * n + 1));
                if (ids_of(s) != want)
                    ++mismatches[t];
                handed[t].push_back(std::move(s));
            }
        });
    // The second phase takes over sets made in the first, so all builders have to be finished
    // before it starts.
    for (auto& w : workers)
        w.join();
    workers.clear();
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            // Another thread's sets, released while this one builds more.
            auto theirs = std::move(handed[(t + 1) % threads]);
            for (int r = 0; r < rounds; ++r) {
                // Releases one set per round, exactly as many as were handed over, so that
                // releases alternate with the builds below.
                theirs.pop_back();
                // Seeds from 1000 up do not meet those of the first phase, so an id left over in a
                // reused block would differ from the one expected.
                auto const ids = expected(static_cast<std::uint64_t>(1000 + t * rounds + r));
                auto const s = region_set::from_sorted(ids.begin(), ids.end());
                if (ids_of(s) != ids || !s.valid())
                    ++mismatches[t];
            }
        });
    for (auto& w : workers)
        w.join();
    // The workers only count, and the result is checked here on the main thread after the joins,
    // when each slot has its final value.
    EXPECT_EQ(mismatches, std::vector<int>(threads, 0));
}

} // namespace
} // namespace zan::model
