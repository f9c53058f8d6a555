// What a remote peer's flood costs the built application's window: the
// composer started on an Xvfb display with its remote control on a loopback
// port, its event loop probed from inside (bench/programs/window_driver.cpp)
// while the benchmark sends it `/zan/v1/timeline/add` for sections the
// document does not have, each add naming a section of its own.
//   stall_ms (goal under 100): the longest the window's event loop did not
//       run, from the first datagram sent to 8 s after; the run that sends
//       nothing is the window's own figure.
//   log_lines (goal: the same for any number of adds): the lines the
//       application logged over that span.
//   received: the adds the application told of, logged or counted in the
//       network warnings' summary lines; sent the adds sent.
// The adds go out 50 at a time with a millisecond between, so that the
// loopback socket's buffer holds them all.
#include "bench/support/file_scope.hpp"
#include "bench/support/window_program.hpp"
#include "model/app/settings.hpp"
#include "net/osc.hpp"
#include "osc_api/api.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/streambuf.hpp>

#include <QDir>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace ZAN_BENCH_FILE {

using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace v1 = osc_api_spec::zan::v1;
using zan::bench::window_program;

constexpr int adds_per_batch = 50;
constexpr char const* probe_span = "probe 8";

unsigned short free_udp_port()
{
    asio::io_context io;
    asio::ip::udp::socket s{ io, { asio::ip::make_address("127.0.0.1"), 0 } };
    return s.local_endpoint().port();
}

// The composer's settings in a fresh home: its remote control on `port`.
void write_remote_settings(QString const& home, unsigned short port)
{
    auto const folder =
      std::filesystem::path{ home.toStdString() } / ".config" / "zantor" / "composer";
    std::filesystem::create_directories(folder);
    zan::model::settings settings;
    settings.osc.recv_port = port;
    zan::model::save_json(folder / "settings.json", settings);
}

void send_adds(unsigned short port, int adds)
{
    asio::io_context io;
    asio::ip::udp::socket socket{ io, { asio::ip::make_address("127.0.0.1"), 0 } };
    asio::ip::udp::endpoint const to{ asio::ip::make_address("127.0.0.1"), port };
    for (int i = 0; i < adds; ++i) {
        asio::streambuf datagram;
        zan::net::osc::sender(v1::timeline::add{
          zan::util::uuid{ { 0x5eedu, static_cast<std::uint64_t>(i) } } })(datagram);
        socket.send_to(datagram.data(), to);
        if ((i + 1) % adds_per_batch == 0)
            std::this_thread::sleep_for(1ms);
    }
}

// The adds the output tells of: each logged refusal, and the counts of the
// summary lines of warnings that were not logged.
double adds_told(std::string const& output)
{
    double told = 0;
    std::size_t from = 0;
    for (std::size_t end; (end = output.find('\n', from)) != std::string::npos; from = end + 1) {
        auto const line = output.substr(from, end - from);
        if (line.find("no section has the id") != std::string::npos) {
            ++told;
            continue;
        }
        constexpr std::string_view summary = " more warnings about network input were not logged";
        if (auto const at = line.find(summary); at != std::string::npos) {
            auto const digits = line.find_last_not_of("0123456789", at - 1);
            told += std::stod(line.substr(digits + 1, at - digits - 1));
        }
    }
    return told;
}

void app_remote_adds(benchmark::State& state, int adds)
{
    auto const display = zan::bench::bench_display(state);
    if (!display)
        return;
    for (auto _ : state) {
        auto const port = free_udp_port();
        window_program app{ display->name(),
                            QStringLiteral(ZAN_LAUNCHER),
                            {},
                            QString::fromLatin1(probe_span),
                            [port](QString const& home) { write_remote_settings(home, port); } };
        if (!zan::bench::wait_for_programs(
              { &app }, [&] { return app.report().count("probing_ns") > 0; }, 300s)) {
            state.SkipWithError(
              zan::bench::program_trouble("the window did not start probing", app).c_str());
            return;
        }
        app.read();
        auto const before = app.output().size();
        send_adds(port, adds);
        if (!zan::bench::wait_for_programs(
              { &app }, [&] { return app.report().count("done") > 0; }, 120s)) {
            state.SkipWithError(zan::bench::program_trouble("the probe did not end", app).c_str());
            return;
        }
        app.read();
        auto const during = app.output().substr(before);
        auto const report = app.report();
        state.counters["stall_ms"] = report.at("probe_max_ms");
        state.counters["log_lines"] =
          static_cast<double>(std::count(during.begin(), during.end(), '\n'));
        state.counters["received"] = adds_told(during);
        state.counters["sent"] = adds;
        state.counters["load"] = zan::bench::machine_load();
    }
}

BENCHMARK_CAPTURE(app_remote_adds, none, 0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(app_remote_adds, unknown_1000, 1'000)
  ->Iterations(1)
  ->Unit(benchmark::kSecond)
  ->UseRealTime();
BENCHMARK_CAPTURE(app_remote_adds, unknown_10000, 10'000)
  ->Iterations(1)
  ->Unit(benchmark::kSecond)
  ->UseRealTime();

} // namespace
