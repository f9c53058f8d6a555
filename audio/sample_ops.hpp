#pragma once

#include "audio/frames.hpp"

#include <utility>

// Block operations on planar float channels: one pointer per channel, a frame
// count n, an optional offset o into every channel and a channel count c.
// Nothing is done for n <= 0 or c <= 0. None of them allocates, so all are
// safe on the audio thread.
namespace zan::audio {

void interleave(float const* const* in, float* out, frames_t n, int c);

void deinterleave(float const* in, float* const* out, frames_t n, int c);
void deinterleave(float const* in, float* const* out, frames_t o, frames_t n, int c);
// Copies min(c_in, c_out) channels; further output channels are left alone.
void deinterleave(float const* in, float* const* out, frames_t o, frames_t n, int c_in, int c_out);

// out = 0.5 * in + 0.5 * out
void merge(float const* const* in, float* const* out, frames_t n, int c);

void mix(float const* const* in, float* const* out, frames_t n, int c);
void mix(float const* const* in, float* const* out, frames_t o, frames_t n, int c);

void zero(float* const* out, frames_t n, int c);
void zero(float* const* out, frames_t o, frames_t n, int c);

void gain(float g, float* const* out, frames_t o, frames_t n, int c);

// Multiplies each frame by current, then moves current by step towards target
// (never past it). Returns the new current gain.
float ramp_gain(float current,
                float target,
                float step,
                float* const* out,
                frames_t o,
                frames_t n,
                int c);

// Smoothed gain: a linear ramp from `from` (where the running ramp began) to
// target over ms milliseconds, continued from current. Returns the new current.
float gain(float from,
           float current,
           float target,
           float* const* out,
           frames_t o,
           frames_t n,
           int c,
           int sample_rate,
           float ms);

// Stereo panning of channels 0 and 1 at p in [-1, 1]: the far channel keeps a
// sine share of itself and hands a cosine share to the near one.
void panning(float p, float* const* out, frames_t o, frames_t n, int c);
float ramp_panning(float current,
                   float target,
                   float step,
                   float* const* out,
                   frames_t o,
                   frames_t n,
                   int c);
float panning(float from,
              float current,
              float target,
              float* const* out,
              frames_t o,
              frames_t n,
              int c,
              int sample_rate,
              float ms);

// Peak meter falling by 0.75 per second. Returns the new level and whether it
// went above 1.0 during the block. in may be null (the level only falls).
std::pair<float, bool> meter(float level,
                             float const* const* in,
                             frames_t n,
                             int c,
                             int sample_rate);

// Ramp time every processor uses for smoothed gains and pannings.
inline constexpr float ramp_ms = 4.0f;

} // namespace zan::audio
