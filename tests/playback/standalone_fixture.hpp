#pragma once

#include "audio/engine.hpp"
#include "playback/standalone_player.hpp"
#include "tests/playback/player_fixture.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

namespace zan::playback::test {

// A steady level, so every sounding frame of a region is easy to tell.
inline audio::stereo_buffer level_sound(std::int64_t frames, float value)
{
    auto samples = std::vector<float>(static_cast<std::size_t>(frames), value);
    auto b = audio::buffer{ persist::array<float>(samples.begin(), samples.end()), rate };
    return audio::stereo_buffer::from_mono(b);
}

// Sections A (id 1) and B (id 2) of 4 beats at 120 bpm (2 s). A holds a
// region of `seconds` over audio 1 on track 1, which plays on the left
// only; B the same over audio 2 on track 2, on the right only. The form
// starts with A and goes on with the given weights (none: it ends).
struct two_sections
{
    explicit two_sections(double seconds = 1.5, float probability = 100.0f)
    {
        auto ra = sound_region(10, 0.0, seconds, 1);
        auto rb = sound_region(20, 0.0, seconds, 2);
        ra.probability = probability;
        rb.probability = probability;
        a = doc.add_section(1, 4.0, model::lanes{ { track_id_of(1), model::lane{ ra } } });
        b = doc.add_section(2, 4.0, model::lanes{ { track_id_of(2), model::lane{ rb } } });
        form = doc.add_form(1);
        doc.start(form, a, 1.0f);
        doc.a.timeline = { a, b };
        for (std::uint64_t k : { 1, 2 }) {
            doc.a = with_track(doc.a, k);
            doc.a.audio_files = doc.a.audio_files.set(id<model::audio_file_id>(k), {});
        }
        doc.a.tracks = doc.a.tracks.update(track_id_of(1), [](model::track t) {
            t.audio_outputs = { 0 };
            return t;
        });
        doc.a.tracks = doc.a.tracks.update(track_id_of(2), [](model::track t) {
            t.audio_outputs = { -1, 1 };
            return t;
        });
    }

    // A, B and back to A without end.
    two_sections& endless()
    {
        doc.transition(form, a, b, 1.0f);
        doc.transition(form, a, a, 1.0f);
        doc.transition(form, b, a, 1.0f);
        return *this;
    }

    model::audio_cache both_sounds() const
    {
        return cache_of(
          { { 1, level_sound(4 * rate, 0.25f) }, { 2, level_sound(4 * rate, 0.25f) } });
    }

    model::test::document doc;
    model::section_id a;
    model::section_id b;
    model::form_id form;
};

// Playback as a render does it: dynamic, here with expansion on or off.
inline model::playback_params render_like_params(bool expand)
{
    auto p = model::playback_params{};
    p.expand = expand;
    return p;
}

// A standalone player on an engine over the test backend, stepped by the
// caller as a render steps it.
struct standalone_fixture : engine_fixture
{
    standalone_fixture(model::arrangement a,
                       model::playback_params params,
                       persist::flex_vector<model::section_id> sections,
                       model::audio_cache cache,
                       util::random_engine const& random = util::random_engine{})
      : player{
          eng, std::move(a), std::move(params), std::move(sections), std::move(cache), random
      }
    {
        player.player.play(false);
        eng.start();
    }

    // The frames of each channel rendered by stepping so many frames.
    std::vector<std::vector<float>> const& render(std::int64_t frames, std::int64_t step = 4096)
    {
        for (; frames > 0; frames -= step)
            eng.step(std::min(frames, step));
        return backend.rendered();
    }

    standalone_arrangement_player player;
};

// The frames of a channel above silence.
inline std::int64_t sounding_frames(std::vector<float> const& channel,
                                    std::int64_t from = 0,
                                    std::int64_t to = -1)
{
    if (to < 0)
        to = static_cast<std::int64_t>(channel.size());
    std::int64_t n = 0;
    for (auto k = from; k < to; ++k)
        n += std::abs(channel[static_cast<std::size_t>(k)]) > 1e-6f ? 1 : 0;
    return n;
}

} // namespace zan::playback::test
