/*
 * Pins down at compile time that moving the persistent values cannot throw, then exercises the two
 * single-value holders. A box is updated by building a second box, which leaves the first
 * readable, while an atom is a shared slot whose content is replaced under contention from eight
 * threads.
 */
#include "lib/persist/array.hpp"
#include "lib/persist/atom.hpp"
#include "lib/persist/box.hpp"
#include "lib/persist/flex_vector.hpp"
#include "lib/persist/map.hpp"
#include "lib/persist/set.hpp"
#include "lib/persist/table.hpp"
#include "lib/persist/vector.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <limits>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace zan::persist {
namespace {

struct record
{
    int id = 0;
    bool operator==(const record&) const = default;
};

// Moving a value never throws, so standard containers of them move rather
// than copy, and nothing on the audio thread's path can throw on a move.
static_assert(std::is_nothrow_move_constructible_v<vector<float>>);
static_assert(std::is_nothrow_move_constructible_v<flex_vector<int>>);
static_assert(std::is_nothrow_move_constructible_v<array<int>>);
static_assert(std::is_nothrow_move_constructible_v<map<int, int>>);
static_assert(std::is_nothrow_move_constructible_v<set<int>>);
static_assert(std::is_nothrow_move_constructible_v<table<record>>);
static_assert(std::is_nothrow_move_constructible_v<box<int>>);

TEST(box, update_gives_a_new_box_and_equality_compares_shared_storage_first)
{
    const box<std::string> a{ "tone" };
    const auto b = a.update([](std::string s) { return s + "s"; });
    EXPECT_EQ(*a, "tone");
    EXPECT_EQ(b.get(), "tones");
    EXPECT_EQ(a->size(), 4u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, box<std::string>{ "tone" });

    // NaN differs from itself, so equality between nan and its copy can come only from the shared
    // storage. The second comparison uses a separately built box, falls through to comparing the
    // doubles and is false.
    const box<double> nan{ std::numeric_limits<double>::quiet_NaN() };
    const box<double> copy = nan;
    EXPECT_TRUE(nan == copy);
    EXPECT_FALSE(nan == box<double>{ std::numeric_limits<double>::quiet_NaN() });
}

TEST(atom, eight_threads_updating_at_once_lose_no_update)
{
    atom<map<int, int>> counts;
    constexpr int threads = 8;
    constexpr int updates = 10000;
    // Holds the workers back until the eighth has arrived, so their updates overlap instead of
    // running one thread after another.
    std::latch start(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < updates; ++i)
                counts.update([&](const map<int, int>& m) {
                    // Key -1 is contended by the eight threads and ends at 80000; key t belongs to
                    // one thread and ends at 10000. The map starts empty, so the first update of a
                    // key must hand the function 0.
                    return m.update(-1, [](int n) { return n + 1; }).update(t, [](int n) {
                        return n + 1;
                    });
                });
        });
    for (auto& w : workers)
        w.join();
    const auto final = counts.load();
    EXPECT_EQ(final.at(-1), threads * updates);
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(final.at(t), updates);
}

TEST(atom, store_and_exchange_replace_the_value)
{
    atom<int> a{ 1 };
    EXPECT_EQ(a.load(), 1);
    a.store(2);
    // exchange returns the value it replaced, 2, whereas update returns the new one: 3 * 10 = 30.
    EXPECT_EQ(a.exchange(3), 2);
    EXPECT_EQ(a.update([](int x) { return x * 10; }), 30);
    EXPECT_EQ(a.load(), 30);
}

} // namespace
} // namespace zan::persist
