// Store throughput and commit cost, each against a plain baseline.
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "bench/support/thread_seconds.hpp"
#include "lib/flux/store.hpp"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan::flux;

struct add
{
    int amount;
};
struct touch
{};
// An action whose reducer does some work of its own, as real ones do: a
// step costs about half a microsecond an action more than the queue's part.
struct work
{
    int amount;
};
using action = std::variant<add, touch, work>;

struct model
{
    int counter = 0;
    std::shared_ptr<const std::array<int, 1000>> values =
      std::make_shared<const std::array<int, 1000>>();
    bool operator==(const model&) const = default;
};

model update(model m, action a)
{
    if (auto p = std::get_if<add>(&a))
        m.counter += p->amount;
    if (auto p = std::get_if<work>(&a)) {
        auto x = static_cast<unsigned>(m.counter);
        for (int i = 0; i < 512; ++i)
            x = x * 1664525u + 1013904223u;
        benchmark::DoNotOptimize(x);
        m.counter += p->amount;
    }
    return m;
}

void reducer_called_directly(benchmark::State& state)
{
    model m;
    for (auto _ : state) {
        m = update(std::move(m), add{ 1 });
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(reducer_called_directly);

void dispatch_and_step_each(benchmark::State& state)
{
    manual_event_loop loop;
    store<action, model> s{ model{}, update, loop };
    for (auto _ : state) {
        s.dispatch(add{ 1 });
        s.step();
    }
    benchmark::DoNotOptimize(s.get().counter);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(dispatch_and_step_each);

void dispatch_1000_then_step(benchmark::State& state)
{
    manual_event_loop loop;
    store<action, model> s{ model{}, update, loop };
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            s.dispatch(add{ 1 });
        s.step();
    }
    benchmark::DoNotOptimize(s.get().counter);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(dispatch_1000_then_step);

// What a commit that changes no derived value cannot beat: compare 1,000
// values with their previous ones.
struct plain_comparison
{
    std::vector<int> before = std::vector<int>(1000);
    std::vector<int> after = std::vector<int>(1000);

    int operator()() const
    {
        int changed = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            benchmark::DoNotOptimize(after[i]);
            changed += before[i] != after[i];
        }
        return changed;
    }
};

void compare_1000_plain(benchmark::State& state)
{
    plain_comparison compare;
    for (auto _ : state)
        benchmark::DoNotOptimize(compare());
}
BENCHMARK(compare_1000_plain);

// Commit of a step whose action leaves the model equal: 1,000 live derived
// readers, nothing to recompute.
void commit_1000_readers_model_unchanged(benchmark::State& state)
{
    manual_event_loop loop;
    store<action, model> s{ model{}, update, loop };
    std::vector<reader<int>> readers;
    for (std::size_t i = 0; i < 1000; ++i)
        readers.push_back(s.map([i](const model& m) { return (*m.values)[i]; }));
    for (auto _ : state) {
        s.dispatch(touch{});
        s.step();
    }
}
BENCHMARK(commit_1000_readers_model_unchanged);

// Commit where the model changed but none of the 1,000 derived values did:
// every reader recomputes and compares, no watcher runs. direct_ratio is
// against the plain comparison loop, measured beside it (goal: within 4x).
void commit_1000_readers_values_unchanged(benchmark::State& state)
{
    manual_event_loop loop;
    store<action, model> s{ model{}, update, loop };
    std::vector<reader<int>> readers;
    int calls = 0;
    for (std::size_t i = 0; i < 1000; ++i) {
        readers.push_back(s.map([i](const model& m) { return (*m.values)[i]; }));
        readers.back().watch([&] { ++calls; });
    }
    plain_comparison compare;
    const double plain = zan::bench::fastest_seconds(compare, 20000);
    zan::bench::report_step(
      state,
      [&] {
          s.dispatch(add{ 1 });
          s.step();
          return s.get().counter;
      },
      plain);
    if (calls != 0)
        state.SkipWithError("a watcher ran");
}
BENCHMARK(commit_1000_readers_values_unchanged)->Apply(zan::bench::fastest_of_five);

// Steps while three other threads dispatch as fast as they can, for two
// seconds: each step takes a bounded share of the backlog and leaves the rest
// as it is, so no step grows with the backlog. The actions' reducer works a
// little, so that the producers keep ahead of the steps, and they hold back
// once 16 steps' worth waits, so that the backlog stays within memory. Only
// steps that found a full step's backlog count. longest_to_median is the longest of them over the
// median one (goal: at most 2); per_step the actions a median step reduced. On a shared machine a
// step's wall time also holds the moments it was preempted, so each step's own processor time is
// taken beside it: cpu_longest_to_median and cpu_p99_to_median tell a step that grows from one that
// waited.
void steps_under_a_producer_flood(benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    // The cap's warning goes to the console, which would time the terminal.
    auto const level = spdlog::get_level();
    spdlog::set_level(spdlog::level::err);
    for (auto _ : state) {
        manual_event_loop loop;
        store<action, model> s{ model{}, update, loop };
        constexpr auto budget = store<action, model>::max_foreign_actions_per_step;
        std::atomic<bool> stop{ false };
        std::atomic<std::int64_t> posted{ 0 };
        std::atomic<std::int64_t> reduced_so_far{ 0 };
        std::vector<std::thread> producers;
        for (int p = 0; p < 3; ++p)
            producers.emplace_back([&] {
                while (!stop.load(std::memory_order_relaxed)) {
                    if (posted.load(std::memory_order_relaxed) -
                          reduced_so_far.load(std::memory_order_relaxed) >=
                        static_cast<std::int64_t>(16 * budget)) {
                        std::this_thread::yield();
                        continue;
                    }
                    s.dispatch(work{ 1 });
                    posted.fetch_add(1, std::memory_order_relaxed);
                }
            });
        std::vector<double> seconds;
        std::vector<double> cpu_seconds;
        std::vector<int> reduced;
        auto const end = clock::now() + std::chrono::seconds{ 2 };
        while (clock::now() < end) {
            auto const before = s.get().counter;
            auto const start = clock::now();
            auto const cpu_start = zan::bench::thread_seconds();
            s.step();
            auto const cpu_took = zan::bench::thread_seconds() - cpu_start;
            auto const took = std::chrono::duration<double>(clock::now() - start).count();
            auto const n = s.get().counter - before;
            reduced_so_far.store(s.get().counter, std::memory_order_relaxed);
            if (n == static_cast<int>(budget)) {
                seconds.push_back(took);
                cpu_seconds.push_back(cpu_took);
                reduced.push_back(n);
            }
        }
        stop = true;
        for (auto& p : producers)
            p.join();
        if (seconds.empty()) {
            state.SkipWithError("the producers never got ahead of the steps");
            break;
        }
        auto const report = [&](std::vector<double>& times, std::string const& prefix) {
            std::sort(times.begin(), times.end());
            auto const median = times[times.size() / 2];
            state.counters[prefix + "longest_to_median"] = times.back() / median;
            // Tells a lone slow step from steps that grow.
            state.counters[prefix + "p99_to_median"] = times[times.size() * 99 / 100] / median;
        };
        report(seconds, "");
        report(cpu_seconds, "cpu_");
        state.counters["per_step"] = reduced[reduced.size() / 2];
        state.counters["steps"] = static_cast<double>(seconds.size());
    }
    spdlog::set_level(level);
}
BENCHMARK(steps_under_a_producer_flood)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
