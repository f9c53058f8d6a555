// flex_vector against persist::vector and std::vector in the same run, at
// 1k, 100k and 1M int elements: random reads, iteration, appends through a
// builder, equality of unshared copies, concatenation and memory per element.
#include "bench/support/file_scope.hpp"
#include "lib/persist/flex_vector.hpp"
#include "lib/persist/vector.hpp"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan::persist;

// Runs the same loops over std::vector, persist::vector and flex_vector at three sizes, so that
// rows of equal size can be compared. The containers hold the ints 0 to n - 1 and are filled
// before timing starts, except where building them is the thing measured. The general fill goes
// through a std::vector that is freed on return, so only the finished container is left on the
// heap.
template<class V>
V filled(std::size_t n)
{
    std::vector<int> source(n);
    std::iota(source.begin(), source.end(), 0);
    return V(source.begin(), source.end());
}

// Fills the result directly, without the second vector and the copy.
template<>
std::vector<int> filled(std::size_t n)
{
    std::vector<int> v(n);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

// Expands to a chain of calls after BENCHMARK(...), registering three runs that read their size
// from state.range(0).
#define SIZES ->Arg(1000)->Arg(100000)->Arg(1000000)

template<class V>
void random_read(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto v = filled<V>(n);
    std::uint32_t x = 1;
    for (auto _ : state) {
        // A cheap generator whose unsigned overflow wraps by definition. The first step from 1
        // gives 1015568748, which for n = 1000 reads index 748. Its cost is the same for each
        // container.
        x = x * 1664525u + 1013904223u;
        benchmark::DoNotOptimize(v[x % n]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(random_read<std::vector<int>>) SIZES;
BENCHMARK(random_read<vector<int>>) SIZES;
BENCHMARK(random_read<flex_vector<int>>) SIZES;

template<class V>
void iterate(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto v = filled<V>(n);
    for (auto _ : state) {
        // A long, since the sum for a million elements is 499999500000, too large for a 32-bit
        // int.
        long sum = 0;
        for (int x : v)
            sum += x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
}
BENCHMARK(iterate<std::vector<int>>) SIZES;
BENCHMARK(iterate<vector<int>>) SIZES;
BENCHMARK(iterate<flex_vector<int>>) SIZES;

// The std baseline appends into memory it already holds.
void builder_push_back_std(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    std::vector<int> v;
    v.reserve(static_cast<std::size_t>(n));
    for (auto _ : state) {
        v.clear();
        for (int i = 0; i < n; ++i)
            v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(builder_push_back_std) SIZES;

template<class V>
void builder_push_back(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A new builder each pass, so allocating and freeing its storage is timed, unlike in the
        // std row.
        auto t = V{}.transient();
        for (int i = 0; i < n; ++i)
            t.push_back(i);
        benchmark::DoNotOptimize(t.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(builder_push_back<vector<int>>) SIZES;
BENCHMARK(builder_push_back<flex_vector<int>>) SIZES;

template<class V>
void equality_unshared(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    // Built separately with equal contents, so the two share no storage and no early difference
    // can end the comparison.
    const auto a = filled<V>(n);
    const auto b = filled<V>(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(a == b);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
}
BENCHMARK(equality_unshared<std::vector<int>>) SIZES;
BENCHMARK(equality_unshared<vector<int>>) SIZES;
BENCHMARK(equality_unshared<flex_vector<int>>) SIZES;

// Compare the 1M figure with the 1k one: both join two halves.
void flex_vector_concat_halves(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto all = filled<flex_vector<int>>(n);
    // The halves are cut once, outside the loop; joining them makes a new value and leaves both as
    // they were.
    const auto a = all.take(n / 2);
    const auto b = all.drop(n / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize((a + b).size());
}
BENCHMARK(flex_vector_concat_halves) SIZES;

template<class V>
void bytes_per_element(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    double bytes = 0;
    for (auto _ : state) {
        const auto before = mallinfo2().uordblks;
        const auto v = filled<V>(n);
        // Read while v is still alive, so its storage is in the difference. Each pass overwrites
        // the figure, and the counter reports the last one.
        bytes = static_cast<double>(mallinfo2().uordblks - before) / static_cast<double>(n);
        benchmark::DoNotOptimize(v.size());
    }
    state.counters["bytes_per_element"] = bytes;
}
BENCHMARK(bytes_per_element<std::vector<int>>) SIZES;
BENCHMARK(bytes_per_element<vector<int>>) SIZES;
BENCHMARK(bytes_per_element<flex_vector<int>>) SIZES;

} // namespace
