#pragma once

#include "util/latch.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/streambuf.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

namespace zan::net {

// Made in every translation unit from the text, so no start-up order matters.
const boost::asio::ip::address_v4 default_udpm_group =
  boost::asio::ip::make_address_v4("239.5.4.88");
const boost::asio::ip::address_v4 udp_client_default_addr = default_udpm_group;
const boost::asio::ip::address_v4 udp_server_default_multicast_group = default_udpm_group;

// The largest datagram handed on; longer ones are cut.
inline constexpr std::size_t max_datagram_size = 16384;

// Pure parsers of the multicast variables' texts; no value for a missing or
// unreadable text.
std::optional<int> parse_udpm_hops(const char* text);
std::optional<boost::asio::ip::address_v4> parse_udpm_iface(const char* text);

// "ZAN_UDPM_HOPS" and "ZAN_UDPM_IFACE", each read once per process on first use.
std::optional<int> get_udpm_hops();
std::optional<boost::asio::ip::address_v4> get_udpm_iface();

struct multicast_options
{
    std::optional<int> hops;
    std::optional<boost::asio::ip::address_v4> iface;
};

// Receives datagrams on a port, optionally joined to an IPv4 multicast group,
// and hands each to a handler on the I/O thread.
class udp_server
{
  public:
    using handler_type = std::function<void(boost::asio::streambuf&)>;

    // No I/O. The local address is 0.0.0.0 (every local address) unless given.
    udp_server(boost::asio::io_context& context,
               std::optional<boost::asio::ip::address_v4> multicast_group,
               unsigned short port,
               boost::asio::ip::address_v4 local_address = boost::asio::ip::address_v4::any());
    // Calling thread: stops, then blocks until the receive loop has ended on the
    // I/O thread; must not run on it. Never throws.
    ~udp_server();

    udp_server(const udp_server&) = delete;
    udp_server& operator=(const udp_server&) = delete;

    // Any thread but the I/O thread: binds and starts receiving; the multicast
    // options come from the process environment, read only with a group.
    // Throws "already running!" while running, or the failure to set up.
    void run(handler_type handler);
    // The same with the multicast options given.
    void run(handler_type handler, const multicast_options& options);

    // Any thread: cancels the receive and closes the socket; throws a failure
    // to do so. Nothing on a stopped server.
    void stop();

    bool running() const;
    // The port bound by the last successful run (the system's pick for port 0).
    unsigned short bound_port() const { return bound_port_; }
    // The multicast time-to-live of the open socket, or none while stopped.
    std::optional<int> multicast_hops() const;

  private:
    void receive_loop_(boost::asio::yield_context yield,
                       handler_type& handler,
                       std::uint64_t generation);
    bool still_mine_(std::uint64_t generation) const;
    void stop_(boost::system::error_code& ec);

    boost::asio::io_context& context_;
    std::optional<boost::asio::ip::address_v4> multicast_group_;
    unsigned short port_;
    boost::asio::ip::address_v4 local_address_;
    // Guards the socket between the calling thread (run, stop) and the I/O
    // thread (issuing receives), and the run generation.
    mutable std::mutex mutex_;
    boost::asio::ip::udp::socket socket_;
    std::uint64_t generation_ = 0;
    std::atomic<unsigned short> bound_port_{ 0 };
    util::lifetime_group lifetime_;
};

} // namespace zan::net
