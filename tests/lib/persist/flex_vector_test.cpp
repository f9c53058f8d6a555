/*
 * Checks the sequence by running each operation on a plain std::vector model as well and comparing
 * the two. Random runs mix edits, splits and joins, while the fixed cases aim at chosen sizes,
 * cuts and extreme indexes. Since equal contents can be held in different tree shapes, shapes_of
 * builds one sequence in four ways, and the comparison helpers check valid() as well as iteration
 * and indexing. Snapshots and reused operands show that later operations leave older values alone.
 */
#include "lib/persist/flex_vector.hpp"
#include "tests/lib/persist/helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace zan::persist {
namespace {

using model_t = std::vector<std::string>;

// The size check must come first: the three-iterator std::equal reads as many model elements as v
// has. Indexing is sampled to keep large sequences cheap; with 320 elements the stride is 11. A
// failed ASSERT leaves this helper, not the test that called it.
void expect_same(const flex_vector<std::string>& v, const model_t& model)
{
    ASSERT_EQ(v.size(), model.size());
    ASSERT_TRUE(v.valid());
    ASSERT_TRUE(std::equal(v.begin(), v.end(), model.begin()));
    for (std::size_t i = 0; i < model.size(); i += 1 + model.size() / 32)
        ASSERT_EQ(v[i], model[i]);
}

TEST(flex_vector, matches_std_vector_under_random_operations)
{
    std::mt19937 rng(11);
    flex_vector<std::string> v;
    model_t model;
    // Pairs of a value and its model at that moment, kept to the end so that a later in-place
    // update that leaks into shared storage is noticed.
    std::vector<std::pair<flex_vector<std::string>, model_t>> snapshots;
    auto value = [&] { return "element " + std::to_string(rng()) + " of the sequence"; };
    for (int step = 0; step < 20000; ++step) {
        const auto op = rng() % 100;
        const bool in_place = rng() % 2 == 0;
        const auto n = model.size();
        // i may equal n, which is a valid place to insert or split but names no element. The
        // branches that need an element test i < n, and a draw that fails the test falls through
        // to a later branch.
        const auto i = n == 0 ? 0 : rng() % (n + 1);
        if (op < 25) {
            const auto x = value();
            // Forwarding w keeps the value category the helper passes in, so the same lambda can
            // reach either the copying or the rvalue overload.
            test::apply(
              v, in_place, [&](auto&& w) { return std::forward<decltype(w)>(w).insert(i, x); });
            model.insert(model.begin() + std::min(i, n), x);
        } else if (op < 30) {
            // Past the end appends.
            const auto x = value();
            test::apply(
              v, in_place, [&](auto&& w) { return std::forward<decltype(w)>(w).insert(n + 3, x); });
            model.push_back(x);
        } else if (op < 45) {
            const auto x = value();
            test::apply(
              v, in_place, [&](auto&& w) { return std::forward<decltype(w)>(w).push_back(x); });
            model.push_back(x);
        } else if (op < 55) {
            const auto x = value();
            test::apply(
              v, in_place, [&](auto&& w) { return std::forward<decltype(w)>(w).push_front(x); });
            model.insert(model.begin(), x);
        } else if (op < 70 && i < n) {
            test::apply(
              v, in_place, [&](auto&& w) { return std::forward<decltype(w)>(w).erase(i); });
            model.erase(model.begin() + i);
        } else if (op < 73) {
            // The range may run past the end and is clamped, as the model does by hand: with n =
            // 20, i = 15 and last = 40, elements 15 to 19 go. When i equals n nothing is erased.
            const auto last = i + rng() % 50;
            v = v.erase(i, last);
            model.erase(model.begin() + i, model.begin() + std::min(last, n));
        } else if (op < 80 && i < n) {
            const auto x = value();
            test::apply(v, in_place, [&](auto&& w) {
                return std::forward<decltype(w)>(w).update(
                  i, [&](const std::string& old) { return old + x; });
            });
            model[i] += x;
        } else if (op < 83) {
            // Split in two and join again, through take, drop and concatenation.
            v = v.take(i) + v.drop(i);
        } else if (op < 85 && !snapshots.empty()) {
            // Joins an older value onto the current one. The references into snapshots stay good
            // here because the vector grows only after the branch is done.
            const auto& [sv, sm] = snapshots[rng() % snapshots.size()];
            v = v + sv;
            model.insert(model.end(), sm.begin(), sm.end());
        } else if (op < 86) {
            v = v.drop(n / 2);
            model.erase(model.begin(), model.begin() + n / 2);
        } else if (op < 87) {
            // Rounds in favour of keeping: 10 elements become 8, and fewer than 4 stay as they
            // are.
            v = v.take(n - n / 4);
            model.resize(n - n / 4);
        } else if (i < n) {
            const auto x = value();
            test::apply(
              v, in_place, [&](auto&& w) { return std::forward<decltype(w)>(w).set(i, x); });
            model[i] = x;
        }
        // A full comparison costs time linear in the size, so it runs at steps 0, 499, 998 and so
        // on. The value is compared before it is stored, so a snapshot that fails at the end was
        // changed afterwards.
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
    const vector<int> tail{ 4, 5 };
    const flex_vector<int> head{ 1, 2, 3 };
    const flex_vector<int> joined = head + tail;
    EXPECT_EQ(joined, (flex_vector<int>{ 1, 2, 3, 4, 5 }));
    EXPECT_EQ(flex_vector<int>(tail) + head, (flex_vector<int>{ 4, 5, 1, 2, 3 }));
    EXPECT_EQ(joined.front(), 1);
    EXPECT_EQ(joined.back(), 5);
}

TEST(flex_vector, long_sequences_built_one_by_one_stay_shallow_enough_to_walk_and_free)
{
    auto t = flex_vector<int>{}.transient();
    for (int i = 0; i < 200000; ++i)
        t.push_back(i);
    auto v = t.persistent();
    // Puts 100000 even numbers, negated, in front. The element first pushed by the builder thereby
    // moves from index 0 to index 100000.
    for (int i = 0; i < 200000; i += 2)
        v = v.push_front(-i);
    EXPECT_EQ(v.size(), 300000u);
    EXPECT_EQ(v[100000], 0);
    long long sum = 0;
    for (int x : v)
        sum += x;
    // The sum of 0 to 199999 less the even numbers below 200000: 19999900000 - 9999900000 =
    // 10000000000, too large for a 32-bit int.
    EXPECT_EQ(sum, 199999LL * 200000 / 2 - 2LL * (99999LL * 100000 / 2));
}

using ints = flex_vector<int>;
using int_model = std::vector<int>;

// Gives n consecutive numbers, so iota_model(3, 5) is 5, 6, 7.
int_model iota_model(std::size_t n, int from = 0)
{
    int_model m(n);
    std::iota(m.begin(), m.end(), from);
    return m;
}

void expect_ints(const ints& v, const int_model& m)
{
    ASSERT_TRUE(v.valid());
    ASSERT_EQ(v.size(), m.size());
    ASSERT_TRUE(std::equal(v.begin(), v.end(), m.begin(), m.end()));
    // The stride can step over the last element, which is why back() is checked apart: with 100
    // elements it is 2, and the last index sampled is 98.
    for (std::size_t i = 0; i < m.size(); i += 1 + m.size() / 64) {
        ASSERT_EQ(v[i], m[i]) << i;
    }
    if (!m.empty()) {
        ASSERT_EQ(v.back(), m.back());
    }
    // Compares against a sequence freshly built from the range, so equality is also tried between
    // v and a value that may have another shape.
    ASSERT_EQ(v, ints(m.begin(), m.end()));
}

// The same sequence grown in the ways that give different shapes: dense from a
// range, through a builder, from the front, and joined from short pieces.
std::vector<ints> shapes_of(std::size_t n, int from)
{
    const auto m = iota_model(n, from);
    std::vector<ints> out;
    out.emplace_back(m.begin(), m.end());
    auto t = ints{}.transient();
    for (int x : m)
        t.push_back(x);
    out.push_back(t.persistent());
    ints front;
    // Walks the model backwards, since each push_front lands before the previous one.
    for (auto it = m.rbegin(); it != m.rend(); ++it)
        front = std::move(front).push_front(*it);
    out.push_back(front);
    ints pieces;
    // Joins pieces of five, the last one shorter when n is no multiple of five: 17 gives 5, 5, 5
    // and 2. With n = 0 the loop is skipped and the result stays empty, like the other three.
    for (std::size_t i = 0; i < n; i += 5)
        pieces = pieces + ints(m.begin() + i, m.begin() + std::min(n, i + 5));
    out.push_back(pieces);
    return out;
}

TEST(flex_vector, splits_and_joins_at_leaf_and_node_edges_match_a_model)
{
    const std::size_t sizes[] = { 0,  1,  15,   16,   17,   31,   32,           33,
                                  64, 65, 1023, 1024, 1025, 1057, 32 * 1024 + 7 };
    for (const auto n : sizes) {
        const auto m = iota_model(n);
        for (const auto& v : shapes_of(n, 0)) {
            expect_ints(v, m);
            // Cuts beyond a small n, and n + 1 for any n, must behave as a cut at n. The std::min
            // keeps the unsigned subtraction from wrapping: for n = 15, the cut 33 from the end
            // becomes 0.
            const std::size_t cuts[] = { 0,
                                         1,
                                         15,
                                         16,
                                         17,
                                         31,
                                         32,
                                         33,
                                         n / 2,
                                         n - std::min(n, std::size_t{ 33 }),
                                         n - std::min(n, std::size_t{ 1 }),
                                         n,
                                         n + 1 };
            for (const auto c : cuts) {
                const auto k = std::min(c, n);
                const int_model head(m.begin(), m.begin() + k);
                const int_model rest(m.begin() + k, m.end());
                SCOPED_TRACE(testing::Message() << "size " << n << " cut " << c);
                expect_ints(v.take(c), head);
                expect_ints(v.drop(c), rest);
                expect_ints(v.take(c) + v.drop(c), m);
                // Joins the halves the wrong way round, which brings together edges that were
                // never neighbours: size 17 cut at 15 gives 15, 16, then 0 to 14.
                int_model swapped = rest;
                swapped.insert(swapped.end(), head.begin(), head.end());
                expect_ints(v.drop(c) + v.take(c), swapped);
                // Appending in place after a cut leaf.
                auto t = v.take(c).transient();
                auto grown = head;
                // The pushes start where v still has elements beyond the cut. The next cut reuses
                // v, so a push that wrote into storage shared with it would show there as a
                // mismatch.
                for (int x = 0; x < 100; ++x) {
                    t.push_back(-x);
                    grown.push_back(-x);
                }
                expect_ints(t.persistent(), grown);
            }
        }
    }
}

TEST(flex_vector, joins_of_every_shape_and_height_keep_order_and_shape)
{
    const std::size_t sizes[] = { 1, 17, 33, 1025, 40000 };
    // Built once: the joins leave their operands as they were.
    std::vector<std::vector<ints>> lefts;
    std::vector<std::vector<ints>> rights;
    for (const auto n : sizes) {
        lefts.push_back(shapes_of(n, 0));
        // Right operands count from 1000000, above any value on the left, so an element taken from
        // the wrong side cannot match by chance.
        rights.push_back(shapes_of(n, 1000000));
    }
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        for (std::size_t j = 0; j < std::size(sizes); ++j) {
            const auto a = sizes[i];
            const auto b = sizes[j];
            auto m = iota_model(a);
            const auto mb = iota_model(b, 1000000);
            m.insert(m.end(), mb.begin(), mb.end());
            // Tries the four left shapes against the four right ones, 16 joins for each pair of
            // sizes.
            for (const auto& x : lefts[i])
                for (const auto& y : rights[j]) {
                    SCOPED_TRACE(testing::Message() << a << " + " << b);
                    expect_ints(x + y, m);
                }
        }
    }
}

// Slices of slices joined in random order, so the tree goes through relaxed
// shapes of several heights; compared with a model after every step.
TEST(flex_vector, random_joins_and_slices_of_large_sequences_match_a_model)
{
    std::mt19937 rng(5);
    ints v;
    int_model m;
    int next = 0;
    for (int step = 0; step < 400; ++step) {
        const auto n = m.size();
        const auto i = n == 0 ? 0 : rng() % (n + 1);
        const auto j = n == 0 ? 0 : rng() % (n + 1);
        const auto lo = std::min(i, j);
        const auto hi = std::max(i, j);
        switch (rng() % 6) {
            case 0: {
                const auto count = rng() % 3000;
                const auto fresh = iota_model(count, next);
                // Moves on so that fresh elements keep distinct values and a misplaced one is
                // seen.
                next += static_cast<int>(count);
                v = v + ints(fresh.begin(), fresh.end());
                m.insert(m.end(), fresh.begin(), fresh.end());
                break;
            }
            case 1:
                // The slice can be as long as v, so this case may double it; the limit stops that
                // growth.
                if (n < 200000) {
                    // drop shifts the indexes, so take needs a count and not hi: lo = 10 and hi =
                    // 25 take 15 elements.
                    v = v.drop(lo).take(hi - lo) + v;
                    // A separate copy is needed because std::vector::insert must not be given a
                    // range of the vector it inserts into.
                    int_model front(m.begin() + lo, m.begin() + hi);
                    m.insert(m.begin(), front.begin(), front.end());
                }
                break;
            case 2:
                v = v.erase(lo, hi);
                m.erase(m.begin() + lo, m.begin() + hi);
                break;
            case 3: {
                // The builder takes v over by move, and v gets its content back only from
                // persistent(); nothing may read v in between.
                auto t = std::move(v).transient();
                for (int k = 0; k < 100; ++k) {
                    t.push_back(next);
                    m.push_back(next++);
                }
                v = std::move(t).persistent();
                break;
            }
            case 4:
                v = v.insert(i, next);
                m.insert(m.begin() + i, next++);
                break;
            default:
                if (i < n) {
                    v = std::move(v).set(i, -1);
                    m[i] = -1;
                }
        }
        SCOPED_TRACE(step);
        expect_ints(v, m);
    }
}

TEST(flex_vector, huge_indexes_and_counts_clamp_or_throw)
{
    constexpr auto huge = std::numeric_limits<std::size_t>::max();
    const auto m = iota_model(100);
    const ints v(m.begin(), m.end());
    expect_ints(v.take(huge), m);
    expect_ints(v.drop(huge), {});
    expect_ints(v.erase(10, huge), int_model(m.begin(), m.begin() + 10));
    // A range that starts past the end is empty and erases nothing, unlike the single-index erase
    // below, which throws.
    expect_ints(v.erase(huge, huge), m);
    auto appended = m;
    appended.push_back(7);
    expect_ints(v.insert(huge, 7), appended);
    // Calls that name one existing element throw, and 100 is already out of range for 100
    // elements. Ranges, counts and insert positions clamp instead.
    EXPECT_EQ(test::out_of_range_text([&] { (void)v.at(huge); }), "out of range");
    EXPECT_EQ(test::out_of_range_text([&] { (void)v.at(100); }), "out of range");
    EXPECT_EQ(test::out_of_range_text([&] { (void)v.erase(huge); }), "out of range");
    EXPECT_EQ(test::out_of_range_text([&] { (void)v.set(huge, 1); }), "out of range");
    EXPECT_EQ(v.end() - v.begin(), 100);
    EXPECT_EQ(*(v.begin() + 99), 99);
    // Steps back from the end into the middle: 100 - 33 = 67.
    EXPECT_EQ(*(v.end() - 33), 67);
}

TEST(flex_vector, equality_looks_past_shape_and_finds_any_one_difference)
{
    const std::size_t n = 5000;
    const auto same = shapes_of(n, 0);
    for (const auto& a : same)
        for (const auto& b : same)
            EXPECT_EQ(a, b);
    const std::size_t at[] = { 0, 31, 32, 2500, n - 33, n - 1 };
    // The value -1 does not occur in 0 to 4999, so set makes a real difference at exactly one
    // index. It is looked for in both operand orders, and against shapes built apart from a, where
    // comparison cannot rely on shared nodes.
    for (const auto i : at) {
        for (const auto& a : same) {
            SCOPED_TRACE(i);
            const auto changed = a.set(i, -1);
            EXPECT_NE(changed, a);
            EXPECT_NE(a, changed);
            for (const auto& b : same)
                EXPECT_NE(changed, b);
            EXPECT_EQ(changed, changed.take(i) + changed.drop(i));
        }
    }
    // First a strict prefix, which differs in length alone; then two sequences of 4999 elements
    // shifted by one, 0 to 4998 against 1 to 4999.
    EXPECT_NE(same[0], same[0].take(n - 1));
    EXPECT_NE(same[0].take(n - 1), same[0].drop(1));
}

} // namespace
} // namespace zan::persist
