/*
 * Runs the persistent map and set beside std::map and std::set through the same random operations,
 * then pins down single rules such as absent keys and equality. In the random tests a change goes
 * through test::apply, which assigns the result back, and is mirrored on the model in the same
 * step. The map test also keeps some states as snapshots and compares them only at the end, so a
 * change that leaks into an older value is caught. The generators have fixed seeds, so a failing
 * run repeats.
 */
#include "lib/persist/map.hpp"
#include "lib/persist/set.hpp"
#include "tests/lib/persist/helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <ranges>
#include <set>
#include <string>
#include <vector>

namespace zan::persist {
namespace {

using key = std::pair<std::uint64_t, std::uint64_t>;

static_assert(std::ranges::random_access_range<const map<key, int>>);
static_assert(std::ranges::random_access_range<const set<key>>);

// Works for maps and sets alike: value_type(b) turns a std::map pair, whose key is const, into the
// element type of M, and for a set just copies the key. A failed ASSERT returns from this helper
// only, so the calling test runs on.
template<class M, class Model>
void expect_same(const M& m, const Model& model)
{
    ASSERT_EQ(m.size(), model.size());
    ASSERT_TRUE(
      std::equal(m.begin(), m.end(), model.begin(), model.end(), [](const auto& a, const auto& b) {
          return a == typename M::value_type(b);
      }));
}

TEST(map, matches_std_map_under_random_operations)
{
    std::mt19937 rng(3);
    map<int, std::string> m;
    std::map<int, std::string> model;
    // Pairs a persistent value with a full copy of the model from the same step. Holding the value
    // also keeps its nodes shared, so later in-place operations meet nodes they must not change.
    std::vector<std::pair<map<int, std::string>, std::map<int, std::string>>> snapshots;
    for (int step = 0; step < 30000; ++step) {
        const int k = static_cast<int>(rng() % 3000);
        const auto op = rng() % 100;
        const bool in_place = rng() % 2 == 0;
        const auto text = "value " + std::to_string(rng()) + " stored in the map";
        if (op < 40) {
            test::apply(
              m, in_place, [&](auto&& w) { return std::forward<decltype(w)>(w).set(k, text); });
            model[k] = text;
        } else if (op < 50) {
            test::apply(m, in_place, [&](auto&& w) {
                return std::forward<decltype(w)>(w).insert({ k, text });
            });
            // Insert replaces the value of a key already present, so the model assigns here;
            // std::map::insert would keep the old value.
            model[k] = text;
        } else if (op < 75) {
            test::apply(
              m, in_place, [&](auto&& w) { return std::forward<decltype(w)>(w).erase(k); });
            model.erase(k);
        } else if (op < 90) {
            test::apply(m, in_place, [&](auto&& w) {
                return std::forward<decltype(w)>(w).update(
                  k, [&](const std::string& old) { return old + "+"; });
            });
            // For an absent key the model starts from an empty string and ends with "+", which
            // matches update handing its function a default value.
            model[k] += "+";
        } else {
            test::apply(m, in_place, [&](auto&& w) {
                return std::forward<decltype(w)>(w).update_if_exists(
                  k, [&](const std::string&) { return text; });
            });
            // The model is searched with find because model[k] would add an absent key, which
            // update_if_exists must not do.
            if (auto it = model.find(k); it != model.end())
                it->second = text;
        }
        const auto* found = m.find(k);
        const auto it = model.find(k);
        ASSERT_EQ(found != nullptr, it != model.end());
        ASSERT_EQ(m.count(k), model.count(k));
        if (found) {
            ASSERT_EQ(*found, it->second);
        }
        if (step % 1999 == 0)
            snapshots.emplace_back(m, model);
    }
    expect_same(m, model);
    for (const auto& [sm, sModel] : snapshots)
        expect_same(sm, sModel);
}

TEST(map, maps_built_from_the_same_keys_in_different_orders_are_equal_and_iterate_alike)
{
    std::vector<key> keys;
    // The product is 64-bit and does not wrap, so the keys are distinct, and each value depends on
    // its key alone. Insertion order therefore cannot change the expected contents.
    for (std::uint64_t i = 0; i < 2000; ++i)
        keys.emplace_back(i % 7, i * 2654435761u);
    auto shuffled = keys;
    std::mt19937 rng(5);
    for (std::size_t i = shuffled.size(); i > 1; --i)
        std::swap(shuffled[i - 1], shuffled[rng() % i]);

    auto forward = map<key, std::size_t>{}.transient();
    for (const auto& k : keys)
        forward.set(k, k.second % 13);
    map<key, std::size_t> backward;
    for (const auto& k : shuffled)
        backward = backward.set(k, k.second % 13);
    const auto a = forward.persistent();

    EXPECT_EQ(a, backward);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), backward.begin(), backward.end()));
    EXPECT_TRUE(std::is_sorted(
      a.begin(), a.end(), [](const auto& x, const auto& y) { return x.first < y.first; }));
    EXPECT_NE(a, backward.set(keys[0], 99));
    EXPECT_NE(a, backward.erase(keys[0]));
}

TEST(map, updating_one_entry_leaves_the_old_value_untouched)
{
    auto t = map<int, int>{}.transient();
    for (int i = 0; i < 10000; ++i)
        t.set(i, i * i);
    const auto before = t.persistent();
    const auto after = before.update(5000, [](int v) { return v + 1; });

    EXPECT_EQ(before.at(5000), 25000000);
    EXPECT_EQ(after.at(5000), 25000001);
    EXPECT_EQ(after.size(), 10000u);
    EXPECT_NE(before, after);
    EXPECT_EQ(before, after.set(5000, 25000000));
}

TEST(map, reads_of_absent_keys)
{
    const map<std::string, int> m{ { "a", 1 }, { "b", 2 } };
    EXPECT_EQ(m.find("c"), nullptr);
    EXPECT_EQ(m.count("c"), 0u);
    EXPECT_EQ(m["c"], 0);
    EXPECT_EQ(m["b"], 2);
    EXPECT_EQ(test::out_of_range_text([&] { (void)m.at("c"); }), "key not found");
    // The function receives a default int for the absent key, so 0 + 5 = 5 is stored.
    EXPECT_EQ(m.update("c", [](int v) { return v + 5; }).at("c"), 5);
    EXPECT_EQ(m.update_if_exists("c", [](int v) { return v + 5; }), m);
    EXPECT_EQ(m.erase("c").size(), 2u);
}

TEST(map, equality_is_true_for_shared_storage_and_else_compares_values)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const map<int, double> m{ { 1, nan } };
    const map<int, double> copy = m;
    EXPECT_TRUE(m == copy);
    // NaN differs from itself, so comparing values gives false here; the true result above can
    // come only from the shared storage.
    EXPECT_FALSE(m == (map<int, double>{ { 1, nan } }));
    EXPECT_TRUE((map<int, double>{ { 1, 2.0 } }) == (map<int, double>{ { 1, 2.0 } }));
}

TEST(set, matches_std_set_and_iterates_in_ascending_order)
{
    std::mt19937 rng(9);
    set<key> s;
    std::set<key> model;
    for (int step = 0; step < 20000; ++step) {
        // Only 2000 keys are possible over 20000 steps, so repeated inserts and erases of present
        // keys are common. Braces evaluate left to right, which fixes the order of the two draws.
        const key k{ rng() % 4, rng() % 500 };
        if (rng() % 3 == 0) {
            test::apply(
              s, rng() % 2 == 0, [&](auto&& w) { return std::forward<decltype(w)>(w).erase(k); });
            model.erase(k);
        } else {
            test::apply(
              s, rng() % 2 == 0, [&](auto&& w) { return std::forward<decltype(w)>(w).insert(k); });
            model.insert(k);
        }
        ASSERT_EQ(s.count(k), model.count(k));
    }
    expect_same(s, model);

    auto t = set<key>{}.transient();
    for (auto it = model.rbegin(); it != model.rend(); ++it)
        t.insert(*it);
    EXPECT_EQ(t.persistent(), s);
    EXPECT_NE(s.erase(*model.begin()), s);
}

TEST(set, built_from_sorted_elements_is_the_set_of_them_and_takes_updates)
{
    std::mt19937 rng(4);
    for (std::size_t n : { 0u, 1u, 2u, 3u, 7u, 64u, 1000u }) {
        SCOPED_TRACE(n);
        std::set<key> model;
        // A repeated draw leaves the size alone, so the loop runs until there are n distinct keys;
        // n = 0 leaves an empty range to build from.
        while (model.size() < n)
            model.insert({ rng() % 8, rng() });
        const std::vector<key> sorted(model.begin(), model.end());
        auto s = set<key>::from_sorted(sorted.begin(), sorted.end());
        expect_same(s, model);
        EXPECT_EQ(s, (set<key>(sorted.rbegin(), sorted.rend())));
        for (const auto& k : sorted)
            ASSERT_EQ(s.count(k), 1u);
        // Updates rebalance from the built shape, in place and copying.
        for (int step = 0; step < 2000; ++step) {
            // The emptiness test keeps rng() % model.size() from dividing by zero. With n = 0,
            // step 0 therefore inserts instead of erasing.
            if (step % 3 == 0 && !model.empty()) {
                const key k =
                  *std::next(model.begin(), static_cast<std::ptrdiff_t>(rng() % model.size()));
                test::apply(s, step % 2 == 0, [&](auto&& w) {
                    return std::forward<decltype(w)>(w).erase(k);
                });
                model.erase(k);
            } else {
                const key k{ rng() % 8, rng() };
                test::apply(s, step % 2 == 0, [&](auto&& w) {
                    return std::forward<decltype(w)>(w).insert(k);
                });
                model.insert(k);
            }
        }
        expect_same(s, model);
    }
}

} // namespace
} // namespace zan::persist
