// Cost of the section-graph statistics of a 50-section form, recomputed on
// every change of sections, tempo or form. The baseline is the same searches
// (Dijkstra per start, topological sort, connected and strong components) run
// by Boost.Graph on its own adjacency lists; the figure that matters is the
// ratio of graph_stats to that baseline.
#include "bench/support/file_scope.hpp"
#include "model/graph/graph_info.hpp"
#include "model/graph/section_graph.hpp"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/connected_components.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <boost/graph/strong_components.hpp>
#include <boost/graph/topological_sort.hpp>

#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan::model;
namespace persist = zan::persist;

constexpr int section_count = 50;
constexpr int start_count = 4;

struct form_fixture
{
    persist::table<section> sections;
    form f;
    std::vector<section_id> ids;
};

// Sections in a row, each leading to the next two and, with loops, every fifth
// back to an earlier one; every tenth leads to the end.
form_fixture build_form(bool loops = true)
{
    auto engine = zan::util::random_engine{};
    auto fx = form_fixture{};
    for (int i = 0; i < section_count; ++i) {
        auto s = section{};
        s.id = section_id::generate(engine);
        s.duration = 4.0 + i % 7;
        fx.sections = fx.sections.insert(s);
        fx.ids.push_back(s.id);
    }
    auto transitions = fx.f.transition_probabilities;
    for (int i = 0; i < section_count; ++i) {
        for (int step : { 1, 2 })
            if (i + step < section_count)
                transitions = transitions.set({ fx.ids[i], fx.ids[i + step] }, 1.0f);
        if (loops && i % 5 == 4)
            transitions = transitions.set({ fx.ids[i], fx.ids[i - 3] }, 0.5f);
        if (i % 10 == 9)
            transitions = transitions.set({ fx.ids[i], section_id{} }, 1.0f);
    }
    fx.f.transition_probabilities = transitions;
    for (int i = 0; i < start_count; ++i)
        fx.f.start_probabilities = fx.f.start_probabilities.set(fx.ids[i * 3], 1.0f);
    return fx;
}

void graph_stats(benchmark::State& state)
{
    auto const fx = build_form();
    auto const g = make_graph(fx.sections, 120.0, fx.f);
    for (auto _ : state)
        benchmark::DoNotOptimize(make_graph_info(g));
}
BENCHMARK(graph_stats)->Unit(benchmark::kMicrosecond);

// Without loops the longest path is searched from every start too.
void graph_stats_without_loops(benchmark::State& state)
{
    auto const fx = build_form(false);
    auto const g = make_graph(fx.sections, 120.0, fx.f);
    for (auto _ : state)
        benchmark::DoNotOptimize(make_graph_info(g));
}
BENCHMARK(graph_stats_without_loops)->Unit(benchmark::kMicrosecond);

void make_graph_of_form(benchmark::State& state)
{
    auto const fx = build_form();
    for (auto _ : state)
        benchmark::DoNotOptimize(make_graph(fx.sections, 120.0, fx.f));
}
BENCHMARK(make_graph_of_form)->Unit(benchmark::kMicrosecond);

void baseline_boost_adjacency_list(benchmark::State& state)
{
    using directed = boost::adjacency_list<boost::vecS,
                                           boost::vecS,
                                           boost::directedS,
                                           boost::no_property,
                                           boost::property<boost::edge_weight_t, std::int64_t>>;
    using undirected = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;

    auto const fx = build_form();
    auto const g = make_graph(fx.sections, 120.0, fx.f);
    auto dg = directed(section_count);
    auto ug = undirected(section_count);
    for (auto const& [from, targets] : g.edges.out) {
        for (auto const& to : targets) {
            auto const u = g.sections.at(from).order;
            auto const v = g.sections.at(to).order;
            boost::add_edge(u, v, g.sections.at(to).duration_ms, dg);
            boost::add_edge(u, v, ug);
        }
    }
    auto starts = std::vector<std::size_t>{};
    for (auto const& [id, weight] : g.edges.start_probabilities)
        starts.push_back(g.sections.at(id).order);

    for (auto _ : state) {
        auto distance = std::vector<std::int64_t>(section_count);
        auto predecessor = std::vector<std::size_t>(section_count);
        for (auto s : starts)
            boost::dijkstra_shortest_paths(
              dg, s, boost::predecessor_map(predecessor.data()).distance_map(distance.data()));
        auto order = std::vector<std::size_t>{};
        try {
            boost::topological_sort(dg, std::back_inserter(order));
        } catch (boost::not_a_dag const&) {
        }
        auto component = std::vector<std::size_t>(section_count);
        benchmark::DoNotOptimize(boost::connected_components(ug, component.data()));
        benchmark::DoNotOptimize(boost::strong_components(dg, component.data()));
        benchmark::DoNotOptimize(distance.data());
    }
}
BENCHMARK(baseline_boost_adjacency_list)->Unit(benchmark::kMicrosecond);

} // namespace
