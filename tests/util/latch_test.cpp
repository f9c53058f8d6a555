#include "util/latch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

using zan::util::latch;
using zan::util::lifetime_group;

TEST(latch, wait_returns_once_every_count_is_taken_back)
{
    latch l{ 3 };
    EXPECT_FALSE(l.try_wait());
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] { l.count_down(); });
    l.wait();
    EXPECT_TRUE(l.try_wait());
    for (auto& t : threads)
        t.join();

    l.count_up(2);
    EXPECT_FALSE(l.try_wait());
    l.count_down(2);
    EXPECT_TRUE(l.try_wait());
}

TEST(lifetime_group, destruction_waits_for_the_last_member)
{
    std::atomic<bool> member_done{ false };
    std::thread worker;
    {
        lifetime_group group;
        auto member = group.enter();
        auto copy = member; // a copy is a member of its own
        std::promise<void> holding;
        worker = std::thread{ [&, go = holding.get_future(), m = std::move(member)]() mutable {
            go.wait();
            member_done = true;
            lifetime_group::member end = std::move(m);
        } };
        EXPECT_TRUE(copy.alive());
        copy = lifetime_group::member{};
        EXPECT_FALSE(copy.alive());
        holding.set_value();
    }
    EXPECT_TRUE(member_done.load());
    worker.join();
}
