#pragma once

#include "model/document/document_io.hpp"
#include "model/document/v10_mapping.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace zan::bench {

// Loads a document text as opening a file does, for a benchmark of
// large_arrangement(200, 16, 50) stored in some format version; returns the
// last document loaded for further checks.
inline model::document_t load_document_text(benchmark::State& state, std::string const& text)
{
    model::document_t loaded;
    for (auto _ : state) {
        loaded = format::convert<model::document_t>(model::load_document_text(text),
                                                    model::document_location_none{});
        benchmark::DoNotOptimize(loaded);
    }
    // Every text must hold the whole song, or the ratio means nothing.
    auto const& a = loaded.arrangement;
    if (a.sections.size() != 200 || a.tracks.size() != 16 ||
        a.sections.begin()->regions.begin()->second.size() != 50)
        state.SkipWithError("the document did not load whole");
    return loaded;
}

} // namespace zan::bench
