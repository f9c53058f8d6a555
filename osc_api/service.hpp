#pragma once

#include "lib/flux/context.hpp"
#include "lib/flux/reader.hpp"
#include "lib/persist/atom.hpp"
#include "lib/persist/box.hpp"
#include "lib/persist/table.hpp"
#include "model/app/contexts.hpp"
#include "model/app_state/messenger.hpp"
#include "model/app_state/osc_settings.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/arrangement/arrangement_action.hpp"
#include "model/editor/playback_params.hpp"
#include "net/udp_client.hpp"
#include "net/udp_server.hpp"
#include "osc_api/api.hpp"
#include "osc_api/coalescer.hpp"
#include "osc_api/gui_mailbox.hpp"
#include "osc_api/player_surface.hpp"
#include "util/cancellable_timer.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/streambuf.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zan::osc_api {

// Lets a peer steer playback with OSC commands over UDP and sends it the
// playback status whenever that changes. Follows the "osc" settings: a new
// receive port restarts the receiver, a new send port or address takes
// effect with the next status.
class service
{
  public:
    using context_type = model::remote_context;

    // The id of the message that tells the user the receive port is unusable.
    static constexpr auto receive_message_id = "osc::receive";

    // Entries of the arrangement's timeline list beyond which
    // "/zan/v1/timeline/add" is refused, adds not yet reduced counted in. An
    // add, replace or replace_next naming no section of the arrangement is
    // refused as well.
    static constexpr std::size_t max_timeline_entries = 10'000;
    // How far past the generated end "/zan/v1/jump" may go while the piece is
    // still being generated; once it is done, the end itself is the limit.
    static constexpr double open_jump_reach = 3600.0; // seconds
    // Commands for the player (play, stop, pause, next, prev, timeline
    // replace and replace_next) that wait for the window at most; beyond, the
    // oldest goes, so a burst runs whole and the last of a flood wins.
    static constexpr std::size_t max_waiting_commands = 8;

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

    // Any thread: the player's commands waiting for the window.
    std::size_t waiting_commands() const { return commands_.waiting(); }

  private:
    struct status_timer_callback
    {
        service* self;
        void operator()() const { self->on_status_timer_(); }
    };

    // Commands that set a value, coalesced per command and track.
    enum class setting
    {
        repeat,
        jump,
        gain,
        panning,
        mute,
        solo,
        premute,
    };
    struct setting_key
    {
        setting what;
        util::uuid track;
        friend bool operator==(const setting_key&, const setting_key&) = default;
    };
    struct setting_hash
    {
        std::size_t operator()(const setting_key& key) const
        {
            // Identifiers are random, so their words hash well as they are.
            return key.track.words[0] ^ key.track.words[1] ^ static_cast<std::size_t>(key.what);
        }
    };

    void start_receiver_(unsigned short port);
    void on_status_timer_();
    // I/O thread: whether the status differs from the one sent last.
    bool status_changed_(persist::box<osc_api_spec::zan::v1::status> const& newest) const;
    // Any thread but the timer's callback: a sleeping status timer ticks again.
    void wake_status_timer_();
    // Any thread: one coalesced value on its way to the store.
    flux::future send_setting_(setting_key key, double value);
    // I/O thread.
    void offer_setting_(setting_key key, double value);
    // Any thread: whether the section is the arrangement's; warns when not.
    bool names_a_section_(char const* address, util::uuid section) const;
    void add_to_timeline_(util::uuid section);
    void clear_timeline_();
    // Any thread: runs the command for T's address on the GUI thread.
    template<typename T>
    void post_(std::function<void()> run);
    // GUI thread.
    void jump_(double time);

    boost::asio::io_context& io_;
    context_type context_;
    flux::reader<unsigned short> recv_port_;
    flux::reader<unsigned short> send_port_;
    flux::reader<boost::asio::ip::address_v4> send_addr_;
    player_surface& player_;
    coalescer<setting_key, double, setting_hash> settings_;
    // The timeline list's length as the GUI thread last saw it, and the adds
    // dispatched since that are not reduced yet (shared with their futures).
    flux::reader<std::size_t> timeline_entries_;
    std::atomic<std::size_t> timeline_entries_value_{ 0 };
    std::shared_ptr<std::atomic<std::size_t>> adds_in_flight_ =
      std::make_shared<std::atomic<std::size_t>>(0);
    // The arrangement's sections as the GUI thread last saw them: an add
    // naming none of them is refused where it arrives.
    flux::reader<persist::table<model::section>> sections_;
    persist::atom<persist::table<model::section>> sections_value_;
    // A clear dispatched and not reduced yet, with no add after it: another
    // clear would change nothing (shared with its future).
    std::shared_ptr<std::atomic<bool>> clear_waiting_ = std::make_shared<std::atomic<bool>>(false);
    gui_mailbox commands_;
    std::optional<net::udp_server> server_;
    net::udp_client client_;
    flux::reader<osc_api_spec::zan::v1::status> status_;
    util::cancellable_timer<status_timer_callback> status_timer_;
    persist::atom<persist::box<osc_api_spec::zan::v1::status>> status_atom_;
    std::atomic<std::uint16_t> send_port_value_;
    std::atomic<std::uint32_t> send_addr_value_;
    // The status timer's last tick found nothing to do and did not arm it.
    std::atomic<bool> status_timer_asleep_{ false };
    persist::box<osc_api_spec::zan::v1::status> last_status_;
    // I/O thread: a status that had to be cut to fit is logged once, not at
    // every tick that sends one.
    bool told_status_cut_ = false;
    // GUI thread: the user was told that the receive port is unusable.
    bool told_receive_failure_ = false;
    bool stopped_ = false;
};

} // namespace zan::osc_api
