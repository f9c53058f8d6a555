/*
 * Exercises the store from dispatch to watcher, and at the end its action queue alone. In the
 * manual mode a dispatch only queues, and step() reduces what waits, commits the model, runs
 * effects and completes the futures that dispatch returned. In the automatic mode a dispatch on
 * the store's thread does all this before it returns, while actions of other threads wait for that
 * thread or for a step posted to the loop. Worker threads use a copied context and leave the store
 * object alone. Many tests read the order of reduction from the model's seen list.
 */
#include "lib/flux/store.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace zan::flux {
namespace {

struct add
{
    int amount;
};
struct fail
{};
struct fail_effect
{};
struct chain
{
    int times;
};
using counter_action = std::variant<add, fail, fail_effect, chain>;

struct model
{
    int total = 0;
    std::vector<int> seen;
    bool operator==(const model&) const = default;
};

using counter_effect = effect<counter_action>;

// The reducer shared by both fixtures. It works on its own copy of the model and hands it back
// with an effect. The return type of the visitor is spelled out because std::visit needs the same
// type from every alternative, while noop and the lambdas differ.
std::pair<model, counter_effect> update(model m, counter_action a)
{
    return std::visit(
      [&](auto& act) -> std::pair<model, counter_effect> {
          using A = std::decay_t<decltype(act)>;
          if constexpr (std::is_same_v<A, add>) {
              m.total += act.amount;
              m.seen.push_back(act.amount);
              return { m, noop };
          } else if constexpr (std::is_same_v<A, fail>) {
              // Spoils the copy before throwing, so a store that kept a half-reduced model would
              // show -1000.
              m.total = -1000;
              throw std::runtime_error{ "bad action" };
          } else if constexpr (std::is_same_v<A, fail_effect>) {
              return { m, [](const context<counter_action>&) {
                          throw std::runtime_error{ "bad effect" };
                      } };
          } else {
              // Each link dispatches the next one from its effect.
              auto times = act.times;
              // Links are recorded as negative numbers or zero, which keeps them apart from the
              // positive amounts of add: chain{ 2 } leaves -2, -1, 0.
              m.seen.push_back(-times);
              if (times == 0)
                  return { m, noop };
              return { m, [times](const context<counter_action>& ctx) {
                          ctx.dispatch(chain{ times - 1 });
                      } };
          }
      },
      a);
}

class flux_store : public ::testing::Test
{
  protected:
    // Declared before the store, which is built on it; members are destroyed in reverse order, so
    // the loop also outlives the store.
    manual_event_loop loop;
    store<counter_action, model> s{ model{}, update, loop };
};

TEST_F(flux_store, dispatch_only_queues_until_step)
{
    s.dispatch(add{ 2 });
    EXPECT_EQ(s.get().total, 0);
    s.step();
    EXPECT_EQ(s.get().total, 2);
}

TEST_F(flux_store, throwing_reducer_keeps_model_and_later_actions_are_reduced)
{
    test::log_capture log;
    s.dispatch(add{ 1 });
    // Placed between two good actions: the total of 6 shows both that the first result survived
    // and that the queue went on after the throw.
    s.dispatch(fail{});
    s.dispatch(add{ 5 });
    s.step();
    EXPECT_EQ(s.get().total, 6);
    EXPECT_EQ(s.get().seen, (std::vector<int>{ 1, 5 }));
    EXPECT_EQ(log.texts(), std::vector<std::string>{ "uncaught exception in reducer: bad action" });
    EXPECT_EQ(log.entries().at(0).level, spdlog::level::err);
}

TEST_F(flux_store, throwing_effect_is_logged_and_keeps_the_reduced_model)
{
    test::log_capture log;
    s.dispatch(add{ 1 });
    bool completed = false;
    // The failure stays inside the effect: the dispatch still counts as done and its continuation
    // runs.
    s.dispatch(fail_effect{}).then([&] { completed = true; });
    s.dispatch(add{ 2 });
    s.step();
    EXPECT_EQ(s.get().total, 3);
    EXPECT_TRUE(completed);
    EXPECT_EQ(log.texts(), std::vector<std::string>{ "uncaught exception in effect: bad effect" });
}

TEST_F(flux_store, actions_dispatched_by_effects_are_reduced_in_the_same_step_in_order)
{
    // Both actions are queued before the step, so chain{ 2 }, dispatched by the first effect,
    // lands behind add{ 7 }. This gives -3, 7, -2 and not -3, -2, 7.
    s.dispatch(chain{ 3 });
    s.dispatch(add{ 7 });
    s.step();
    EXPECT_EQ(s.get().seen, (std::vector<int>{ -3, 7, -2, -1, 0 }));
    EXPECT_TRUE(loop.empty());
}

TEST_F(flux_store, action_dispatched_from_worker_thread_is_reduced_at_next_step)
{
    auto ctx = s.get_context();
    std::thread worker{ [ctx] {
        for (int i = 1; i <= 100; ++i)
            ctx.dispatch(add{ i });
    } };
    // The join comes before the first check, so all 100 actions are known to be queued, yet the
    // total is still 0. The step then adds 1 + 2 + ... + 100 = 5050.
    worker.join();
    EXPECT_EQ(s.get().total, 0);
    s.step();
    EXPECT_EQ(s.get().total, 5050);
}

TEST_F(flux_store, concurrent_dispatch_while_stepping_loses_nothing)
{
    auto ctx = s.get_context();
    std::thread worker{ [ctx] {
        for (int i = 0; i < 2000; ++i)
            ctx.dispatch(add{ 1 });
    } };
    // A lost action would keep this loop from ending. The extra step after the join takes in
    // anything left over, so an action reduced twice would push the total above 2000.
    while (s.get().total < 2000)
        s.step();
    worker.join();
    s.step();
    EXPECT_EQ(s.get().total, 2000);
}

TEST_F(flux_store, worker_waiting_on_its_dispatch_is_answered_on_the_store_thread)
{
    auto ctx = s.get_context();
    std::atomic<bool> answered{ false };
    std::thread::id answered_on;
    // The locals are captured by reference, which holds because the worker is joined before they
    // go out of scope. answered_on is written before the atomic flag, so it is set once the flag
    // reads true.
    std::thread worker{ [&, ctx] {
        ctx.dispatch(add{ 3 }).then([&] {
            answered_on = std::this_thread::get_id();
            answered = true;
        });
    } };
    // Whether the continuation was attached before or after completion, it
    // runs on this thread: inline at completion, or through the loop.
    while (!answered) {
        s.step();
        // Needed for the case where the action was reduced before then() was called: the
        // continuation then waits in the loop, and step() on the store alone would leave this
        // thread spinning.
        loop.step();
    }
    worker.join();
    EXPECT_EQ(answered_on, std::this_thread::get_id());
    EXPECT_EQ(s.get().total, 3);
}

TEST_F(flux_store, dispatch_future_completes_after_the_commit)
{
    auto total = s[&model::total];
    int seen = -1;
    auto done = s.dispatch(add{ 4 });
    // Reads through a derived reader and not through the store, so the 4 shows that the new model
    // had reached its readers when the continuation ran.
    done.then([&] { seen = total.get(); });
    EXPECT_FALSE(done.ready());
    s.step();
    EXPECT_TRUE(done.ready());
    EXPECT_EQ(seen, 4);
}

TEST_F(flux_store, watchers_of_the_store_fire_once_per_changed_step)
{
    auto total = s[&model::total];
    std::vector<int> calls;
    total.watch([&](int v) { calls.push_back(v); });
    s.dispatch(add{ 1 });
    // Two changes in one step give one call with the final 3; the value 1 in between is not
    // reported.
    s.dispatch(add{ 2 });
    s.step();
    // Adding 0 still appends to seen, so the model changes while total does not, and the watcher
    // on total stays silent. The last step finds an empty queue.
    s.dispatch(add{ 0 });
    s.step();
    s.step();
    EXPECT_EQ(calls, std::vector<int>{ 3 });
}

TEST(flux_store_effects, effect_future_already_complete_still_waits_for_the_commit)
{
    manual_event_loop loop;
    using E = effect<std::variant<add>>;
    auto reducer = [](int m, std::variant<add> a) -> std::pair<int, E> {
        return { m + std::get<add>(a).amount, [](const context<std::variant<add>>& ctx) {
                    auto [done, f] = make_promise(ctx.loop());
                    // The promise is fulfilled before the effect returns, so the future handed to
                    // the store is ready from the start. A store that completed the dispatch on
                    // that alone would let the continuation read 0.
                    done.set();
                    return f;
                } };
    };
    store<std::variant<add>, int> s{ 0, reducer, loop };
    int seen = -1;
    s.dispatch(add{ 4 }).then([&] { seen = s.get(); });
    s.step();
    EXPECT_EQ(seen, 4);
}

TEST(flux_store_step, actions_other_threads_post_during_a_step_wait_for_the_next)
{
    // gate: reduced first, it starts a producer and waits until the producer
    // has queued 500 actions; its effect then dispatches `local` on this thread.
    struct gate
    {};
    struct local
    {};
    using A = std::variant<add, gate, local>;
    using E = effect<A>;
    // The producer floods, but keeps at most `backlog` of its actions
    // unreduced: a producer faster than the reducer would otherwise grow the
    // queue, and each step's work, without end. It stops after `limit`, which
    // the steps below never let it reach, so that a step which kept taking its
    // actions ends and fails instead of hanging.
    constexpr int backlog = 1000;
    constexpr int limit = 100 * backlog;
    manual_event_loop loop;
    std::atomic<int> posted{ 0 };
    std::atomic<int> reduced{ 0 };
    std::atomic<bool> stop{ false };
    std::thread producer;
    // Filled only after the store exists, because the context comes from the store and the store
    // needs the reducer first. The reducer reads it when gate is reduced, so it must be set before
    // that dispatch.
    std::optional<context<A>> ctx;
    auto reducer = [&](model m, A a) -> std::pair<model, E> {
        if (std::holds_alternative<gate>(a)) {
            producer = std::thread{ [&, c = *ctx] {
                while (!stop && posted < limit) {
                    // Holds at 1000 unreduced actions. The producer is the only one that raises
                    // posted, so reduced can only grow meanwhile and the limit is not overrun.
                    if (posted - reduced >= backlog) {
                        std::this_thread::yield();
                        continue;
                    }
                    c.dispatch(add{ 1 });
                    // Counted after the dispatch returns, so posted covers only actions already in
                    // the queue. The lower bound checked after each step relies on this order.
                    ++posted;
                }
            } };
            // Blocks the store's thread inside the reducer until 500 actions are queued behind
            // gate. Dispatching from the producer must therefore not wait for the running step, or
            // this loop would not end.
            while (posted < 500)
                std::this_thread::yield();
            m.seen.push_back(-1);
            return { m, [](const context<A>& c) { c.dispatch(local{}); } };
        }
        if (std::holds_alternative<local>(a))
            m.seen.push_back(-2);
        else {
            m.total += std::get<add>(a).amount;
            ++reduced;
        }
        return { m, noop };
    };
    store<A, model> s{ model{}, reducer, loop };
    ctx = s.get_context();
    s.dispatch(gate{});
    s.step();
    // -1 comes from gate and -2 from local. Any of the 500 queued actions taken in the same step
    // would make the total differ from 0.
    EXPECT_EQ(s.get().seen, (std::vector<int>{ -1, -2 }))
      << "what this thread dispatches during the step is still reduced in it";
    EXPECT_EQ(s.get().total, 0) << "the producer's actions came after the step started";
    // With the producer still flooding, every step ends, having reduced at
    // least what was posted before it and at most what was queued when it
    // started.
    for (int i = 0; i < 20; ++i) {
        const int before = posted;
        const int total_before = s.get().total;
        s.step();
        EXPECT_GE(s.get().total, before);
        EXPECT_LE(s.get().total - total_before, backlog);
    }
    stop = true;
    producer.join();
    // At most 1000 actions are left once the producer has stopped, well below the number of
    // foreign actions a step may take, so one step finishes them.
    s.step();
    EXPECT_EQ(s.get().total, posted.load());
}

TEST(flux_store_step, endless_dispatches_from_watchers_stop_at_the_round_cap_and_are_logged)
{
    test::log_capture log;
    manual_event_loop loop;
    using A = std::variant<add>;
    // This reducer returns the bare model instead of a pair with an effect, which the store
    // accepts too.
    store<A, int> s{ 0, [](int m, A a) { return m + std::get<add>(a).amount; }, loop };
    reader<int> r = s;
    // Adding 1 changes the value in every round, so the watcher fires and queues the next action
    // each time. One action per round makes the total equal to the number of rounds: 64 after one
    // step, 128 after two.
    r.watch([&] { s.dispatch(add{ 1 }); });
    s.dispatch(add{ 1 });
    s.step();
    constexpr int cap = store<A, int>::max_rounds_per_step;
    EXPECT_EQ(s.get(), cap);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{
                "store step stopped after 64 rounds; the rest waits for the next step" });
    s.step();
    EXPECT_EQ(s.get(), 2 * cap) << "the waiting action comes first";
}

TEST_F(flux_store, a_chain_of_effect_dispatches_stops_at_the_round_cap_and_goes_on_in_order)
{
    test::log_capture log;
    constexpr int cap = store<counter_action, model>::max_rounds_per_step;
    constexpr int links = 3 * cap;
    s.dispatch(chain{ links });
    s.step();
    // Each link is a round of its own: the step ends, and says so once.
    ASSERT_EQ(s.get().seen.size(), static_cast<std::size_t>(cap));
    // With 192 links, the first step records -192 down to -129, which is -(192 - 64 + 1). chain{
    // 128 } is left waiting.
    EXPECT_EQ(s.get().seen.back(), -(links - cap + 1));
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{
                "store step stopped after 64 rounds; the rest waits for the next step" });
    s.dispatch(add{ 1 });
    // The goal is 194 entries: 193 links, since chain{ 0 } counts too, and the one add. The bound
    // of 10 steps makes a stalled chain fail in the checks below instead of hanging.
    for (int i = 0; i < 10 && s.get().seen.size() < static_cast<std::size_t>(links + 2); ++i)
        s.step();
    std::vector<int> links_seen;
    for (auto v : s.get().seen)
        if (v <= 0)
            links_seen.push_back(v);
    ASSERT_EQ(links_seen.size(), static_cast<std::size_t>(links + 1));
    for (int i = 0; i <= links; ++i)
        EXPECT_EQ(links_seen[static_cast<std::size_t>(i)], i - links);
    EXPECT_EQ(s.get().total, 1);
    EXPECT_EQ(log.texts().size(), 1u) << "a lasting chain is told once";
}

TEST(flux_store_step, a_flood_from_another_thread_is_taken_a_budget_per_step_in_order)
{
    test::log_capture log;
    manual_event_loop loop;
    using A = std::variant<add>;
    using S = store<A, model>;
    constexpr auto budget = S::max_foreign_actions_per_step;
    S s{ model{},
         [](model m, A a) {
             m.seen.push_back(std::get<add>(a).amount);
             return m;
         },
         loop };
    // With a budget of 4096 this is 8197 actions, so it takes three steps: two full ones and a
    // last one with 5.
    constexpr int flood = static_cast<int>(2 * budget) + 5;
    std::thread producer{ [c = s.get_context()] {
        for (int i = 0; i < flood; ++i)
            c.dispatch(add{ i });
    } };
    producer.join();
    s.dispatch(add{ -1 }); // this thread's, queued last
    s.step();
    // 4096 actions of the producer and the one of this thread, which was queued behind all 8197
    // and is still reduced in the first step.
    EXPECT_EQ(s.get().seen.size(), budget + 1);
    EXPECT_EQ(s.get().seen.back(), -1) << "this thread's actions are not held back";
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{ "store step took 4096 actions of other threads; the rest "
                                        "waits for the next step" });
    s.step();
    EXPECT_EQ(s.get().seen.size(), 2 * budget + 1);
    s.step();
    auto const& seen = s.get().seen;
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(flood) + 1);
    std::vector<int> flooded;
    for (auto v : seen)
        if (v >= 0)
            flooded.push_back(v);
    for (int i = 0; i < flood; ++i)
        ASSERT_EQ(flooded[static_cast<std::size_t>(i)], i) << "out of order";
    // The second step also leaves actions behind, 5 of them, but a flood that goes on does not log
    // again.
    EXPECT_EQ(log.texts().size(), 1u);
}

// The automatic mode, on the same reducer: `chain` dispatches from effects.
class flux_store_automatic : public ::testing::Test
{
  protected:
    manual_event_loop loop;
    store<counter_action, model> s{ model{}, update, loop, automatic_tag{} };
};

TEST_F(flux_store_automatic, dispatch_reduces_and_commits_before_it_returns)
{
    auto total = s[&model::total];
    std::vector<int> calls;
    total.watch([&](int v) { calls.push_back(v); });
    auto done = s.dispatch(add{ 2 });
    // No step() and no loop.step() before these checks: the model, the derived reader, the watcher
    // and the future must all be up to date when dispatch returns.
    EXPECT_EQ(s.get().total, 2);
    EXPECT_EQ(total.get(), 2);
    EXPECT_EQ(calls, std::vector<int>{ 2 });
    EXPECT_TRUE(done.ready());
    s.dispatch(add{ 3 });
    EXPECT_EQ(calls, (std::vector<int>{ 2, 5 }));
    EXPECT_TRUE(loop.empty()) << "nothing is left for the loop";
}

TEST_F(flux_store_automatic, nested_dispatches_queue_behind_the_running_one)
{
    // fan: its effect dispatches chain{1} and then add{9}; chain{1}'s effect
    // dispatches chain{0}. Queued behind, the order is fan, chain{1}, add{9},
    // chain{0}; run at once (recursion) it would be fan, chain{1}, chain{0},
    // add{9}.
    struct fan
    {};
    using A = std::variant<add, chain, fan>;
    using E = effect<A>;
    auto reducer = [](model m, A a) -> std::pair<model, E> {
        if (std::holds_alternative<fan>(a)) {
            m.seen.push_back(100);
            return { m, [](const context<A>& ctx) {
                        ctx.dispatch(chain{ 1 });
                        ctx.dispatch(add{ 9 });
                    } };
        }
        if (auto* c = std::get_if<chain>(&a)) {
            m.seen.push_back(-c->times);
            if (c->times == 0)
                return { m, noop };
            return { m, [next = c->times - 1](const context<A>& ctx) {
                        ctx.dispatch(chain{ next });
                    } };
        }
        m.seen.push_back(std::get<add>(a).amount);
        return { m, noop };
    };
    store<A, model> nested{ model{}, reducer, loop, automatic_tag{} };
    bool done = false;
    nested.dispatch(fan{}).then([&] { done = true; });
    EXPECT_EQ(nested.get().seen, (std::vector<int>{ 100, -1, 9, 0 }));
    EXPECT_TRUE(done);
}

TEST_F(flux_store_automatic,
       dispatches_from_watchers_and_continuations_finish_before_the_outer_returns)
{
    auto total = s[&model::total];
    total.watch([&](int v) {
        // Fires only at a total of 1, so chain{ 2 }, which leaves total alone, does not set it
        // off. add{ 1 } does: the watcher queues add{ 10 }, and its continuation queues add{ 100
        // }, for 111 in all.
        if (v == 1)
            s.dispatch(add{ 10 }).then([&] { s.dispatch(add{ 100 }); });
    });
    s.dispatch(chain{ 2 });
    EXPECT_EQ(s.get().seen, (std::vector<int>{ -2, -1, 0 }));
    s.dispatch(add{ 1 });
    EXPECT_EQ(s.get().seen, (std::vector<int>{ -2, -1, 0, 1, 10, 100 }));
    EXPECT_EQ(s.get().total, 111);
}

TEST_F(flux_store_automatic, a_throwing_reducer_keeps_the_model_and_the_dispatch_completes)
{
    test::log_capture log;
    s.dispatch(add{ 4 });
    EXPECT_TRUE(s.dispatch(fail{}).ready());
    EXPECT_EQ(s.get().total, 4);
    EXPECT_EQ(log.texts(), std::vector<std::string>{ "uncaught exception in reducer: bad action" });
}

TEST_F(flux_store_automatic, other_threads_only_queue_and_their_actions_wait_for_this_thread)
{
    auto ctx = s.get_context();
    std::thread worker{ [ctx] {
        for (int i = 1; i <= 100; ++i)
            ctx.dispatch(add{ i });
    } };
    worker.join();
    EXPECT_EQ(s.get().total, 0) << "the worker never reduces";
    EXPECT_FALSE(loop.empty()) << "a step waits in the loop";
    // The worker's 5050 come first and this 1000 last. The step posted to the loop by the worker
    // is not withdrawn, although its actions are now reduced.
    s.dispatch(add{ 1000 });
    EXPECT_EQ(s.get().total, 6050) << "reduced with this thread's next dispatch";
    EXPECT_EQ(s.get().seen.front(), 1);
    EXPECT_EQ(s.get().seen.back(), 1000) << "in posting order";

    std::thread again{ [ctx] { ctx.dispatch(add{ 5 }); } };
    again.join();
    // The step still waiting from the first worker serves this action, so no second one was posted
    // and the count is 1. Once it has run, the next foreign dispatch has to post a new one.
    EXPECT_EQ(loop.run(), 1u) << "the step posted first serves every waiting action";
    EXPECT_EQ(s.get().total, 6055);
    std::thread last{ [ctx] { ctx.dispatch(add{ 7 }); } };
    last.join();
    EXPECT_EQ(loop.run(), 1u);
    EXPECT_EQ(s.get().total, 6062);
}

TEST(flux_store_automatic_threads, actions_from_another_thread_meanwhile_are_all_reduced_here)
{
    manual_event_loop loop;
    using A = std::variant<add>;
    auto sum = [](int m, A a) { return m + std::get<add>(a).amount; };
    store<A, int> s{ 0, sum, loop, automatic_tag{} };
    auto ctx = s.get_context();
    constexpr int sent = 20000;
    std::atomic<bool> done{ false };
    std::thread producer{ [&, ctx] {
        for (int i = 0; i < sent; ++i)
            ctx.dispatch(add{ 1 });
        done = true;
    } };
    int local = 0;
    while (!done) {
        // Large steps of 1000 mix with the producer's ones. How often this loop turns depends on
        // timing, so local counts the turns for the expected sum.
        s.dispatch(add{ 1000 });
        ++local;
        loop.step();
    }
    producer.join();
    // This thread dispatches nothing more, so actions still queued after the join can only be
    // reached through the loop.
    loop.run();
    EXPECT_EQ(s.get(), sent + 1000 * local);
}

TEST(flux_store_automatic_lifetime, steps_posted_or_dispatched_after_the_store_is_gone_do_nothing)
{
    manual_event_loop loop;
    using A = std::variant<add>;
    std::optional<context<A>> kept;
    {
        store<A, int> s{ 0, [](int m, A) { return m + 1; }, loop, automatic_tag{} };
        kept = s.get_context();
        // Leaves one step waiting in the loop when the store's scope ends. The loop still runs it
        // later, which is the 1 counted below; the dispatch through kept adds no second one.
        std::thread worker{ [ctx = *kept] { ctx.dispatch(add{}); } };
        worker.join();
    }
    EXPECT_FALSE(kept->dispatch(add{}).ready());
    EXPECT_EQ(loop.run(), 1u);
}

struct service
{
    int calls = 0;
};
struct folders
{
    std::string root;
};
using dep_action = std::variant<add>;

TEST(flux_store_deps, effects_reach_references_values_and_optional_dependencies)
{
    manual_event_loop loop;
    service svc;
    using E = effect<dep_action, ref<service>, opt<folders>, int>;
    std::string got_root;
    auto reducer = [&](int m, dep_action) -> std::pair<int, E> {
        // The context lists the same dependencies as the store. ref<service> and opt<folders> are
        // both asked for by their plain type: get<service>() gives the caller's own object, so
        // svc.calls becomes 0 + 5.
        return { m + 1, [&](const context<dep_action, ref<service>, opt<folders>, int>& ctx) {
                    ctx.get<service>().calls += ctx.get<int>();
                    got_root = ctx.get<folders>().root;
                } };
    };
    store<dep_action, int, ref<service>, opt<folders>, int> s{
        0, reducer, loop, svc, folders{ "/data" }, 5
    };
    s.dispatch(add{});
    s.step();
    EXPECT_EQ(svc.calls, 5);
    EXPECT_EQ(got_root, "/data");
    EXPECT_EQ(&s.get_context().get<service>(), &svc);
}

TEST(flux_store_deps, effect_over_fewer_dependencies_converts_to_the_store_effect)
{
    manual_event_loop loop;
    service svc;
    using narrow_effect = effect<add, ref<service>>;
    auto reducer = [](int m, dep_action) -> std::pair<int, narrow_effect> {
        return { m, [](const context<add, ref<service>>& ctx) { ++ctx.get<service>().calls; } };
    };
    store<dep_action, int, opt<folders>, ref<service>> s{ 0, reducer, loop, std::nullopt, svc };
    s.dispatch(add{});
    s.step();
    EXPECT_EQ(svc.calls, 1);
}

TEST(flux_store_deps, destroying_the_store_drops_waiting_actions_and_refuses_new_ones)
{
    manual_event_loop loop;
    std::optional<context<dep_action>> kept;
    {
        store<dep_action, int> s{ 0, [](int m, dep_action) { return m + 1; }, loop };
        kept = s.get_context();
        auto ctx = s.get_context();
        // No step follows, so this action is still queued when the scope ends, with a continuation
        // that holds a context of its own store.
        s.dispatch(add{}).then([ctx] { ctx.dispatch(add{}); });
    }
    EXPECT_FALSE(kept->dispatch(add{}).ready());
}

TEST(flux_store_deps, absent_optional_dependency_throws_where_it_is_used)
{
    manual_event_loop loop;
    store<dep_action, int, opt<folders>> s{
        0, [](int m, dep_action) { return m; }, loop, std::nullopt
    };
    // Building the store with std::nullopt is fine; the throw comes only when the value is asked
    // for.
    EXPECT_THROW(s.get_context().get<folders>(), std::runtime_error);
    // Narrowing to a context without folders works although the value is absent, and its dispatch
    // still reaches the store's wider action type.
    context<add> narrow = s.get_context();
    narrow.dispatch(add{});
    s.step();
    EXPECT_EQ(s.get(), 0);
}

} // namespace
} // namespace zan::flux

namespace zan::flux {
namespace {

// Actions holding heap strings, one level down in the store's action type.
struct lifetime_save
{
    std::string location;
    std::optional<std::string> document;
    bool untouched = false;
};
struct lifetime_record
{
    std::string path;
};
using lifetime_inner = std::variant<lifetime_save, lifetime_record>;
using lifetime_action = std::variant<int, lifetime_inner>;
using lifetime_effect = effect<lifetime_action>;
using lifetime_model = std::vector<std::string>;

// The 40 dots make the string too long for the inline buffer of the common standard libraries, so
// its text lives on the heap and a badly moved action would show as wrong text.
std::string lifetime_long(std::string const& stem, int i)
{
    return stem + std::string(40, '.') + std::to_string(i);
}

// A record's effect records again, then, once that has been applied, saves
// many times over a context narrowed to the inner actions: the queue the
// saves join grows and moves while they wait.
std::pair<lifetime_model, lifetime_effect> lifetime_update(lifetime_model seen, lifetime_action a)
{
    auto const* inner = std::get_if<lifetime_inner>(&a);
    if (!inner)
        return { std::move(seen), noop };
    if (auto const* save = std::get_if<lifetime_save>(inner)) {
        seen.push_back(save->location + "|" + save->document.value_or("-") +
                       (save->untouched ? "|untouched" : ""));
        return { std::move(seen), noop };
    }
    auto const path = std::get<lifetime_record>(*inner).path;
    seen.push_back(path);
    // Ends the chain: the second record carries the "again" prefix and gets no effect. Without
    // this check each record would dispatch another.
    if (path.rfind("again", 0) == 0)
        return { std::move(seen), noop };
    return {
        std::move(seen),
        [path](context<lifetime_action> const& ctx) {
            // The future of the whole chain is returned, so the first dispatch is done only after
            // the last save. The test relies on this when it checks done after a single step.
            return ctx.dispatch(lifetime_inner{ lifetime_record{ "again" + path } })
              .then([narrow = context<lifetime_inner>{ ctx }, path] {
                  // The futures of these 100 saves are dropped and only the last save's is
                  // returned. Each save is wrapped twice on its way, into lifetime_inner and then
                  // into lifetime_action.
                  for (int i = 0; i < 100; ++i)
                      narrow.dispatch(lifetime_save{ lifetime_long(path, i), std::nullopt, true });
                  return narrow.dispatch(
                    lifetime_save{ path, lifetime_long("document", 0), false });
              });
        }
    };
}

TEST(flux_store_lifetime, actions_dispatched_by_continuations_keep_their_own_strings)
{
    manual_event_loop loop;
    store<lifetime_action, lifetime_model> s{ lifetime_model{}, lifetime_update, loop };
    auto const path = lifetime_long("path", 0);
    auto done = s.dispatch(lifetime_inner{ lifetime_record{ path } });
    s.step();
    ASSERT_TRUE(done.ready());

    // Both records come first, because the saves are dispatched only once the second record has
    // been applied. "-" stands for an empty document, and the flag must arrive set in the 100
    // saves and clear in the last.
    lifetime_model expected{ path, "again" + path };
    for (int i = 0; i < 100; ++i)
        expected.push_back(lifetime_long(path, i) + "|-|untouched");
    expected.push_back(path + "|" + lifetime_long("document", 0));
    EXPECT_EQ(s.get(), expected);
}

} // namespace
} // namespace zan::flux

namespace zan::flux {
namespace {

// The queue alone, with budgets that cut its chunks part of the way and
// chunks that come back for reuse: what is taken is always the oldest, in
// posting order, and each action is taken once, whole.
TEST(flux_action_queue, takes_the_oldest_in_posting_order_across_chunks_budgets_and_put_backs)
{
    manual_event_loop loop;
    // Used without a store: take moves the oldest actions out and returns true while some are left
    // behind, and its budget counts only actions pushed with local set to false.
    detail::action_queue<std::string> queue{ loop };
    using item = detail::action_queue<std::string>::item;
    auto const post = [&](std::string const& stem, int from, int to, bool local = false) {
        // The 24 dots push the text out of the inline string buffer; names cuts at the first dot,
        // so "f0......" compares as "f0".
        for (int i = from; i < to; ++i)
            queue.push(stem + std::to_string(i) + std::string(24, '.'), local);
    };
    auto const names = [](std::vector<item> const& items) {
        std::vector<std::string> out;
        for (auto const& it : items)
            out.push_back(it.action.substr(0, it.action.find('.')));
        return out;
    };
    auto const range = [](std::string const& stem, int from, int to) {
        std::vector<std::string> out;
        for (int i = from; i < to; ++i)
            out.push_back(stem + std::to_string(i));
        return out;
    };
    auto const join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };

    post("f", 0, 300);
    post("L", 0, 1, true);
    post("f", 300, 600);
    post("L", 1, 2, true);
    std::vector<item> taken;
    // Every local comes, the other threads' only up to the budget.
    EXPECT_TRUE(queue.take(400, taken));
    EXPECT_EQ(names(taken), join({ range("f", 0, 300), { "L0" }, range("f", 300, 400), { "L1" } }));
    taken.clear();
    // One action per call also works: f400 comes out, and f401 to f599 stay in a partly used
    // chunk.
    EXPECT_TRUE(queue.take(1, taken));
    EXPECT_EQ(names(taken), range("f", 400, 401));

    // Chunks emptied above are filled again.
    post("f", 600, 1000);
    taken.clear();
    // 199 old and 400 new actions make 599, below the budget of 1000, so nothing is left and the
    // result is false.
    EXPECT_FALSE(queue.take(1000, taken));
    EXPECT_EQ(names(taken), range("f", 401, 1000));

    // Put back ahead of what came since, then taken in part.
    post("g", 0, 20);
    taken.clear();
    EXPECT_TRUE(queue.take(10, taken));
    ASSERT_EQ(names(taken), range("g", 0, 10));
    // The items are moved out, so the second half of taken holds only moved-from values until it
    // is cleared below.
    std::vector<item> back(std::make_move_iterator(taken.begin() + 5),
                           std::make_move_iterator(taken.end()));
    queue.put_back(std::move(back));
    post("g", 20, 21);
    taken.clear();
    // g5 to g9 went back ahead of g10 to g19, and g20 was posted after that. A budget of 3 cuts
    // into the part put back, and the next take must go on with g8 and cross into g10 without a
    // break.
    EXPECT_TRUE(queue.take(3, taken));
    EXPECT_EQ(names(taken), range("g", 5, 8));
    taken.clear();
    EXPECT_FALSE(queue.take(100, taken));
    EXPECT_EQ(names(taken), join({ range("g", 8, 10), range("g", 10, 21) }));
    EXPECT_TRUE(queue.empty());
}

} // namespace
} // namespace zan::flux
