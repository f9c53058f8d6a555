#include "util/cancellable_timer.hpp"

#include "tests/support/io_thread.hpp"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>

namespace zan::util {
namespace {

using namespace std::chrono_literals;
using timer = cancellable_timer<std::function<void()>>;

TEST(cancellable_timer, a_callback_that_rearms_keeps_ticking_until_cancelled)
{
    test::io_thread io;
    std::atomic<int> ticks{ 0 };
    std::promise<void> third;
    std::optional<timer> t;
    t.emplace(io.context, 1ms, [&] {
        if (++ticks == 3)
            third.set_value();
        else
            t->async_wait();
    });
    t->resume();
    third.get_future().wait();
    t->cancel();
    EXPECT_EQ(ticks, 3);
}

// The I/O context is run by the test thread, so the order of its queue is
// known: the reactor finds the expired timer and queues the completion behind
// the posted task, which run_one runs; the completion stays pending.
class pending_completion : public ::testing::Test
{
  protected:
    void arm_until_pending()
    {
        t.emplace(context, 0ns, [this] { ++ticks; });
        t->resume();
        boost::asio::post(context, [] {});
        ASSERT_EQ(context.run_one(), 1u);
        ASSERT_EQ(ticks, 0);
    }

    boost::asio::io_context context;
    int ticks = 0;
    std::optional<timer> t;
};

TEST_F(pending_completion, runs_the_callback_when_nothing_cancels)
{
    arm_until_pending();
    context.run();
    EXPECT_EQ(ticks, 1);
}

TEST_F(pending_completion, never_runs_the_callback_after_cancel)
{
    arm_until_pending();
    t->cancel();
    context.run();
    EXPECT_EQ(ticks, 0);
}

TEST_F(pending_completion, never_runs_the_callback_after_the_timer_is_gone)
{
    arm_until_pending();
    t.reset();
    context.run();
    EXPECT_EQ(ticks, 0);
}

// A callback that does not arm again leaves the timer asleep: the context
// runs out of work, and only resume() makes it tick again, once.
TEST_F(pending_completion, sleeps_after_a_callback_that_does_not_rearm_until_resumed)
{
    arm_until_pending();
    t->resume();
    context.run();
    EXPECT_EQ(ticks, 1) << "a resume while a completion was pending armed a second wait";

    context.restart();
    t->resume();
    t->resume();
    context.run();
    EXPECT_EQ(ticks, 2);

    context.restart();
    t->cancel();
    t->resume();
    context.run();
    EXPECT_EQ(ticks, 2) << "a cancelled timer was resumed";
}

TEST(cancellable_timer, cancel_waits_for_a_running_callback)
{
    test::io_thread io;
    std::promise<void> entered;
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    std::atomic<int> ticks{ 0 };
    std::atomic<bool> callback_done{ false };
    timer t{ io.context, 0ns, [&] {
                if (++ticks > 1)
                    return;
                entered.set_value();
                opened.wait();
                callback_done = true;
            } };
    t.resume();
    entered.get_future().wait();

    auto cancelled = std::async(std::launch::async, [&] {
        t.cancel();
        return callback_done.load();
    });
    EXPECT_EQ(cancelled.wait_for(50ms), std::future_status::timeout);
    gate.set_value();
    EXPECT_TRUE(cancelled.get()) << "cancel returned while the callback ran";
    EXPECT_EQ(ticks, 1);
}

TEST(cancellable_timer, destroying_it_with_a_wait_pending_is_clean)
{
    test::io_thread io;
    bool called = false;
    {
        timer t{ io.context, std::chrono::hours{ 1 }, [&] { called = true; } };
        t.resume();
    }
    // The aborted completion still runs on the I/O thread, after the timer.
    std::promise<void> drained;
    boost::asio::post(io.context, [&] { drained.set_value(); });
    drained.get_future().wait();
    EXPECT_FALSE(called);
}

} // namespace
} // namespace zan::util
