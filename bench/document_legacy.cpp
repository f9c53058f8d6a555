// Loading a large version-2 document, converted through every step up to
// the model, against loading the same song's version-10 text.

#include "bench/support/document_load.hpp"
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "format/json/write.hpp"
#include "format/v2/document.hpp"
#include "model/document/document_io.hpp"
#include "model/document/v10_mapping.hpp"
#include "support/large_arrangement.hpp"

#include <benchmark/benchmark.h>

#include <string>

using namespace zan;

namespace ZAN_BENCH_FILE {

// The song as version 2 holds it: milliseconds, texts naming tracks and
// sections, one audio file by name, each section leading to the next.
format::v2::document_t as_version_2(model::arrangement const& a)
{
    // Beats to milliseconds at the song's tempo: 4 beats at 120 bpm are 4 * 60,000 / 120 = 2,000
    // ms.
    auto const ms = [&](double beats) { return beats * 60'000.0 / a.bpm; };
    format::v2::document_t d;
    auto& out = d.arrangement;
    out.tempo = static_cast<float>(a.bpm);
    // Has to agree with the division by 4.0 below, which turns a section's beats into bars: 8
    // beats become 2.
    out.beatsPerBar = 4;
    out.soundfileNames = { "a.wav" };
    for (auto const& id : a.track_order)
        out.tracks =
          out.tracks.push_back(format::v2::track{ id.to_string(), a.tracks.at(id).name });
    // A transient takes the many inserts in place instead of making a new persistent set for each
    // one.
    auto regions = out.regions.transient();
    for (std::size_t k = 0; k < a.section_order.size(); ++k) {
        auto const& s = a.sections.at(a.section_order[k]);
        format::v2::section section;
        section.id = s.id.to_string();
        section.name = s.name;
        section.barCountProbabilities = { format::v2::bar_count_probability{
          {}, s.duration / 4.0, 1.0f } };
        // The last section has no successor and keeps an empty list, which also keeps the index k
        // + 1 in range.
        if (k + 1 < a.section_order.size())
            section.sectionProbabilities = { format::v2::section_probability{
              a.section_order[k + 1].to_string(), 1.0f } };
        out.sections = out.sections.push_back(section);
        // Regions of all sections and tracks land in one flat set here, so each carries its
        // section and track as text to find its way back.
        for (auto const& [track, lane] : s.regions) {
            for (auto const& r : lane) {
                format::v2::region region;
                region.id = format::v2::region_id{ r.id.value };
                region.sectionId = section.id;
                region.trackId = track.to_string();
                region.probability = 100.0f;
                region.startTimeMs = ms(r.start_time);
                // Unlike start_time, which is in beats and goes through ms(), duration_raw is
                // already in seconds and must not be scaled by the tempo: 0.2 becomes 200 ms.
                region.durationMs = r.duration_raw * 1000.0;
                region.soundfileName = "a.wav";
                regions.insert(std::move(region));
            }
        }
    }
    out.regions = std::move(regions).persistent();
    return d;
}

struct texts
{
    std::string v2;
    std::string v10;
};

texts const& shared()
{
    // Both texts come from one arrangement, so the two benchmarks load the same song. The lambda
    // runs once, on the first call, and the conversion and serialising are finished before
    // load_document_text is entered.
    static texts const t = [] {
        model::document_t document;
        document.arrangement = bench::large_arrangement(200, 16, 50);
        return texts{ format::json::to_text(as_version_2(document.arrangement)),
                      model::save_document_content(document) };
    }();
    return t;
}

void load_version_10(benchmark::State& state)
{
    bench::load_document_text(state, shared().v10);
}
BENCHMARK(load_version_10)->Apply(zan::bench::fastest_of_five);

// Differs from load_version_10 only in the text it passes, so the gap between the two is the cost
// of starting from the older format.
void load_version_2(benchmark::State& state)
{
    bench::load_document_text(state, shared().v2);
}
BENCHMARK(load_version_2)->Apply(zan::bench::fastest_of_five);

} // namespace
