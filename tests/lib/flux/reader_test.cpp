/*
 * Exercises readers, which follow a state or a store and can be derived from one another. A write
 * to a state stays pending until commit, which recomputes the readers derived from it and calls
 * the watchers of those whose value changed. Watchers belong to a reader object and not to the
 * value it follows, and this decides what copying, assigning, moving or destroying a reader does
 * to them. The tests record watcher calls to tell a missed notification from a repeated one, also
 * when callbacks throw or destroy readers during the commit.
 */
#include "lib/flux/commit.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/state.hpp"
#include "lib/flux/store.hpp"
#include "lib/flux/watch.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/sanitized.hpp"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace zan::flux {
namespace {

struct point
{
    double x = 0;
    double y = 0;
    bool operator==(const point&) const = default;
};

// A value type without equality: every recomputation counts as a change.
struct opaque
{
    int n = 0;
};

TEST(flux_reader, watchers_fire_once_per_changed_commit_never_at_construction)
{
    struct step
    {
        double written;
        bool fires;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The state starts at 0.0, so the first 1.0 is a change and the second is not. NaN differs
    // even from itself, so writing it twice fires twice.
    const std::vector<step> steps{ { 1.0, true }, { 1.0, false }, { 2.0, true },
                                   { nan, true }, { nan, true },  { 2.0, true } };
    auto s = make_state(0.0);
    reader<double> r = s;
    int calls = 0;
    watch(r, [&] { ++calls; });
    EXPECT_EQ(calls, 0);
    for (auto& st : steps) {
        int before = calls;
        s.set(st.written);
        commit(s);
        EXPECT_EQ(calls - before, st.fires ? 1 : 0) << "writing " << st.written;
    }
}

TEST(flux_reader, type_without_equality_always_propagates)
{
    auto s = make_state(opaque{ 1 });
    auto n = s.map([](const opaque& o) { return o; });
    int calls = 0;
    n.watch([&](const opaque&) { ++calls; });
    s.set(opaque{ 1 });
    commit(s);
    EXPECT_EQ(calls, 1);

    // The == of std::vector is declared even when its elements have none, so whether two values
    // can be compared has to be decided from the element type.
    auto many = make_state(std::vector<std::optional<opaque>>{});
    int many_calls = 0;
    many.watch([&] { ++many_calls; });
    many.set({});
    commit(many);
    EXPECT_EQ(many_calls, 1) << "nor do containers of such values";
}

TEST(flux_reader, derivations_follow_their_source)
{
    auto s = make_state(point{ 1, 2 });
    auto x = s[&point::x];
    auto y = s.map(&point::y);
    auto sum = s.map([](const point& p) { return p.x + p.y; });
    // At first x is 1 and sum is 3, giving "3"; after the commit they are 2 and 7, giving "14".
    auto both = with(x, sum).map([](double a, double b) { return std::to_string(int(a * b)); });
    reader<std::tuple<double, double>> pair = with(x, sum);
    auto constant = make_constant(std::string{ "fixed" });
    EXPECT_EQ(x.get(), 1);
    EXPECT_EQ(both.get(), "3");
    s.set(point{ 2, 5 });
    EXPECT_EQ(x.get(), 1) << "a transactional write waits for the commit";
    commit(s);
    EXPECT_EQ(x.get(), 2);
    EXPECT_EQ(y.get(), 5);
    EXPECT_EQ(sum.get(), 7);
    EXPECT_EQ(both.get(), "14");
    EXPECT_EQ(pair.get(), std::make_tuple(2.0, 7.0));
    EXPECT_EQ(*constant, "fixed");
}

TEST(flux_reader, filter_map_keeps_its_last_value)
{
    auto s = make_state(3);
    auto odd =
      s.filter_map([](int v) { return v % 2 ? std::optional<int>{ v * 10 } : std::nullopt; }, -1);
    // The source is even from the start, so there is no earlier value to keep and the reader holds
    // the fallback -1.
    auto from_even = make_state(4).filter_map(
      [](int v) { return v % 2 ? std::optional<int>{ v } : std::nullopt; }, -1);
    EXPECT_EQ(odd.get(), 30);
    EXPECT_EQ(from_even.get(), -1);
    std::vector<int> seen;
    odd.watch([&](int v) { seen.push_back(v); });
    // 4 and 6 yield nothing, so the reader stays at 30 and then at 50 without calling the watcher;
    // only 5 and 7 are seen, as 50 and 70.
    for (int v : { 4, 5, 6, 7 }) {
        s.set(v);
        commit(s);
    }
    EXPECT_EQ(odd.get(), 70);
    EXPECT_EQ(seen, (std::vector<int>{ 50, 70 }));
}

TEST(flux_reader, derived_reader_keeps_updating_after_its_creator_is_gone)
{
    auto s = make_state(1);
    reader<int> tripled;
    {
        reader<int> creator = s.map([](int v) { return v + 1; });
        // The creator dies at the end of this block, so tripled itself must keep the intermediate
        // step alive: (4 + 1) * 3 is 15.
        tripled = creator.map([](int v) { return v * 3; });
    }
    s.set(4);
    commit(s);
    EXPECT_EQ(tripled.get(), 15);
}

TEST(flux_reader, watcher_disconnects_with_its_reader_object)
{
    auto s = make_state(0);
    int calls = 0;
    {
        reader<int> r = s;
        r.watch([&] { ++calls; });
        // A copy follows the same value but does not take the watcher along; otherwise the next
        // commit would count two calls.
        reader<int> copy = r;
        s.set(1);
        commit(s);
    }
    s.set(2);
    commit(s);
    EXPECT_EQ(calls, 1);

    reader<int> r = s;
    r.watch([&] { ++calls; });
    // The watcher now follows the constant, so commits of s no longer reach it.
    r = make_constant(5);
    s.set(3);
    commit(s);
    EXPECT_EQ(calls, 1) << "assigning drops the watchers of the old value";
}

TEST(flux_reader, watchers_may_drop_readers_during_a_commit)
{
    auto s = make_state(0);
    auto owner = std::make_unique<reader<int>>(s.map([](int v) { return v; }));
    auto other = std::make_unique<reader<int>>(s.map([](int v) { return v * 2; }));
    int other_calls = 0;
    other->watch([&] { ++other_calls; });
    // This watcher destroys the reader it is attached to while it is still running, together with
    // one whose own watcher is still due in the same commit.
    owner->watch([&] {
        other.reset();
        owner.reset();
    });
    s.set(1);
    commit(s);
    EXPECT_FALSE(owner);
    EXPECT_EQ(other_calls, 0) << "a dropped reader's watchers no longer run";

    auto nudged = std::make_unique<reader<int>>(make_constant(1));
    nudged->watch([&] { nudged.reset(); });
    nudged->nudge();
    EXPECT_FALSE(nudged);
}

// A derivation that drops a reader the same commit has yet to recompute:
// the dropped one is skipped, never recomputed after its death.
TEST(flux_reader, derivations_may_drop_readers_waiting_in_the_same_commit)
{
    auto s = make_state(0);
    std::unique_ptr<reader<int>> dropped;
    int dropped_runs = 0;
    // Made first, so recomputed before the reader it drops.
    auto dropper = s.map([&](int v) {
        if (v == 1)
            dropped.reset();
        return v;
    });
    dropped = std::make_unique<reader<int>>(s.map([&](int v) {
        ++dropped_runs;
        return v;
    }));
    int dropped_calls = 0;
    dropped->watch([&] { ++dropped_calls; });
    auto kept = s.map([](int v) { return v * 10; });
    // Discards the run made while the reader was built, so that only runs during the commit count.
    dropped_runs = 0;
    s.set(1);
    commit(s);
    EXPECT_FALSE(dropped);
    EXPECT_EQ(dropped_runs, 0);
    EXPECT_EQ(dropped_calls, 0);
    EXPECT_EQ(dropper.get(), 1);
    EXPECT_EQ(kept.get(), 10) << "the rest of the commit goes on";
    s.set(2);
    commit(s);
    EXPECT_EQ(kept.get(), 20);
}

TEST(flux_reader, diamond_recomputes_once_and_notifies_once)
{
    auto s = make_state(1);
    auto a = s.map([](int v) { return v + 1; });
    auto b = s.map([](int v) { return v * 2; });
    int computed = 0;
    auto joined = with(a, b).map([&](int x, int y) {
        ++computed;
        return x + y;
    });
    std::vector<int> seen;
    joined.watch([&](int v) { seen.push_back(v); });
    computed = 0;
    s.set(2);
    commit(s);
    // With s at 2, a is 3 and b is 4. Recomputing after each input separately could show the
    // watcher a mixed 3 + 2 = 5 before the 7.
    EXPECT_EQ(computed, 1);
    EXPECT_EQ(seen, std::vector<int>{ 7 });
}

TEST(flux_reader, nudge_calls_watchers_with_the_unchanged_value)
{
    auto r = make_constant(8);
    std::vector<int> seen;
    r.watch([&](int v) { seen.push_back(v); });
    r.nudge();
    nudge(r);
    EXPECT_EQ(seen, (std::vector<int>{ 8, 8 }));
}

TEST(flux_reader, failing_derivation_keeps_its_value_and_others_still_update)
{
    test::log_capture log;
    auto s = make_state(1);
    // Throws only for 2, so building it from 1 succeeds and leaves a value to keep when the commit
    // fails.
    auto fragile = s.map([](int v) {
        if (v == 2)
            throw std::runtime_error{ "cannot" };
        return v;
    });
    auto sturdy = s.map([](int v) { return v; });
    int throwing_watcher_calls = 0;
    // The throw must not stop the counting watcher registered after it on the same reader.
    sturdy.watch([&] {
        ++throwing_watcher_calls;
        throw std::runtime_error{ "watcher failed" };
    });
    int calls = 0;
    sturdy.watch([&] { ++calls; });
    s.set(2);
    commit(s);
    EXPECT_EQ(fragile.get(), 1);
    EXPECT_EQ(sturdy.get(), 2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(throwing_watcher_calls, 1);
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{ "uncaught exception in reader: cannot",
                                         "uncaught exception in watcher: watcher failed" }));
}

TEST(flux_reader, watcher_throwing_something_else_than_an_exception_is_skipped_like_any_other)
{
    test::log_capture log;
    auto s = make_state(1);
    auto doubled = s.map([](int v) { return 2 * v; });
    // An int is not a std::exception, so a handler for that type alone would let it escape from
    // commit. The second commit shows that the watcher stays registered: it throws and is logged
    // again.
    doubled.watch([] { throw 42; });
    std::vector<int> seen;
    doubled.watch([&](int v) { seen.push_back(v); });
    s.set(2);
    EXPECT_NO_THROW(commit(s));
    s.set(3);
    EXPECT_NO_THROW(commit(s));
    EXPECT_EQ(seen, (std::vector<int>{ 4, 6 }));
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{ "uncaught exception in watcher: unknown exception",
                                         "uncaught exception in watcher: unknown exception" }));
}

TEST(flux_reader, assigned_reader_keeps_its_watchers_and_nudge_calls_only_its_own)
{
    auto a = make_state(1);
    auto b = make_state(10);
    reader<int> r;
    std::vector<int> seen;
    r.watch([&](int v) { seen.push_back(v); });
    r = a;
    EXPECT_TRUE(seen.empty()) << "binding calls no watcher";
    a.set(2);
    commit(a);
    // From here the watcher follows b only: committing 3 to a adds nothing, while 11 in b arrives
    // as 22.
    r = b.map([](int v) { return 2 * v; });
    a.set(3);
    commit(a);
    b.set(11);
    commit(b);
    EXPECT_EQ(seen, (std::vector<int>{ 2, 22 }));

    reader<int> copy = r;
    std::vector<int> copy_seen;
    copy.watch([&](int v) { copy_seen.push_back(v); });
    r.nudge();
    EXPECT_EQ(seen, (std::vector<int>{ 2, 22, 22 }));
    EXPECT_TRUE(copy_seen.empty()) << "a nudge calls only the nudged reader's watchers";
    nudge(copy);
    EXPECT_EQ(copy_seen, std::vector<int>{ 22 });
    EXPECT_EQ(seen.size(), 3u);

    // Moving a reader with watchers into one with watchers keeps both sets.
    r = std::move(copy);
    // The moved-from reader's watcher now hangs on r beside the one r already had, so the single
    // value 24 reaches both lists.
    b.set(12);
    commit(b);
    EXPECT_EQ(seen, (std::vector<int>{ 2, 22, 22, 24 }));
    EXPECT_EQ(copy_seen, (std::vector<int>{ 22, 24 }));
    // Removes both sets of watchers, including the one that arrived with the move, so neither list
    // grows any more.
    r.unwatch();
    b.set(13);
    commit(b);
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(copy_seen.size(), 2u);
}

TEST(flux_reader, dropped_derived_readers_give_their_memory_back)
{
    manual_event_loop loop;
    store<int, int> s{ 0, [](int m, int a) { return m + a; }, loop };
    const reader<int> on_store = s;
    const auto on_constant = make_constant(7);
    // Nothing is dispatched or committed in this loop, and the constant never changes, so dropped
    // readers must leave their source when they are destroyed, not at some later update.
    for (const reader<int>* source : { &on_store, &on_constant }) {
        auto make_and_drop = [&](int count) {
            for (int i = 0; i < count; ++i) {
                auto r = source->map([i](int v) { return v + i; });
                // ASSERT_EQ returns only from the lambda, which therefore must return void; a
                // failure here does not end the test itself.
                ASSERT_EQ(r.get(), source->get() + i);
            }
        };
        // A first round lets one-time allocations happen before the baseline is taken.
        make_and_drop(1000);
        const auto before = mallinfo2().uordblks;
        // A sanitizer's allocator is not what mallinfo2 counts (it reports
        // nothing there; the leak checker catches what is never freed), so
        // the million that would show a few bytes kept per reader buys nothing.
        make_and_drop(test::repeats(1'000'000, 10'000));
        const auto after = mallinfo2().uordblks;
        // The allowance is 1 MiB, about one byte for each of a million readers, so even a few
        // bytes kept per reader would exceed it.
        EXPECT_LT(after, before + (1u << 20)) << "bytes in use grew by " << after - before;
        EXPECT_EQ(source->node()->child_count(), 0u);
    }

    // Readers kept among many dropped ones still follow the store.
    std::vector<reader<int>> kept;
    int calls = 0;
    for (int i = 0; i < 20000; ++i) {
        auto r = on_store.map([i](int v) { return v * i; });
        // Keeps i = 0, 97, 194 and so on up to 19,982, which is 207 readers; kept[k] therefore
        // multiplies by 97 * k.
        if (i % 97 == 0) {
            r.watch([&] { ++calls; });
            // Moving carries the watcher along, which is why the calls are still counted after r
            // is gone.
            kept.push_back(std::move(r));
        }
    }
    // The model goes from 0 to 3 in the step, so each kept reader changes from 0 to 3 * i, except
    // the first, which stays at 0.
    s.dispatch(3);
    s.step();
    EXPECT_EQ(calls, static_cast<int>(kept.size()) - 1) << "all but the one that times zero";
    for (std::size_t k = 0; k < kept.size(); ++k)
        EXPECT_EQ(kept[k].get(), 3 * static_cast<int>(k * 97));
    // The 19,793 dropped readers have left no children behind on the store's node.
    EXPECT_EQ(on_store.node()->child_count(), kept.size());
}

TEST(flux_reader, uninitialized_reader_and_cursor_fail_with_their_texts)
{
    reader<int> r;
    cursor<int> c;
    EXPECT_FALSE(r.initialized());
    // Caught by hand because the message itself is compared; FAIL is reached only if the call
    // returns without throwing.
    try {
        (void)r.get();
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Accessing uninitialized reader");
    }
    try {
        c.set(1);
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Accessing uninitialized writer");
    }
}

} // namespace
} // namespace zan::flux
