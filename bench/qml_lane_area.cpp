// The lane area's classification of one pointer position, as every hover
// move and drag step runs it, on a 1,000-item timeline of 64 tracks.
// frame_ratio (goal at most 0.01): its time against a 16 ms frame, so a
// pointer event costs under a hundredth of a frame. classify_ratio shows
// what the copies of the arrangement and the editor that each
// classification keeps add to the pick it must make anyway (the region
// pick with the section selection's preferred items).
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "bench/support/large_arrangement.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/selection_queries.hpp"
#include "model/timeline/timeline_pick.hpp"
#include "qml/timeline/timeline_lane_interaction.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace ZAN_BENCH_FILE {

using namespace zan;

void lane_area_classify(benchmark::State& st)
{
    auto const a = bench::large_arrangement(1000, 64, 1);
    auto const e = model::reset_editor(model::editor{}, a);
    if (e.timeline.items.size() != 1000)
        st.SkipWithError("not a 1,000-item timeline");
    constexpr double em = 10.0;
    auto const h = qml::lane_input::row_height(e.view, em);
    double x = 0.0;
    auto const next_x = [&] {
        x = x > 100000.0 ? 0.0 : x + 977.0;
        return x;
    };
    auto const classify = [&] {
        auto const s =
          qml::lane_input::choose_interaction(a, e, em, { next_x(), 31.0 * h + 20.0, 0, 0 }, {});
        return static_cast<int>(s.type);
    };
    auto const pick_only = [&] {
        auto const t = (next_x() + e.view.offset_x) / e.view.pixels_per_s;
        auto const p = model::pick_timeline(
          a, e.timeline.items, 31, t, model::section_selection(e.selection, e.timeline), false);
        return static_cast<int>(p.region_index);
    };
    for (auto _ : st)
        benchmark::DoNotOptimize(classify());
    auto const full = bench::fastest_seconds(classify, 2000);
    auto const bare = bench::fastest_seconds(pick_only, 2000);
    st.counters["frame_ratio"] = full / 0.016;
    st.counters["classify_ratio"] = full / bare;
    st.counters["classify_us"] = full * 1e6;
    st.counters["pick_us"] = bare * 1e6;
}
BENCHMARK(lane_area_classify)->Apply(bench::fastest_of_five);

} // namespace
