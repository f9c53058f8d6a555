#include "osc_api/service.hpp"

#include "model/timeline/expansion.hpp"
#include "net/osc.hpp"
#include "osc_api/status.hpp"
#include "util/log.hpp"
#include "util/log_limiter.hpp"

#include <boost/system/system_error.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <utility>

namespace zan::osc_api {

namespace v1 = osc_api_spec::zan::v1;

namespace {

// A playing transport moves; a stopped or paused one only takes the time as
// where it will start.
void do_move(player_surface& player,
             service::context_type context,
             std::chrono::duration<double> time)
{
    if (player.playing().get())
        player.move(time.count());
    else
        context.dispatch(model::set_start_time_action{ time.count() });
}

model::track_edit track_edit(util::uuid id, model::track_action action)
{
    return { model::track_id{ id }, std::move(action) };
}

// Where a jump may go: the generated end of a piece that is done, an hour
// past it while more is still to come. Beyond, the expansion would draw
// sections for as long as its bound allows, and the time would show as
// infinite.
double jump_reach(model::timeline_state const& timeline)
{
    auto const end = model::timeline_length(timeline.items);
    return timeline.done ? end : end + service::open_jump_reach;
}

} // namespace

service::service(boost::asio::io_context& io,
                 player_surface& player,
                 context_type context,
                 flux::reader<model::osc_settings> settings)
  : io_{ io }
  , context_{ std::move(context) }
  , recv_port_{ settings[&model::osc_settings::recv_port] }
  , send_port_{ settings[&model::osc_settings::send_port] }
  , send_addr_{ settings[&model::osc_settings::send_addr] }
  , player_{ player }
  , settings_{ [this](const setting_key& key, double value) { return send_setting_(key, value); } }
  , timeline_entries_{ player.arrangement().map(
      [](model::arrangement const& a) { return std::size_t{ a.timeline.size() }; }) }
  , sections_{ player.arrangement()[&model::arrangement::sections] }
  , commands_{ context_.loop(), max_waiting_commands }
  , client_{ io, send_addr_.get(), send_port_.get() }
  , status_{ flux::with(player.playing(),
                        player.position(),
                        player.item_index(),
                        player.arrangement(),
                        player.timeline_state())
               .map([](bool playing,
                       double position,
                       std::uint64_t index,
                       model::arrangement const& a,
                       model::timeline_state const& timeline) {
                   return get_status(
                     playing, std::chrono::duration<double>{ position }, index, a, timeline);
               }) }
  , status_timer_{ io, std::chrono::milliseconds{ 10 }, status_timer_callback{ this } }
  , status_atom_{ persist::box<v1::status>{ v1::status{} } }
  , send_port_value_{ 0 }
  , send_addr_value_{ 0 }
  , last_status_{ v1::status{} }
{
    timeline_entries_value_ = timeline_entries_.get();
    timeline_entries_.watch([this](std::size_t n) { timeline_entries_value_ = n; });
    sections_value_.store(sections_.get());
    sections_.watch(
      [this](persist::table<model::section> const& sections) { sections_value_.store(sections); });

    start_receiver_(recv_port_.get());
    recv_port_.watch([this](unsigned short port) { start_receiver_(port); });

    send_port_value_ = send_port_.get();
    send_port_.watch([this](unsigned short port) { send_port_value_ = port; });

    send_addr_value_ = send_addr_.get().to_uint();
    send_addr_.watch(
      [this](boost::asio::ip::address_v4 address) { send_addr_value_ = address.to_uint(); });

    status_atom_.store(persist::box<v1::status>{ status_.get() });
    status_.watch([this](v1::status const& status) {
        status_atom_.store(persist::box<v1::status>{ status });
        wake_status_timer_();
    });

    status_timer_.resume();
}

service::~service()
{
    if (!stopped_)
        stop();
}

void service::stop()
{
    stopped_ = true;
    // Nothing the settings or the player do reaches the service any more.
    recv_port_.unwatch();
    send_port_.unwatch();
    send_addr_.unwatch();
    status_.unwatch();
    timeline_entries_.unwatch();
    sections_.unwatch();
    status_timer_.cancel();
    server_.reset();
    settings_.close();
    commands_.close();
    client_.cancel();
}

void service::start_receiver_(unsigned short port)
{
    server_.reset();
    std::string reason;
    try {
        server_.emplace(io_, std::nullopt, port);
        // A datagram can hold back warnings whose count the timer tells.
        server_->run([this, receive = make_receiver_()](boost::asio::streambuf& datagram) {
            receive(datagram);
            wake_status_timer_();
        });
        logging::info("receiving OSC on port: {}", port);
        if (std::exchange(told_receive_failure_, false))
            context_.dispatch(model::dismiss_message_by_id_action{ receive_message_id });
        return;
    } catch (const boost::system::system_error& e) {
        reason = e.code().message();
        logging::error("couldn't receive OSC on port {}. Reason: {}", port, e.what());
    } catch (const std::exception& e) {
        reason = e.what();
        logging::error("couldn't receive OSC on port {}. Reason: {}", port, e.what());
    }
    // Most often another program (another instance of this one) holds the
    // port. Everything else goes on; a new port in Settings starts again.
    told_receive_failure_ = true;
    context_.dispatch(model::message{
      model::message_type::error,
      fmt::format("Remote control is off: OSC port {} cannot be used ({}). Choose another "
                  "receive port in Settings.",
                  port,
                  reason),
      {},
      receive_message_id,
      0.0f,
      {} });
}

bool service::status_changed_(persist::box<v1::status> const& newest) const
{
    return &newest.get() != &last_status_.get() && newest.get() != last_status_.get();
}

void service::wake_status_timer_()
{
    if (status_timer_asleep_.exchange(false))
        status_timer_.resume();
}

void service::on_status_timer_()
{
    auto newest = status_atom_.load();
    bool const send = status_changed_(newest);
    if (send) {
        auto address = boost::asio::ip::address_v4{ send_addr_value_.load() };
        auto port = send_port_value_.load();
        auto status = newest.get();
        if (fit_in_datagram(status, net::max_udp_payload)) {
            if (!std::exchange(told_status_cut_, true))
                logging::warn("section names of the status cut to fit one datagram");
        } else {
            told_status_cut_ = false;
        }
        client_.send(address, port, net::osc::sender(std::move(status)));
        last_status_ = std::move(newest);
    }
    // A flood's count is told when its window ends, not at the next warning;
    // so is that of the peer's timeline edits the store refused.
    bool const untold_input = net::osc::warnings().flush();
    bool const untold_edits = model::refused_timeline_edits().flush();
    if (send || untold_input || untold_edits) {
        status_timer_.async_wait();
        return;
    }
    // Nothing to send: the timer sleeps until a new status or a datagram
    // wakes it, rather than waking the I/O thread a hundred times a second in
    // an idle window. A status stored before the flag was seen is sent by
    // whichever of the two takes the flag back.
    status_timer_asleep_ = true;
    if (status_changed_(status_atom_.load()) && status_timer_asleep_.exchange(false))
        status_timer_.async_wait();
}

flux::future service::send_setting_(setting_key key, double value)
{
    auto const on = value != 0;
    auto const track = model::track_id{ key.track };
    switch (key.what) {
        case setting::repeat:
            return context_.dispatch(model::set_repeat_action{ on });
        case setting::jump: {
            // Runs on the GUI thread, where the player lives. Taken also when
            // the jump fails, or later jumps would wait for it for good.
            auto [done, taken] = flux::make_promise(context_.loop());
            context_.loop().post([this, value, done = std::move(done)] {
                struct completes
                {
                    flux::promise promise;
                    ~completes() { promise.set(); }
                } at_end{ done };
                jump_(value);
            });
            return taken;
        }
        case setting::gain:
            return context_.dispatch(model::arrangement_action{
              track_edit(key.track, model::change_gain_action{ static_cast<float>(value) }) });
        case setting::panning:
            return context_.dispatch(model::arrangement_action{
              track_edit(key.track, model::change_panning_action{ static_cast<float>(value) }) });
        case setting::mute:
            return context_.dispatch(model::set_mute_action{ track, on });
        case setting::solo:
            return context_.dispatch(model::set_solo_action{ track, on });
        case setting::premute:
            return context_.dispatch(model::set_premute_action{ track, on });
    }
    return {};
}

void service::offer_setting_(setting_key key, double value)
{
    if (!settings_.offer(key, value))
        net::osc::warnings().warn(
          "ignoring a remote setting: too many tracks waiting for the store");
}

void service::clear_timeline_()
{
    if (clear_waiting_->exchange(true))
        return;
    context_.dispatch(model::arrangement_action{ model::clear_timeline_action{} })
      .then([waiting = clear_waiting_] { *waiting = false; });
}

template<typename T>
void service::post_(std::function<void()> run)
{
    commands_.post({ net::osc::detail::get_address<T>(), std::move(run) });
}

bool service::names_a_section_(char const* address, util::uuid section) const
{
    // An entry naming no section could never play, and every later change
    // of the timeline would have to step over it.
    if (sections_value_.load().find(model::section_id{ section }))
        return true;
    net::osc::warnings().warn(
      "ignoring {}: no section has the id {}", address, section.to_string());
    return false;
}

void service::add_to_timeline_(util::uuid section)
{
    if (!names_a_section_("/zan/v1/timeline/add", section))
        return;
    auto const entries = timeline_entries_value_.load() + adds_in_flight_->load();
    if (entries >= max_timeline_entries) {
        net::osc::warnings().warn(
          "ignoring /zan/v1/timeline/add: the timeline holds {} entries already", entries);
        return;
    }
    ++*adds_in_flight_;
    // A clear after this add must reach the store.
    *clear_waiting_ = false;
    context_
      .dispatch(model::arrangement_action{
        model::add_timeline_item_action{ std::nullopt, model::section_id{ section } } })
      .then([in_flight = adds_in_flight_] { --*in_flight; });
}

void service::jump_(double time)
{
    auto const reach = jump_reach(player_.timeline_state().get());
    if (time > reach) {
        net::osc::warnings().warn(
          "ignoring /zan/v1/jump to {} s: beyond the piece's reach of {} s", time, reach);
        return;
    }
    // Before the start is the start, as a peer counting back from a position
    // means.
    do_move(player_, context_, std::chrono::duration<double>{ std::max(time, 0.0) });
}

std::function<void(boost::asio::streambuf&)> service::make_receiver_()
{
    return net::osc::receiver(
      [this](v1::play) { post_<v1::play>([this] { player_.play(false); }); },
      [this](v1::stop) { post_<v1::stop>([this] { player_.stop(); }); },
      [this](v1::pause) { post_<v1::pause>([this] { player_.pause(); }); },
      [this](v1::jump m) {
          offer_setting_({ setting::jump, {} }, m.time);
      },
      [this](v1::next) {
          post_<v1::next>([this] {
              do_move(player_, context_, std::chrono::duration<double>{ player_.next() });
          });
      },
      [this](v1::prev) {
          post_<v1::prev>([this] {
              do_move(player_, context_, std::chrono::duration<double>{ player_.prev() });
          });
      },
      [this](v1::repeat m) {
          offer_setting_({ setting::repeat, {} }, m.value != 0);
      },
      [this](v1::timeline::clear) { clear_timeline_(); },
      [this](v1::timeline::add m) { add_to_timeline_(m.section_id); },
      [this](v1::timeline::replace m) {
          if (!names_a_section_("/zan/v1/timeline/replace", m.section_id))
              return;
          post_<v1::timeline::replace>([this, section = m.section_id] {
              // The walker can be past the end of the user's list, which
              // playback extends by drawing; there is nothing to replace.
              auto index = player_.item_index().get();
              if (index >= player_.arrangement()->timeline.size()) {
                  net::osc::warnings().warn(
                    "ignoring /zan/v1/timeline/replace: no timeline entry at {}", index);
                  return;
              }
              context_.dispatch(model::arrangement_action{
                model::replace_timeline_item_action{ index, model::section_id{ section } } });
          });
      },
      [this](v1::timeline::replace_next m) {
          if (!names_a_section_("/zan/v1/timeline/replace_next", m.section_id))
              return;
          post_<v1::timeline::replace_next>([this, section = m.section_id] {
              context_.dispatch(
                model::arrangement_action{ model::replace_timeline_items_after_action{
                  player_.item_index().get(), model::section_id{ section } } });
          });
      },
      [this](v1::track::gain m) {
          offer_setting_({ setting::gain, m.track_id }, m.value);
      },
      [this](v1::track::panning m) {
          offer_setting_({ setting::panning, m.track_id }, m.value);
      },
      [this](v1::track::mute m) {
          offer_setting_({ setting::mute, m.track_id }, m.value != 0);
      },
      [this](v1::track::solo m) {
          offer_setting_({ setting::solo, m.track_id }, m.value != 0);
      },
      [this](v1::track::premute m) {
          offer_setting_({ setting::premute, m.track_id }, m.value != 0);
      });
}

} // namespace zan::osc_api
