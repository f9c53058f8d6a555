// Loading a large document stored as version 3, through every upgrade step,
// against loading the same document's version-10 text.

#include "bench/support/document_load.hpp"
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "format/json/write.hpp"
#include "format/v3/document.hpp"
#include "model/document/document_io.hpp"
#include "model/document/v10_mapping.hpp"
#include "support/large_arrangement.hpp"

#include <benchmark/benchmark.h>

#include <string>

using namespace zan;

namespace ZAN_BENCH_FILE {

// The arrangement's song as version-3 records: seconds at its tempo, the
// section sequence in the editor.
format::v3::document as_version_3(model::arrangement const& a)
{
    // Beats to seconds at the song's tempo: 4 beats at 120 bpm are 4 * 60 / 120 = 2 s.
    auto const seconds = [&](double beats) { return format::duration{ beats * 60.0 / a.bpm }; };
    format::v3::document d;
    auto& out = d.arrangement;
    out.tempo = static_cast<float>(a.bpm);
    auto tracks = out.tracks.transient();
    for (auto const& t : a.tracks)
        tracks.insert({ format::v3::track_id{ t.id.value }, t.name, t.gain, t.panning, {} });
    out.tracks = std::move(tracks).persistent();
    // The order of the tracks is kept in its own list beside the set of tracks, so it has to be
    // copied separately. The sections below are handled the same way.
    for (auto const& id : a.track_order)
        out.track_order = out.track_order.push_back(format::v3::track_id{ id.value });
    auto sections = out.sections.transient();
    for (auto const& s : a.sections) {
        format::v3::section section;
        // Section and region ids are version 2 types even in version 3 records, while track ids
        // have a version 3 type of their own.
        section.id = format::v2::section_id{ s.id.value };
        section.name = s.name;
        section.duration = seconds(s.duration);
        for (auto const& [track, lane] : s.regions) {
            // Each lane becomes its own vector, stored in its section under the track's id, so a
            // region needs no reference to either.
            auto regions = persist::vector<format::v3::region>{}.transient();
            for (auto const& r : lane) {
                format::v3::region region;
                region.id = format::v2::region_id{ r.id.value };
                region.start_time = seconds(r.start_time);
                // Already in seconds, unlike start_time, so it is copied without going through
                // seconds().
                region.duration = { r.duration_raw };
                regions.push_back(std::move(region));
            }
            section.regions = section.regions.set(format::v3::track_id{ track.value },
                                                  std::move(regions).persistent());
        }
        // The section is moved away here, so its regions have to be complete by now.
        sections.insert(std::move(section));
    }
    out.sections = std::move(sections).persistent();
    for (auto const& id : a.section_order)
        out.section_order = out.section_order.push_back(format::v2::section_id{ id.value });
    // The section sequence goes to the editor part of the document, not the arrangement.
    // load_with_timeline expects to find it in the loaded arrangement, so without this loop the
    // version 3 benchmark would report an error.
    for (auto const& id : a.timeline)
        d.editor.timeline.ids = d.editor.timeline.ids.push_back(format::v2::section_id{ id.value });
    return d;
}

struct texts
{
    std::string v3;
    std::string v10;
};

texts const& shared()
{
    // One arrangement feeds both texts, and they are built once, on the first call, before the
    // loading starts.
    static texts const t = [] {
        model::document_t document;
        document.arrangement = bench::large_arrangement(200, 16, 50);
        return texts{ format::json::to_text(as_version_3(document.arrangement)),
                      model::save_document_content(document) };
    }();
    return t;
}

// From version 3 on, the song's own section list is stored too.
void load_with_timeline(benchmark::State& state, std::string const& text)
{
    // The 200 repeats the first argument given to large_arrangement in shared(), so the two have
    // to change together. The check looks at the document returned after the loads, and so adds
    // nothing to each pass.
    if (bench::load_document_text(state, text).arrangement.timeline.size() != 200)
        state.SkipWithError("the document did not load whole");
}

void load_version_10(benchmark::State& state)
{
    load_with_timeline(state, shared().v10);
}
BENCHMARK(load_version_10)->Apply(zan::bench::fastest_of_five);

// Goes through the same check as load_version_10, so a song that lost its timeline on the way up
// is reported as an error and not as a fast load.
void load_version_3(benchmark::State& state)
{
    load_with_timeline(state, shared().v3);
}
BENCHMARK(load_version_3)->Apply(zan::bench::fastest_of_five);

} // namespace
