#pragma once

#include "util/latch.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/streambuf.hpp>

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace zan::net {

// The largest datagram that UDP over IPv4 carries.
inline constexpr std::size_t max_udp_payload = 65'507;

// Sends datagrams whose bytes a caller-supplied filler writes, all from one
// strand on the I/O thread.
class udp_client
{
  public:
    // Opens the socket for IPv4; throws the I/O library's error when it cannot.
    udp_client(boost::asio::io_context& context,
               boost::asio::ip::address_v4 address,
               unsigned short port);
    // Calling thread: waits until every send has ended, then closes the
    // socket; must not run on the I/O thread. Never throws.
    ~udp_client();

    udp_client(const udp_client&) = delete;
    udp_client& operator=(const udp_client&) = delete;

    boost::asio::ip::address_v4 address() const { return address_; }
    unsigned short port() const { return port_; }

    // Any thread: sends one datagram that the filler, called later on the I/O
    // thread with an empty stream buffer, fills. Returns at once; a failed send
    // is lost without a report.
    template<typename Filler>
    void send(boost::asio::ip::address_v4 address, unsigned short port, Filler filler)
    {
        // A plain handler on the client's strand: a coroutine and a strand of
        // its own per datagram cost more than the datagram.
        boost::asio::post(strand_,
                          [this,
                           member = lifetime_.enter(),
                           filler = std::move(filler),
                           to = boost::asio::ip::udp::endpoint{ address, port }]() mutable {
                              auto buffer = std::make_shared<boost::asio::streambuf>();
                              filler(*buffer);
                              send_(std::move(buffer), to, std::move(member));
                          });
    }

    // Any thread: sends in flight end at once.
    void cancel();

  private:
    void send_(std::shared_ptr<boost::asio::streambuf> buffer,
               const boost::asio::ip::udp::endpoint& to,
               util::lifetime_group::member member);

    boost::asio::io_context& context_;
    boost::asio::ip::address_v4 address_;
    unsigned short port_;
    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    // Guards the socket between the I/O thread (sends) and cancel.
    std::mutex mutex_;
    boost::asio::ip::udp::socket socket_;
    util::lifetime_group lifetime_;
};

} // namespace zan::net
