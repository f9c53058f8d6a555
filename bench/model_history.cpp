// Memory and time of the undo history on large arrangements.
// - bytes_per_snapshot: live heap bytes the history keeps per entry after
//   1,000 single-region edits recorded more than a second apart, against the
//   bytes the document took to build (document_ratio, goal at most 0.01 at
//   10k regions); the bytes per entry at 100k regions should stay within 2
//   times those at 1k.
// - record and undo: one recorded edit and one undo against the bare
//   edit-router call of the same edit (router_ratio, goal at most 1.5).
#include "bench/support/file_scope.hpp"
#include "model/app/history.hpp"
#include "model/timeline/expansion.hpp"

#include "bench/support/fastest_of_five.hpp"
#include "bench/support/large_arrangement.hpp"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

namespace ZAN_BENCH_FILE {

std::atomic<long long> live_bytes{ 0 };

} // namespace

// Every allocation of the program is counted, so a figure is the difference
// of two readings around the work measured.
void* operator new(std::size_t n)
{
    void* p = std::malloc(n == 0 ? 1 : n);
    if (!p)
        throw std::bad_alloc{};
    ZAN_BENCH_FILE::live_bytes += static_cast<long long>(malloc_usable_size(p));
    return p;
}

void* operator new[](std::size_t n)
{
    return ::operator new(n);
}

void operator delete(void* p) noexcept
{
    if (!p)
        return;
    ZAN_BENCH_FILE::live_bytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    ::operator delete(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    ::operator delete(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    ::operator delete(p);
}

namespace ZAN_BENCH_FILE {

using namespace zan::model;

struct sizes
{
    int sections;
    int tracks;
    int regions_per_lane;
};

sizes size_for(std::int64_t regions)
{
    switch (regions) {
        case 1'000:
            return { 5, 4, 50 };
        case 10'000:
            return { 10, 10, 100 };
        default:
            return { 20, 20, 250 };
    }
}

history_time at_seconds(std::int64_t s)
{
    return history_time{ std::chrono::seconds{ s } };
}

// The gain of one region, a different one each time.
edit_action region_gain(arrangement const& a, std::int64_t k)
{
    auto const section = a.section_order[static_cast<std::size_t>(k) % a.section_order.size()];
    auto const track = a.track_order[static_cast<std::size_t>(k / 7) % a.track_order.size()];
    auto const index = static_cast<std::uint64_t>(k % 50);
    return arrangement_action{ region_edit{
      section,
      track,
      index,
      change_region_gain_action{ 0.5f + 0.0001f * static_cast<float>(k % 997) } } };
}

history loaded(arrangement const& a)
{
    document_t d;
    d.arrangement = a;
    d.editor.timeline = initial_timeline(zan::util::random_engine{}, a);
    audio_cache const cache;
    return update(history{}, record_action{ loaded_action{ "bench.zan", d }, at_seconds(0) }, cache)
      .first;
}

void bytes_per_snapshot(benchmark::State& st)
{
    auto const size = size_for(st.range(0));
    audio_cache const cache;
    double per_entry = 0;
    double document = 0;
    for (auto _ : st) {
        auto const before_document = live_bytes.load();
        auto const a =
          zan::bench::large_arrangement(size.sections, size.tracks, size.regions_per_lane);
        document = static_cast<double>(live_bytes.load() - before_document);
        auto h = loaded(a);
        auto const before = live_bytes.load();
        constexpr int edits = 1'000;
        for (int k = 1; k <= edits; ++k)
            h = update(std::move(h), record_action{ region_gain(a, k), at_seconds(2 * k) }, cache)
                  .first;
        per_entry = static_cast<double>(live_bytes.load() - before) / edits;
        benchmark::DoNotOptimize(h);
    }
    st.counters["bytes_per_entry"] = per_entry;
    st.counters["document_ratio"] = per_entry / document;
}
BENCHMARK(bytes_per_snapshot)
  ->Arg(1'000)
  ->Arg(10'000)
  ->Arg(100'000)
  ->Iterations(1)
  ->Unit(benchmark::kMillisecond);

struct timing
{
    arrangement a = zan::bench::large_arrangement(10, 10, 100);
    history h = loaded(a);
    audio_cache cache;
    edit_action edit = region_gain(a, 3);

    // Seconds of the bare router call, the fastest of a few runs.
    double router_seconds() const
    {
        return zan::bench::fastest_seconds(
          [&] { return update(a, h.editor, edit, cache, at_seconds(5)); }, 20);
    }
};

timing const& shared()
{
    static timing const t;
    return t;
}

template<typename Step>
void measure(benchmark::State& st, Step const& step)
{
    auto const router = shared().router_seconds();
    auto const begin = std::chrono::steady_clock::now();
    for (auto _ : st)
        benchmark::DoNotOptimize(step());
    std::chrono::duration<double> const took = std::chrono::steady_clock::now() - begin;
    st.counters["router_ratio"] = took.count() / static_cast<double>(st.iterations()) / router;
}

void record_one_edit(benchmark::State& st)
{
    auto const& t = shared();
    measure(st, [&] { return update(t.h, record_action{ t.edit, at_seconds(5) }, t.cache); });
}
BENCHMARK(record_one_edit)->Apply(zan::bench::fastest_of_five);

void undo_one_edit(benchmark::State& st)
{
    auto const& t = shared();
    static history const edited =
      update(t.h, record_action{ t.edit, at_seconds(5) }, t.cache).first;
    measure(st, [&] { return update(edited, undo_action{}, t.cache); });
}
BENCHMARK(undo_one_edit)->Apply(zan::bench::fastest_of_five);

} // namespace
