// Cost of one edit through the arrangement reducer on a large arrangement.
// The baseline is the same region change written directly on the tables; the
// figures that matter are the ratios of the reducer's cases to it.
#include "model/arrangement/arrangement_action.hpp"
#include "model/arrangement/cleanups.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace zan::model;

constexpr int section_count = 200;
constexpr int track_count = 16;
constexpr int regions_per_lane = 50;

arrangement build_arrangement()
{
    auto a = arrangement{};
    auto f = form{};
    f.id = form_id::generate(a.generator);
    a.forms = a.forms.insert(f);
    a.form_order = a.form_order.push_back(f.id);
    a.current_form = f.id;
    for (int t = 0; t < track_count; ++t) {
        auto const id = track_id::generate(a.generator);
        a.tracks = a.tracks.insert(track{ .id = id, .name = std::to_string(t) });
        a.track_order = a.track_order.push_back(id);
    }
    for (int s = 0; s < section_count; ++s) {
        auto sec = section{};
        sec.id = section_id::generate(a.generator);
        sec.name = "section " + std::to_string(s);
        sec.duration = regions_per_lane * 2.0;
        for (auto const& t : a.track_order) {
            auto regions = lane{}.transient();
            for (int r = 0; r < regions_per_lane; ++r) {
                auto reg = region{};
                reg.id = region_id::generate(a.generator);
                reg.start_time = r * 2.0;
                reg.duration_raw = 1.0;
                regions.push_back(reg);
            }
            sec.regions = sec.regions.set(t, regions.persistent());
        }
        a.sections = a.sections.insert(sec);
        a.section_order = a.section_order.push_back(sec.id);
        a.timeline = a.timeline.push_back(sec.id);
    }
    return a;
}

arrangement const& large()
{
    static auto const a = build_arrangement();
    return a;
}

section_id middle_section()
{
    return large().section_order[section_count / 2];
}

track_id middle_track()
{
    return large().track_order[track_count / 2];
}

void baseline_direct_region_edit(benchmark::State& state)
{
    auto const& a = large();
    for (auto _ : state) {
        auto b = a;
        b.sections = b.sections.update(middle_section(), [](section s) {
            s.regions = s.regions.update(middle_track(), [](lane l) {
                return l.update(regions_per_lane / 2, [](region r) {
                    r.mute = true;
                    return r;
                });
            });
            return s;
        });
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(baseline_direct_region_edit)->Unit(benchmark::kMicrosecond);

void reduce(benchmark::State& state, arrangement_action const& action)
{
    auto const& a = large();
    for (auto _ : state)
        benchmark::DoNotOptimize(update(a, action));
}

BENCHMARK_CAPTURE(reduce,
                  region_edit,
                  region_edit{ middle_section(),
                               middle_track(),
                               regions_per_lane / 2,
                               change_region_mute_action{ true } })
  ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(reduce, master_gain, change_master_gain_action{ 0.5f })
  ->Unit(benchmark::kMicrosecond);
// Changes section_order, so the timeline is cleaned as well.
BENCHMARK_CAPTURE(reduce, add_section, add_section_action{})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(reduce, delete_section, delete_section_action{ middle_section() })
  ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(reduce,
                  duplicate_track,
                  duplicate_tracks_action{ zan::persist::flex_vector<track_id>{ middle_track() },
                                           0 })
  ->Unit(benchmark::kMicrosecond);

void clean_document_cleanups(benchmark::State& state)
{
    auto const& a = large();
    for (auto _ : state) {
        auto b = cleanup_duplicate_files(a);
        b.forms = cleanup_section_probabilities(b.sections, b.forms);
        b.timeline = cleanup_section_ids(b.sections, b.timeline);
        b.sections = cleanup_lanes(b.tracks, b.sections);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(clean_document_cleanups)->Unit(benchmark::kMicrosecond);

} // namespace
