#pragma once

#include "bench/support/fastest_of_five.hpp"
#include "bench/support/large_arrangement.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/editor/editor.hpp"
#include "model/timeline/expansion.hpp"
#include "model/timeline/timeline_pick.hpp"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

namespace zan::bench {

// A large arrangement with 32 regions picked, one per track, in one section
// on its timeline: what the region drag benchmarks drag.
struct region_drag_fixture
{
    static constexpr std::uint64_t item_index = 15;
    static constexpr std::size_t region_index = 250;

    model::arrangement a = large_arrangement(30, 32, 500);
    model::editor e;
    model::region_selection picked;

    region_drag_fixture()
    {
        e.timeline = model::initial_timeline(util::random_engine{}, a);
        for (std::int64_t t = 0; t < static_cast<std::int64_t>(a.track_order.size()); ++t)
            picked.regions = picked.regions.insert(
              model::pick_timeline(a, e.timeline.items, item_index, t, region_index));
    }

    model::section_id dragged_section() const { return e.timeline.items[item_index].section_id; }

    // The arrangement with `change` written straight into each picked region
    // of the persistent tables: the baseline a drag step is held against.
    template<typename Change>
    model::arrangement changed_directly(Change const& change) const
    {
        auto b = a;
        b.sections = b.sections.update(dragged_section(), [&](model::section s) {
            for (auto const& track : a.track_order)
                s.regions = s.regions.update(track, [&](model::lane l) {
                    return l.update(region_index, [&](model::region r) {
                        change(r);
                        return r;
                    });
                });
            return s;
        });
        return b;
    }
};

// Runs the step and reports it against a frame and against `direct`, the
// same change made straight in the tables.
template<typename Step, typename Direct>
void report_against_direct(benchmark::State& st, Step const& step, Direct const& direct)
{
    report_step(st, step, fastest_seconds(direct, 200));
}

} // namespace zan::bench
