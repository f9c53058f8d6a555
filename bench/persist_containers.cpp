// Persistent containers against their standard baselines, in the same run:
// compare each persist_* figure with the std_* (or unshared) one beside it.
#include "bench/support/file_scope.hpp"
#include "lib/persist/flex_vector.hpp"
#include "lib/persist/map.hpp"
#include "lib/persist/vector.hpp"

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan::persist;

constexpr int appends = 100000;
constexpr int entries = 10000;

// Into memory the vector already holds, so the baseline does not pay the
// kernel's first touch of fresh pages that the others reuse from the heap.
void std_vector_push_back(benchmark::State& state)
{
    std::vector<float> v;
    v.reserve(appends);
    for (auto _ : state) {
        v.clear();
        for (int i = 0; i < appends; ++i)
            v.push_back(float(i));
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * appends);
}
BENCHMARK(std_vector_push_back);

// Each append makes a new value from the one kept, as a recording publishing
// every sample would: the kept value shares every node with the new one.
void persist_vector_push_back(benchmark::State& state)
{
    for (auto _ : state) {
        vector<float> v;
        for (int i = 0; i < appends; ++i)
            v = v.push_back(float(i));
        benchmark::DoNotOptimize(v.size());
    }
    state.SetItemsProcessed(state.iterations() * appends);
}
BENCHMARK(persist_vector_push_back);

// The same chain on rvalues: the value owns its nodes alone and appends in
// place.
void persist_vector_rvalue_push_back(benchmark::State& state)
{
    for (auto _ : state) {
        vector<float> v;
        for (int i = 0; i < appends; ++i)
            v = std::move(v).push_back(float(i));
        benchmark::DoNotOptimize(v.size());
    }
    state.SetItemsProcessed(state.iterations() * appends);
}
BENCHMARK(persist_vector_rvalue_push_back);

void persist_vector_transient_push_back(benchmark::State& state)
{
    for (auto _ : state) {
        auto t = vector<float>{}.transient();
        for (int i = 0; i < appends; ++i)
            t.push_back(float(i));
        benchmark::DoNotOptimize(t.size());
    }
    state.SetItemsProcessed(state.iterations() * appends);
}
BENCHMARK(persist_vector_transient_push_back);

// Reading a recording as the audio thread does: one pass in order.
void std_vector_sum(benchmark::State& state)
{
    const std::vector<float> v(appends, 0.5f);
    for (auto _ : state) {
        float sum = 0;
        for (float x : v)
            sum += x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * appends);
}
BENCHMARK(std_vector_sum);

void persist_vector_sum(benchmark::State& state)
{
    const std::vector<float> source(appends, 0.5f);
    const vector<float> v(source.begin(), source.end());
    for (auto _ : state) {
        float sum = 0;
        for (float x : v)
            sum += x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * appends);
}
BENCHMARK(persist_vector_sum);

std::map<int, double> std_map_of(int n)
{
    std::map<int, double> m;
    for (int i = 0; i < n; ++i)
        m[i * 7] = i;
    return m;
}

map<int, double> persist_map_of(int n)
{
    auto t = map<int, double>{}.transient();
    for (int i = 0; i < n; ++i)
        t.set(i * 7, i);
    return t.persistent();
}

// The baseline: a snapshot of a standard map is a full copy before the change.
void std_map_copy_and_update_one(benchmark::State& state)
{
    const auto m = std_map_of(entries);
    int k = 0;
    for (auto _ : state) {
        auto copy = m;
        copy[(k++ % entries) * 7] += 1;
        benchmark::DoNotOptimize(copy.size());
    }
}
BENCHMARK(std_map_copy_and_update_one);

void persist_map_update_one(benchmark::State& state)
{
    const auto m = persist_map_of(entries);
    int k = 0;
    for (auto _ : state) {
        auto next = m.update((k++ % entries) * 7, [](double v) { return v + 1; });
        benchmark::DoNotOptimize(next.size());
    }
}
BENCHMARK(persist_map_update_one);

void equality_of_unshared_maps(benchmark::State& state)
{
    const auto a = persist_map_of(entries);
    const auto b = persist_map_of(entries);
    for (auto _ : state)
        benchmark::DoNotOptimize(a == b);
}
BENCHMARK(equality_of_unshared_maps);

void equality_of_shared_maps(benchmark::State& state)
{
    const auto a = persist_map_of(entries);
    const auto b = a;
    for (auto _ : state)
        benchmark::DoNotOptimize(a == b);
}
BENCHMARK(equality_of_shared_maps);

// Two versions of one map that differ in one entry share all other nodes.
void equality_of_maps_one_update_apart(benchmark::State& state)
{
    const auto a = persist_map_of(entries);
    const auto b = a.set(7 * (entries / 2), -1.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(a == b);
}
BENCHMARK(equality_of_maps_one_update_apart);

void std_map_build(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(std_map_of(entries).size());
    state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(std_map_build);

void persist_map_transient_build(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(persist_map_of(entries).size());
    state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(persist_map_transient_build);

void equality_of_unshared_vectors(benchmark::State& state)
{
    const auto source = std::vector<float>(appends, 1.0f);
    const vector<float> x(source.begin(), source.end());
    const vector<float> y(source.begin(), source.end());
    for (auto _ : state)
        benchmark::DoNotOptimize(x == y);
}
BENCHMARK(equality_of_unshared_vectors);

void equality_of_shared_vectors(benchmark::State& state)
{
    const auto source = std::vector<float>(appends, 1.0f);
    const vector<float> x(source.begin(), source.end());
    const auto y = x;
    for (auto _ : state)
        benchmark::DoNotOptimize(x == y);
}
BENCHMARK(equality_of_shared_vectors);

void std_vector_insert_middle(benchmark::State& state)
{
    std::vector<int> v(entries, 1);
    for (auto _ : state) {
        auto copy = v;
        copy.insert(copy.begin() + entries / 2, 2);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(std_vector_insert_middle);

void persist_flex_vector_insert_middle(benchmark::State& state)
{
    const std::vector<int> source(entries, 1);
    const flex_vector<int> v(source.begin(), source.end());
    for (auto _ : state) {
        auto next = v.insert(entries / 2, 2);
        benchmark::DoNotOptimize(next.size());
    }
}
BENCHMARK(persist_flex_vector_insert_middle);

} // namespace
