/*
 * Tests tasks that a clock runs later on Qt's event loop. The tests ask for tasks with delays of a
 * few milliseconds, let them change a local variable, and turn the loop until that variable shows
 * the awaited result. Asking for a task runs nothing by itself.
 */
#include "lib/flux_qt/timer_clock.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/wait_limit.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zan::flux {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds; false after a bound only a hang
// reaches.
template<typename Done>
bool timer_clock_run_until(Done done)
{
    QElapsedTimer bound;
    bound.start();
    while (!done()) {
        if (bound.elapsed() > test::qt_wait_limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

TEST(timer_clock, tasks_run_on_the_loop_once_their_time_has_passed_and_a_throwing_one_is_logged)
{
    test::log_capture logs;
    timer_clock clock;
    std::vector<int> ran;
    auto const start = clock.now();
    clock.after(20ms, [&] { ran.push_back(2); });
    // Due before the two others, so their running afterwards shows that an exception in one task
    // does not stop the next.
    clock.after(0ms, [&] { throw std::runtime_error{ "no luck" }; });
    clock.after(1ms, [&] { ran.push_back(1); });
    EXPECT_TRUE(ran.empty()) << "nothing runs while it is asked for";
    ASSERT_TRUE(timer_clock_run_until([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<int>{ 1, 2 }));
    EXPECT_GE(clock.now() - start, 20ms);
    EXPECT_TRUE(logs.contains("uncaught exception in clock task: no luck"));
}

TEST(timer_clock, cancelled_tasks_and_those_of_a_dropped_clock_never_run)
{
    int ran = 0;
    timer_clock clock;
    clock.after(1ms, [&] { ran += 100; });
    clock.cancel_all();
    {
        timer_clock dropped;
        dropped.after(1ms, [&] { ran += 100; });
    }
    // Due later than the 1 ms tasks, so a cancelled or dropped one that still ran before it would
    // leave 101 or 201 instead of 1.
    clock.after(5ms, [&] { ++ran; });
    ASSERT_TRUE(timer_clock_run_until([&] { return ran > 0; }));
    EXPECT_EQ(ran, 1);
}

} // namespace
} // namespace zan::flux
