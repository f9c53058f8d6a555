#pragma once

#include "audio/buffer.hpp"
#include "audio/processor.hpp"
#include "audio/processors/multi_buffer_reader.hpp"
#include "lib/flux/sensor.hpp"
#include "lib/flux/state.hpp"

#include <atomic>
#include <cstdint>
#include <memory>

namespace zan::audio::processors {

// The preview's real-time state: the voices and what they publish.
struct buffer_player_state
{
    // Source frame of the voice that plays; 0 when none does.
    std::atomic<std::uint64_t> position{ 0 };
    std::atomic<bool> playing{ false };
    multi_buffer_reader<2> reader;
};

// User thread, while the engine is not processing.
void prepare(const std::shared_ptr<buffer_player_state>& state, const settings& s);
// Audio thread only: true when a voice produced frames.
bool process(const std::shared_ptr<buffer_player_state>& state, const context& ctx);

// The audio-file preview: plays one buffer from its start or from a position,
// fading out whatever played before, and publishes the buffer asked for, the
// play position and whether anything plays. User thread.
class buffer_player : public processor<buffer_player_state, committer>
{
  public:
    explicit buffer_player(engine& e);

    void play(stereo_buffer in);
    void play(stereo_buffer in, frames_t start);
    void play(stereo_buffer in, frames_t start, frames_t end);
    // Fades both voices out and forgets the buffer.
    void stop();

    // At every engine commit: the values below show what the audio thread did.
    void commit() override;

    // The buffer last asked to play (empty after stop).
    flux::state<stereo_buffer> buffer;
    // Source frame being played.
    flux::sensor<std::uint64_t> position;
    flux::sensor<bool> playing;

  private:
    void start(stereo_buffer in, frames_t start, frames_t end, double fade_in);
};

} // namespace zan::audio::processors
