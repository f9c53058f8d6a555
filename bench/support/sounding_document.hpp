#pragma once

#include "audio/audio_file.hpp"
#include "bench/support/one_region_per_track.hpp"
#include "model/document/document_io.hpp"
#include "model/editor/editor.hpp"

#include <filesystem>
#include <fstream>
#include <string>

namespace zan::bench {

// A document file in `folder` whose `tracks` tracks each play one region over
// a section of `seconds`, all of one quiet ramp written beside it as a WAV
// file, so that opening it loads real audio and playing it sounds every
// track. Returns the document's path.
inline std::string write_sounding_document(std::filesystem::path const& folder,
                                           int tracks,
                                           double seconds)
{
    std::filesystem::create_directories(folder);
    auto const sound = folder / "ramp.wav";
    audio::settings wav;
    wav.device = ".wav";
    wav.sample_rate = 0;
    wav.bit_depth = 16;
    std::ofstream{ sound, std::ios::binary }
      << audio::save_file_content(ramp_sound(seconds, 48000, 0.01f), wav);
    model::document_t d;
    d.arrangement = one_region_per_track(tracks, seconds);
    d.arrangement.audio_files = d.arrangement.audio_files.set(
      the_audio_id(), model::audio_file_path::from_string(sound.string()));
    d.editor = model::reset_editor(model::editor{}, d.arrangement);
    auto const path = folder / "sounding.zan";
    model::save_document(path.string(), d, {}, model::document_location_none{});
    return path.string();
}

} // namespace zan::bench
