#include "net/udp_client.hpp"

#include <boost/asio/async_result.hpp>

namespace zan::net {

namespace asio = boost::asio;
using asio::ip::udp;

udp_client::udp_client(asio::io_context& context, asio::ip::address_v4 address, unsigned short port)
  : context_{ context }
  , address_{ address }
  , port_{ port }
  , socket_{ context, udp::v4() }
{
}

// The lifetime group, declared after the socket, waits for the sends before
// the socket closes; the socket's own destructor closes without throwing.
udp_client::~udp_client() = default;

void udp_client::cancel()
{
    std::lock_guard lock{ mutex_ };
    boost::system::error_code ec;
    socket_.cancel(ec);
}

void udp_client::send_(asio::yield_context yield, asio::streambuf& buffer, const udp::endpoint& to)
{
    boost::system::error_code ec;
    asio::async_initiate<const asio::yield_context, void(boost::system::error_code, std::size_t)>(
      [&](auto completion) {
          std::lock_guard lock{ mutex_ };
          socket_.async_send_to(buffer.data(), to, 0, std::move(completion));
      },
      yield[ec]);
}

} // namespace zan::net
