#pragma once

#include "bench/support/large_arrangement.hpp"
#include "model/document/document_io.hpp"
#include "model/editor/editor.hpp"
#include "tests/audio/sound_fixtures.hpp"

#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zan::bench {

// The large document of the application benchmarks, written as the composer
// saves it into `folder`: 64 tracks, 32 sections with two regions per lane
// (4,096 regions) over four stereo tones of 2 s each. Returns its path.
// Variants for the measures of size: more regions per lane, the first
// section named `first_section_name` when given, another file name.
inline std::string write_large_document(std::filesystem::path const& folder,
                                        int regions_per_lane = 2,
                                        std::string const& first_section_name = {},
                                        std::string const& file_name = "large.zancomposer")
{
    constexpr int rate = 48000;
    auto a = large_arrangement(32, 64, regions_per_lane, 1.5);
    if (!first_section_name.empty())
        a.sections = a.sections.update(a.section_order[0], [&](model::section s) {
            s.name = first_section_name;
            return s;
        });
    std::vector<model::audio_file_id> files;
    for (int i = 0; i < 4; ++i) {
        auto const path = (folder / ("tone" + std::to_string(i) + ".wav")).string();
        zan::test::write_sound(path,
                               zan::test::tone(2L * rate, 2, rate, 220.0 * (i + 1)),
                               2,
                               rate,
                               SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        auto const id = model::audio_file_id::generate(a.generator);
        a.audio_files = a.audio_files.set(id, model::local_file_path{ path });
        a.audio_file_order = a.audio_file_order.push_back(id);
        files.push_back(id);
    }
    std::size_t n = 0;
    for (auto const& section_id : a.section_order)
        a.sections = a.sections.update(section_id, [&](model::section s) {
            for (auto const& [track, lane] : s.regions) {
                auto changed = lane;
                for (std::size_t i = 0; i < lane.size(); ++i) {
                    auto r = lane[i];
                    r.audio_id = files[n++ % files.size()];
                    changed = changed.set(i, r);
                }
                s.regions = s.regions.set(track, changed);
            }
            return s;
        });
    model::document_t d;
    d.arrangement = a;
    d.editor = model::reset_editor(model::editor{}, a);
    auto const path = (folder / file_name).string();
    model::save_document(path, d, {}, model::document_location_none{});
    return path;
}

} // namespace zan::bench
