// Reading and writing a large version-10 document. The figures that matter
// are the ratios of reading the record from its text to RapidJSON parsing
// the same bytes into a tree (goal at most 1.6), and of writing the record to
// RapidJSON's pretty writer re-emitting that tree (goal at most 1.5).
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "format/json/read.hpp"
#include "format/json/write.hpp"
#include "format/v10/arrangement.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan::format;

// Together the counts give 200 * 16 * 50 = 160,000 regions, so the regions make up nearly all of
// the document and changing any count scales the text and both trees with it.
constexpr int section_count = 200;
constexpr int track_count = 16;
constexpr int regions_per_lane = 50;

// Fills one arrangement from the bottom up: tracks and the audio file first, since the sections
// refer to them by id, then the sections, and last the form that links them.
v10::document build_document()
{
    v10::document d;
    auto& a = d.arrangement;
    a.id = v10::arrangement_id::generate(a.generator);
    v6::form form;
    form.id = v6::form_id::generate(a.generator);
    form.name = "form";
    for (int t = 0; t < track_count; ++t) {
        v8::track track;
        track.id = v3::track_id::generate(a.generator);
        track.name = "track " + std::to_string(t);
        track.gain = 0.8f;
        a.tracks = a.tracks.insert(track);
        a.track_order = a.track_order.push_back(track.id);
    }
    auto const audio = v3::audio_file_id::generate(a.generator);
    a.audio_files = a.audio_files.set(audio, "audio/take.wav");
    a.audio_file_order = a.audio_file_order.push_back(audio);
    // Stays nil through the first section, which has no predecessor, so 200 sections yield 199
    // transitions.
    v2::section_id previous;
    for (int s = 0; s < section_count; ++s) {
        v8::section section;
        section.id = v2::section_id::generate(a.generator);
        section.name = "section " + std::to_string(s);
        section.duration = regions_per_lane * 2.0;
        for (auto const& track : a.track_order) {
            // The lane is filled in place as a transient and frozen once by persistent(), which
            // spares a new persistent version for each of its 50 regions.
            auto lane = zan::persist::vector<v7::region>{}.transient();
            for (int r = 0; r < regions_per_lane; ++r) {
                v7::region region;
                region.id = v2::region_id::generate(a.generator);
                region.audio_id = audio;
                region.probability = 75.0f;
                region.start_time = r * 2.0;
                // The division is in floating point: r = 7 gives exactly 2.0, but r = 1 gives
                // 1.142857..., so most durations need a long run of digits in the text.
                region.duration_raw = { 1.0 + r / 7.0 };
                region.fade_out_duration = { 0.01 };
                lane.push_back(region);
            }
            section.regions = section.regions.set(track, lane.persistent());
        }
        a.sections = a.sections.insert(section);
        a.section_order = a.section_order.push_back(section.id);
        a.timeline.ids = a.timeline.ids.push_back(section.id);
        form.start_probabilities = form.start_probabilities.set(section.id, 1.0f);
        if (!previous.is_nil())
            form.transition_probabilities =
              form.transition_probabilities.set({ previous, section.id }, 0.5f);
        previous = section.id;
    }
    // Inserted only after the loop, because each section adds its start and transition
    // probabilities to the local form.
    a.forms = a.forms.insert(form);
    a.form_order = a.form_order.push_back(form.id);
    a.current_form = form.id;
    return d;
}

// Reading once first lets the heap grow to the trees' size, so that no
// benchmark pays alone for the first touch of that memory.
struct fixture
{
    // Members are initialised in declaration order, and each one reads those above it: the text
    // needs the document, and the warming read needs both.
    v10::document document = build_document();
    std::string text = json::to_text(document);
    bool warm = json::from_text<v10::document>(text) == document;
};

fixture const& shared()
{
    // Built on the first call and then shared; the benchmarks call this before their loops, so
    // building is not timed.
    static fixture const f;
    return f;
}

void parse_tree(benchmark::State& state)
{
    auto const& text = shared().text;
    for (auto _ : state) {
        // A new tree each time, so allocating and freeing its memory counts, as it does for the
        // record in read_record.
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(doc.HasParseError());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(parse_tree)->Apply(zan::bench::fastest_of_five);

void read_record(benchmark::State& state)
{
    auto const& f = shared();
    for (auto _ : state) {
        auto const d = json::from_text<v10::document>(f.text);
        benchmark::DoNotOptimize(&d);
    }
    // One more read after the loop checks the round trip without adding to the measured time.
    if (json::from_text<v10::document>(f.text) != f.document)
        state.SkipWithError("the record read back differs");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(read_record)->Apply(zan::bench::fastest_of_five);

void write_tree(benchmark::State& state)
{
    auto const& text = shared().text;
    rapidjson::Document doc;
    // Parsed once ahead of the loop, so that only the writing is timed.
    doc.Parse(text.data(), text.size());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        json::writer w{ buffer };
        // A low limit would cut digits from values such as 1.142857..., and the output would come
        // out shorter than the text.
        w.SetMaxDecimalPlaces(324);
        doc.Accept(w);
        std::string out{ buffer.GetString(), buffer.GetSize() };
        benchmark::DoNotOptimize(out.data());
        // Only the lengths are compared, which costs next to nothing within the timed loop.
        if (out.size() != text.size())
            state.SkipWithError("the tree was written differently");
    }
}
BENCHMARK(write_tree)->Apply(zan::bench::fastest_of_five);

// Sets no ratio counter itself: the ratio is this time divided by that of write_tree, just as
// read_record is set against parse_tree.
void write_record(benchmark::State& state)
{
    auto const& f = shared();
    for (auto _ : state) {
        auto const out = json::to_text(f.document);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(write_record)->Apply(zan::bench::fastest_of_five);

} // namespace
