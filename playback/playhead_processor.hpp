#pragma once

#include "audio/frames.hpp"
#include "audio/processor.hpp"
#include "lib/flux/connection.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/sensor.hpp"
#include "lib/flux/state.hpp"
#include "model/editor/playback_params.hpp"
#include "util/function_ref.hpp"

#include <atomic>
#include <cstdint>
#include <memory>

namespace zan::playback {

// How a stretch relates to the block before it.
enum class step_kind : std::int32_t
{
    continued = 0, // no break since the previous block
    jumped = 1,    // somebody moved the position (or the timeline under it changed)
    looped = 2,    // begins at the loop start after a wrap
    idle = 3,      // not playing: one stretch over the whole block, start = end
    started = 4,   // the first block after play or resume, from where the playhead stood
};

enum class play_status : std::int32_t
{
    stopped = 0,
    playing = 1,
    paused = 2,
};

// One stretch of contiguous playhead time inside a block.
struct playhead_step_t
{
    audio::frames_t offset = 0; // first frame inside the block
    audio::frames_t frames = 0;
    double start = 0.0; // seconds at the first frame
    double end = 0.0;   // seconds just after the last frame
    step_kind kind = step_kind::continued;

    friend bool operator==(playhead_step_t const&, playhead_step_t const&) = default;
};

struct playhead_processor_state
{
    // The position as the user thread may read it; written only by exchange
    // on the real-time thread once the state is shipped.
    std::atomic<double> published_position{ 0.0 };
    model::playback_params params;
    // Position at the start of the current block.
    double position = 0.0;
    // Where the playhead itself left the position after the previous block.
    double last_position = 0.0;
    play_status status = play_status::stopped;
    play_status last_status = play_status::stopped;
};

inline double position(playhead_processor_state const& s)
{
    return s.position;
}
inline play_status status(playhead_processor_state const& s)
{
    return s.status;
}
inline model::playback_params const& playback_params(playhead_processor_state const& s)
{
    return s.params;
}

// Any thread that owns the block (the real-time thread): calls f once per
// stretch of the block in time order and returns the OR of its results. Only
// reads, so every follower of one block gets the same stretches.
bool step(playhead_processor_state const& state,
          audio::context const& ctx,
          util::function_ref<bool(playhead_step_t)> f);

void prepare(std::shared_ptr<playhead_processor_state> const& state, audio::settings const& s);
// Real-time thread: queues the position update to run after the block.
bool process(std::shared_ptr<playhead_processor_state> const& state, audio::context const& ctx);

// The clock of one arrangement's playback. User thread.
class playhead_processor : public audio::processor<playhead_processor_state, audio::committer>
{
  public:
    playhead_processor(audio::engine& e, flux::reader<model::playback_params> params);

    // Both do nothing but tell why while the engine was started and no
    // stream runs: nothing would move the playhead. Before the engine starts
    // (an offline render) they play as asked.
    void play();
    void resume();
    void stop();
    void pause();
    void move(double seconds);

    // A stream that stopped while playing leaves the playhead paused where
    // it stood.
    void commit() override;

    flux::reader<model::playback_params> params;
    // The user thread's view of the status, set at once by the operations.
    flux::state<play_status> status{ play_status::stopped };
    flux::sensor<double> position;

  private:
    bool refused_without_stream() const;
};

} // namespace zan::playback
