#pragma once

#include "model/document/document_io.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/model/editor/editor_fixture.hpp"

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

// Documents the launcher's process tests open, written as the composer
// saves them, over sounds written through libsndfile beside them.
namespace zan::test::launcher {

inline constexpr int document_rate = 48000;

// Writes a stereo WAV of the given mono samples.
inline std::string write_stereo(std::filesystem::path const& path, std::vector<float> const& mono)
{
    std::vector<float> frames;
    frames.reserve(mono.size() * 2);
    for (auto const v : mono) {
        frames.push_back(v);
        frames.push_back(v);
    }
    write_sound(path.string(), frames, 2, document_rate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    return path.string();
}

// One second of silence with a sharp click at its start, at 0.4 s and at
// 0.7 s: three onsets any detector finds, and nothing between them, so a
// region over it splits in three.
inline std::vector<float> three_clicks()
{
    std::vector<float> mono(document_rate, 0.0f);
    for (double const at : { 0.0, 0.4, 0.7 }) {
        auto const first = static_cast<std::size_t>(at * document_rate);
        for (std::size_t k = 0; k < 2400; ++k)
            mono[first + k] =
              static_cast<float>(0.9 * std::exp(-static_cast<double>(k) / 300.0) *
                                 std::sin(2.0 * 3.141592653589793 * 1000.0 * k / document_rate));
    }
    return mono;
}

// A region over all of `audio` at the start of the section's lane of the track.
inline void place_region(model::arrangement& a,
                         model::section_id section,
                         model::track_id track,
                         model::audio_file_id audio,
                         model::region_id id,
                         double seconds)
{
    model::region r;
    r.id = id;
    r.audio_id = audio;
    r.start_time = 0.0;
    r.duration_raw = seconds;
    a.sections = a.sections.update(section, [&](model::section s) {
        s.regions = s.regions.set(track, s.regions[track].push_back(r));
        return s;
    });
}

// `tracks` tracks and `sections` sections of 8 beats at 120 bpm (4 s),
// each section once on the timeline, a form linking them in a ring, and one
// region per track and section over the file of that track.
inline model::document_t linked_document(std::vector<std::string> const& track_files, int sections)
{
    using model::test::id;
    model::document_t d;
    auto& a = d.arrangement;
    a.bpm = 120.0;
    auto const tracks = static_cast<int>(track_files.size());
    model::test::document base{ tracks, sections };
    a.tracks = base.a.tracks;
    a.track_order = base.a.track_order;
    a.sections = base.a.sections;
    a.section_order = base.a.section_order;
    model::form form;
    form.id = id<model::form_id>(1);
    form.name = "ring";
    for (int s = 1; s <= sections; ++s) {
        auto const here = model::test::document::sec(s);
        a.sections = a.sections.update(here, [&](model::section x) {
            x.name = "part " + std::to_string(s);
            return x;
        });
        a.timeline = a.timeline.push_back(here);
        if (s == 1)
            form.start_probabilities = form.start_probabilities.set(here, 1.0f);
        auto const next = model::test::document::sec(s % sections + 1);
        form.transition_probabilities = form.transition_probabilities.set({ here, next }, 1.0f);
    }
    a.forms = a.forms.insert(form);
    a.form_order = a.form_order.push_back(form.id);
    a.current_form = form.id;
    for (int t = 0; t < tracks; ++t) {
        auto const audio = id<model::audio_file_id>(static_cast<std::uint64_t>(t + 1));
        a.audio_files = a.audio_files.set(
          audio, model::local_file_path{ track_files[static_cast<std::size_t>(t)] });
        a.audio_file_order = a.audio_file_order.push_back(audio);
        for (int s = 1; s <= sections; ++s)
            place_region(a,
                         model::test::document::sec(s),
                         base.tracks[static_cast<std::size_t>(t)],
                         audio,
                         id<model::region_id>(static_cast<std::uint64_t>(100 * s + t)),
                         4.0);
    }
    return d;
}

// Two tracks of tones (A and E) in two linked sections: what the composer's
// window is checked with.
inline std::string write_window_check_document(std::filesystem::path const& folder)
{
    auto const frames = 4L * document_rate;
    auto const low = write_stereo(folder / "low.wav", tone(frames, 1, document_rate, 220.0));
    auto const high = write_stereo(folder / "high.wav", tone(frames, 1, document_rate, 330.0));
    auto const path = (folder / "window_check.zancomposer").string();
    model::save_document(
      path, linked_document({ low, high }, 2), {}, model::document_location_none{});
    return path;
}

// One track, one section, one region over the three clicks.
inline std::string write_three_click_document(std::filesystem::path const& folder)
{
    auto const clicks = write_stereo(folder / "clicks.wav", three_clicks());
    auto d = linked_document({ clicks }, 1);
    // The region covers the sound's one second.
    d.arrangement.sections =
      d.arrangement.sections.update(model::test::document::sec(1), [](model::section s) {
          for (auto const& [track, lane] : s.regions) {
              auto changed = lane;
              for (std::size_t i = 0; i < lane.size(); ++i) {
                  auto r = lane[i];
                  r.duration_raw = 1.0;
                  changed = changed.set(i, r);
              }
              s.regions = s.regions.set(track, changed);
          }
          return s;
      });
    auto const path = (folder / "clicks.zancomposer").string();
    model::save_document(path, d, {}, model::document_location_none{});
    return path;
}

// The number of regions in the document at `path`, over all sections.
inline std::size_t regions_in(std::string const& path)
{
    auto const d = model::load_document(path, model::document_location_file{ path });
    std::size_t n = 0;
    for (auto const& section : d.arrangement.sections)
        for (auto const& [track, lane] : section.regions)
            n += lane.size();
    return n;
}

} // namespace zan::test::launcher
