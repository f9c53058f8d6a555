#pragma once

#include "audio/realtime_io_rtaudio.hpp"
#include "playback/recording_processor.hpp"
#include "tests/playback/recording_fixture.hpp"

#include <filesystem>
#include <string>

namespace zan::playback::test {

// A recorder on a live stream at `rate` and `block`, recording one armed
// track named Voice from the device's first two inputs into a document
// folder's "recordings". The store outlives the engine, whose async thread
// may still dispatch.
struct live_recording_rig
{
    live_recording_rig(std::filesystem::path const& folder, int rate, int block)
      : config{ [&] {
          auto wanted = audio::settings{};
          wanted.sample_rate = rate;
          wanted.buffer_size = block;
          return wanted;
      }() }
      , document_path{ (folder / "song").string() }
    {
    }

    // One turn of the user side: the engine's closures, then the store.
    void cycle()
    {
        eng.commit();
        store.step();
    }

    audio::realtime_io io;
    flux::manual_event_loop loop;
    flux::store<recorder_action, recorder_model> store{ recorder_model{}, reduce_recorder, loop };
    flux::state<audio::settings, flux::automatic_tag> config;
    audio::engine eng{ io, config, audio::engine::log_error };
    flux::state<model::playback_params, flux::automatic_tag> params;
    flux::state<model::arrangement, flux::automatic_tag> arrangement{ arrangement_of(
      { input_track(1, "Voice") }) };
    flux::state<persist::set<model::track_id>, flux::automatic_tag> armed{ { track_id(1) } };
    flux::state<std::string, flux::automatic_tag> document_path;
    flux::state<model::recording_settings, flux::automatic_tag> latency;
    playhead_processor head{ eng, params };
    recording_processor recorder{ eng,           head,   store.get_context(), arrangement, armed,
                                  document_path, latency };
};

} // namespace zan::playback::test
