/*
 * Exercises the message queues between the user, real-time and async sides of a communicator, and
 * the deferred logging of an rt_event. Apart from the first test, everything runs on one thread
 * that calls process_user, process_rt and process_async by hand, so the order of those calls
 * decides when a closure becomes visible to its receiver. The closures leave their traces in local
 * variables, which the tests compare after chosen calls to see what ran, in which order, and what
 * was held back or dropped.
 */
#include "audio/communicator.hpp"

#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <numeric>
#include <thread>
#include <vector>

namespace zan::audio {
namespace {

using rt_context = communicator::rt_context;
using async_context = communicator::async_context;
using user_context = communicator::user_context;

// A closure big enough that a few of them fill a 32 KiB queue.
struct bulky
{
    std::vector<int>* log;
    int id;
    // With 8-byte pointers the closure takes 4016 bytes (8 + 4 + 4000, padded), so eight need
    // 32128 bytes and a ninth would pass 32768.
    std::array<char, 4000> ballast{};

    void operator()() const { log->push_back(id); }
};

TEST(communicator, closures_cross_threads_in_order_and_run_on_their_thread)
{
    communicator c;
    std::atomic<bool> stop{ false };
    std::thread rt{ [&] {
        while (!stop)
            c.process_rt();
    } };
    std::thread async{ [&] {
        while (!stop)
            c.process_async();
    } };

    struct report
    {
        std::vector<int> order;
        std::thread::id rt_thread;
        std::thread::id async_thread;
    };
    std::promise<report> done;
    auto result = done.get_future();

    auto seen = std::make_shared<report>();
    for (int i = 0; i < 200; ++i)
        c.user().send_rt([seen, i](rt_context) {
            seen->order.push_back(i);
            seen->rt_thread = std::this_thread::get_id();
        });
    c.user().send_async([seen](async_context) { seen->async_thread = std::this_thread::get_id(); });
    // Travels behind the 200 closures in the same queue, so the order vector is complete when it
    // runs and hops on to the user side to fulfil the promise.
    c.user().send_rt([seen, &done](rt_context ctx) {
        ctx.send_user([seen, &done](user_context) { done.set_value(*seen); });
    });

    // process_user both publishes the user's closures and runs those addressed to the user, so
    // simply blocking on the future here would wait for ever.
    while (result.wait_for(std::chrono::seconds{ 0 }) != std::future_status::ready)
        c.process_user();
    stop = true;
    auto r = result.get();
    std::vector<int> expected(200);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(r.order, expected);
    // The ids are compared before the joins because a joined std::thread no longer has one.
    EXPECT_EQ(r.rt_thread, rt.get_id());
    EXPECT_EQ(r.async_thread, async.get_id());
    rt.join();
    async.join();
}

// process_user publishes a batch, but not while the real-time side has yet to consume the last
// one. So the commit after send(2) has no effect, the second process_rt finds nothing, and 2 runs
// after one more process_user and process_rt.
TEST(communicator, a_batch_waits_until_the_previous_one_was_consumed)
{
    communicator c;
    std::vector<int> ran;
    auto send = [&](int i) { c.user().send_rt([&ran, i] { ran.push_back(i); }); };

    send(1);
    c.process_rt();
    EXPECT_TRUE(ran.empty()) << "nothing is published before the user commits";
    c.process_user();
    send(2);
    c.process_user(); // the real-time side still holds the first batch
    c.process_rt();
    EXPECT_EQ(ran, (std::vector<int>{ 1 }));
    c.process_rt();
    EXPECT_EQ(ran, (std::vector<int>{ 1 }));
    c.process_user();
    c.process_rt();
    EXPECT_EQ(ran, (std::vector<int>{ 1, 2 }));
}

// A nested send appends to the queue being drained, and the same process_rt carries on with it: 1
// sends 2, and 2 sends 3. The second cycle checks that nothing is left over or run twice.
TEST(communicator, real_time_closures_sent_while_running_run_in_the_same_cycle)
{
    communicator c;
    std::vector<int> ran;
    c.rt().send_rt([&](rt_context ctx) {
        ran.push_back(1);
        ctx.send_rt([&](rt_context inner) {
            ran.push_back(2);
            inner.send_rt([&] { ran.push_back(3); });
        });
    });
    c.process_rt();
    EXPECT_EQ(ran, (std::vector<int>{ 1, 2, 3 }));
    c.process_rt();
    EXPECT_EQ(ran.size(), 3u);
}

// The message passes through the async side: process_rt publishes it, process_async forwards it
// and process_user runs it. The first round lacks the publication and therefore moves nothing.
TEST(communicator, a_user_message_from_real_time_needs_an_async_cycle_and_a_commit)
{
    communicator c;
    int got = 0;
    c.rt().send_user([&] { ++got; });
    c.process_user();
    c.process_async();
    c.process_user();
    EXPECT_EQ(got, 0) << "not published by the real-time thread yet";
    c.process_rt();
    c.process_user();
    EXPECT_EQ(got, 0);
    c.process_async();
    EXPECT_EQ(got, 0);
    c.process_user();
    EXPECT_EQ(got, 1);
}

struct full_case
{
    char const* name;
    std::function<void(communicator&, bulky)> send;
    // Runs the consuming side, with the publishing call first where the queue needs one: closures
    // from real-time to async reach process_async after a process_rt.
    std::function<void(communicator&)> deliver;
    char const* message;
    // Sent from the real-time thread, which only counts the drop: the next
    // async cycle logs it.
    bool real_time;
};

TEST(communicator, a_full_queue_drops_closures_and_logs_each_drop)
{
    full_case const cases[] = {
        { "rt to rt",
          [](communicator& c, bulky b) { c.rt().send_rt(b); },
          [](communicator& c) { c.process_rt(); },
          "welp! unsafe_message_queue full!",
          true },
        { "rt to async",
          [](communicator& c, bulky b) { c.rt().send_async(b); },
          [](communicator& c) {
              c.process_rt();
              c.process_async();
          },
          "rt_to_async_ message queue full!",
          true },
        { "user to async",
          [](communicator& c, bulky b) { c.user().send_async(b); },
          [](communicator& c) { c.process_async(); },
          "welp! locking_mpsc_message_queue full!",
          false },
        { "async to user",
          [](communicator& c, bulky b) { c.async().send_user(b); },
          [](communicator& c) { c.process_user(); },
          "welp! locking_mpsc_message_queue full!",
          false },
    };
    for (auto& fc : cases) {
        SCOPED_TRACE(fc.name);
        test::log_capture logs;
        communicator c;
        std::vector<int> ran;
        // Ids 8 and 9 find the queue full, which makes the two expected log entries.
        for (int i = 0; i < 10; ++i)
            fc.send(c, bulky{ &ran, i });
        if (fc.real_time) {
            EXPECT_EQ(logs.count(fc.message), 0u);
            // No process_rt has run yet, so this cycle writes the counted drops while the eight
            // closures stay queued for deliver.
            c.process_async();
        }
        // 32 KiB hold eight closures of about 4 KiB.
        EXPECT_EQ(logs.count(fc.message), 2u);
        for (auto& e : logs.entries())
            EXPECT_EQ(e.level, spdlog::level::err);
        fc.deliver(c);
        EXPECT_EQ(ran, (std::vector<int>{ 0, 1, 2, 3, 4, 5, 6, 7 }));

        // The queue is usable again once its consumer has run it.
        ran.clear();
        fc.send(c, bulky{ &ran, 42 });
        fc.deliver(c);
        EXPECT_EQ(ran, (std::vector<int>{ 42 }));
    }
}

TEST(communicator, the_user_to_real_time_queue_grows_instead_of_dropping)
{
    test::log_capture logs;
    communicator c;
    std::vector<int> ran;
    // The capacities checked here are powers of two plus 16 bytes. Nine closures of 4016 bytes
    // need 36144 and outgrow 32768; forty need 160640, which passes 131072 as well and leads to
    // 262144.
    EXPECT_EQ(c.user_to_rt_capacity(), 32784u);
    for (int i = 0; i < 9; ++i)
        c.user().send_rt(bulky{ &ran, i });
    EXPECT_EQ(c.user_to_rt_capacity(), 65552u);
    for (int i = 9; i < 40; ++i)
        c.user().send_rt(bulky{ &ran, i });
    EXPECT_EQ(c.user_to_rt_capacity(), 262160u);
    c.process_user();
    c.process_rt();
    std::vector<int> expected(40);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(ran, expected);
    EXPECT_TRUE(logs.entries().empty());
}

// Without an async cycle, the real-time thread's messages wait in its queue.
// The user thread takes the published batch once a quarter of the queue waits
// behind it, so that the queue never fills and drops them.
TEST(communicator, messages_the_async_thread_leaves_waiting_are_taken_at_the_users_commit)
{
    test::log_capture logs;
    communicator c;
    std::vector<int> ran;
    auto cycle = [&](int first) {
        // Two closures of 4 KiB a block: a quarter of the queue after two.
        c.rt().send_async(bulky{ &ran, first });
        c.rt().send_async(bulky{ &ran, first + 1 });
        c.process_rt();
        c.process_user();
    };
    cycle(0);
    cycle(2);
    EXPECT_TRUE(ran.empty()) << "a short wait is left to the async thread";
    // Closures 0 and 1 are still published and 2 to 5 wait behind them, about 16 KiB, so this
    // commit runs the published pair.
    cycle(4);
    EXPECT_EQ(ran, (std::vector<int>{ 0, 1 }));
    // Eighty closures come to roughly ten times the queue's 32 KiB, so it would overflow if the
    // commits did not keep making room.
    for (int first = 6; first < 80; first += 2)
        cycle(first);
    // Two rounds, because a batch still held can keep the first process_rt from publishing the
    // rest.
    for (int i = 0; i < 2; ++i) {
        c.process_rt();
        c.process_async();
    }
    std::vector<int> expected(80);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(logs.count("rt_to_async_ message queue full!"), 0u);
}

TEST(communicator, a_closure_that_throws_while_queued_leaves_the_queue_intact)
{
    struct throws_on_move
    {
        std::vector<int>* log;
        throws_on_move(std::vector<int>* l)
          : log{ l }
        {
        }
        // Declaring a move constructor removes the implicit copy, so placing the closure in the
        // queue has to go through this throw.
        throws_on_move(throws_on_move&&) { throw std::runtime_error{ "no" }; }
        void operator()() const { log->push_back(-1); }
    };
    communicator c;
    std::vector<int> ran;
    c.rt().send_rt([&] { ran.push_back(1); });
    // The failed send must leave no entry behind: process_rt would run it and log -1, or fail to
    // reach the closure sent next.
    EXPECT_THROW(c.rt().send_rt(throws_on_move{ &ran }), std::runtime_error);
    c.rt().send_rt([&] { ran.push_back(2); });
    c.process_rt();
    EXPECT_EQ(ran, (std::vector<int>{ 1, 2 }));
}

TEST(communicator, queued_closures_are_destroyed_unrun_with_the_communicator)
{
    auto token = std::make_shared<int>(0);
    bool ran = false;
    {
        communicator c;
        c.user().send_rt([token, &ran] { ran = true; });
        c.user().send_async([token, &ran] { ran = true; });
        // One reference is the local token, and each queued closure holds another.
        EXPECT_EQ(token.use_count(), 3);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(token.use_count(), 1);
}

} // namespace
} // namespace zan::audio

namespace zan::audio {
namespace {

// note just counts; log_pending turns the count into log lines and clears it, so a second call
// adds nothing. Three events give three lines, while 1000 give 16 lines and a summary of the other
// 984, hence 17.
TEST(rt_event, counted_events_are_logged_later_and_a_flood_in_a_few_lines)
{
    test::log_capture logs;
    rt_event event{ logging::level::warn, "voices full" };
    for (int i = 0; i < 3; ++i)
        event.note();
    EXPECT_TRUE(logs.entries().empty());
    event.log_pending();
    EXPECT_EQ(logs.count("voices full"), 3u);
    event.log_pending();
    EXPECT_EQ(logs.count("voices full"), 3u);

    logs.clear();
    for (int i = 0; i < 1000; ++i)
        event.note();
    event.log_pending();
    auto texts = logs.texts();
    // Ends the test on a mismatch, so that back() is not called on an empty list.
    ASSERT_EQ(texts.size(), 17u);
    EXPECT_EQ(texts.back(), "voices full (984 more times)");
    for (auto& e : logs.entries())
        EXPECT_EQ(e.level, spdlog::level::warn);
}

} // namespace
} // namespace zan::audio
