/*
 * Drives a hand-advanced clock and checks which tasks run, at what moment and in what order. Each
 * task records the clock's reading as it runs, so the expected strings show both the order and the
 * time the task itself saw. The tests move time only through advance, so even a task an hour away
 * needs no sleeping.
 */
#include "lib/flux/clock.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace zan::flux {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(manual_clock, tasks_run_when_time_reaches_them_in_the_order_of_their_moments)
{
    manual_clock clock;
    std::vector<std::string> ran;
    auto const at = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch())
          .count();
    };
    auto const note = [&](std::string what) {
        return [&, what] { ran.push_back(what + " at " + std::to_string(at())); };
    };
    clock.after(30ms, note("c"));
    clock.after(10ms, note("a"));
    clock.after(30ms, note("d"));
    // A negative delay counts as due now: the task waits for the next advance like the others and
    // then runs at 0.
    clock.after(-5ms, note("late"));
    clock.after(20ms, [&] {
        ran.push_back("b at " + std::to_string(at()));
        // Asked for within the span: it runs in it too, at its own moment.
        clock.after(5ms, note("b+5"));
        clock.after(20ms, note("b+20"));
    });
    EXPECT_THAT(ran, IsEmpty()) << "nothing runs while it is asked for";
    clock.advance(29ms);
    EXPECT_THAT(ran, ElementsAre("late at 0", "a at 10", "b at 20", "b+5 at 25"));
    EXPECT_EQ(at(), 29);
    // Still waiting are c and d, due at 30, and b+20, asked for at 20 and so due at 40.
    EXPECT_EQ(clock.waiting(), 3u);
    ran.clear();
    clock.advance(1ms);
    EXPECT_THAT(ran, ElementsAre("c at 30", "d at 30"));
    ran.clear();
    clock.advance(10ms);
    EXPECT_THAT(ran, ElementsAre("b+20 at 40"));
    EXPECT_EQ(clock.waiting(), 0u);
}

TEST(manual_clock, cancelled_tasks_never_run)
{
    manual_clock clock;
    int ran = 0;
    clock.after(1ms, [&] { ++ran; });
    clock.after(1h, [&] { ++ran; });
    clock.cancel_all();
    EXPECT_EQ(clock.waiting(), 0u);
    clock.advance(2h);
    EXPECT_EQ(ran, 0);
    clock.after(1ms, [&] { ++ran; });
    clock.advance(1ms);
    EXPECT_EQ(ran, 1);
}

} // namespace
} // namespace zan::flux
