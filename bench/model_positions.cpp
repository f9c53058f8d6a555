// Cost of picking regions on a generated timeline of 500 items and 32 tracks,
// as the timeline views and the selection do for every lane. The baseline is
// a plain walk over the same items of the range, summing the starts of the
// regions of every track in the items' own lane snapshots with no lookups;
// the figures that matter are the ratios of the picks to it.
#include "bench/support/file_scope.hpp"
#include "model/timeline/time_pos.hpp"
#include "model/timeline/timeline_items.hpp"
#include "model/timeline/timeline_pick.hpp"

#include <benchmark/benchmark.h>

namespace ZAN_BENCH_FILE {

using namespace zan::model;
namespace persist = zan::persist;

constexpr int section_count = 20;
constexpr int track_count = 32;
constexpr int regions_per_lane = 8;
constexpr int item_count = 500;
constexpr double section_beats = 16.0;

struct fixture
{
    arrangement a;
    timeline_items items;
};

fixture build()
{
    auto fx = fixture{};
    auto& a = fx.a;
    for (int t = 0; t < track_count; ++t) {
        auto tr = track{};
        tr.id = track_id::generate(a.generator);
        a.tracks = a.tracks.insert(tr);
        a.track_order = a.track_order.push_back(tr.id);
    }
    for (int s = 0; s < section_count; ++s) {
        auto sec = section{};
        sec.id = section_id::generate(a.generator);
        sec.duration = section_beats;
        for (auto const& t : a.track_order) {
            auto regions = lane{}.transient();
            for (int r = 0; r < regions_per_lane; ++r) {
                auto reg = region{};
                reg.id = region_id::generate(a.generator);
                reg.start_time = r * 2.0;
                reg.duration_raw = 0.75; // 1.5 beats at 120 bpm
                regions.push_back(reg);
            }
            sec.regions = sec.regions.set(t, regions.persistent());
        }
        a.sections = a.sections.insert(sec);
        a.section_order = a.section_order.push_back(sec.id);
    }
    auto ids = persist::flex_vector<section_id>{}.transient();
    for (int i = 0; i < item_count; ++i)
        ids.push_back(a.section_order[static_cast<std::size_t>(i * 7 % section_count)]);
    fx.items = make_timeline_items(a, ids.persistent());
    return fx;
}

fixture const& shared()
{
    static auto const fx = build();
    return fx;
}

// The visible stretch of a view: ten items in the middle of the timeline.
std::pair<double, double> view_range(timeline_items const& items)
{
    return { items[245].start + 1.0, items[255].start + 1.0 };
}

void baseline_walk_lanes(benchmark::State& state)
{
    auto const& fx = shared();
    auto const [from, to] = view_range(fx.items);
    for (auto _ : state) {
        auto sum = 0.0;
        auto const first = timeline_item_at(fx.items, from);
        for (auto it = first; it != fx.items.end() && it->start < to; ++it)
            for (auto const& t : fx.a.track_order)
                if (auto const* l = it->lanes.find(t))
                    for (auto const& r : *l)
                        sum += r.start_time;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(baseline_walk_lanes)->Unit(benchmark::kMicrosecond);

void pick_range_all_tracks(benchmark::State& state)
{
    auto const& fx = shared();
    auto const [from, to] = view_range(fx.items);
    for (auto _ : state) {
        auto count = std::size_t{ 0 };
        for (std::int64_t t = 0; t < track_count; ++t)
            pick_timeline(fx.a, fx.items, t, from, to, [&](timeline_pick const&) {
                ++count;
                return false;
            });
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(pick_range_all_tracks)->Unit(benchmark::kMicrosecond);

void pick_under_time_all_tracks(benchmark::State& state)
{
    auto const& fx = shared();
    auto const [from, to] = view_range(fx.items);
    auto const empty = item_index_set{};
    for (auto _ : state) {
        auto found = std::size_t{ 0 };
        for (std::int64_t t = 0; t < track_count; ++t)
            found +=
              !pick_timeline(fx.a, fx.items, t, (from + to) / 2, empty, false).region_id.is_nil();
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(pick_under_time_all_tracks)->Unit(benchmark::kMicrosecond);

void repick_all_tracks(benchmark::State& state)
{
    auto const& fx = shared();
    auto picks = std::vector<timeline_pick>{};
    for (std::int64_t t = 0; t < track_count; ++t)
        picks.push_back(pick_timeline(fx.a, fx.items, 250, t, 3));
    for (auto _ : state)
        for (auto const& p : picks)
            benchmark::DoNotOptimize(repick_timeline(fx.a, fx.items, p));
}
BENCHMARK(repick_all_tracks)->Unit(benchmark::kMicrosecond);

} // namespace
