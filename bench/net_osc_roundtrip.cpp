// Round trip of one OSC command through our transport and codec (client with
// a sender, server with a receiver that decodes it and answers with an encoded
// status), against a bare UDP echo of the same bytes on plain Asio sockets.
#include "bench/support/file_scope.hpp"
#include "net/osc.hpp"
#include "net/udp_client.hpp"
#include "net/udp_server.hpp"
#include "tests/support/io_thread.hpp"
#include "tests/support/osc_messages.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <functional>
#include <string>
#include <thread>

namespace ZAN_BENCH_FILE {

namespace asio = boost::asio;
namespace api = osc_test_api::zan::v1;
using asio::ip::udp;
using namespace zan::net;

const auto loopback = asio::ip::address_v4::loopback();
const auto track_id = zan::util::uuid::from_string("0f8fad5b-d9cb-469f-a165-70867728950e");

using zan::test::io_thread;

void osc_command_and_reply(benchmark::State& state)
{
    io_thread io;
    asio::io_context local;
    udp::socket replies{ local, udp::endpoint{ loopback, 0 } };
    auto reply_port = replies.local_endpoint().port();
    udp_client answering{ io.context, loopback, reply_port };
    udp_server server{ io.context, std::nullopt, 0, loopback };
    server.run(osc::receiver([&](api::track::gain g) {
        api::status status{ 1, g.value, 0, 0, g.track_id, {}, "Intro", "" };
        answering.send(loopback, reply_port, osc::sender(status));
    }));
    udp_client client{ io.context, loopback, server.bound_port() };

    std::array<char, 4096> buffer;
    float value = 0;
    for (auto _ : state) {
        client.send(
          loopback, server.bound_port(), osc::sender(api::track::gain{ track_id, value }));
        auto n = replies.receive(asio::buffer(buffer));
        benchmark::DoNotOptimize(n);
        value += 1.0f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(osc_command_and_reply)->UseRealTime();

void bare_udp_echo(benchmark::State& state)
{
    // Its own context, stopped at the end so no echo handler outlives the
    // locals it refers to.
    asio::io_context echo_context;
    udp::socket echo{ echo_context, udp::endpoint{ loopback, 0 } };
    std::array<char, 4096> echo_buffer;
    udp::endpoint peer;
    std::function<void()> arm = [&] {
        echo.async_receive_from(
          asio::buffer(echo_buffer), peer, [&](boost::system::error_code ec, std::size_t n) {
              if (ec)
                  return;
              echo.async_send_to(asio::buffer(echo_buffer.data(), n),
                                 peer,
                                 [&](boost::system::error_code, std::size_t) { arm(); });
          });
    };
    arm();
    std::thread runner{ [&] { echo_context.run(); } };

    asio::streambuf command;
    osc::sender(api::track::gain{ track_id, 0.5f })(command);
    asio::io_context local;
    udp::socket socket{ local, udp::endpoint{ loopback, 0 } };
    udp::endpoint to{ loopback, echo.local_endpoint().port() };
    std::array<char, 4096> buffer;
    for (auto _ : state) {
        socket.send_to(command.data(), to);
        auto n = socket.receive(asio::buffer(buffer));
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations());
    echo_context.stop();
    runner.join();
}
BENCHMARK(bare_udp_echo)->UseRealTime();

} // namespace
