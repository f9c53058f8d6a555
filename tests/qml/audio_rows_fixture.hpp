#pragma once

#include "audio/processors/buffer_player.hpp"
#include "model/arrangement/arrangement.hpp"
#include "qml/audio_file_object.hpp"
#include "qml/views/waveform_cache.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/model/app/session_fixture.hpp"
#include "tests/playback/playback_fixture.hpp"
#include "tests/qml/support/qml_fixture.hpp"

#include <QSignalSpy>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zan::qml::test {

// A peak cache whose jobs and closures run only when a test says.
struct held_peak_cache
{
    flux::manual_event_loop loop;
    model::test::held_workers workers;
    waveform_cache cache{ workers, loop };
};

inline model::audio_file_id audio_id(std::uint64_t n)
{
    return model::audio_file_id{ util::uuid{ { 0x5a17u, n } } };
}

// Audio files written at test time as WAV tones in the store's folder, a
// document naming them loaded into the composer's real store, and the
// preview on an engine over the test backend, block by block.
class audio_rows_store : public qml_store
{
  protected:
    static constexpr int rate = 48000;
    static constexpr audio::frames_t block = 480;

    audio_rows_store() { engine.start(); }

    // A tone of `frames` frames with `channels` channels (pitch `hz`).
    std::string tone_file(std::string const& name, long frames, int channels, double hz = 440.0)
    {
        auto const path = (work() / name).string();
        zan::test::write_sound(path,
                               zan::test::tone(frames, channels, rate, hz),
                               channels,
                               rate,
                               SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        return path;
    }

    // Opens a document whose files are `paths`, in this order, with the ids
    // audio_id(1), audio_id(2), ...
    void open_with(std::vector<model::audio_file_path> const& paths)
    {
        model::document_t d;
        for (std::size_t k = 0; k < paths.size(); ++k) {
            auto const id = audio_id(k + 1);
            d.arrangement.audio_files = d.arrangement.audio_files.set(id, paths[k]);
            d.arrangement.audio_file_order = d.arrangement.audio_file_order.push_back(id);
        }
        d.editor = model::reset_editor(model::editor{}, d.arrangement);
        store().dispatch(model::test::composer_loaded(d, (work() / "song.zan").string()));
    }

    // Steps the store until every entry of the cache has left loading.
    bool until_loaded()
    {
        for (int i = 0; i < 2000; ++i) {
            settle();
            bool busy = false;
            for (auto const& [id, entry] : app().audio_cache.entries)
                busy = busy || std::holds_alternative<model::audio_data_none>(entry.data) ||
                       std::holds_alternative<model::audio_data_loading>(entry.data);
            if (!busy && !app().audio_cache.entries.empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds{ 1 });
        }
        return false;
    }

    flux::reader<model::audio_cache> cache_reader()
    {
        return store().map([](model::composer_app const& a) { return a.audio_cache; });
    }

    audio::stereo_buffer loaded(std::uint64_t n)
    {
        auto const* found = model::find_audio(app().audio_cache, audio_id(n));
        return found ? *found : audio::stereo_buffer{};
    }

    // One engine commit and one block.
    void cycle(int blocks = 1)
    {
        for (int k = 0; k < blocks; ++k) {
            engine.eng.commit();
            engine.backend.run(block);
        }
    }

    held_peak_cache held_peaks;
    waveform_cache& peaks = held_peaks.cache;
    playback::test::engine_fixture engine{ playback::test::block_settings(rate, block) };
    std::optional<audio::processors::buffer_player> preview{ std::in_place, engine.eng };
};

} // namespace zan::qml::test
