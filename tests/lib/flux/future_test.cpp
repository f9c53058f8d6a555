/*
 * Checks when a continuation runs and when the future returned by then completes. An empty or
 * completed future runs it at once, a set on the loop's thread runs it inside set, and a set on
 * another thread leaves it to the loop. The test's own thread plays the loop thread.
 */
#include "lib/flux/future.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zan::flux {
namespace {

TEST(flux_future, empty_future_counts_as_completed_and_runs_continuation_at_once)
{
    future empty;
    EXPECT_TRUE(empty.ready());
    int ran = 0;
    auto next = empty.then([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(next.ready());
}

TEST(flux_future, continuation_runs_when_the_promise_is_set_on_the_loop_thread)
{
    manual_event_loop loop;
    auto [done, f] = make_promise(loop);
    std::vector<int> order;
    auto after = f.then([&] { order.push_back(1); });
    after.then([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    done.set();
    // Setting a promise again has no effect: the continuations are not run a second time.
    done.set();
    EXPECT_EQ(order, (std::vector<int>{ 1, 2 }));
    f.then([&] { order.push_back(3); });
    EXPECT_EQ(order, (std::vector<int>{ 1, 2, 3 }));
}

TEST(flux_future, completion_on_another_thread_posts_the_continuation_to_the_loop)
{
    manual_event_loop loop;
    auto [done, f] = make_promise(loop);
    std::thread::id ran_on;
    f.then([&] { ran_on = std::this_thread::get_id(); });
    std::thread worker{ [done = done] { done.set(); } };
    worker.join();
    // A default-constructed id belongs to no running thread, so it means the continuation has not
    // run, although join guarantees that set has returned.
    EXPECT_EQ(ran_on, std::thread::id{});
    loop.run();
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(flux_future, continuation_returning_a_future_completes_after_it)
{
    manual_event_loop loop;
    auto [first, f1] = make_promise(loop);
    auto [second, f2] = make_promise(loop);
    auto chained = f1.then([f2 = f2] { return f2; });
    first.set();
    // The continuation has run, but it returned f2, so chained now waits for the second promise.
    EXPECT_FALSE(chained.ready());
    second.set();
    EXPECT_TRUE(chained.ready());
}

TEST(flux_future, throwing_continuation_is_logged_and_counts_as_completed)
{
    test::log_capture log;
    manual_event_loop loop;
    auto [done, f] = make_promise(loop);
    auto next = f.then([] { throw std::runtime_error{ "oops" }; });
    done.set();
    EXPECT_TRUE(next.ready());
    EXPECT_EQ(log.texts(), std::vector<std::string>{ "uncaught exception in continuation: oops" });
}

} // namespace
} // namespace zan::flux
