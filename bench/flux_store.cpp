// Store throughput and commit cost, each against a plain baseline.
#include "bench/support/fastest_of_five.hpp"
#include "lib/flux/store.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <variant>
#include <vector>

namespace {

using namespace zan::flux;

struct add
{
    int amount;
};
struct touch
{};
using action = std::variant<add, touch>;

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

} // namespace
