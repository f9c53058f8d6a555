/*
 * Receives UDP datagrams in a coroutine and passes them to a handler, with multicast options from
 * the environment or the caller. A run binds a separate socket, moves it into the shared one under
 * the mutex and spawns the receive loop with a new generation number. The loop compares that
 * number before each receive, so it ends after a stop even when another run has since opened the
 * socket. Stopping closes the socket without waiting; only the destructor waits for the loop.
 */
#include "net/udp_server.hpp"

#include "util/log.hpp"

#include <boost/asio/append.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace zan::net {

namespace asio = boost::asio;
using asio::ip::udp;

std::optional<int> parse_udpm_hops(const char* text)
{
    if (!text)
        return std::nullopt;
    try {
        // Leading blanks and trailing text are tolerated: " 12ab" gives 12. The range is not
        // checked here but in run, so "300" parses and is refused there.
        return std::stoi(text);
    } catch (const std::logic_error&) {
        // Covers both failures of stoi, no digits and a value beyond int, as both exceptions
        // derive from logic_error.
        return std::nullopt;
    }
}

std::optional<asio::ip::address_v4> parse_udpm_iface(const char* text)
{
    if (!text)
        return std::nullopt;
    boost::system::error_code ec;
    auto address = asio::ip::make_address_v4(text, ec);
    if (ec)
        return std::nullopt;
    return address;
}

std::optional<int> get_udpm_hops()
{
    // A static local, so a later change of the environment has no effect.
    static const auto hops = parse_udpm_hops(std::getenv("ZAN_UDPM_HOPS"));
    return hops;
}

std::optional<asio::ip::address_v4> get_udpm_iface()
{
    static const auto iface = parse_udpm_iface(std::getenv("ZAN_UDPM_IFACE"));
    return iface;
}

udp_server::udp_server(asio::io_context& context,
                       std::optional<asio::ip::address_v4> multicast_group,
                       unsigned short port,
                       asio::ip::address_v4 local_address)
  : context_{ context }
  , multicast_group_{ multicast_group }
  , port_{ port }
  , local_address_{ local_address }
  , socket_{ context }
{
}

udp_server::~udp_server()
{
    boost::system::error_code ec;
    // The error code form, since an exception must not leave a destructor.
    stop_(ec);
    if (ec)
        logging::error("error while stopping the UDP server: {}", ec.message());
    // The lifetime group, declared last, now waits for the receive loop.
}

void udp_server::run(handler_type handler)
{
    multicast_options options;
    if (multicast_group_)
        options = { get_udpm_hops(), get_udpm_iface() };
    run(std::move(handler), options);
}

void udp_server::run(handler_type handler, const multicast_options& options)
{
    // An early refusal that spares the setup; the lock is released again on return, so the check
    // before the move below is the one that decides.
    if (running())
        throw std::runtime_error{ "already running!" };

    // Set up apart, so a failure leaves the server idle; the new socket closes
    // itself when an exception leaves.
    udp::socket socket{ context_ };
    socket.open(udp::v4());
    // The port is ours alone: a second program on it would take commands
    // meant for the first. Only a multicast group is shared by design.
    if (multicast_group_)
        socket.set_option(asio::socket_base::reuse_address{ true });
    socket.set_option(asio::socket_base::broadcast{ false });
    if (multicast_group_) {
        if (options.hops) {
            if (*options.hops < 0 || *options.hops > 255)
                throw std::out_of_range{ "multicast hops value out of range" };
            socket.set_option(asio::ip::multicast::hops{ *options.hops });
        }
        socket.set_option(asio::ip::multicast::join_group{
          *multicast_group_, options.iface.value_or(asio::ip::address_v4::any()) });
    }
    socket.bind(udp::endpoint{ local_address_, port_ });
    // Read back from the socket, as port 0 lets the system choose.
    auto bound = socket.local_endpoint().port();

    std::uint64_t generation;
    {
        std::lock_guard lock{ mutex_ };
        // Of two runs that both passed the first check, the later one throws here and its own
        // socket closes.
        if (socket_.is_open())
            throw std::runtime_error{ "already running!" };
        socket_ = std::move(socket);
        // After run, stop and run, the first loop holds 1 while the member is 2, so it cannot
        // receive on the second run's socket.
        generation = ++generation_;
    }
    bound_port_ = bound;

    asio::spawn(
      asio::make_strand(context_),
      [this, member = lifetime_.enter(), handler = std::move(handler), generation](
        asio::yield_context yield) mutable {
          // Released when the loop ends: the handler first, then the member
          // that the destructor waits for.
          auto alive = std::move(member);
          auto serve = std::move(handler);
          receive_loop_(yield, serve, generation);
      },
      asio::detached);
}

bool udp_server::running() const
{
    std::lock_guard lock{ mutex_ };
    return socket_.is_open();
}

std::optional<int> udp_server::multicast_hops() const
{
    std::lock_guard lock{ mutex_ };
    if (!socket_.is_open())
        return std::nullopt;
    asio::ip::multicast::hops hops;
    socket_.get_option(hops);
    return hops.value();
}

void udp_server::stop()
{
    boost::system::error_code ec;
    stop_(ec);
    if (ec)
        throw boost::system::system_error{ ec };
}

void udp_server::stop_(boost::system::error_code& ec)
{
    std::lock_guard lock{ mutex_ };
    if (!socket_.is_open())
        return;
    // Closing is attempted even when the cancel fails, and the first error is the one reported.
    socket_.cancel(ec);
    boost::system::error_code close_ec;
    socket_.close(close_ec);
    if (!ec)
        ec = close_ec;
}

bool udp_server::still_mine_(std::uint64_t generation) const
{
    // Needs the mutex held by the caller. The open check catches a plain stop, the generation a
    // stop followed by a new run.
    return generation_ == generation && socket_.is_open();
}

void udp_server::receive_loop_(asio::yield_context yield,
                               handler_type& handler,
                               std::uint64_t generation)
{
    asio::streambuf buffer;
    udp::endpoint sender;
    asio::steady_timer retry{ yield.get_executor() };
    bool failing = false;
    for (;;) {
        boost::system::error_code ec;
        auto space = buffer.prepare(max_datagram_size);
        // Issued under the lock, so a stop from another thread lands either
        // before (the loop ends here) or after (the receive is aborted).
        auto received = asio::async_initiate<const asio::yield_context,
                                             void(boost::system::error_code, std::size_t)>(
          [&](auto completion) {
              std::lock_guard lock{ mutex_ };
              if (still_mine_(generation))
                  socket_.async_receive_from(space, sender, 0, std::move(completion));
              else
                  asio::post(asio::append(
                    std::move(completion), asio::error::operation_aborted, std::size_t{ 0 }));
          },
          yield[ec]);

        if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor)
            return;
        if (ec) {
            {
                // A stop may have caused the error, in which case the loop ends without logging
                // it.
                std::lock_guard lock{ mutex_ };
                if (!still_mine_(generation))
                    return;
            }
            // A lasting failure must neither flood the log nor spin a core.
            if (!failing)
                logging::error("error while receiving OSC: {}", ec.message());
            failing = true;
            // A stop during this pause is noticed on the next pass, so the destructor can wait
            // about 10 ms longer.
            retry.expires_after(std::chrono::milliseconds{ 10 });
            retry.async_wait(yield[ec]);
            continue;
        }
        // Lets the next series of failures log its first error again.
        failing = false;

        // Makes just the received bytes readable: of the 16384 prepared, a 100-byte datagram shows
        // the handler 100.
        buffer.commit(received);
        try {
            handler(buffer);
        } catch (const std::exception& e) {
            logging::error("error while handling OSC datagram: {}", e.what());
        }
        // Whatever the handler left, or added, goes: each datagram starts alone.
        buffer.consume(buffer.size());
    }
}

} // namespace zan::net
