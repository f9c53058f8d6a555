#pragma once

#include "audio/engine.hpp"
#include "audio/processor.hpp"
#include "lib/flux/state.hpp"
#include "model/editor/playback_params.hpp"
#include "playback/playhead_processor.hpp"
#include "tests/support/test_backend.hpp"

#include <memory>
#include <ostream>
#include <vector>

namespace zan::playback {

inline std::ostream& operator<<(std::ostream& os, playhead_step_t const& s)
{
    return os << "{" << s.offset.value << ", " << s.frames.value << ", " << s.start << ", " << s.end
              << ", kind " << static_cast<int>(s.kind) << "}";
}

namespace test {

constexpr int rate = 48000;
constexpr audio::frames_t block = 512;
constexpr double block_time = 512.0 / 48000.0;

inline audio::settings block_settings(int sample_rate = rate, audio::frames_t frames = block)
{
    audio::settings s;
    s.sample_rate = sample_rate;
    s.buffer_size = frames;
    return s;
}

// An engine over the test backend, run block by block on the calling thread
// (or on the backend's device thread). A cycle is one engine commit and one
// block: what the user thread sent before the cycle runs before its block.
// (The user-to-real-time queue hands over one batch per block, so a second
// commit between two blocks would hold back what is sent after it.)
struct engine_fixture
{
    explicit engine_fixture(
      audio::settings s = block_settings(),
      zan::test::test_backend::mode m = zan::test::test_backend::mode::calling_thread)
      : config{ std::move(s) }
      , backend{ m }
    {
    }

    // Starts the engine and runs a first block, which takes in the lists.
    void start()
    {
        eng.start();
        backend.run(config->buffer_size);
    }

    void run_block()
    {
        eng.commit();
        backend.run(config->buffer_size);
    }

    flux::state<audio::settings, flux::automatic_tag> config;
    zan::test::test_backend backend;
    audio::engine eng{ backend, config, audio::engine::log_error };
};

// Records the playhead's stretches of every block, as any follower sees them.
struct playhead_follower_state
{
    std::shared_ptr<playhead_processor_state const> playhead;
    std::vector<std::vector<playhead_step_t>> blocks;
};

inline void prepare(std::shared_ptr<playhead_follower_state> const&, audio::settings const&) {}

inline bool process(std::shared_ptr<playhead_follower_state> const& s, audio::context const& ctx)
{
    if (!s->playhead)
        return false;
    auto& steps = s->blocks.emplace_back();
    step(*s->playhead, ctx, [&](playhead_step_t p) {
        steps.push_back(p);
        return false;
    });
    return false;
}

struct playhead_follower : audio::processor<playhead_follower_state>
{
    playhead_follower(audio::engine& e, playhead_processor const& p)
      : processor{ e, playhead_follower_state{ p.state(), {} } }
    {
    }
    // Follows the playhead given to its state before the engine ships it.
    explicit playhead_follower(audio::engine& e)
      : processor{ e }
    {
    }

    std::vector<playhead_step_t> const& last() const { return state()->blocks.back(); }
};

} // namespace test
} // namespace zan::playback
