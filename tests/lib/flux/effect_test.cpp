/*
 * Runs effects against a store and checks how their futures combine: in a sequence, in the result
 * of dispatch and after a throw. The fixture's reducer appends the text of each note to the model,
 * which makes the model a log of what has started. Waiting effects put a promise into held and
 * complete when a test sets it. Dispatched notes reach the model in s.step(), so tests step before
 * they read the log.
 */
#include "lib/flux/effect.hpp"
#include "lib/flux/store.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace zan::flux {
namespace {

struct start
{};
struct child
{};
struct note
{
    std::string text;
};
using action = std::variant<start, child, note>;
using log_model = std::vector<std::string>;

// Effects whose completion the test decides, through promises it keeps.
class flux_effect : public ::testing::Test
{
  protected:
    using E = effect<action>;

    // The promise is added when the effect runs, not when it is built, so indexes into held follow
    // the order in which effects started.
    E waiting(std::string name)
    {
        return [this, name](const context<action>& ctx) {
            ctx.dispatch(note{ name + " started" });
            auto [done, f] = make_promise(ctx.loop());
            held.push_back(done);
            return f;
        };
    }

    std::pair<log_model, E> update(log_model m, action a)
    {
        if (auto n = std::get_if<note>(&a)) {
            m.push_back(n->text);
            return { m, noop };
        }
        if (std::holds_alternative<start>(a))
            // The effect returns the future of the action it dispatches.
            return { m, [](const context<action>& ctx) { return ctx.dispatch(child{}); } };
        return { m, waiting("child") };
    }

    // Declared before the store, which is constructed with it; members are destroyed in reverse
    // order, so the loop outlives the store.
    manual_event_loop loop;
    std::vector<promise> held;
    store<action, log_model> s{ {}, [this](log_model m, action a) { return update(m, a); }, loop };
};

TEST_F(flux_effect, sequence_starts_each_effect_after_the_previous_future)
{
    auto both = sequence(waiting("first"), waiting("second"));
    bool finished = false;
    both(s.get_context()).then([&] { finished = true; });
    s.step();
    EXPECT_EQ(s.get(), log_model{ "first started" });

    held.at(0).set();
    s.step();
    EXPECT_EQ(s.get(), (log_model{ "first started", "second started" }));
    EXPECT_FALSE(finished);

    held.at(1).set();
    EXPECT_TRUE(finished);
}

TEST_F(flux_effect, sequence_skips_noops_and_runs_plain_effects_at_once)
{
    std::vector<int> order;
    effect<action> one = [&](const context<action>&) { order.push_back(1); };
    effect<action> two = [&](const context<action>&) { order.push_back(2); };
    auto all = sequence(noop, one, noop, two);
    // A future that is not valid means there is nothing to wait for: both effects ran inside this
    // call.
    EXPECT_FALSE(all(s.get_context()).valid());
    EXPECT_EQ(order, (std::vector<int>{ 1, 2 }));
    EXPECT_FALSE(sequence(effect<action>{}, noop));
}

TEST_F(flux_effect, dispatch_future_waits_for_effects_and_the_actions_they_dispatched)
{
    auto done = s.dispatch(start{});
    s.step();
    EXPECT_EQ(s.get(), log_model{ "child started" });
    // The step ran start and then child, but the child's effect still waits on held[0], so the
    // future of the outer dispatch must stay open.
    EXPECT_FALSE(done.ready());
    held.at(0).set();
    EXPECT_TRUE(done.ready());
}

TEST_F(flux_effect, failure_of_a_later_effect_in_a_sequence_is_logged_and_ends_it)
{
    test::log_capture log;
    bool third_ran = false;
    effect<action> failing = [](const context<action>&) -> future {
        throw std::runtime_error{ "broken" };
    };
    effect<action> third = [&](const context<action>&) { third_ran = true; };
    bool finished = false;
    sequence(waiting("first"), failing, third)(s.get_context()).then([&] { finished = true; });
    s.step();
    // Setting the promise starts the failing effect from a continuation, so its exception has no
    // caller to go to. It is logged, the third effect is skipped and the future of the sequence
    // still completes.
    held.at(0).set();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(third_ran);
    EXPECT_EQ(log.texts(), std::vector<std::string>{ "uncaught exception in effect: broken" });
}

TEST_F(flux_effect, sequences_nested_a_million_deep_run_in_order_and_are_released)
{
    // Each level adds one step after (or before) all the earlier ones, as a
    // load chain does one file at a time.
    constexpr int depth = 1'000'000;
    long long sum = 0;
    int last = -1;
    bool in_order = true;
    auto step = [&](int i) {
        return effect<action>{ [&, i](const context<action>&) {
            in_order = in_order && i == last + 1;
            last = i;
            sum += i;
        } };
    };
    effect<action> chain = step(0);
    // Running or releasing the chain with one nested call per level could exhaust the stack at
    // this depth.
    for (int i = 1; i < depth; ++i)
        chain = sequence(chain, step(i));
    EXPECT_FALSE(chain(s.get_context()).valid());
    EXPECT_TRUE(in_order);
    // The steps add up 0 to 999,999, which is 499,999,500,000 and too large for a 32-bit int.
    EXPECT_EQ(sum, static_cast<long long>(depth) * (depth - 1) / 2);
    chain = noop;

    // Nested the other way, with one step waiting halfway.
    std::vector<int> order;
    effect<action> rest = [&](const context<action>&) { order.push_back(depth); };
    for (int i = depth - 1; i >= 0; --i) {
        if (i == depth / 2)
            rest = sequence(waiting("half"), rest);
        rest =
          sequence(effect<action>{ [&, i](const context<action>&) { order.push_back(i); } }, rest);
    }
    bool finished = false;
    rest(s.get_context()).then([&] { finished = true; });
    // The wait was put in before step 500,000 was prepended, so it comes after that step: 0 to
    // 500,000 have run, which is 500,001 entries.
    EXPECT_EQ(order.size(), static_cast<std::size_t>(depth / 2 + 1));
    held.at(0).set();
    EXPECT_TRUE(finished);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(depth + 1));
    for (int i = 0; i <= depth; ++i)
        ASSERT_EQ(order[i], i);
}

} // namespace
} // namespace zan::flux
