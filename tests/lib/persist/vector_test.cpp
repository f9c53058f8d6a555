/*
 * Checks vector, flex_vector, array and atom against std::vector models and through small cases on
 * sharing, ownership, equality and bounds. Many tests take two values from one base and change one
 * of them, since values may share storage while each must keep its own elements. A builder from
 * transient() appends in bulk, and persistent() returns a value that later appends must leave
 * alone. Two tests add threads: one publishes snapshots through an atom, the other appends to one
 * base from eight threads.
 */
#include "lib/persist/array.hpp"
#include "lib/persist/atom.hpp"
#include "lib/persist/flex_vector.hpp"
#include "lib/persist/vector.hpp"
#include "tests/lib/persist/helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <latch>
#include <limits>
#include <optional>
#include <random>
#include <ranges>
#include <string>
#include <thread>
#include <vector>

namespace zan::persist {
namespace {

static_assert(std::random_access_iterator<vector<int>::iterator>);
static_assert(std::random_access_iterator<flex_vector<int>::iterator>);
static_assert(std::ranges::random_access_range<const vector<float>>);
static_assert(std::ranges::random_access_range<const flex_vector<float>>);
static_assert(std::ranges::contiguous_range<const array<float>>);

// Turns a random number into an element. For int, numbers above its range wrap around, which C++20
// defines.
template<class T>
T make_value(std::uint32_t n)
{
    if constexpr (std::is_same_v<T, std::string>)
        return "value number " + std::to_string(n); // long enough to live on the heap
    else
        return static_cast<T>(n);
}

template<class V, class T>
void expect_same(const V& v, const std::vector<T>& model)
{
    ASSERT_EQ(v.size(), model.size());
    // The three-iterator std::equal trusts model to be at least as long as v, so the size check
    // must come first.
    ASSERT_TRUE(std::equal(v.begin(), v.end(), model.begin()));
    // Indexing is sampled at about 64 places: 6400 elements give a stride of 101, while with fewer
    // than 64 elements each one is read.
    for (std::size_t i = 0; i < model.size(); i += 1 + model.size() / 64)
        ASSERT_EQ(v[i], model[i]);
}

template<class T>
class vector_model : public ::testing::Test
{
};
using element_types = ::testing::Types<int, std::string>;
TYPED_TEST_SUITE(vector_model, element_types);

TYPED_TEST(vector_model, matches_std_vector_under_random_operations)
{
    using T = TypeParam;
    std::mt19937 rng(7);
    vector<T> v;
    std::vector<T> model;
    std::vector<std::pair<vector<T>, std::vector<T>>> snapshots;
    for (int step = 0; step < 60000; ++step) {
        // Of 100 draws on average, 2 branch from a snapshot, 4 set, 2 update, 1 cuts and 91
        // append. A case that cannot run yet, such as set on an empty vector, falls through to a
        // later one.
        const auto op = rng() % 100;
        const auto x = make_value<T>(rng());
        if (op < 2 && !snapshots.empty()) {
            // Branch from an older snapshot: its shared tail must not be overwritten.
            auto& [sv, sm] = snapshots[rng() % snapshots.size()];
            const auto branch = sv.push_back(x);
            ASSERT_EQ(branch.size(), sm.size() + 1);
            ASSERT_EQ(branch.back(), x);
            if (!sm.empty()) {
                ASSERT_EQ(branch[sm.size() - 1], sm.back());
            }
        } else if (op < 6 && !model.empty()) {
            const auto i = rng() % model.size();
            v = v.set(i, x);
            model[i] = x;
        } else if (op < 8 && !model.empty()) {
            const auto i = rng() % model.size();
            v = v.update(i, [&](const T&) { return x; });
            model[i] = x;
        } else if (op < 9) {
            // Cut back, then grow again past the cut.
            const auto n = model.size() - std::min<std::size_t>(model.size(), rng() % 3000);
            // The min keeps n from wrapping below zero: a cut of 2500 from 100 elements gives n =
            // 0.
            v = v.take(n);
            model.resize(n);
        } else {
            test::apply(v, rng() % 2 == 0, [&](auto&& w) {
                return std::forward<decltype(w)>(w).push_back(x);
            });
            model.push_back(x);
        }
        if (step % 2999 == 0)
            snapshots.emplace_back(v, model);
    }
    expect_same(v, model);
    for (const auto& [sv, sm] : snapshots) {
        expect_same(sv, sm);
        // Cut and regrown trees compare by their shape like freshly built ones.
        EXPECT_TRUE(sv == vector<T>(sm.begin(), sm.end()));
    }
}

TEST(vector, snapshot_before_a_million_appends_keeps_its_contents)
{
    auto v = vector<float>{}.transient();
    for (int i = 0; i < 1000; ++i)
        v.push_back(float(i));
    // The builder stays in use after persistent(), so the next append lands right behind the
    // elements this snapshot sees.
    const auto snapshot = v.persistent();
    for (int i = 0; i < 1'000'000; ++i)
        v.push_back(float(-i));
    const auto grown = v.persistent();

    ASSERT_EQ(snapshot.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(snapshot[i], float(i));
    ASSERT_EQ(grown.size(), 1'001'000u);
    EXPECT_EQ(grown[999], 999.0f);
    // This is the append for i = 0, where -i is plain 0. The values stay below 2^24 in size, so
    // float holds them exactly.
    EXPECT_EQ(grown[1000], 0.0f);
    EXPECT_EQ(grown.back(), -999999.0f);
}

TEST(vector, snapshots_read_on_another_thread_stay_intact_while_appends_go_on)
{
    atom<vector<float>> published;
    std::atomic<bool> done{ false };
    std::thread recorder([&] {
        vector<float> v;
        for (int i = 0; i < 200000; ++i) {
            // Passing v as an rvalue allows a change in place, but after a store the atom holds
            // the same value, and its elements must survive the appends that follow.
            v = std::move(v).push_back(float(i));
            if (i % 61 == 0)
                published.store(v);
        }
        published.store(v);
        // The flag is set after the last store, so a reader that sees it finds all 200000 elements
        // at its next load and the loop can end.
        done = true;
    });
    std::size_t last_size = 0;
    // Failures are gathered in a flag, since a failed ASSERT would leave the test while recorder
    // is still joinable, and destroying such a std::thread calls std::terminate.
    bool intact = true;
    while (!done || last_size < 200000) {
        const auto s = published.load();
        // A single thread stores vectors that never get shorter, so a smaller size than before is
        // an error. Each element equals its index, which lets the reader check any snapshot
        // without a model.
        intact = intact && s.size() >= last_size;
        last_size = s.size();
        if (!s.empty())
            intact =
              intact && s.back() == float(s.size() - 1) && s[s.size() / 2] == float(s.size() / 2);
    }
    recorder.join();
    EXPECT_TRUE(intact);
    EXPECT_EQ(published.load().size(), 200000u);
}

TEST(vector, appends_to_one_snapshot_from_two_places_stay_apart)
{
    const vector<int> base{ 1, 2, 3 };
    const auto a = base.push_back(10);
    // Both a and b put their fourth element behind the same three, so this append must not write
    // over the 10 that a holds.
    const auto b = base.push_back(20);
    const auto c = a.push_back(11);
    EXPECT_EQ(base, (vector<int>{ 1, 2, 3 }));
    EXPECT_EQ(a, (vector<int>{ 1, 2, 3, 10 }));
    EXPECT_EQ(b, (vector<int>{ 1, 2, 3, 20 }));
    EXPECT_EQ(c, (vector<int>{ 1, 2, 3, 10, 11 }));
}

// Once the copy that appended past it is gone, the tail is this value's alone
// again, but its slots past this value's end still hold the copy's elements:
// appending in place must not build over them.
TEST(vector, a_builder_owning_a_tail_a_dead_copy_appended_to_keeps_its_own_elements)
{
    const std::string text(40, 'x');
    auto v = vector<std::string>{ "a", "b", "c" };
    {
        auto copy = v;
        copy = std::move(copy).push_back(text + "copy");
    }
    auto t = std::move(v).transient();
    for (int i = 0; i < 70; ++i)
        t.push_back(text + std::to_string(i));
    const auto built = std::move(t).persistent();
    // The 3 first elements and 70 appends make 73. Index 3 is the place where the copy had put its
    // own text.
    ASSERT_EQ(built.size(), 73u);
    EXPECT_EQ(built[3], text + "0");
    EXPECT_EQ(built[72], text + "69");
    auto snapshot = built;
    // built still holds the storage that snapshot gives up, so this append has to leave built at
    // 73 elements.
    auto grown = std::move(snapshot).push_back("z");
    EXPECT_EQ(built.size(), 73u);
    EXPECT_EQ(grown.back(), "z");
}

// The first leaf grows by moving its elements into a larger one when the
// value owns it alone: an element of the vector itself must be copied first.
TEST(vector, appending_its_own_element_while_the_first_leaf_grows_copies_it_first)
{
    const std::string text(40, 'y');
    vector<std::string> v{ text + "0" };
    auto t = v.transient();
    // std::move only casts, so v[0] is still readable when push_back is entered, but the argument
    // refers to storage that the call may replace.
    v = std::move(v).push_back(v[0]);
    std::vector<std::string> model{ text + "0", text + "0" };
    t.push_back(t[0]);
    for (int i = 2; i < 70; ++i) {
        // own refers into model as well, and std::vector::push_back allows that even when it
        // reallocates. The index i / 3 is below the current size i: for i = 69 it reads element
        // 23.
        const auto& own = model[static_cast<std::size_t>(i) / 3];
        v = std::move(v).push_back(v[static_cast<std::size_t>(i) / 3]);
        t.push_back(t[static_cast<std::size_t>(i) / 3]);
        model.push_back(own);
    }
    expect_same(v, model);
    expect_same(std::move(t).persistent(), model);
}

// An element that counts the live ones of its kind, to see every one made in
// a builder's free slots destroyed exactly once.
struct counted
{
    // A plain int without locking, so counted fits single-threaded tests only.
    static inline int live = 0;
    std::string text;
    explicit counted(std::string t)
      : text(std::move(t))
    {
        ++live;
    }
    counted(const counted& o)
      : text(o.text)
    {
        ++live;
    }
    // A moved-from object is still destroyed later, so a move adds one to the count as well.
    counted(counted&& o) noexcept
      : text(std::move(o.text))
    {
        ++live;
    }
    // Assignment makes no new object, so the count stays as it is.
    counted& operator=(const counted&) = default;
    ~counted() { --live; }
    friend bool operator==(const counted&, const counted&) = default;
};

TEST(vector, a_builder_read_copied_and_dropped_part_way_keeps_every_value)
{
    const std::string text(40, 'z');
    {
        // The enclosing block ends before live is read, so the builders, models and snapshots are
        // all destroyed by then.
        auto t = vector<counted>{ counted(text) }.transient();
        std::vector<counted> model{ counted(text) };
        std::vector<std::pair<vector<counted>, std::vector<counted>>> snapshots;
        for (int i = 0; i < 300; ++i) {
            const counted x(text + std::to_string(i));
            t.push_back(x);
            model.push_back(x);
            ASSERT_EQ(t.size(), model.size());
            ASSERT_EQ(t[model.size() - 1], x);
            if (i % 7 == 3)
                snapshots.emplace_back(t.persistent(), model);
            if (i % 23 == 5) {
                // A copy of the builder fills its own slots; the original
                // then stops filling the tail they share.
                auto copy = t;
                copy.push_back(counted("copy"));
                ASSERT_EQ(copy.size(), model.size() + 1);
            }
            if (i % 41 == 40) {
                t.set(static_cast<std::size_t>(i) / 2, x);
                model[static_cast<std::size_t>(i) / 2] = x;
            }
        }
        expect_same(std::move(t).persistent(), model);
        for (const auto& [sv, sm] : snapshots)
            expect_same(sv, sm);
        // A builder dropped with elements made since it last counted them.
        auto dropped = vector<counted>{}.transient();
        for (int i = 0; i < 45; ++i)
            dropped.push_back(counted(text));
    }
    // A count above 0 means an element was never destroyed; below 0, one was destroyed more than
    // once.
    EXPECT_EQ(counted::live, 0);
}

TEST(vector, threads_appending_to_one_shared_snapshot_each_keep_their_own_elements)
{
    const vector<int> base{ 1, 2, 3 };
    constexpr int threads = 8;
    // The latch holds each thread until all eight have arrived, which brings their first appends
    // to the shared base close together.
    std::latch start(threads);
    // Sized up front, so each thread writes only its own slot and nothing reallocates. The joins
    // below make the slots readable here.
    std::vector<vector<int>> results(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            start.arrive_and_wait();
            vector<int> v = base;
            // Since j stays below 100, t * 1000 + j is unique to its thread: 3042 can come only
            // from thread 3, so a stray element would show.
            for (int j = 0; j < 100; ++j)
                v = v.push_back(t * 1000 + j);
            results[t] = v;
        });
    for (auto& w : workers)
        w.join();
    for (int t = 0; t < threads; ++t) {
        std::vector<int> expected{ 1, 2, 3 };
        for (int j = 0; j < 100; ++j)
            expected.push_back(t * 1000 + j);
        EXPECT_EQ(std::vector<int>(results[t].begin(), results[t].end()), expected) << t;
    }
    EXPECT_EQ(base, (vector<int>{ 1, 2, 3 }));
}

TEST(vector, iterators_serve_standard_algorithms)
{
    std::vector<int> model(5000);
    for (int i = 0; i < 5000; ++i)
        model[i] = 3 * i;
    const vector<int> v(model.begin(), model.end());
    const flex_vector<int> f(v);
    const array<int> a(model.begin(), model.end());

    // The elements are 3 * i, so the first one not below 2999 is 3000, at index 1000.
    EXPECT_EQ(*std::lower_bound(v.begin(), v.end(), 2999), 3000);
    EXPECT_EQ(std::lower_bound(f.begin(), f.end(), 2999) - f.begin(), 1000);
    EXPECT_EQ(*std::prev(f.end()), 14997);
    EXPECT_EQ(*(v.end() - 1), 14997);
    EXPECT_TRUE(std::equal(v.begin(), v.end(), a.begin(), a.end()));
    EXPECT_EQ(
      std::vector<int>(std::make_reverse_iterator(f.end()), std::make_reverse_iterator(f.begin())),
      std::vector<int>(model.rbegin(), model.rend()));
    int sum = 0;
    for (int x : f)
        sum += x;
    EXPECT_EQ(sum, 3 * 4999 * 5000 / 2);
}

TEST(vector, equality_is_true_for_shared_storage_and_else_compares_elements)
{
    // NaN is unequal to itself, so only the check for shared storage can make two of these values
    // equal.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const vector<double> v{ 1.0, nan };
    const flex_vector<double> f{ 1.0, nan };
    const array<double> a{ 1.0, nan };

    EXPECT_TRUE(v == vector<double>(v));
    EXPECT_TRUE(f == flex_vector<double>(f));
    EXPECT_TRUE(a == array<double>(a));
    EXPECT_FALSE(v == (vector<double>{ 1.0, nan }));
    EXPECT_FALSE(f == (flex_vector<double>{ 1.0, nan }));
    EXPECT_FALSE(a == (array<double>{ 1.0, nan }));
    EXPECT_TRUE((vector<int>{ 1, 2 }) == (vector<int>{ 1, 2 }));
    EXPECT_TRUE((flex_vector<int>{ 1, 2 }) != (flex_vector<int>{ 1, 3 }));
}

TEST(vector, equality_sees_every_changed_element_beside_shared_parts)
{
    std::vector<int> model(5000);
    for (int i = 0; i < 5000; ++i)
        model[i] = i;
    const vector<int> v(model.begin(), model.end());
    const flex_vector<int> f(model.begin(), model.end());
    // Holds the same elements added back to front, so equality is also tested between values built
    // in different ways.
    flex_vector<int> grown_from_front;
    for (auto it = model.rbegin(); it != model.rend(); ++it)
        grown_from_front = grown_from_front.push_front(*it);

    EXPECT_EQ(f, grown_from_front);
    // No element is -1, so the first set must be noticed. Writing the index back restores the old
    // contents, and equality must return although the value went through two changes.
    for (std::size_t i : { 0u, 31u, 32u, 1500u, 4990u, 4999u }) {
        EXPECT_NE(v, v.set(i, -1)) << i;
        EXPECT_EQ(v, v.set(i, -1).set(i, int(i))) << i;
        EXPECT_NE(f, f.set(i, -1)) << i;
        EXPECT_EQ(grown_from_front, f.set(i, -1).set(i, int(i))) << i;
    }
    EXPECT_NE(v, v.push_back(1));
    EXPECT_NE(f, f.erase(10));
}

TEST(vector, starts_with_compares_the_prefix_whether_shared_grown_or_built_apart)
{
    // Sizes around leaf and tree-level boundaries, where a grown vector's
    // tree is taller than its prefix's or the prefix ends inside a leaf.
    for (std::size_t n : { 0u, 1u, 31u, 32u, 33u, 1024u, 1025u, 1056u, 40000u }) {
        vector<int> prefix;
        for (std::size_t i = 0; i < n; ++i)
            prefix = prefix.push_back(int(i));
        // grown continues from prefix and may share its storage, while apart is filled from empty,
        // so its elements have to be compared.
        vector<int> grown = prefix;
        vector<int> apart;
        for (std::size_t i = 0; i < n + 2000; ++i) {
            if (i >= n)
                grown = grown.push_back(int(i));
            apart = apart.push_back(int(i));
        }
        EXPECT_TRUE(grown.starts_with(prefix)) << n;
        EXPECT_TRUE(apart.starts_with(prefix)) << n;
        EXPECT_TRUE(prefix.starts_with(prefix)) << n;
        EXPECT_TRUE(apart.starts_with(apart.take(n))) << n;
        EXPECT_FALSE(prefix.starts_with(grown)) << n;
        // For n = 0, n - 1 wraps to the largest size_t. The i >= n test skips it, together with
        // the other two indices.
        for (std::size_t i : { std::size_t{ 0 }, n / 2, n - 1 }) {
            if (i >= n)
                continue;
            EXPECT_FALSE(grown.set(i, -1).starts_with(prefix)) << n << " " << i;
            EXPECT_FALSE(apart.starts_with(prefix.set(i, -1))) << n << " " << i;
        }
        // Changed only past the prefix: still a prefix.
        EXPECT_TRUE(grown.set(n + 1, -1).starts_with(prefix)) << n;
    }
}

TEST(vector, checked_reads_and_writes_past_the_end_throw_out_of_range)
{
    using test::out_of_range_text;
    const vector<int> v{ 1, 2 };
    const flex_vector<int> f{ 1, 2 };
    const array<int> a{ 1, 2 };
    // Each entry is the text that was caught, so a call that fails to throw leaves "" and fails
    // the comparison too.
    for (const auto& text : {
           out_of_range_text([&] { (void)v.at(2); }),
           out_of_range_text([&] { (void)v.set(2, 0); }),
           out_of_range_text([&] { (void)vector<int>{}.at(0); }),
           out_of_range_text([&] { (void)f.at(2); }),
           out_of_range_text([&] { (void)f.set(5, 0); }),
           out_of_range_text([&] { (void)f.erase(2); }),
           out_of_range_text([&] { (void)a.at(2); }),
           out_of_range_text([&] { (void)a.set(2, 0); }),
         })
        EXPECT_EQ(text, "out of range");
    EXPECT_EQ(v.at(1), 2);
}

TEST(array, updates_copy_and_leave_the_original_alone)
{
    const array<int> a{ 1, 2, 3 };
    // Step by step this gives { 1, 2, 3, 4 }, then { 9, 2, 3, 4 }, then { 9, 20, 3, 4 }.
    const auto b = a.push_back(4).set(0, 9).update(1, [](int x) { return x * 10; });
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{ 1, 2, 3 }));
    EXPECT_EQ(std::vector<int>(b.data(), b.data() + b.size()), (std::vector<int>{ 9, 20, 3, 4 }));

    auto t = b.transient();
    t.push_back(5);
    EXPECT_EQ(t.persistent(), (array<int>{ 9, 20, 3, 4, 5 }));
    EXPECT_EQ(b.size(), 4u);
}

TEST(array, a_weak_handle_gives_the_elements_back_only_while_a_copy_lives)
{
    // std::optional lets the test end the life of each handle at a chosen point.
    auto a = std::make_optional(array<int>{ 1, 2, 3 });
    auto copy = std::make_optional(*a);
    const auto weak = a->weak_handle();
    // After the elements are gone this pointer is only compared, not read through.
    const int* address = a->data();
    EXPECT_EQ(weak.data(), address);

    a.reset();
    // One copy is enough: the same storage comes back, not a copy of it.
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(weak.lock().data(), address);

    // lock() gives a full owner, so the elements outlive copy and go only when again is reset.
    auto again = std::make_optional(weak.lock());
    copy.reset();
    EXPECT_FALSE(weak.expired());
    again.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(weak.lock().empty());
    // The address stays for identity even when the elements are gone.
    EXPECT_EQ(weak.data(), address);

    // The empty array owns nothing and never expires.
    const auto none = array<int>{}.weak_handle();
    EXPECT_FALSE(none.expired());
    EXPECT_TRUE(none.lock().empty());
    EXPECT_EQ(array<int>::weak{}.data(), nullptr);
}

} // namespace
} // namespace zan::persist
