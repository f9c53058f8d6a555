// Cost of the section-graph layouts that the graph views run on every 8 ms
// tick, for one component of 10, 50 and 200 sections from a fixed scatter.
// Figures that matter: force_iterate's "of_tick" (one call as a fraction of
// the tick), force_pass against baseline_pair_loop (one pass against a bare
// all-pairs inverse-square loop, printed as its pair_loop_ratio) and gursoy_atun against
// baseline_boost_gursoy_atun (the same 10,000 steps on Boost's own graph).
#include "bench/support/file_scope.hpp"
#include "bench/support/thread_seconds.hpp"
#include "model/graph/force_directed_layout.hpp"
#include "model/graph/graph_components.hpp"
#include "model/graph/graph_info.hpp"
#include "model/graph/gursoy_atun_layout.hpp"
#include "model/graph/section_graph.hpp"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/gursoy_atun_layout.hpp>
#include <boost/graph/topology.hpp>
#include <boost/random/mersenne_twister.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan::model;
namespace persist = zan::persist;

constexpr int gursoy_atun_steps = 10'000;

struct fixture
{
    section_graph graph;
    form f;
    std::vector<section_id> ids;
    layout_positions scatter;
};

// Sections in a chain, every third also leading three ahead: one component.
fixture build(int count)
{
    auto engine = zan::util::random_engine{};
    auto sections = persist::table<section>{};
    auto fx = fixture{};
    for (int i = 0; i < count; ++i) {
        auto s = section{};
        s.id = section_id::generate(engine);
        s.duration = 4.0;
        sections = sections.insert(s);
        fx.ids.push_back(s.id);
    }
    for (int i = 0; i + 1 < count; ++i) {
        fx.f.transition_probabilities =
          fx.f.transition_probabilities.set({ fx.ids[i], fx.ids[i + 1] }, 0.5f + 0.1f * (i % 5));
        if (i % 3 == 0 && i + 3 < count)
            fx.f.transition_probabilities =
              fx.f.transition_probabilities.set({ fx.ids[i], fx.ids[i + 3] }, 0.3f);
    }
    fx.graph = make_graph(sections, 120.0, fx.f);
    fx.scatter = random_layout(fx.graph, 1000.0, 1000.0, [] { return std::uint32_t{ 42 }; });
    return fx;
}

force_layout_args make_args(fixture const& fx, force_layout_params params = {})
{
    auto const info = make_graph_info(fx.graph);
    auto order = persist::flex_vector<section_id>{ fx.ids.begin(), fx.ids.end() };
    return { fx.graph,
             params,
             info,
             get_min_section_order_index(order, info.components),
             make_per_component_map(info.components.component),
             fx.f.transition_probabilities };
}

// One call as a view makes it: its held state moved in and the result moved
// back, so the positions' buffer is reused (here refilled from the scatter).
void call_from(force_layout_state& held,
               force_layout_state const& start,
               force_layout_args const& args)
{
    held.positions.assign(start.positions.begin(), start.positions.end());
    held.converged = start.converged;
    held = force_layout_iterate(std::move(held), args);
    benchmark::DoNotOptimize(held.positions.data());
}

void force_iterate(benchmark::State& state)
{
    auto const fx = build(static_cast<int>(state.range(0)));
    auto const args = make_args(fx);
    auto const start = to_force_layout_state({ fx.scatter, false }, args);
    auto held = start;
    for (auto _ : state)
        call_from(held, start, args);
    state.counters["of_tick"] = benchmark::Counter(
      0.008, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(force_iterate)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// A bare all-pairs inverse-square loop over the scatter: the least one pass
// of forces can cost.
void pair_loop(std::vector<point_t> const& points, std::vector<point_t>& displacement)
{
    std::fill(displacement.begin(), displacement.end(), point_t{});
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (std::size_t j = i + 1; j < points.size(); ++j) {
            auto const dx = points[j].x - points[i].x;
            auto const dy = points[j].y - points[i].y;
            auto const h = dx * dx + dy * dy;
            auto const f = 1000.0 / (h * std::sqrt(h));
            displacement[j].x += dx * f;
            displacement[j].y += dy * f;
            displacement[i].x -= dx * f;
            displacement[i].y -= dy * f;
        }
    }
    benchmark::DoNotOptimize(displacement.data());
}

std::vector<point_t> scatter_points(fixture const& fx)
{
    auto points = std::vector<point_t>{};
    for (auto const& [id, p] : fx.scatter)
        points.push_back(p);
    return points;
}

// Seconds of one pair loop, the fastest of a few batches.
double pair_loop_seconds(fixture const& fx)
{
    auto const points = scatter_points(fx);
    auto displacement = std::vector<point_t>(points.size());
    auto best = 1e9;
    for (int batch = 0; batch < 5; ++batch) {
        constexpr int rounds = 2000;
        auto const start = zan::bench::thread_seconds();
        for (int i = 0; i < rounds; ++i)
            pair_loop(points, displacement);
        best = std::min(best, (zan::bench::thread_seconds() - start) / rounds);
    }
    return best;
}

// A cold layout computes the forces of one pass and stops; pair_loop_ratio
// sets it against the bare loop measured in the same run (goal at most 3).
void force_pass(benchmark::State& state)
{
    auto const fx = build(static_cast<int>(state.range(0)));
    auto params = force_layout_params{};
    params.coolingTemp = 0.0;
    auto const args = make_args(fx, params);
    auto const start = to_force_layout_state({ fx.scatter, false }, args);
    auto const baseline = pair_loop_seconds(fx);
    auto held = start;
    for (auto _ : state)
        call_from(held, start, args);
    state.counters["pair_loop_ratio"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * baseline,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(force_pass)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void baseline_pair_loop(benchmark::State& state)
{
    auto const fx = build(static_cast<int>(state.range(0)));
    auto const points = scatter_points(fx);
    auto displacement = std::vector<point_t>(points.size());
    for (auto _ : state)
        pair_loop(points, displacement);
}
BENCHMARK(baseline_pair_loop)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

gursoy_atun_args gursoy_args(fixture const& fx)
{
    return { fx.graph, 500.0, 1000.0, 1000.0, gursoy_atun_steps };
}

void gursoy_atun(benchmark::State& state)
{
    auto const fx = build(static_cast<int>(state.range(0)));
    auto const args = gursoy_args(fx);
    for (auto _ : state)
        benchmark::DoNotOptimize(gursoy_atun_layout_iterate({}, args));
}
BENCHMARK(gursoy_atun)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void baseline_boost_gursoy_atun(benchmark::State& state)
{
    using graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
    using topology = boost::circle_topology<boost::random::mt19937>;
    auto const fx = build(static_cast<int>(state.range(0)));
    auto g = graph(fx.graph.sections.size());
    for (auto const& [from, targets] : fx.graph.edges.out)
        for (auto const& to : targets)
            boost::add_edge(fx.graph.sections.at(from).order, fx.graph.sections.at(to).order, g);
    auto const n = static_cast<double>(boost::num_vertices(g));
    for (auto _ : state) {
        auto const space = topology{ 500.0 };
        auto points = std::vector<topology::point_type>(boost::num_vertices(g));
        boost::gursoy_atun_layout(
          g, space, points.data(), gursoy_atun_steps, std::sqrt(n), 1.0, 0.8, 0.2);
        benchmark::DoNotOptimize(points.data());
    }
}
BENCHMARK(baseline_boost_gursoy_atun)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
