#include "util/thread_pool_workers.hpp"

#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

using zan::util::cancellation_token;
using zan::util::random_engine;
using zan::util::thread_pool_workers;
using zan::util::work_id;

namespace {

// A door a job waits at until the test opens it.
struct gate
{
    std::promise<void> opened;
    std::shared_future<void> passage = opened.get_future().share();

    void open() { opened.set_value(); }
    void wait() const { passage.wait(); }
};

work_id new_id()
{
    static random_engine engine{ 77u };
    return work_id::generate(engine);
}

} // namespace

TEST(thread_pool_workers, cancellable_work_lasts_exactly_as_long_as_its_job)
{
    thread_pool_workers pool{ 2 };
    EXPECT_FALSE(pool.has_cancellable_work());

    gate plain;
    pool.post([&] { plain.wait(); });
    EXPECT_FALSE(pool.has_cancellable_work());

    gate inside;
    std::promise<bool> seen_inside;
    pool.post(new_id(), [&](cancellation_token token) {
        seen_inside.set_value(pool.has_cancellable_work());
        inside.wait();
        EXPECT_FALSE(token.is_cancelled());
    });
    EXPECT_TRUE(pool.has_cancellable_work());
    EXPECT_TRUE(seen_inside.get_future().get());
    EXPECT_TRUE(pool.has_cancellable_work());

    inside.open();
    plain.open();
    pool.join();
    EXPECT_FALSE(pool.has_cancellable_work());
}

TEST(thread_pool_workers, jobs_under_one_id_share_one_flag_until_the_last_finishes)
{
    // One thread: the second job starts only after the first one has
    // finished and left the table.
    thread_pool_workers pool{ 1 };
    zan::test::log_capture log;
    auto id = new_id();

    gate first_release;
    std::promise<void> first_started;
    std::promise<cancellation_token> first_token, second_token;
    std::promise<bool> work_while_second_runs;

    pool.post(id, [&](cancellation_token token) {
        first_started.set_value();
        first_release.wait();
        first_token.set_value(token);
    });
    pool.post(id, [&](cancellation_token token) {
        work_while_second_runs.set_value(pool.has_cancellable_work());
        second_token.set_value(token);
    });

    first_started.get_future().wait();
    pool.cancel(id);
    first_release.open();

    auto a = first_token.get_future().get();
    auto b = second_token.get_future().get();
    EXPECT_TRUE(a.is_cancelled());
    EXPECT_TRUE(b.is_cancelled());
    EXPECT_EQ(a, b);
    EXPECT_TRUE(work_while_second_runs.get_future().get());

    pool.join();
    EXPECT_FALSE(pool.has_cancellable_work());
    auto texts = log.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], fmt::format("setting {} to 1", id));
    EXPECT_EQ(texts[1], fmt::format("erasing {}", id));
}

TEST(thread_pool_workers, a_finished_id_starts_again_with_a_fresh_flag)
{
    // One thread: once the plain job runs, the first job has left the table.
    thread_pool_workers pool{ 1 };
    auto id = new_id();

    std::promise<cancellation_token> first;
    pool.post(id, [&](cancellation_token token) { first.set_value(token); });
    std::promise<bool> after_first;
    pool.post([&] { after_first.set_value(pool.has_cancellable_work()); });
    EXPECT_FALSE(after_first.get_future().get());

    pool.cancel(id);
    EXPECT_FALSE(first.get_future().get().is_cancelled());

    std::promise<bool> second;
    pool.post(id, [&](cancellation_token token) { second.set_value(token.is_cancelled()); });
    EXPECT_FALSE(second.get_future().get());
}

TEST(thread_pool_workers, a_job_posted_under_a_cancelled_unfinished_id_starts_cancelled)
{
    thread_pool_workers pool{ 1 };
    auto id = new_id();
    gate release;
    pool.post(id, [&](cancellation_token) { release.wait(); });
    pool.cancel(id);

    std::promise<bool> late;
    pool.post(id, [&](cancellation_token token) { late.set_value(token.is_cancelled()); });
    release.open();
    EXPECT_TRUE(late.get_future().get());
}

TEST(thread_pool_workers, cancel_all_reaches_every_id_and_nothing_else)
{
    thread_pool_workers pool{ 3 };
    pool.cancel_all(); // nothing registered: nothing happens
    pool.cancel(new_id());

    gate release;
    std::vector<std::promise<bool>> results(2);
    for (auto& result : results)
        pool.post(new_id(), [&](cancellation_token token) {
            release.wait();
            result.set_value(token.is_cancelled());
        });
    std::promise<void> plain_ran;
    pool.post([&] { plain_ran.set_value(); });

    pool.cancel_all();
    release.open();
    for (auto& result : results)
        EXPECT_TRUE(result.get_future().get());
    plain_ran.get_future().wait();
}

TEST(thread_pool_workers, join_runs_every_queued_job)
{
    thread_pool_workers pool{ 2 };
    std::atomic<int> ran{ 0 };
    gate start;
    for (int i = 0; i < 10; ++i) {
        if (i % 2)
            pool.post([&] { start.wait(), ++ran; });
        else
            pool.post(new_id(), [&](cancellation_token) { start.wait(), ++ran; });
    }
    start.open();
    pool.join();
    EXPECT_EQ(ran.load(), 10);
    EXPECT_FALSE(pool.has_cancellable_work());
}

TEST(thread_pool_workers, post_never_runs_the_job_inline)
{
    thread_pool_workers pool{ 1 };
    std::promise<std::thread::id> ran_on;
    pool.post([&] { ran_on.set_value(std::this_thread::get_id()); });
    EXPECT_NE(ran_on.get_future().get(), std::this_thread::get_id());

    // From a pool thread too: with one thread the inner job can only run once
    // the outer one has returned.
    std::promise<bool> inner_ran_before_return;
    std::promise<void> inner_done;
    std::atomic<bool> inner_ran{ false };
    pool.post([&] {
        pool.post([&] {
            inner_ran = true;
            inner_done.set_value();
        });
        pool.post(new_id(), [&](cancellation_token) {});
        inner_ran_before_return.set_value(inner_ran.load());
    });
    EXPECT_FALSE(inner_ran_before_return.get_future().get());
    inner_done.get_future().wait();
}

TEST(thread_pool_workers, destruction_waits_for_running_and_queued_jobs)
{
    std::atomic<int> ran{ 0 };
    std::promise<void> started;
    gate release;
    std::thread opener;
    {
        thread_pool_workers pool{ 1 };
        pool.post([&] {
            started.set_value();
            release.wait();
            ++ran;
        });
        pool.post(new_id(), [&](cancellation_token) { ++ran; });
        started.get_future().wait();
        // Opened from elsewhere while the destructor is waiting.
        opener = std::thread{ [&] { release.open(); } };
    }
    opener.join();
    EXPECT_EQ(ran.load(), 2);
}
