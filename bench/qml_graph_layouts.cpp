// What the layout objects add to the layouts they run, for one component of
// 200 sections from a fixed scatter, against baselines timed in the same run.
// tick_ratio (goal at most 1.1): a force-directed tick through the object
// against as many bare force_layout_iterate calls from the same state.
// overrun_calls (goal at most 1.25): how far a tick that its 8 ms budget ends,
// on the real clock, runs past 8 ms, in bare calls. gursoy_atun_ratio (goal
// at most 1.1): a Gursoy-Atun computation through the object against the
// bare gursoy_atun_layout_iterate.
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "lib/flux/state.hpp"
#include "model/graph/force_directed_layout.hpp"
#include "model/graph/graph_components.hpp"
#include "model/graph/graph_info.hpp"
#include "model/graph/gursoy_atun_layout.hpp"
#include "qml/graph/force_directed_section_graph.hpp"
#include "qml/graph/gursoy_atun_graph.hpp"

#include <QCoreApplication>
#include <QTimerEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan;
using clock_type = std::chrono::steady_clock;

template<typename T>
using auto_state = flux::state<T, flux::automatic_tag>;

constexpr int section_count = 200;
constexpr std::uint32_t scatter_seed = 42;
// Strong enough that 200 sections do not settle within a tick.
constexpr double restless_repulsion = 1e6;

// Timers need an application object on this thread.
void ensure_application()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app{ argc, argv };
}

// Sections in a chain, every third also leading three ahead: one component.
struct layout_fixture
{
    auto_state<qml::section_table> sections{ qml::section_table{} };
    auto_state<qml::section_order_t> order{ qml::section_order_t{} };
    auto_state<model::form> form{ model::form{} };
    auto_state<double> bpm{ 120.0 };
    std::vector<model::section_id> ids;

    layout_fixture()
    {
        auto engine = util::random_engine{};
        auto table = qml::section_table{};
        auto f = model::form{};
        for (int i = 0; i < section_count; ++i) {
            auto s = model::section{};
            s.id = model::section_id::generate(engine);
            s.duration = 4.0;
            table = table.insert(s);
            ids.push_back(s.id);
        }
        for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
            f.transition_probabilities =
              f.transition_probabilities.set({ ids[i], ids[i + 1] }, 0.5f + 0.1f * (i % 5));
            if (i % 3 == 0 && i + 3 < ids.size())
                f.transition_probabilities =
                  f.transition_probabilities.set({ ids[i], ids[i + 3] }, 0.3f);
        }
        sections.set(table);
        order.set(qml::section_order_t{ ids.begin(), ids.end() });
        form.set(f);
    }

    void connect(qml::SectionGraph& g) { g.init(sections, order, form, bpm); }
    model::section_graph graph() const
    {
        return model::make_graph(sections.get(), bpm.get(), form.get());
    }

    model::force_layout_args force_args(model::force_layout_params params) const
    {
        auto const g = graph();
        auto const info = model::make_graph_info(g);
        return { g,
                 params,
                 info,
                 model::get_min_section_order_index(order.get(), info.components),
                 model::make_per_component_map(info.components.component),
                 form.get().transition_probabilities };
    }
};

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The tick through the object, with a clock that ends it after
// `calls_per_measured_tick` calls, against the same calls made bare.
constexpr int calls_per_measured_tick = 20;

void force_tick(benchmark::State& st)
{
    ensure_application();
    layout_fixture fx;
    qml::force_directed_section_graph g;
    g.setRepulsion(restless_repulsion);
    g.set_seed_source([] { return scatter_seed; });
    int reads = 0;
    g.set_clock([&] {
        ++reads;
        return reads <= calls_per_measured_tick ? std::chrono::nanoseconds{ 0 }
                                                : std::chrono::nanoseconds{ 9'000'000 };
    });
    fx.connect(g);

    auto params = model::force_layout_params{};
    params.repulsion = restless_repulsion;
    auto const args = fx.force_args(params);
    auto const scatter =
      model::random_layout(fx.graph(), 1000.0, 1000.0, [] { return scatter_seed; });

    auto best_tick = 1e300;
    auto best_bare = 1e300;
    auto calls = 0;
    for (auto _ : st) {
        st.PauseTiming();
        g.randomize();
        reads = 0;
        st.ResumeTiming();
        auto const start = clock_type::now();
        QTimerEvent event{ 1 };
        QCoreApplication::sendEvent(&g, &event);
        best_tick = std::min(best_tick, seconds_since(start));
        st.PauseTiming();
        // A tick reads the clock once at its start and once after every call.
        calls = reads - 1;
        auto const bare_start = clock_type::now();
        auto state = model::to_force_layout_state({ scatter, false }, args);
        for (int i = 0; i < calls && !state.converged; ++i)
            state = model::force_layout_iterate(std::move(state), args);
        benchmark::DoNotOptimize(state);
        best_bare = std::min(best_bare, seconds_since(bare_start));
        st.ResumeTiming();
    }
    st.counters["tick_ratio"] = best_tick / best_bare;
    if (calls != calls_per_measured_tick)
        st.SkipWithError("the tick did not make the calls it was measured against");
    st.counters["calls"] = calls;
}
BENCHMARK(force_tick)->Iterations(5)->Apply(zan::bench::fastest_of_five);

// A tick that the real clock's budget ends: its overrun past 8 ms, in bare
// calls.
void force_tick_budget(benchmark::State& st)
{
    ensure_application();
    layout_fixture fx;
    qml::force_directed_section_graph g;
    g.setRepulsion(restless_repulsion);
    g.set_seed_source([] { return scatter_seed; });
    fx.connect(g);

    auto params = model::force_layout_params{};
    params.repulsion = restless_repulsion;
    auto const args = fx.force_args(params);
    auto const start_state = model::to_force_layout_state(
      { model::random_layout(fx.graph(), 1000.0, 1000.0, [] { return scatter_seed; }), false },
      args);
    auto const bare_call = zan::bench::fastest_seconds(
      [&] { return model::force_layout_iterate(start_state, args); }, 20);

    auto worst_overrun = 0.0;
    for (auto _ : st) {
        st.PauseTiming();
        g.randomize();
        st.ResumeTiming();
        auto const start = clock_type::now();
        QTimerEvent event{ 1 };
        QCoreApplication::sendEvent(&g, &event);
        auto const took = seconds_since(start);
        worst_overrun = std::max(worst_overrun, took - 0.008);
    }
    st.counters["overrun_calls"] = worst_overrun / bare_call;
    st.counters["call_ms"] = bare_call * 1e3;
}
BENCHMARK(force_tick_budget)->Iterations(5)->Apply(zan::bench::fastest_of_five);

// One recomputation through the bound object (a new seed) against the bare
// computation of the same arguments.
void gursoy_atun_recompute(benchmark::State& st)
{
    ensure_application();
    layout_fixture fx;
    qml::gursoy_atun_graph g;
    std::uint32_t next_seed = 1;
    g.set_seed_source([&] { return next_seed++; });
    fx.connect(g);

    auto args = model::gursoy_atun_args{ fx.graph(), 500.0, 1000.0, 1000.0, 10000 };
    for (auto _ : st)
        g.randomize();
    auto const through = zan::bench::fastest_seconds(
      [&] {
          g.randomize();
          return 0;
      },
      3);
    auto const bare = zan::bench::fastest_seconds(
      [&] {
          args.seed = next_seed++;
          return model::gursoy_atun_layout_iterate({}, args);
      },
      3);
    st.counters["gursoy_atun_ratio"] = through / bare;
}
BENCHMARK(gursoy_atun_recompute)->Iterations(3)->Apply(zan::bench::fastest_of_five);

} // namespace
