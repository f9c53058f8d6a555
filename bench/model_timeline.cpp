// Timeline expansion and the carrying of choices after an edit, each against
// a plain loop over the same items measured in the same run; compare the rows
// pairwise (timeline / baseline) to get the ratios.
#include "bench/support/file_scope.hpp"
#include "model/arrangement/arrangement.hpp"
#include "model/timeline/expansion.hpp"
#include "model/timeline/timeline_state.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan;
using namespace zan::model;

// Builds one fixed arrangement and times two model operations on it: expanding an empty timeline,
// and syncing a timeline's state across an edit. Each has a baseline that does a matching amount
// of work on plain vectors, copied out before the timed loop starts. Fixed engine seeds make the
// document and the expansion come out the same in both rows of a pair, and the baselines depend on
// that because they take their sizes from their own run of the model.
constexpr int section_count = 50;
constexpr double ten_minutes = 600.0;

template<typename Id>
Id make_id(std::uint64_t n, std::uint64_t kind)
{
    // The kind keeps ids of different types apart when their numbers agree: section 1 is { 1, 2 }
    // and track 1 is { 1, 4 }.
    return Id{ util::uuid{ { n, kind } } };
}

// 50 sections of 8 beats at 120 bpm (4 s) with four tracks of four regions
// (ungrouped, new-style and old-style groups, a link), and a form in which
// every section leads to three others.
arrangement make_document()
{
    auto a = arrangement{};
    auto engine = util::random_engine{ 1u };
    auto f = form{};
    f.id = make_id<form_id>(1, 1);
    for (std::uint64_t s = 0; s < section_count; ++s) {
        auto sec = section{};
        sec.id = make_id<section_id>(s + 1, 2);
        sec.duration = 8.0;
        for (std::uint64_t t = 0; t < 4; ++t) {
            auto l = lane{};
            for (std::uint64_t r = 0; r < 4; ++r) {
                auto reg = region{};
                // Unique across the document, since r + 1 stays below 10 and t * 10 below 100: s =
                // 2, t = 3, r = 1 gives 232.
                reg.id = make_id<region_id>(s * 100 + t * 10 + r + 1, 3);
                reg.start_time = double(r) * 2.0;
                reg.duration_raw = 1.0;
                reg.probability = float(25 + 25 * r);
                // Groups alternate 1, 2, 1, 2 along the lane, so each has two regions; on the next
                // track all four regions share group 7.
                if (t == 1)
                    reg.group = { false, std::int32_t(r % 2 + 1) };
                if (t == 2)
                    reg.group = { true, 7 };
                // The link points at the first region of the first track in the same section,
                // whose id is s * 100 + 1.
                if (t == 3 && r == 3)
                    reg.linked_region_id = make_id<region_id>(s * 100 + 1, 3);
                l = std::move(l).push_back(reg);
            }
            sec.regions = std::move(sec.regions).set(make_id<track_id>(t + 1, 4), l);
        }
        a.sections = std::move(a.sections).insert(sec);
        a.section_order = std::move(a.section_order).push_back(sec.id);
    }
    for (std::uint64_t s = 0; s < section_count; ++s) {
        auto const from = make_id<section_id>(s + 1, 2);
        for (int k = 0; k < 3; ++k) {
            // The remainder plus one lies in 1 to 50, so the target is an existing section: an
            // output of 137 gives 38. Draws may repeat or hit the section itself; a repeated pair
            // just sets the same 1.0 again.
            auto const to = make_id<section_id>(engine() % section_count + 1, 2);
            f.transition_probabilities = f.transition_probabilities.set({ from, to }, 1.0f);
        }
    }
    f.start_probabilities = { { make_id<section_id>(1, 2), 1.0f } };
    a.forms = a.forms.insert(f);
    a.form_order = { f.id };
    a.current_form = f.id;
    return a;
}

void expand_ten_minutes(benchmark::State& state)
{
    auto const a = make_document();
    auto const empty = initial_timeline(util::random_engine{ 9u }, a, {});
    std::size_t items = 0;
    for (auto _ : state) {
        auto const full = expand_timeline(a, empty, ten_minutes, {});
        items = full.items.size();
        benchmark::DoNotOptimize(full);
    }
    state.counters["items"] = double(items);
}

// The same number of items copied from plain vectors, with the engine
// outputs the expansion draws.
void expand_baseline(benchmark::State& state)
{
    auto const a = make_document();
    auto const full =
      expand_timeline(a, initial_timeline(util::random_engine{ 9u }, a, {}), ten_minutes, {});
    auto counter = util::random_engine{ 9u };
    std::size_t outputs = 0;
    // Counts the engine outputs one expansion used by stepping a fresh engine until it equals the
    // one the expansion left behind. The loop relies on both starting from the same seed, so
    // change the two together.
    while (!(counter == full.generator)) {
        counter();
        ++outputs;
    }
    auto const source = std::vector<timeline_item>(full.items.begin(), full.items.end());
    for (auto _ : state) {
        auto engine = util::random_engine{ 9u };
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < outputs; ++i)
            sum += engine();
        // Starts empty with nothing reserved, so the cost of growing is part of the baseline.
        auto copy = std::vector<timeline_item>{};
        for (auto const& item : source)
            copy.push_back(item);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(copy);
    }
    state.counters["outputs"] = double(outputs);
}

// A 500-item user timeline in which one section gains a region.
struct edited_timeline
{
    arrangement before;
    arrangement after;
    timeline_state state;

    edited_timeline()
    {
        before = make_document();
        // Ten passes over sections 1 to 50 in order, which puts section 17 at indices 16, 66 and
        // so on up to 466.
        for (int i = 0; i < 500; ++i)
            before.timeline =
              std::move(before.timeline).push_back(make_id<section_id>(i % section_count + 1, 2));
        state = initial_timeline(util::random_engine{ 9u }, before);
        after = before;
        // One changed section therefore touches 10 of the 500 items. The state was made from the
        // document before the edit, and must be, as the sync takes it together with both
        // documents.
        after.sections = after.sections.update(make_id<section_id>(17, 2), [](section s) {
            auto extra = region{};
            // The id lies above the highest generated one, 4934, and the start at 7.0 follows the
            // track's last region, which starts at 6.0 with a raw duration of 1.0.
            extra.id = make_id<region_id>(999999, 3);
            extra.start_time = 7.0;
            extra.probability = 50.0f;
            s.regions = s.regions.update(make_id<track_id>(1, 4),
                                         [&](lane l) { return std::move(l).push_back(extra); });
            return s;
        });
    }
};

void carry_over_one_edit(benchmark::State& state)
{
    auto const edit = edited_timeline{};
    for (auto _ : state) {
        auto const synced = sync_timeline_state(edit.before, edit.after, edit.state);
        benchmark::DoNotOptimize(synced);
    }
}

// Walking the same 500 items and comparing each with itself, as any
// carrying-over must, and copying their choices.
void carry_over_baseline(benchmark::State& state)
{
    auto const edit = edited_timeline{};
    auto const items = std::vector<timeline_item>(edit.state.items.begin(), edit.state.items.end());
    auto const choices =
      std::vector<timeline_choice>(edit.state.curr.begin(), edit.state.curr.end());
    for (auto _ : state) {
        std::size_t same = 0;
        for (std::size_t i = 0; i < items.size(); ++i)
            same +=
              items[i].section_id == edit.after.timeline[i] && items[i].lanes == items[i].lanes;
        auto copy = choices;
        benchmark::DoNotOptimize(same);
        benchmark::DoNotOptimize(copy);
    }
}

BENCHMARK(expand_ten_minutes)->Name("expand_10_min/timeline")->Unit(benchmark::kMicrosecond);
BENCHMARK(expand_baseline)->Name("expand_10_min/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(carry_over_one_edit)->Name("carry_over_500/timeline")->Unit(benchmark::kMicrosecond);
BENCHMARK(carry_over_baseline)->Name("carry_over_500/baseline")->Unit(benchmark::kMicrosecond);

} // namespace
