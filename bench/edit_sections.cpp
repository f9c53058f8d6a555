// Cost of section edits on a large arrangement, each as the edit router runs
// it: the family reducer, then the editor's resync. The figures that matter
// are ratios: duplicating one selected section of 16,000 regions against
// building the same copy directly with transient lanes and inserting it
// (direct_ratio, goal at most 3) and against a 16 ms frame (frame_ratio,
// goal at most 1); splitting a section in its middle against the frame
// (goal at most 0.125).
#include "model/edit/edit_sections.hpp"
#include "bench/support/file_scope.hpp"
#include "model/edit/edit_selected_sections.hpp"
#include "model/edit/section_list.hpp"
#include "model/editor/editor.hpp"
#include "model/editor/selection_action.hpp"
#include "model/naming.hpp"
#include "model/timeline/expansion.hpp"

#include "bench/support/fastest_of_five.hpp"
#include "bench/support/large_arrangement.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace ZAN_BENCH_FILE {

using namespace zan::model;

constexpr std::uint64_t chosen_item = 15;

struct fixture
{
    arrangement a = zan::bench::large_arrangement(30, 32, 500);
    editor e;       // the item selected
    editor at_half; // a cursor in the middle of the item

    fixture()
    {
        e.timeline = initial_timeline(zan::util::random_engine{}, a);
        e.selection =
          update(e.selection, select_timeline_item_action{ chosen_item }, a, e.timeline, e.view);
        at_half = e;
        auto const& item = e.timeline.items[chosen_item];
        at_half.selection = cursor{ {}, { item.section_id, chosen_item, item.duration / 2 }, 0 };
    }

    std::pair<arrangement, editor> routed(editor const& before, auto action) const
    {
        auto [b, edited] = update(a, before, action);
        auto synced = sync_editor(a, before, b, std::move(edited));
        return { std::move(b), std::move(synced) };
    }

    std::pair<arrangement, editor> duplicated() const
    {
        return routed(e, edit_selected_sections_action{ duplicate_selected_sections_action{} });
    }

    std::pair<arrangement, editor> split() const
    {
        return routed(at_half, edit_sections_action{ split_section_action{} });
    }

    // The copy the duplication makes, built by hand: same ids, names and
    // places, lanes filled through transients.
    arrangement copied_directly() const
    {
        auto b = a;
        auto const& source = b.sections.at(e.timeline.items[chosen_item].section_id);
        auto copy = source;
        copy.id = section_id::generate(b.generator);
        copy.name = assign_number_to_name(b.sections, source.name);
        copy.regions = {};
        for (auto const& [track, l] : source.regions) {
            auto regions = lane{}.transient();
            for (auto r : l) {
                r.id = region_id::generate(b.generator);
                regions.push_back(std::move(r));
            }
            copy.regions = std::move(copy.regions).set(track, regions.persistent());
        }
        b.section_order = std::move(b.section_order)
                            .insert(section_position(b.section_order, source.id) + 1, copy.id);
        b.timeline = std::move(b.timeline).insert(chosen_item + 1, copy.id);
        b.sections = std::move(b.sections).insert(std::move(copy));
        return b;
    }
};

fixture const& shared()
{
    static fixture const f = [] {
        fixture f;
        auto const by_edit = f.duplicated().first;
        auto const direct = f.copied_directly();
        if (!(by_edit.sections == direct.sections && by_edit.timeline == direct.timeline))
            throw std::logic_error{ "the duplication and the direct copy differ" };
        if (f.split().first.sections.size() != f.a.sections.size() + 1)
            throw std::logic_error{ "the split did not split" };
        return f;
    }();
    return f;
}

// Seconds of one direct copy, the fastest of a few batches.
double direct_copy_seconds()
{
    using clock = std::chrono::steady_clock;
    auto const& f = shared();
    double best = 1e9;
    for (int batch = 0; batch < 5; ++batch) {
        constexpr int rounds = 10;
        auto const start = clock::now();
        for (int i = 0; i < rounds; ++i)
            benchmark::DoNotOptimize(f.copied_directly());
        best = std::min(best, std::chrono::duration<double>(clock::now() - start).count() / rounds);
    }
    return best;
}

// Time per iteration over `seconds` per iteration.
benchmark::Counter ratio_to(benchmark::State const& st, double seconds)
{
    return benchmark::Counter(static_cast<double>(st.iterations()) * seconds,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void duplicate_selected_section(benchmark::State& st)
{
    auto const& f = shared();
    auto const direct = direct_copy_seconds();
    for (auto _ : st)
        benchmark::DoNotOptimize(f.duplicated());
    st.counters["frame_ratio"] = ratio_to(st, 0.016);
    st.counters["direct_ratio"] = ratio_to(st, direct);
}
BENCHMARK(duplicate_selected_section)->Apply(zan::bench::fastest_of_five);

void split_section_in_the_middle(benchmark::State& st)
{
    auto const& f = shared();
    for (auto _ : st)
        benchmark::DoNotOptimize(f.split());
    st.counters["frame_ratio"] = ratio_to(st, 0.016);
}
BENCHMARK(split_section_in_the_middle)->Apply(zan::bench::fastest_of_five);

} // namespace
