// Our engine and identifier generation against std::mt19937 doing the same
// work; compare the rows pairwise (ours / std) to get the ratios.
#include "bench/support/file_scope.hpp"
#include "util/random_engine.hpp"
#include "util/uuid.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <sstream>

namespace ZAN_BENCH_FILE {

// Batch size inside one timed iteration. Items are reported as iterations times this number, so a
// rate counts single draws or single identifiers, not batches.
constexpr int draws = 4096;

template<typename Engine>
void engine_draws(benchmark::State& state)
{
    Engine engine{ 5489u };
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (int i = 0; i < draws; ++i)
            sum += engine();
        // Without a visible use of the sum the optimiser could drop the whole loop.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * draws);
}

void std_identifiers(benchmark::State& state)
{
    std::mt19937 engine{ 5489u };
    // The high half is drawn in its own statement, which fixes the order of the two engine calls;
    // inside one expression that order would be unspecified.
    auto u64 = [&] {
        std::uint64_t high = engine();
        return (high << 32) | engine();
    };
    for (auto _ : state) {
        for (int i = 0; i < draws; ++i) {
            // Clears bits 48 to 51 and writes 4 there, so a drawn nibble of 0xb becomes 4 and the
            // other 60 bits stay random.
            std::uint64_t w0 = (u64() & ~(0xfull << 48)) | (4ull << 48);
            std::uint64_t w1 = (u64() & ~0xfull) | 8ull;
            benchmark::DoNotOptimize(w0);
            benchmark::DoNotOptimize(w1);
        }
    }
    state.SetItemsProcessed(state.iterations() * draws);
}

void our_identifiers(benchmark::State& state)
{
    zan::util::random_engine engine;
    for (auto _ : state) {
        for (int i = 0; i < draws; ++i) {
            auto id = zan::util::uuid::generate(engine);
            benchmark::DoNotOptimize(id);
        }
    }
    state.SetItemsProcessed(state.iterations() * draws);
}

void std_text_state(benchmark::State& state)
{
    std::mt19937 engine{ 5489u };
    for (auto _ : state) {
        std::ostringstream out;
        // Writing the state and reading it back draws no numbers, so the engine ends each
        // iteration as it began.
        out << engine;
        std::istringstream in{ out.str() };
        in >> engine;
        benchmark::DoNotOptimize(engine);
    }
}

void our_text_state(benchmark::State& state)
{
    zan::util::random_engine engine;
    for (auto _ : state) {
        engine = zan::util::random_engine{ engine.to_string() };
        benchmark::DoNotOptimize(engine);
    }
}

// The part of the name before the slash is shared by the two rows that belong together.
BENCHMARK(engine_draws<std::mt19937>)->Name("draws/std_mt19937");
BENCHMARK(engine_draws<zan::util::random_engine>)->Name("draws/random_engine");
BENCHMARK(std_identifiers)->Name("identifiers/std_mt19937");
BENCHMARK(our_identifiers)->Name("identifiers/uuid_generate");
BENCHMARK(std_text_state)->Name("text_state/std_mt19937");
BENCHMARK(our_text_state)->Name("text_state/random_engine");

} // namespace
