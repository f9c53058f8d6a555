#include "net/udp_client.hpp"

#include <boost/asio/bind_executor.hpp>

namespace zan::net {

namespace asio = boost::asio;
using asio::ip::udp;

udp_client::udp_client(asio::io_context& context, asio::ip::address_v4 address, unsigned short port)
  : context_{ context }
  , address_{ address }
  , port_{ port }
  , strand_{ asio::make_strand(context) }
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

void udp_client::send_(std::shared_ptr<asio::streambuf> buffer,
                       const udp::endpoint& to,
                       util::lifetime_group::member member)
{
    std::lock_guard lock{ mutex_ };
    auto bytes = buffer->data();
    socket_.async_send_to(
      bytes,
      to,
      0,
      asio::bind_executor(strand_,
                          [buffer = std::move(buffer),
                           member = std::move(member)](boost::system::error_code, std::size_t) {}));
}

} // namespace zan::net
