/*
 * Exercises the helpers an application root leans on while it runs and when it exits: an I/O
 * thread and a worker pool whose waits are bounded, a device list read that survives failure, the
 * per-frame step, and the ordered shutdown. Each test starts a log_capture before anything else,
 * because log lines are a large part of what these helpers report and are compared by exact text
 * or count. Blocked work is staged with latches instead of sleeps, so a test knows a handler or
 * job has begun before it asks for the finish. State that such work may touch after the test's
 * scope ends is held by shared_ptr.
 */
#include "lib/flux/state.hpp"
#include "qml/root_support.hpp"
#include "tests/audio/engine_test_processors.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/test_backend.hpp"
#include "tests/support/wait_limit.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zan::qml {
namespace {

using namespace std::chrono_literals;

// Queues two failing handlers ahead of a good one. The good one can only run if the thread goes
// back to the context after each exception, so a count of 1 proves both recoveries.
TEST(root_io_thread, a_throwing_handler_is_logged_and_the_context_runs_on)
{
    zan::test::log_capture logs;
    auto io = std::make_shared<boost::asio::io_context>();
    std::atomic<int> ran{ 0 };
    {
        io_thread thread{ io };
        boost::asio::post(*io, [] { throw std::runtime_error{ "bad datagram" }; });
        // An int carries no what(), so this one must be logged as "unknown exception".
        boost::asio::post(*io, [] { throw 7; });
        boost::asio::post(*io, [&] { ++ran; });
        // Handlers already queued still run before this returns, which is why the counter and the
        // log can be read right after it.
        thread.finish();
        EXPECT_FALSE(thread.running());
    }
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(logs.count("error on i/o thread: bad datagram"), 1u);
    EXPECT_EQ(logs.count("error on i/o thread: unknown exception"), 1u);
    EXPECT_FALSE(logs.contains("did not finish"));
}

TEST(root_io_thread, a_long_wait_is_stopped_after_the_bound)
{
    zan::test::log_capture logs;
    auto io = std::make_shared<boost::asio::io_context>();
    // A pending wait counts as work for the context, so it cannot run dry and the finish has to
    // reach its bound.
    boost::asio::steady_timer hour{ *io, 1h };
    bool fired = false;
    hour.async_wait([&](boost::system::error_code) { fired = true; });
    io_thread thread{ io };
    auto const start = std::chrono::steady_clock::now();
    // The second callable is the way out should the finish hang. It posts the cancel so that the
    // timer is touched on the context's own thread.
    zan::test::wait_for_return([&] { thread.finish(150ms); },
                               [&] { boost::asio::post(*io, [&] { hour.cancel(); }); },
                               "the finish, with an hour's wait pending");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    // A cancelled wait would also have called the handler, so false shows that the context was
    // stopped with the wait still pending.
    EXPECT_FALSE(fired);
    EXPECT_TRUE(logs.contains("i/o did not finish within 150 ms, stopping it"));
    // A second finish, and the destructor's, do nothing.
    thread.finish(150ms);
    EXPECT_EQ(logs.count("did not finish"), 1u);
}

TEST(root_io_thread, a_handler_blocking_past_the_stop_is_left_behind_and_ends_harmlessly_later)
{
    zan::test::log_capture logs;
    auto io = std::make_shared<boost::asio::io_context>();
    // Tells when the last owner of the context has gone without being an owner itself.
    std::weak_ptr<boost::asio::io_context> const context_alive = io;
    // Shared with the handler: it outlives every object of this test's scope
    // but these.
    auto started = std::make_shared<std::latch>(1);
    auto release = std::make_shared<std::latch>(1);
    // -1 until the handler, released, has looked at its context.
    auto saw_stopped = std::make_shared<std::atomic<int>>(-1);
    auto thread = std::make_unique<io_thread>(io);
    // The context is captured as a raw pointer on purpose: a shared_ptr here would keep it alive
    // by itself and hide whether the thread does.
    boost::asio::post(*io, [io_seen = io.get(), started, release, saw_stopped] {
        started->count_down();
        release->wait();
        // The context it ran on is still there to ask.
        *saw_stopped = io_seen->stopped() ? 1 : 0;
    });
    // Without this the stop could arrive before the handler began, and the thread would end in
    // time with nothing to leave behind.
    started->wait();

    auto const start = std::chrono::steady_clock::now();
    zan::test::wait_for_return([&] { thread->finish(100ms, 150ms); },
                               [&] { release->count_down(); },
                               "the finish, with a handler blocked until released");
    // Both bounds must run out in turn: 100 ms for the work to drain, then 150 ms for the stopped
    // thread to end, 250 ms together.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
    EXPECT_FALSE(thread->running());
    EXPECT_EQ(logs.texts(),
              (std::vector<std::string>{
                "i/o did not finish within 100 ms, stopping it",
                "i/o thread did not end within 150 ms of stopping, leaving it behind" }));
    // The root's parts go, as after its shutdown, while the handler still waits.
    thread.reset();
    // With the io_thread and this pointer gone the test owns no part of the context, so whatever
    // still keeps it alive belongs to the thread left behind.
    io.reset();
    EXPECT_FALSE(context_alive.expired());

    // Counting a latch below zero is undefined, hence the check first.
    if (!release->try_wait()) // not released already by a wait that gave up
        release->count_down();
    // A thread left behind cannot be joined from here, so the context's expiry is polled as the
    // sign that it ended.
    auto const deadline = std::chrono::steady_clock::now() + zan::test::wait_limit;
    while (!context_alive.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(context_alive.expired())
      << "waited three minutes for the thread left behind to end and "
         "take the context with it";
    // 1 means the handler found its context stopped, 0 that it was still running, and -1 that the
    // handler never got that far.
    EXPECT_EQ(saw_stopped->load(), 1);
}

// A job blocked in a call of its own (opening a FIFO nobody writes to) must
// not hold the application at its exit.
TEST(root_workers, a_join_past_the_bound_is_left_behind_and_says_what_was_left)
{
    zan::test::log_capture logs;
    // Held by pointer so that the test can give up ownership at the end without running the
    // destructor.
    auto pool = std::make_unique<util::thread_pool_workers>(1);
    auto started = std::make_shared<std::latch>(1);
    auto release = std::make_shared<std::latch>(1);
    pool->post([started, release] {
        started->count_down();
        release->wait();
    });
    // The job must be running, not queued, for the log line expected below to hold.
    started->wait();
    EXPECT_FALSE(join_workers_within(*pool, 100ms));
    EXPECT_EQ(
      logs.texts(),
      (std::vector<std::string>{ "workers did not finish within 100 ms, leaving them behind: "
                                 "a job without a work id is still running" }));
    // Lets the job end, and with it the join that was left waiting.
    release->count_down();
    // As a root leaves it: the join goes on alone, on a pool never destroyed.
    (void)pool.release();
}

TEST(root_workers, a_join_within_the_bound_runs_every_queued_job_and_says_nothing)
{
    zan::test::log_capture logs;
    // Two workers for eight jobs: at most two run at once, so a count of 8 shows that the join
    // drains the queue too.
    util::thread_pool_workers pool{ 2 };
    std::atomic<int> ran{ 0 };
    for (int i = 0; i < 8; ++i)
        pool.post([&] { ++ran; });
    EXPECT_TRUE(join_workers_within(pool, 1min));
    EXPECT_EQ(ran.load(), 8);
    EXPECT_TRUE(logs.texts().empty());
}

TEST(root_device_lists, a_list_that_cannot_be_read_is_empty_and_logged)
{
    zan::test::log_capture logs;
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void.
    auto const list = read_device_list([]() -> audio::device_list {
        throw std::runtime_error{ "RtApiJack::getDeviceInfo: device ID is invalid!" };
    });
    EXPECT_TRUE(list.first.empty());
    EXPECT_EQ(list.second, 0u);
    EXPECT_TRUE(logs.contains(
      "could not list the audio devices: RtApiJack::getDeviceInfo: device ID is invalid!"));
}

// Its commits always throw, as a committer with a broken reader would.
struct root_throwing_committer : audio::test_processors::monitor
{
    using monitor::monitor;
    // Counts before it throws, so the number is of calls made, not of calls that succeeded.
    void commit() override
    {
        ++commits;
        throw std::runtime_error{ "commit failed" };
    }
};

struct root_counting_store
{
    int steps = 0;
    void step() { ++steps; }
};

TEST(root_step, every_call_runs_whatever_the_others_throw)
{
    zan::test::log_capture logs;
    flux::state<audio::settings, flux::automatic_tag> config{ audio::settings{} };
    zan::test::test_backend backend;
    audio::engine engine{ backend, config, {} };
    root_throwing_committer committer{ engine };
    root_counting_store store;
    int queued = 0;
    // Two frames end in 4 commits, so each step_root commits twice, and each failure is logged by
    // itself: 4 lines from the committer and 2 from the queue callable.
    for (int frame = 0; frame < 2; ++frame)
        step_root(
          engine,
          [&] {
              ++queued;
              throw 7;
          },
          store);
    EXPECT_EQ(committer.commits, 4);
    EXPECT_EQ(queued, 2);
    EXPECT_EQ(store.steps, 2);
    EXPECT_EQ(logs.count("error on step: commit failed"), 4u);
    EXPECT_EQ(logs.count("error on step: unknown exception"), 2u);
}

TEST(root_io_thread, finished_from_its_own_handler_stops_and_a_later_finish_joins)
{
    zan::test::log_capture logs;
    auto io = std::make_shared<boost::asio::io_context>();
    std::atomic<bool> later_ran{ false };
    std::promise<void> returning;
    auto const returned = returning.get_future();
    io_thread thread{ io };
    boost::asio::post(*io, [&] {
        // Runs on the I/O thread, which cannot join itself, so this call can only stop the context
        // and return.
        thread.finish();
        // Posted after the stop, so it must stay unrun.
        boost::asio::post(*io, [&] { later_ran = true; });
        returning.set_value();
    });
    EXPECT_EQ(returned.wait_for(zan::test::wait_limit), std::future_status::ready)
      << "waited three minutes for the finish in the handler to return";
    // Called from outside, this one can join. The handler refers to locals of this test, so its
    // thread must end before they go.
    thread.finish(50ms);
    EXPECT_FALSE(thread.running());
    EXPECT_FALSE(later_ran.load());
    // It never waited for itself, nor was it left behind.
    EXPECT_TRUE(logs.texts().empty()) << ::testing::PrintToString(logs.texts());
}

TEST(root_shutdown_order, every_line_before_its_step_and_a_failing_step_stops_nothing_else)
{
    zan::test::log_capture logs;
    std::vector<std::string> order;
    // Pairs a step with the newest log line at the moment it runs, which shows that the line came
    // before the step. It needs at least one line logged already.
    auto const mark = [&](std::string what) {
        return [&order, &logs, what] { order.push_back(logs.texts().back() + " -> " + what); };
    };
    // The third step has no line of its own, so the newest one it sees is the error from the
    // second.
    shut_down_root({ mark("remote"),
                     [] { throw std::runtime_error{ "engine gone" }; },
                     mark("cancel"),
                     mark("workers"),
                     mark("io") });
    EXPECT_EQ(order,
              (std::vector<std::string>{ "closing application -> remote",
                                         "error on shutdown: engine gone -> cancel",
                                         "waiting for workers to finish -> workers",
                                         "waiting for i/o to finish -> io" }));
    EXPECT_EQ(logs.texts(),
              (std::vector<std::string>{ "closing application",
                                         "stopping the audio engine",
                                         "error on shutdown: engine gone",
                                         "waiting for workers to finish",
                                         "waiting for i/o to finish",
                                         "destructing app" }));
    // Steps that never started are passed over, their lines kept.
    logs.clear();
    shut_down_root({});
    EXPECT_EQ(logs.count("destructing app"), 1u);
    // The six lines above less the error make five.
    EXPECT_EQ(logs.entries().size(), 5u);
}

} // namespace
} // namespace zan::qml
