#include "lib/persist/flex_vector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace zan::persist {
namespace {

using model_t = std::vector<std::string>;

void expect_same(const flex_vector<std::string>& v, const model_t& model)
{
    ASSERT_EQ(v.size(), model.size());
    ASSERT_TRUE(std::equal(v.begin(), v.end(), model.begin()));
    for (std::size_t i = 0; i < model.size(); i += 1 + model.size() / 32)
        ASSERT_EQ(v[i], model[i]);
}

TEST(flex_vector, matches_std_vector_under_random_operations)
{
    std::mt19937 rng(11);
    flex_vector<std::string> v;
    model_t model;
    std::vector<std::pair<flex_vector<std::string>, model_t>> snapshots;
    auto value = [&] { return "element " + std::to_string(rng()) + " of the sequence"; };
    for (int step = 0; step < 20000; ++step) {
        const auto op = rng() % 100;
        const auto n = model.size();
        const auto i = n == 0 ? 0 : rng() % (n + 1);
        if (op < 25) {
            const auto x = value();
            v = v.insert(i, x);
            model.insert(model.begin() + std::min(i, n), x);
        } else if (op < 30) {
            // Past the end appends.
            const auto x = value();
            v = v.insert(n + 3, x);
            model.push_back(x);
        } else if (op < 45) {
            const auto x = value();
            v = v.push_back(x);
            model.push_back(x);
        } else if (op < 55) {
            const auto x = value();
            v = v.push_front(x);
            model.insert(model.begin(), x);
        } else if (op < 70 && i < n) {
            v = v.erase(i);
            model.erase(model.begin() + i);
        } else if (op < 73) {
            const auto last = i + rng() % 50;
            v = v.erase(i, last);
            model.erase(model.begin() + i, model.begin() + std::min(last, n));
        } else if (op < 80 && i < n) {
            const auto x = value();
            v = v.update(i, [&](const std::string& old) { return old + x; });
            model[i] += x;
        } else if (op < 83) {
            // Split in two and join again, through take, drop and concatenation.
            v = v.take(i) + v.drop(i);
        } else if (op < 85 && !snapshots.empty()) {
            const auto& [sv, sm] = snapshots[rng() % snapshots.size()];
            v = v + sv;
            model.insert(model.end(), sm.begin(), sm.end());
        } else if (op < 86) {
            v = v.drop(n / 2);
            model.erase(model.begin(), model.begin() + n / 2);
        } else if (op < 87) {
            v = v.take(n - n / 4);
            model.resize(n - n / 4);
        } else if (i < n) {
            const auto x = value();
            v = v.set(i, x);
            model[i] = x;
        }
        if (step % 499 == 0) {
            expect_same(v, model);
            snapshots.emplace_back(v, model);
        }
    }
    expect_same(v, model);
    for (const auto& [sv, sm] : snapshots)
        expect_same(sv, sm);
}

TEST(flex_vector, built_from_a_vector_and_joined_with_one_keeps_the_order)
{
    const vector<int> tail{4, 5};
    const flex_vector<int> head{1, 2, 3};
    const flex_vector<int> joined = head + tail;
    EXPECT_EQ(joined, (flex_vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(flex_vector<int>(tail) + head, (flex_vector<int>{4, 5, 1, 2, 3}));
    EXPECT_EQ(joined.front(), 1);
    EXPECT_EQ(joined.back(), 5);
}

TEST(flex_vector, long_sequences_built_one_by_one_stay_shallow_enough_to_walk_and_free)
{
    auto t = flex_vector<int>{}.transient();
    for (int i = 0; i < 200000; ++i)
        t.push_back(i);
    auto v = t.persistent();
    for (int i = 0; i < 200000; i += 2)
        v = v.push_front(-i);
    EXPECT_EQ(v.size(), 300000u);
    EXPECT_EQ(v[100000], 0);
    long long sum = 0;
    for (int x : v)
        sum += x;
    EXPECT_EQ(sum, 199999LL * 200000 / 2 - 2LL * (99999LL * 100000 / 2));
}

} // namespace
} // namespace zan::persist
