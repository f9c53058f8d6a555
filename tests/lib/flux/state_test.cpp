/*
 * Pins down when flux values change and in which order their watchers hear of it. A plain state
 * holds a write back until commit, an automatic one passes it on inside set, and a sensor calls
 * its function again at commit. Derived readers made with operator[], map or with sit below these
 * roots and are expected to fire once per change of their own value. The tests record watcher
 * calls in a vector and compare the whole sequence, so both a wrong order and an extra call fail.
 */
#include "lib/flux/commit.hpp"
#include "lib/flux/sensor.hpp"
#include "lib/flux/state.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zan::flux {
namespace {

struct layout
{
    std::vector<int> positions;
    bool converged = false;
    bool operator==(const layout&) const = default;
};

TEST(flux_state, automatic_state_propagates_at_once_and_only_on_change)
{
    auto s = make_state(layout{}, automatic_tag{});
    auto positions = s[&layout::positions];
    std::vector<std::string> calls;
    s.watch([&] { calls.push_back("state"); });
    positions.watch([&] { calls.push_back("positions"); });

    s.set(layout{ { 1, 2 }, false });
    EXPECT_EQ(positions.get(), (std::vector<int>{ 1, 2 }));
    // Only the flag differs here, so the state fires and positions does not. The next line repeats
    // the same value and must add no call at all.
    s.set(layout{ { 1, 2 }, true });
    s.set(layout{ { 1, 2 }, true });
    EXPECT_EQ(calls, (std::vector<std::string>{ "state", "positions", "state" }));
}

TEST(flux_state, own_watchers_run_first_and_a_rewrite_from_one_reaches_derived_readers_once)
{
    auto s = make_state(layout{}, automatic_tag{});
    auto positions = s[&layout::positions];
    std::vector<std::string> calls;
    // The state's own watcher settles every unsettled write at once.
    s.watch([&](const layout& l) {
        calls.push_back("state " + std::to_string(l.positions.size()) +
                        (l.converged ? " done" : ""));
        if (!l.converged)
            s.set(layout{ { 7, 8, 9 }, true });
    });
    positions.watch(
      [&](const std::vector<int>& p) { calls.push_back("positions " + std::to_string(p.size())); });

    // The outer write starts with one position. The state's watcher replaces it with three before
    // positions is told, so the size 1 must not appear in a "positions" entry.
    s.set(layout{ { 1 }, false });
    EXPECT_EQ(calls, (std::vector<std::string>{ "state 1", "state 3 done", "positions 3" }));
    EXPECT_EQ(positions.get(), (std::vector<int>{ 7, 8, 9 }));

    // Only the flag changes, and is settled again inside: the derived reader
    // keeps its value and stays silent.
    calls.clear();
    s.set(layout{ { 7, 8, 9 }, false });
    EXPECT_EQ(calls, (std::vector<std::string>{ "state 3", "state 3 done" }));
}

TEST(flux_state, commit_sets_every_value_before_any_watcher_then_watches_in_argument_order)
{
    auto a = make_state(0);
    auto b = make_state(0);
    auto a_plus_one = a.map([](int v) { return v + 1; });
    std::vector<std::string> calls;
    a.watch(
      [&](int v) { calls.push_back("a=" + std::to_string(v) + " b=" + std::to_string(b.get())); });
    a_plus_one.watch([&](int v) { calls.push_back("a+1=" + std::to_string(v)); });
    b.watch(
      [&](int v) { calls.push_back("b=" + std::to_string(v) + " a=" + std::to_string(a.get())); });
    // Both writes stay pending. The entry "a=1 b=2" below then proves that b already had its new
    // value when the first watcher of a ran.
    a.set(1);
    b.set(2);
    EXPECT_TRUE(calls.empty());
    commit(a, b);
    EXPECT_EQ(calls, (std::vector<std::string>{ "a=1 b=2", "a+1=2", "b=2 a=1" }));
}

TEST(flux_state, write_from_a_watcher_reaches_shared_descendants_once_with_the_last_value)
{
    auto a = make_state(0);
    auto b = make_state(0, automatic_tag{});
    auto sum = with(reader<int>{ a }, reader<int>{ b }).map([](int x, int y) { return x + y; });
    std::vector<int> seen;
    sum.watch([&](int v) { seen.push_back(v); });
    // This watcher runs inside commit(a), before sum is notified. With a = 1 it sets b to 10, so
    // sum goes straight from 0 to 11; a notification before the rewrite would add a 1 to seen.
    a.watch([&](int v) { b.set(v * 10); });
    a.set(1);
    commit(a);
    EXPECT_EQ(seen, std::vector<int>{ 11 });
    EXPECT_EQ(sum.get(), 11);
}

TEST(flux_state, cursors_write_through_lenses_to_their_state)
{
    auto s = make_state(layout{ { 1 }, false });
    auto converged = s[&layout::converged];
    converged.set(true);
    // A write through a lens replaces the whole layout. The update must therefore start from the
    // pending value, where converged is already true, or it would bring back the committed false.
    s[&layout::positions].update([](std::vector<int> p) {
        p.push_back(2);
        return p;
    });
    EXPECT_FALSE(converged.get()) << "writes wait for the commit";
    commit(s);
    EXPECT_EQ(s.get(), (layout{ { 1, 2 }, true })) << "both writes build on the pending value";
}

// Comparison is inherited from layout, so two values that differ only in name compare equal.
struct named_layout : layout
{
    std::string name;
};

TEST(flux_state, members_of_a_base_class_are_reachable)
{
    named_layout start;
    start.positions = { 1 };
    auto s = make_state(start, automatic_tag{});
    // The type of &named_layout::converged is bool layout::*, because the member belongs to the
    // base. The lens has to accept a member pointer whose class is not exactly the state's value
    // type.
    s[&named_layout::converged].set(true);
    EXPECT_TRUE(s.get().converged);
    EXPECT_EQ(reader<named_layout>{ s }[&named_layout::positions].get(), std::vector<int>{ 1 });
}

TEST(flux_sensor, is_read_again_at_commit_and_notifies_on_change)
{
    int source = 1;
    auto sensed = make_sensor([&] { return source * 10; });
    std::vector<int> seen;
    sensed.watch([&](int v) { seen.push_back(v); });
    EXPECT_EQ(sensed.get(), 10);
    // The function is read again but still gives 10, so this commit adds nothing to seen.
    commit(sensed);
    source = 2;
    EXPECT_EQ(sensed.get(), 10);
    commit(sensed);
    EXPECT_EQ(sensed.get(), 20);
    EXPECT_EQ(seen, std::vector<int>{ 20 });
}

TEST(flux_sensor, failing_sensor_still_lets_the_roots_taken_in_before_it_reach_their_readers)
{
    auto s = make_state(1);
    bool failing = false;
    auto sensed = make_sensor([&] {
        if (failing)
            throw std::runtime_error{ "sensor failed" };
        return 0;
    });
    auto doubled = s.map([](int v) { return 2 * v; });
    std::vector<int> seen;
    doubled.watch([&](int v) { seen.push_back(v); });
    s.set(2);
    // Set only after the sensor and its reader exist, so the throw comes from the read during
    // commit. s stands before sensed in the argument list and has taken in its 2 by then.
    failing = true;
    EXPECT_THROW(commit(s, sensed), std::runtime_error);
    // The write was taken in: what derives from it must show it, not wait
    // for a later change that a second commit would no longer see.
    EXPECT_EQ(s.get(), 2);
    EXPECT_EQ(doubled.get(), 4);
    EXPECT_EQ(seen, std::vector<int>{ 4 });
}

} // namespace
} // namespace zan::flux
