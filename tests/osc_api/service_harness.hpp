/*
 * Runs an OSC service over real UDP sockets with a fake player, while the test thread stands in
 * for the GUI thread. A datagram received on the I/O thread comes over as a closure posted to
 * gui_loop or an action dispatched to the store, and either one is noted in arrivals. The
 * harness's send() waits for that note, and step() then runs the closures, reduces the actions and
 * hands the new arrangement to the player. A test therefore calls start(), sends, steps, and only
 * then looks at the store or the recorded calls.
 */
#pragma once

#include "lib/flux/commit.hpp"
#include "lib/flux/event_loop.hpp"
#include "lib/flux/state.hpp"
#include "lib/flux/store.hpp"
#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/overloaded.hpp"
#include "model/editor/playback_params.hpp"
#include "net/osc.hpp"
#include "net/udp_client.hpp"
#include "net/udp_server.hpp"
#include "osc_api/service.hpp"

#include "tests/support/datagram_inbox.hpp"
#include "tests/support/io_thread.hpp"

#include <boost/asio/ip/udp.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace zan::osc_api::test {

namespace asio = boost::asio;

inline const auto loopback = asio::ip::address_v4::loopback();

// A status datagram's value.
inline osc_api_spec::zan::v1::status decode_status(const std::string& datagram)
{
    zan::osc::message msg{ datagram.data(), datagram.size() };
    // A wrong address marks the test as failed, but decoding still goes on.
    EXPECT_EQ(msg.address(), "/zan/v1/status");
    return net::osc::detail::read_action<osc_api_spec::zan::v1::status>(msg);
}

// A port nothing is bound to at the moment.
inline unsigned short free_udp_port()
{
    asio::io_context context;
    // Port 0 lets the system choose. The socket closes on return, so another program may take the
    // port before the caller binds it.
    asio::ip::udp::socket probe{ context, { asio::ip::address_v4::any(), 0 } };
    return probe.local_endpoint().port();
}

// Counts what reaches the GUI thread from other threads, for the test thread
// to wait on: closures posted to the loop and actions dispatched.
class arrivals
{
  public:
    // The count changes under the mutex, so a waiter can't miss it between checking the count and
    // falling asleep.
    void note()
    {
        std::lock_guard lock{ mutex_ };
        ++count_;
        changed_.notify_all();
    }
    // The total never goes back to zero: read it before causing an arrival, then wait for that
    // value plus one.
    int count() const
    {
        std::lock_guard lock{ mutex_ };
        return count_;
    }
    // By default waits as long as only a lost datagram takes, however loaded
    // the machine.
    bool reach(int n, std::chrono::milliseconds within = std::chrono::minutes{ 2 })
    {
        std::unique_lock lock{ mutex_ };
        // Returns at once if the count is already there, so an arrival before the call isn't lost;
        // false means the time ran out.
        return changed_.wait_for(lock, within, [&] { return count_ >= n; });
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// The GUI thread's loop, stepped by the test thread.
class gui_loop final : public flux::event_loop
{
  public:
    explicit gui_loop(arrivals& seen)
      : seen_{ seen }
    {
    }
    void post(std::function<void()> task) override
    {
        bool foreign = !inner.in_loop_thread();
        // Raised before the closure is queued: it could run at once on the loop's thread, and
        // lowering the unsigned count first would wrap it below zero.
        ++waiting_;
        inner.post([this, task = std::move(task)] {
            --waiting_;
            task();
        });
        // Noted only after queueing, so a test thread woken by it finds the closure in the loop.
        if (foreign)
            seen_.note();
    }
    bool in_loop_thread() const override { return inner.in_loop_thread(); }

    // Any thread: the closures posted and not run yet.
    std::size_t waiting() const { return waiting_; }

    flux::manual_event_loop inner;

  private:
    // Not owned: the arrivals object must outlive the loop, which is why the harness declares it
    // first.
    arrivals& seen_;
    std::atomic<std::size_t> waiting_{ 0 };
};

// Equality includes the thread, so an expected call must also name the thread it should come from.
struct call
{
    std::string what;
    std::thread::id thread;
    friend bool operator==(const call&, const call&) = default;
};

// GoogleTest finds this by argument type and uses it in failure texts. The thread is judged
// against the one that is printing.
inline void PrintTo(const call& c, std::ostream* out)
{
    *out << c.what << (c.thread == std::this_thread::get_id() ? " (test thread)" : " (other)");
}

// Records every call with its thread; its readers are states the test sets.
class fake_player final : public player_surface
{
  public:
    void play(bool reset) override { record(reset ? "play reset" : "play"); }
    void stop() override { record("stop"); }
    void pause() override { record("pause"); }
    // Const in the interface yet recorded, which is why the mutex and the list of calls are
    // mutable.
    double next() const override
    {
        record("next");
        return next_time;
    }
    double prev() const override
    {
        record("prev");
        return prev_time;
    }
    void move(double seconds) override { record(fmt::format("move {}", seconds)); }

    flux::reader<bool> playing() const override { return playing_state; }
    flux::reader<double> position() const override { return position_state; }
    flux::reader<std::uint64_t> item_index() const override { return index_state; }
    flux::reader<model::arrangement> arrangement() const override { return arrangement_state; }
    flux::reader<model::timeline_state> timeline_state() const override { return timeline; }

    // Call this after set() on the states below; it commits all five together.
    void commit()
    {
        flux::commit(playing_state, position_state, index_state, arrangement_state, timeline);
    }

    // Empties the record, so each call returns just what came since the one before.
    std::vector<call> take_calls()
    {
        std::lock_guard lock{ mutex_ };
        return std::exchange(calls_, {});
    }

    flux::state<bool> playing_state{ false };
    flux::state<double> position_state{ 0.0 };
    flux::state<std::uint64_t> index_state{ 0 };
    flux::state<model::arrangement> arrangement_state;
    flux::state<model::timeline_state> timeline;
    double next_time = 0.0;
    double prev_time = 0.0;

  private:
    void record(std::string what) const
    {
        std::lock_guard lock{ mutex_ };
        calls_.push_back({ std::move(what), std::this_thread::get_id() });
    }

    mutable std::mutex mutex_;
    mutable std::vector<call> calls_;
};

struct remote_model
{
    model::arrangement arrangement;
    model::playback_params params;
    // The user's messages, as the messenger keeps them: one per id.
    std::vector<model::message> messages;
};

using remote_action =
  std::variant<model::arrangement_action, model::playback_params_action, model::messenger_action>;

// Applies an action to the part of the model it belongs to and leaves the others as they were.
inline remote_model reduce(remote_model m, remote_action action)
{
    auto without = [&](const std::string& id) {
        std::erase_if(m.messages, [&](const model::message& shown) { return shown.id == id; });
    };
    std::visit(model::overloaded{
                 [&](model::arrangement_action const& a) {
                     m.arrangement = model::update(std::move(m.arrangement), a);
                 },
                 [&](model::playback_params_action const& p) {
                     m.params = model::update(std::move(m.params), p);
                 },
                 [&](model::messenger_action const& a) {
                     if (auto const* shown = std::get_if<model::message>(&a)) {
                         // Removing the old message first keeps one per id: showing id "a" twice
                         // leaves one entry, the newer, at the end. A dismissal of an unknown id
                         // changes nothing.
                         without(shown->id);
                         m.messages.push_back(*shown);
                     } else if (auto const* gone =
                                  std::get_if<model::dismiss_message_by_id_action>(&a)) {
                         without(gone->id);
                     }
                 },
               },
               action);
    return m;
}

// A service over a store of an arrangement with its playback parameters, a
// fake player and settings states, with the I/O context on its own thread and
// the test thread as the GUI thread. Statuses go to `statuses`.
class service_harness
{
  public:
    // A given port is used even if it is taken, which lets a test provoke a failed bind. The
    // service itself isn't created until start().
    explicit service_harness(remote_model initial = {},
                             std::optional<unsigned short> recv_port = std::nullopt)
      : store{ std::move(initial), reduce, loop }
    {
        status_server.run(statuses.handler());
        player.arrangement_state.set(store->arrangement);
        player.commit();
        // The status server's own port becomes the send port, so the service's statuses come back
        // to the inbox.
        settings.set({ recv_port.value_or(free_udp_port()), status_server.bound_port(), loopback });
        flux::commit(settings);
    }

    ~service_harness()
    {
        // Runs before any member is destroyed. This matters because mutex_ and dispatches_, which
        // record_dispatch() uses, go before remote does. Without a start() there is nothing to
        // stop.
        if (remote)
            remote->stop();
    }

    // The service is given the settings state itself, so later changes through change_settings()
    // reach it.
    void start() { remote.emplace(io.context, player, make_context(), settings); }

    service::context_type make_context()
    {
        // Noted once queued, so the store's next step finds the action.
        return service::context_type{ [this](auto action) {
                                         // Described before the move below, which may leave the
                                         // action emptied.
                                         auto what = describe(action);
                                         auto done = store.dispatch(std::move(action));
                                         record_dispatch(std::move(what));
                                         return done;
                                     },
                                      loop };
    }

    // One step of the GUI thread: posted closures, the store's actions, and
    // the player's readers following the store's arrangement.
    void step()
    {
        // Closures run first, so that actions they dispatch can be reduced by the store in this
        // same step.
        loop.inner.run();
        store.step();
        player.arrangement_state.set(store->arrangement);
        player.commit();
    }

    unsigned short recv_port() const { return settings->recv_port; }

    void change_settings(const std::function<void(model::osc_settings&)>& edit)
    {
        // Edits a copy of the current settings, so fields the edit doesn't touch keep their
        // values.
        auto next = settings.get();
        edit(next);
        settings.set(next);
        flux::commit(settings);
    }

    // Sends a datagram to the receive port and waits until it arrived.
    void send(std::function<void(asio::streambuf&)> filler)
    {
        // Read before sending, or a quick arrival would already be in the count: with 4 seen so
        // far, the wait is for 5. An arrival from earlier traffic also satisfies it.
        auto before = seen.count();
        {
            net::udp_client client{ io.context, loopback, recv_port() };
            client.send(loopback, recv_port(), std::move(filler));
        }
        if (!seen.reach(before + 1))
            ADD_FAILURE() << "the datagram reached neither the GUI loop nor the store";
    }

    // The arguments go into a shell command as they are, so the caller does the quoting. A
    // non-zero exit throws, while a datagram that never arrives only marks the test as failed.
    void send_with_oscsend(const std::string& args)
    {
        auto before = seen.count();
        auto command = fmt::format("oscsend 127.0.0.1 {} {}", recv_port(), args);
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error{ "failed: " + command };
        if (!seen.reach(before + 1))
            ADD_FAILURE() << "oscsend's datagram reached neither the GUI loop nor the store";
    }

    std::vector<call> take_dispatches()
    {
        std::lock_guard lock{ mutex_ };
        return std::exchange(dispatches_, {});
    }

    // The order of these members matters: the loop refers to seen, the store to the loop, and the
    // status server to the I/O context, so each must be built after what it uses.
    arrivals seen;
    gui_loop loop{ seen };
    flux::store<remote_action, remote_model> store;
    fake_player player;
    flux::state<model::osc_settings> settings;
    ::zan::test::io_thread io;
    ::zan::test::datagram_inbox statuses;
    net::udp_server status_server{ io.context, std::nullopt, 0, loopback };
    std::optional<service> remote;

  private:
    // The number is the alternative's position in its variant, so the first arrangement action
    // reads "arrangement action 0". Reordering the alternatives changes these texts.
    template<typename Action>
    static std::string describe(const Action& action)
    {
        if constexpr (std::is_same_v<Action, model::arrangement_action>)
            return fmt::format("arrangement action {}", action.index());
        else if constexpr (std::is_same_v<Action, model::messenger_action>)
            return fmt::format("messenger action {}", action.index());
        else
            return fmt::format("playback action {}", action.index());
    }

    void record_dispatch(std::string what)
    {
        {
            // Released before the arrival is noted, so a woken test can take the dispatches
            // without waiting for this lock.
            std::lock_guard lock{ mutex_ };
            dispatches_.push_back({ std::move(what), std::this_thread::get_id() });
        }
        if (!loop.in_loop_thread())
            seen.note();
    }

    std::mutex mutex_;
    std::vector<call> dispatches_;
};

} // namespace zan::osc_api::test
