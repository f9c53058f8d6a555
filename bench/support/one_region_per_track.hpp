#pragma once

#include "audio/buffer.hpp"
#include "lib/persist/array.hpp"
#include "model/arrangement/arrangement.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

// The playback benchmarks' arrangement: every track sounds one region over
// the whole of one section, all regions playing the same audio.
namespace zan::bench {

inline model::audio_file_id the_audio_id()
{
    return model::audio_file_id{ util::uuid{ { 1, 7 } } };
}

// A sawtooth of `seconds` at `rate` peaking at `peak`, quiet enough that many
// tracks of it mixed stay clear of the limiter's threshold.
inline audio::stereo_buffer ramp_sound(double seconds, int rate, float peak)
{
    auto const n = static_cast<std::size_t>(seconds * rate);
    auto samples = std::vector<float>(n);
    for (std::size_t k = 0; k < n; ++k)
        samples[k] = peak * static_cast<float>(k % 97) / 97.0f;
    return audio::stereo_buffer::from_mono(
      { persist::array<float>(samples.begin(), samples.end()), rate });
}

// One section of `seconds` (at the default tempo) in which each of `tracks`
// tracks holds one region of `the_audio_id()` over all of it.
inline model::arrangement one_region_per_track(int tracks, double seconds)
{
    auto id = [](auto tag, std::uint64_t n) { return decltype(tag){ util::uuid{ { n, 7 } } }; };
    auto a = model::arrangement{};
    auto s = model::section{};
    s.id = id(model::section_id{}, 1);
    s.duration = seconds * a.bpm / 60.0;
    for (int k = 0; k < tracks; ++k) {
        auto t = model::track{};
        t.id = id(model::track_id{}, 100 + k);
        a.tracks = a.tracks.insert(t);
        a.track_order = a.track_order.push_back(t.id);
        auto r = model::region{};
        r.id = id(model::region_id{}, 1000 + k);
        r.audio_id = the_audio_id();
        r.duration_raw = seconds;
        s.regions = s.regions.set(t.id, model::lane{ r });
    }
    a.sections = a.sections.insert(s);
    a.section_order = a.section_order.push_back(s.id);
    auto f = model::form{};
    f.id = id(model::form_id{}, 1);
    f.start_probabilities = f.start_probabilities.set(s.id, 1.0f);
    a.forms = a.forms.insert(f);
    a.form_order = a.form_order.push_back(f.id);
    a.current_form = f.id;
    a.timeline = { s.id };
    a.audio_files = a.audio_files.set(the_audio_id(), {});
    return a;
}

} // namespace zan::bench
