#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/reader.hpp"
#include "lib/persist/atom.hpp"
#include "lib/persist/box.hpp"
#include "model/app_state/osc_settings.hpp"
#include "model/arrangement/arrangement_action.hpp"
#include "model/editor/playback_params.hpp"
#include "net/udp_client.hpp"
#include "net/udp_server.hpp"
#include "osc_api/api.hpp"
#include "osc_api/player_surface.hpp"
#include "util/cancellable_timer.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/streambuf.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace zan::osc_api {

// Lets a peer steer playback with OSC commands over UDP and sends it the
// playback status whenever that changes. Follows the "osc" settings: a new
// receive port restarts the receiver, a new send port or address takes
// effect with the next status.
class service
{
  public:
    using context_type =
      flux::context<flux::actions<model::arrangement_action, model::playback_params_action>>;

    // GUI thread. Another thread must run the I/O context until after stop.
    service(boost::asio::io_context& io,
            player_surface& player,
            context_type context,
            flux::reader<model::osc_settings> settings);
    // GUI thread; stops first if stop was not called.
    ~service();

    service(const service&) = delete;
    service& operator=(const service&) = delete;

    // GUI thread: ends receiving and status sending; blocks until the receive
    // loop has ended on the I/O thread.
    void stop();

    // The datagram handler that serves the commands; I/O thread.
    std::function<void(boost::asio::streambuf&)> make_receiver_();

  private:
    struct status_timer_callback
    {
        service* self;
        void operator()() const { self->on_status_timer_(); }
    };

    void start_receiver_(unsigned short port);
    void on_status_timer_();

    boost::asio::io_context& io_;
    context_type context_;
    flux::reader<unsigned short> recv_port_;
    flux::reader<unsigned short> send_port_;
    flux::reader<boost::asio::ip::address_v4> send_addr_;
    player_surface& player_;
    std::optional<net::udp_server> server_;
    net::udp_client client_;
    flux::reader<osc_api_spec::zan::v1::status> status_;
    util::cancellable_timer<status_timer_callback> status_timer_;
    persist::atom<persist::box<osc_api_spec::zan::v1::status>> status_atom_;
    std::atomic<std::uint16_t> send_port_value_;
    std::atomic<std::uint32_t> send_addr_value_;
    persist::box<osc_api_spec::zan::v1::status> last_status_;
    bool stopped_ = false;
};

} // namespace zan::osc_api
