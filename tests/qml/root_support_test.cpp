#include "qml/root_support.hpp"
#include "tests/support/log_capture.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

using namespace std::chrono_literals;

TEST(root_io_thread, a_throwing_handler_is_logged_and_the_context_runs_on)
{
    test::log_capture logs;
    boost::asio::io_context io;
    std::atomic<int> ran{ 0 };
    {
        io_thread thread{ io };
        boost::asio::post(io, [] { throw std::runtime_error{ "bad datagram" }; });
        boost::asio::post(io, [] { throw 7; });
        boost::asio::post(io, [&] { ++ran; });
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
    test::log_capture logs;
    boost::asio::io_context io;
    boost::asio::steady_timer hour{ io, 1h };
    bool fired = false;
    hour.async_wait([&](boost::system::error_code) { fired = true; });
    io_thread thread{ io };
    auto const start = std::chrono::steady_clock::now();
    thread.finish(150ms);
    auto const took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 150ms);
    EXPECT_LT(took, 5s);
    EXPECT_FALSE(fired);
    EXPECT_TRUE(logs.contains("i/o did not finish within 150 ms, stopping it"));
    // A second finish, and the destructor's, do nothing.
    thread.finish(150ms);
    EXPECT_EQ(logs.count("did not finish"), 1u);
}

TEST(root_shutdown_order, every_line_before_its_step_and_a_failing_step_stops_nothing_else)
{
    test::log_capture logs;
    std::vector<std::string> order;
    auto const mark = [&](std::string what) {
        return [&order, &logs, what] {
            order.push_back(logs.texts().back() + " -> " + what);
        };
    };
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
    EXPECT_EQ(logs.entries().size(), 5u);
}

} // namespace
} // namespace zan::qml
