/*
 * Checks that the multicast hop count and interface come from the environment at the first read,
 * stay fixed for the process afterwards, and do not matter to a server without a group.
 */
#include "net/udp_server.hpp"

#include "tests/support/datagram_inbox.hpp"
#include "tests/support/io_thread.hpp"

#include <gtest/gtest.h>

#include <boost/asio/ip/multicast.hpp>

#include <cstdlib>

namespace zan::net {
namespace {

namespace asio = boost::asio;

// Runs in a CTest entry of its own, started with ZAN_UDPM_HOPS=300 and
// ZAN_UDPM_IFACE=en0, since the variables are read once per process.
TEST(udpm_environment, read_once_and_only_for_a_group)
{
    if (!std::getenv("ZAN_UDPM_HOPS"))
        GTEST_SKIP() << "needs a process of its own with the multicast variables set";
    test::io_thread io;
    test::datagram_inbox inbox;
    {
        udp_server server{ io.context, std::nullopt, 0, asio::ip::address_v4::loopback() };
        ASSERT_NO_THROW(server.run(inbox.handler())) << "hops of 300 were never looked at";
    }

    ::setenv("ZAN_UDPM_HOPS", "7 hops", 1);
    ::setenv("ZAN_UDPM_IFACE", "127.0.0.1", 1);
    // This first read fixes both values, so the server above must not have read the 300. Of "7
    // hops" the leading 7 counts and the text behind it is ignored.
    EXPECT_EQ(get_udpm_hops(), 7);
    EXPECT_EQ(get_udpm_iface(), asio::ip::address_v4::loopback());

    ::setenv("ZAN_UDPM_HOPS", "300", 1);
    ::unsetenv("ZAN_UDPM_IFACE");
    // The new 300 and the removed interface must not show.
    EXPECT_EQ(get_udpm_hops(), 7);
    EXPECT_EQ(get_udpm_iface(), asio::ip::address_v4::loopback());

    udp_server server{ io.context, default_udpm_group, 0 };
    try {
        server.run(inbox.handler());
    } catch (const boost::system::system_error& e) {
        GTEST_SKIP() << "no multicast route on this machine: " << e.what();
    }
    EXPECT_EQ(server.multicast_hops(), 7);
}

} // namespace
} // namespace zan::net
