/*
 * Runs long random sequences of operations on persistent trees and repeats each step on a standard
 * container, a vector for positions and a set for keys. The tree's validity check must hold after
 * each step, and at the end its contents must equal the model's. Variants that return a new tree
 * and variants that change one in place are mixed in one sequence, so each works on trees the
 * other has built.
 */
#include "lib/persist/detail/wb_tree.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace zan::persist::detail {
namespace {

using tree = wb<int>;

std::vector<int> contents(const tree::ptr& t)
{
    // Positions 0 and size(t) bound the walk, so an empty tree gives an empty vector. The
    // iterators take only the raw root pointer, so t has to stay alive during the copy.
    return std::vector<int>(wb_iterator<int>(t.get(), 0), wb_iterator<int>(t.get(), tree::size(t)));
}

// Every way of building and cutting trees must keep them balanced, since the
// iterator's fixed path and the recursive release rely on a logarithmic height.
TEST(wb_tree, stays_balanced_under_inserts_erases_splits_and_joins)
{
    // The seed is fixed, so a failure at some step comes back at the same step on the next run.
    std::mt19937 rng(1);
    tree::ptr t;
    std::vector<int> model;
    for (int step = 0; step < 10000; ++step) {
        const auto n = model.size();
        // An empty model takes position 0, which avoids a modulo by zero. Otherwise i lies in
        // 0..n-1, so an insert here never lands past the last element.
        const auto i = n == 0 ? 0 : rng() % n;
        const int x = static_cast<int>(rng() % 1000);
        switch (rng() % 6) {
            case 0:
                t = tree::insert_at(t, i, x);
                model.insert(model.begin() + i, x);
                break;
            case 1:
                tree::insert_at_mut(t, i, x);
                model.insert(model.begin() + i, x);
                break;
            case 2:
                if (n > 0) {
                    if (step % 2 == 0)
                        t = tree::erase_at(t, i);
                    else
                        tree::erase_at_mut(t, i);
                    model.erase(model.begin() + i);
                }
                break;
            case 3: {
                // Join pieces of very different sizes.
                auto [a, b] = tree::split_at(t, i);
                ASSERT_TRUE(tree::valid(a.get()) && tree::valid(b.get()));
                // The model shows the order: b, then x, then a. With 1 2 3 4, i = 1 and x = 9, the
                // result is 2 3 4 9 1.
                t = tree::link(b, a, x);
                std::vector<int> m(model.begin() + i, model.end());
                m.push_back(x);
                m.insert(m.end(), model.begin(), model.begin() + i);
                model = m;
                break;
            }
            case 4: {
                auto [a, b] = tree::split_at(t, i);
                // Gives the same order as the case above, but x enters as a tree of one element
                // and both joins run without a separating element.
                t = tree::merge(tree::merge(b, tree::insert_max(tree::ptr{}, x)), a);
                std::vector<int> m(model.begin() + i, model.end());
                m.push_back(x);
                m.insert(m.end(), model.begin(), model.begin() + i);
                model = m;
                break;
            }
            default:
                t = tree::insert_min(t, x);
                model.insert(model.begin(), x);
        }
        ASSERT_TRUE(tree::valid(t.get())) << "after step " << step;
    }
    EXPECT_EQ(contents(t), model);
}

struct int_order
{
    // An element is its own key here.
    static int key(int x) { return x; }
    static bool less(int a, int b) { return a < b; }
};

TEST(wb_tree, stays_balanced_and_sorted_under_keyed_inserts_and_erases)
{
    std::mt19937 rng(2);
    tree::ptr t;
    std::set<int> model;
    std::vector<std::pair<tree::ptr, std::vector<int>>> snapshots;
    for (int step = 0; step < 10000; ++step) {
        // Only 2000 keys over 10000 steps, so inserts often meet a key that is already there. The
        // set ignores those, and the tree must too.
        const int x = static_cast<int>(rng() % 2000);
        const bool in_place = step % 2 == 1;
        if (rng() % 3 == 0 && tree::find<int_order>(t.get(), x)) {
            if (in_place)
                tree::erase_mut<int_order>(t, x);
            else
                t = tree::erase<int_order>(t, x);
            model.erase(x);
        } else {
            if (in_place)
                tree::insert_mut<int_order>(t, x);
            else
                t = tree::insert<int_order>(t, x);
            model.insert(x);
        }
        ASSERT_TRUE(tree::valid(t.get())) << "after step " << step;
        // Each snapshot shares the tree with t, and in-place steps follow it. Comparing the
        // snapshots after the loop shows whether such a step wrote into nodes an older tree still
        // uses.
        if (step % 1000 == 0)
            snapshots.emplace_back(t, std::vector<int>(model.begin(), model.end()));
    }
    EXPECT_EQ(contents(t), std::vector<int>(model.begin(), model.end()));
    for (const auto& [snapshot, expected] : snapshots)
        EXPECT_EQ(contents(snapshot), expected);
}

} // namespace
} // namespace zan::persist::detail
