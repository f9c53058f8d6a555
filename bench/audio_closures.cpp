// Cost of sending a closure through each of the communicator's queues and
// running it on the other side, against calling the same closure directly.
// Each iteration sends a batch of 64 closures and runs the cycles that carry
// them across. Counter:
//   x_call  time per closure divided by the time of a plain call
#include "audio/communicator.hpp"
#include "bench/support/file_scope.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace ZAN_BENCH_FILE {

using namespace zan::audio;
using clock_type = std::chrono::steady_clock;

constexpr int batch = 64;

// A closure of the size parameter changes have: a pointer, an id and a value.
struct bump
{
    long* target;
    int id;
    double value;
    void operator()() const { *target += id + static_cast<long>(value); }
};

[[gnu::noinline]] void call_through(std::function<void()> const& f)
{
    f();
}

double plain_call_ns()
{
    static const double ns = [] {
        long sink = 0;
        std::function<void()> f = bump{ &sink, 1, 2.0 };
        double best = 1e300;
        for (int r = 0; r < 5; ++r) {
            auto start = clock_type::now();
            for (int i = 0; i < 1'000'000; ++i)
                call_through(f);
            best = std::min(
              best,
              std::chrono::duration<double, std::nano>(clock_type::now() - start).count() / 1e6);
        }
        benchmark::DoNotOptimize(sink);
        return best;
    }();
    return ns;
}

template<class Send, class Cycle>
void across(benchmark::State& st, Send send, Cycle cycle)
{
    communicator c;
    long sink = 0;
    auto start = clock_type::now();
    for (auto _ : st) {
        for (int i = 0; i < batch; ++i)
            send(c, bump{ &sink, i, 1.0 });
        cycle(c);
    }
    auto ns = std::chrono::duration<double, std::nano>(clock_type::now() - start).count() /
              (static_cast<double>(st.iterations()) * batch);
    benchmark::DoNotOptimize(sink);
    st.counters["x_call"] = ns / plain_call_ns();
    st.SetItemsProcessed(st.iterations() * batch);
}

void plain_call(benchmark::State& st)
{
    long sink = 0;
    std::function<void()> f = bump{ &sink, 1, 2.0 };
    for (auto _ : st)
        for (int i = 0; i < batch; ++i)
            call_through(f);
    benchmark::DoNotOptimize(sink);
    st.counters["x_call"] = 1.0;
    st.SetItemsProcessed(st.iterations() * batch);
}

void user_to_rt(benchmark::State& st)
{
    across(
      st,
      [](communicator& c, bump b) { c.user().send_rt(b); },
      [](communicator& c) {
          c.process_user();
          c.process_rt();
      });
}

void rt_to_rt(benchmark::State& st)
{
    across(
      st,
      [](communicator& c, bump b) { c.rt().send_rt(b); },
      [](communicator& c) { c.process_rt(); });
}

void rt_to_async(benchmark::State& st)
{
    across(
      st,
      [](communicator& c, bump b) { c.rt().send_async(b); },
      [](communicator& c) {
          c.process_rt();
          c.process_async();
      });
}

void user_to_async(benchmark::State& st)
{
    across(
      st,
      [](communicator& c, bump b) { c.user().send_async(b); },
      [](communicator& c) { c.process_async(); });
}

void rt_to_user(benchmark::State& st)
{
    across(
      st,
      [](communicator& c, bump b) { c.rt().send_user(b); },
      [](communicator& c) {
          c.process_rt();
          c.process_async();
          c.process_user();
      });
}

BENCHMARK(plain_call);
BENCHMARK(user_to_rt);
BENCHMARK(rt_to_rt);
BENCHMARK(rt_to_async);
BENCHMARK(user_to_async);
BENCHMARK(rt_to_user);

} // namespace
