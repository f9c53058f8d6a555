#include "tests/osc_api/service_harness.hpp"

#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

namespace zan::osc_api {
namespace {

namespace v1 = osc_api_spec::zan::v1;
using test::service_harness;

std::string receiving(unsigned short port)
{
    return fmt::format("receiving OSC on port: {}", port);
}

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
    h.change_settings([&](model::osc_settings& s) { s.recv_port = port; });
    h.change_settings([&](model::osc_settings& s) { s.send_port = 1; });
    h.change_settings(
      [&](model::osc_settings& s) { s.send_addr = boost::asio::ip::make_address_v4("127.0.0.2"); });
    EXPECT_EQ(log.texts(), std::vector<std::string>{ receiving(port) });
}

TEST(osc_ports, a_port_held_without_reuse_is_reported_and_the_status_goes_on)
{
    ::zan::test::log_capture log;
    boost::asio::io_context context;
    boost::asio::ip::udp::socket holder{ context, { boost::asio::ip::address_v4::any(), 0 } };
    auto held = holder.local_endpoint().port();
    service_harness h{ {}, held };
    h.start();
    auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, spdlog::level::err);
    auto prefix = fmt::format("couldn't receive OSC on port {}. Reason: ", held);
    EXPECT_EQ(entries[0].text.substr(0, prefix.size()), prefix);
    EXPECT_GT(entries[0].text.size(), prefix.size());

    h.player.playing_state.set(true);
    h.player.commit();
    EXPECT_TRUE(h.statuses.next()) << "the status is still sent";

    // A later port that is free starts receiving.
    auto free_port = test::free_udp_port();
    h.change_settings([&](model::osc_settings& s) { s.recv_port = free_port; });
    EXPECT_TRUE(log.contains(receiving(free_port)));
    h.send(net::osc::sender(v1::stop{}));
    h.step();
    EXPECT_EQ(h.player.take_calls().size(), 1u);
}

TEST(osc_ports, after_stop_a_port_change_starts_nothing)
{
    ::zan::test::log_capture log;
    service_harness h;
    h.start();
    h.remote->stop();
    log.clear();
    auto new_port = test::free_udp_port();
    h.change_settings([&](model::osc_settings& s) { s.recv_port = new_port; });
    EXPECT_TRUE(log.texts().empty());
    // Nothing is bound there: our own socket can take the port alone.
    boost::asio::io_context context;
    boost::asio::ip::udp::socket alone{ context };
    alone.open(boost::asio::ip::udp::v4());
    boost::system::error_code ec;
    alone.bind({ boost::asio::ip::address_v4::any(), new_port }, ec);
    EXPECT_FALSE(ec) << ec.message();
}

} // namespace
} // namespace zan::osc_api
