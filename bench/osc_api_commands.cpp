// A "/zan/v1/track/gain" datagram through the remote-control service's
// datagram handler (decoding, routing, building the action, queueing it in
// the store) against a bare dispatch of the same ready-made action. The ratio
// is the cost of decoding and routing. Each datagram of a batch names a
// track of its own: values for one track would be coalesced while the store
// has not taken the first, and never reach it.
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "lib/flux/event_loop.hpp"
#include "lib/flux/state.hpp"
#include "lib/flux/store.hpp"
#include "model/arrangement/overloaded.hpp"
#include "net/osc.hpp"
#include "osc_api/service.hpp"
#include "tests/support/io_thread.hpp"

#include <benchmark/benchmark.h>

#include <boost/asio/buffers_iterator.hpp>

#include <string>
#include <variant>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan;
namespace v1 = osc_api_spec::zan::v1;

const auto track = util::uuid::from_string("0f8fad5b-d9cb-469f-a165-70867728950e");
constexpr int per_iteration = 1000;

struct remote_model
{
    model::arrangement arrangement;
    model::playback_params params;
};
using remote_action =
  std::variant<model::arrangement_action, model::playback_params_action, model::messenger_action>;

remote_model reduce(remote_model m, remote_action const& action)
{
    std::visit(model::overloaded{ [&](model::arrangement_action const& a) {
                                     m.arrangement = model::update(std::move(m.arrangement), a);
                                 },
                                  [&](model::playback_params_action const& p) {
                                      m.params = model::update(std::move(m.params), p);
                                  },
                                  // The user's messages are not what is timed here.
                                  [](model::messenger_action const&) {} },
               action);
    return m;
}

// A player that stands still.
class idle_player final : public osc_api::player_surface
{
  public:
    void play(bool) override {}
    void stop() override {}
    void pause() override {}
    double next() const override { return 0; }
    double prev() const override { return 0; }
    void move(double) override {}
    flux::reader<bool> playing() const override { return flux::make_constant(false); }
    flux::reader<double> position() const override { return flux::make_constant(0.0); }
    flux::reader<std::uint64_t> item_index() const override
    {
        return flux::make_constant(std::uint64_t{ 0 });
    }
    flux::reader<model::arrangement> arrangement() const override
    {
        return flux::make_constant(model::arrangement{});
    }
    flux::reader<model::timeline_state> timeline_state() const override
    {
        return flux::make_constant(model::timeline_state{});
    }
};

struct fixture
{
    test::io_thread io;
    flux::manual_event_loop loop;
    flux::store<remote_action, remote_model> store{ remote_model{}, reduce, loop };
    idle_player player;
    flux::state<model::osc_settings> settings{ model::osc_settings{ 0, 9, {} } };
    osc_api::service service{ io.context, player, store.get_context(), settings };

    ~fixture() { service.stop(); }

    // The queued actions are reduced outside the timed part.
    void drain(benchmark::State& state)
    {
        state.PauseTiming();
        store.step();
        state.ResumeTiming();
    }
};

std::string gain_datagram(util::uuid id)
{
    boost::asio::streambuf buffer;
    net::osc::sender(v1::track::gain{ id, 0.5f })(buffer);
    auto data = buffer.data();
    return { boost::asio::buffers_begin(data), boost::asio::buffers_end(data) };
}

void gain_datagram_through_the_service(benchmark::State& state)
{
    fixture f;
    auto receive = f.service.make_receiver_();
    std::vector<std::string> datagrams;
    for (int i = 0; i < per_iteration; ++i)
        datagrams.push_back(gain_datagram({ { track.words[0], track.words[1] + i } }));
    boost::asio::streambuf buffer;
    for (auto _ : state) {
        for (auto const& bytes : datagrams) {
            buffer.sputn(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            receive(buffer);
            buffer.consume(buffer.size());
        }
        f.drain(state);
    }
    state.SetItemsProcessed(state.iterations() * per_iteration);
}
BENCHMARK(gain_datagram_through_the_service)->Apply(bench::fastest_of_five);

void bare_dispatch_of_the_gain_action(benchmark::State& state)
{
    fixture f;
    const model::arrangement_action action{ model::track_edit{
      model::track_id{ track }, model::change_gain_action{ 0.5f } } };
    for (auto _ : state) {
        for (int i = 0; i < per_iteration; ++i)
            f.store.dispatch(action);
        f.drain(state);
    }
    state.SetItemsProcessed(state.iterations() * per_iteration);
}
BENCHMARK(bare_dispatch_of_the_gain_action)->Apply(bench::fastest_of_five);

} // namespace
