/*
 * Turns playback requests into closures for the audio thread and publishes what that thread does.
 * A request first records the buffer and start position on the user thread, then its closure fades
 * out the current voices and adds the new one. Each processed block stores position and playing in
 * atomics, which the sensors read.
 */
#include "audio/processors/buffer_player.hpp"

#include "lib/flux/commit.hpp"

namespace zan::audio::processors {

namespace {

// Starting part of the way into a sound would click without it.
constexpr double entry_fade = 0.004;

} // namespace

void prepare(const std::shared_ptr<buffer_player_state>& state, const settings& s)
{
    state->reader.prepare(s);
}

bool process(const std::shared_ptr<buffer_player_state>& state, const context& ctx)
{
    auto r = state->reader.work(ctx, 0, ctx.frames);
    auto& voices = state->reader.voices();
    // A voice that is fading out still counts as playing but no longer supplies the position, so
    // after a stop playing stays true with position 0 until both voices finish.
    auto sounding = [](const buffer_reader& v) { return !v.finished() && !v.stopping(); };
    auto position = sounding(voices[0])   ? voices[0].position()
                    : sounding(voices[1]) ? voices[1].position()
                                          : frames_t{ 0 };
    state->position.exchange(static_cast<std::uint64_t>(position.value));
    state->playing.exchange(!(voices[0].finished() && voices[1].finished()));
    return r > 0;
}

buffer_player::buffer_player(engine& e)
  : processor{ e }
  , buffer{ stereo_buffer{} }
  , position{ [s = state()] { return s->position.load(); } }
  , playing{ [s = state()] { return s->playing.load(); } }
{
}

void buffer_player::play(stereo_buffer in)
{
    // Read before the move: argument order is unspecified, so the buffer could already be emptied.
    auto end = in.frames();
    start(std::move(in), 0, end, 0.0);
}

void buffer_player::play(stereo_buffer in, frames_t start_frame)
{
    auto end = in.frames();
    start(std::move(in), start_frame, end, entry_fade);
}

void buffer_player::play(stereo_buffer in, frames_t start_frame, frames_t end)
{
    start(std::move(in), start_frame, end, entry_fade);
}

void buffer_player::stop()
{
    play(stereo_buffer{});
}

void buffer_player::start(stereo_buffer in, frames_t start_frame, frames_t end, double fade_in)
{
    buffer.set(in);
    // Shows the new start until the next block publishes; a start of -1 gives 0 instead of
    // wrapping to a huge unsigned value.
    state()->position.store(static_cast<std::uint64_t>(std::max<std::int64_t>(start_frame, 0)));
    user().send_rt([s = state(), in = std::move(in), start_frame, end, fade_in](
                     communicator::rt_context rt) mutable {
        // Comes before add so that the fade-out reaches only voices already playing.
        s->reader.soft_reset();
        // Nothing to add for stop: the voices only fade out.
        if (in.frames() > 0)
            s->reader.add(in, start_frame, end, 1.0f, fade_in, 0.0, 0);
        // Whatever buffer a voice gave back is released off the audio thread.
        rt.send_async([released = std::move(in)] {});
    });
}

void buffer_player::commit()
{
    flux::commit(buffer, position, playing);
}

} // namespace zan::audio::processors
