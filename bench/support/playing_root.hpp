#pragma once

#include "bench/support/fastest_of_five.hpp"
#include "qml/arrangement_object.hpp"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <thread>

// Steps of an application root while it plays on a live device, against the
// same steps of a bare rig.
namespace zan::bench {

// A little over one period of the JACK server of the tests (256 frames at
// 48 kHz): each timed step comes after one, as frames do.
inline constexpr auto device_period = std::chrono::microseconds{ 6000 };

// Frames of a root: the events that arrived, then a step, until `done` holds
// or `bound` passed; whether it holds.
template<typename Root, typename Done>
bool step_root_until(Root& root, Done const& done, std::chrono::seconds bound)
{
    auto const deadline = std::chrono::steady_clock::now() + bound;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        root.step();
    }
    return done();
}

// Starts the root's arrangement playing and gives the seconds of one of its
// steps, each timed after a device period and the events that came in it;
// none, with the benchmark skipped, when it does not play.
template<typename Root>
std::optional<double> playing_root_step_seconds(benchmark::State& st, Root& root)
{
    root.arrangement()->player()->play(false);
    int frames = 0;
    step_root_until(
      root, [&] { return ++frames > 20; }, std::chrono::seconds{ 10 });
    if (!root.arrangement()->player()->playing()) {
        st.SkipWithError("the root does not play on the server");
        return std::nullopt;
    }
    auto const step = [&] {
        root.step();
        return 0;
    };
    report_step(st, step, 1.0);
    st.counters.erase("direct_ratio");
    return paced_seconds(
      step,
      [] {
          std::this_thread::sleep_for(device_period);
          QCoreApplication::processEvents();
      },
      100,
      3);
}

// The same paced steps of a bare rig, which has no events of its own.
template<typename Rig>
double playing_rig_step_seconds(Rig& rig)
{
    return paced_seconds(
      [&] {
          rig.step();
          return 0;
      },
      [] { std::this_thread::sleep_for(device_period); },
      100,
      3);
}

} // namespace zan::bench
