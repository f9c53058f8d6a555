/*
 * Checks which UDP port the OSC service receives on: after a settings change, when the port is
 * already taken, and after the service has stopped. Each test drives a service through the harness
 * and judges it by the captured log, the calls the fake player recorded and the messages in the
 * store. A received command shows among the player's calls only after step() has run on the test
 * thread.
 */
#include "tests/osc_api/service_harness.hpp"

#include "tests/support/child_process.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zan::osc_api {
namespace {

namespace v1 = osc_api_spec::zan::v1;
using test::service_harness;

// Has to match the service's log text to the letter, because the tests compare whole lists of
// captured lines.
std::string receiving(unsigned short port)
{
    return fmt::format("receiving OSC on port: {}", port);
}

// Unlike h.send(), this doesn't wait for an arrival, so it also suits a port from which nothing
// should reach the service.
void send_play_to(service_harness& h, unsigned short port)
{
    net::udp_client client{ h.io.context, test::loopback, port };
    client.send(test::loopback, port, net::osc::sender(v1::play{}));
}

TEST(osc_ports, a_new_receive_port_restarts_the_receiver_and_the_old_one_is_closed)
{
    ::zan::test::log_capture log;
    service_harness h;
    auto old_port = h.recv_port();
    h.start();
    EXPECT_EQ(log.texts(), std::vector<std::string>{ receiving(old_port) });

    auto new_port = test::free_udp_port();
    h.change_settings([&](model::osc_settings& s) { s.recv_port = new_port; });
    EXPECT_EQ(log.texts(), (std::vector<std::string>{ receiving(old_port), receiving(new_port) }));

    // Sent before the datagram to the new port, so that a receiver still open on the old one could
    // add a second play to the count below.
    send_play_to(h, old_port);
    h.send(net::osc::sender(v1::play{}));
    h.step();
    EXPECT_EQ(h.player.take_calls().size(), 1u) << "only the new port receives";
}

TEST(osc_ports, the_same_port_again_or_another_setting_restarts_nothing)
{
    ::zan::test::log_capture log;
    service_harness h;
    h.start();
    auto port = h.recv_port();
    // Neither this nor the two changes below alter the port's value, so the log must still hold
    // just the line from start().
    h.change_settings([&](model::osc_settings& s) { s.recv_port = port; });
    h.change_settings([&](model::osc_settings& s) { s.send_port = 1; });
    h.change_settings(
      [&](model::osc_settings& s) { s.send_addr = boost::asio::ip::make_address_v4("127.0.0.2"); });
    EXPECT_EQ(log.texts(), std::vector<std::string>{ receiving(port) });
}

// The user's message about the receive port, if one is shown.
std::optional<model::message> port_message(service_harness& h)
{
    // The store's reducer keeps one message per id, so the first match is the one shown.
    for (auto const& m : h.store->messages)
        if (m.id == service::receive_message_id)
            return m;
    return std::nullopt;
}

// A service that cannot bind its port says so to the user, names the port,
// and otherwise works: the status goes on, and a free port in the settings
// starts receiving and takes the message away.
void expect_told_and_working_otherwise(service_harness& h, unsigned short taken)
{
    h.step();
    auto told = port_message(h);
    // A failed ASSERT leaves only this helper; the calling test goes on after it.
    ASSERT_TRUE(told) << "no message about the port";
    EXPECT_EQ(told->type, model::message_type::error);
    // The space after the number keeps port 900 from matching a text that names port 9001.
    EXPECT_NE(told->content.find(fmt::format("OSC port {} ", taken)), std::string::npos)
      << told->content;
    EXPECT_NE(told->content.find("Settings"), std::string::npos) << told->content;

    h.player.playing_state.set(true);
    h.player.commit();
    EXPECT_TRUE(h.statuses.next()) << "the status is still sent";

    auto free_port = test::free_udp_port();
    h.change_settings([&](model::osc_settings& s) { s.recv_port = free_port; });
    h.step();
    EXPECT_FALSE(port_message(h)) << "the message outlived the failure";
    // h.send() reads the port from the settings again, so this goes to free_port.
    h.send(net::osc::sender(v1::stop{}));
    h.step();
    // Expects one call in all, so a caller must have emptied the player's record with take_calls()
    // beforehand.
    EXPECT_EQ(h.player.take_calls().size(), 1u) << "the new port does not receive";
}

TEST(osc_ports, a_second_service_on_a_taken_port_tells_the_user_and_the_first_keeps_receiving)
{
    ::zan::test::log_capture log;
    service_harness first;
    first.start();
    auto const port = first.recv_port();

    service_harness second{ {}, port };
    second.start();
    auto entries = log.entries();
    // Entry 0 is the first service's receiving line, entry 1 the failure of the second.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].level, spdlog::level::err);
    auto prefix = fmt::format("couldn't receive OSC on port {}. Reason: ", port);
    EXPECT_EQ(entries[1].text.substr(0, prefix.size()), prefix);
    EXPECT_GT(entries[1].text.size(), prefix.size());

    // Commands to the port reach the first, and only the first.
    first.send(net::osc::sender(v1::play{}));
    first.step();
    EXPECT_EQ(first.player.take_calls().size(), 1u);
    // Stepped first, so that a command which had wrongly reached the second service would show in
    // its calls.
    second.step();
    EXPECT_TRUE(second.player.take_calls().empty());
    EXPECT_FALSE(port_message(first));

    expect_told_and_working_otherwise(second, port);
    first.send(net::osc::sender(v1::pause{}));
    first.step();
    EXPECT_EQ(first.player.take_calls().size(), 1u);
}

TEST(osc_ports, a_port_another_program_holds_is_told_and_that_program_keeps_receiving)
{
    if (!::zan::test::have_program("oscdump"))
        GTEST_SKIP() << "oscdump (liblo-tools) is not installed";
    // Taken once our own socket can no longer bind it.
    auto const taken = [](unsigned short port) {
        // The probe closes on return, so asking doesn't keep the port. If it gets in the way of
        // oscdump's own bind and oscdump ends, the loop below picks another port.
        boost::asio::io_context context;
        boost::asio::ip::udp::socket probe{ context, boost::asio::ip::udp::v4() };
        boost::system::error_code ec;
        probe.bind({ boost::asio::ip::address_v4::any(), port }, ec);
        return bool(ec);
    };
    // A port found free can be taken by another test before oscdump binds
    // it; oscdump then ends, and another port is tried.
    unsigned short port = 0;
    std::unique_ptr<::zan::test::child_process> dump;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::minutes{ 2 };
    while (!dump || dump->ended() || !taken(port)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "oscdump never bound a port";
        // A live process that hasn't bound yet is only given more time; a new one is started when
        // there is none or the last has ended.
        if (!dump || dump->ended()) {
            port = test::free_udp_port();
            dump = std::make_unique<::zan::test::child_process>(
              std::vector<std::string>{ "oscdump", "-L", std::to_string(port) });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{ 10 });
    }

    service_harness h{ {}, port };
    h.start();
    send_play_to(h, port);
    // Waiting for oscdump's line first shows that the datagram was delivered, which gives the
    // check for no player calls its meaning.
    auto line = dump->line(std::chrono::minutes{ 2 });
    ASSERT_TRUE(line) << "oscdump received nothing";
    EXPECT_NE(line->find("/zan/v1/play"), std::string::npos) << *line;
    h.step();
    EXPECT_TRUE(h.player.take_calls().empty());
    expect_told_and_working_otherwise(h, port);
}

TEST(osc_ports, after_stop_a_port_change_starts_nothing)
{
    ::zan::test::log_capture log;
    service_harness h;
    h.start();
    // The harness's destructor calls stop() again, so the service must accept being stopped twice.
    h.remote->stop();
    log.clear();
    auto new_port = test::free_udp_port();
    h.change_settings([&](model::osc_settings& s) { s.recv_port = new_port; });
    EXPECT_TRUE(log.texts().empty());
    // Nothing is bound there: our own socket can take the port alone.
    boost::asio::io_context context;
    // No address reuse is asked for, so the bind fails if another socket holds the port.
    boost::asio::ip::udp::socket alone{ context };
    alone.open(boost::asio::ip::udp::v4());
    boost::system::error_code ec;
    alone.bind({ boost::asio::ip::address_v4::any(), new_port }, ec);
    EXPECT_FALSE(ec) << ec.message();
}

} // namespace
} // namespace zan::osc_api
