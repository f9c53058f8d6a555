#pragma once

#include "audio/buffer.hpp"
#include "audio/context.hpp"
#include "audio/frames.hpp"
#include "audio/settings.hpp"

#include <cstdint>
#include <vector>

struct SRC_STATE_tag;

namespace zan::audio::processors {

// What a voice may be handed: audio at any rate, converted on the fly, or
// only audio at the engine's rate, which needs no converter. A converter's
// state is some hundred kilobytes, zeroed as it is made: a pool of voices
// that never convert would hold and clear them for nothing.
enum class voice_rates
{
    any,
    engine,
};

// One voice: plays a stretch of a stereo buffer into a processor's output,
// converting the buffer's rate to the engine's on the fly, with a gain, linear
// fades and a 4 ms ramp against clicks when it enters its stretch part of the
// way through (a negative offset) and when it is stopped early. The converter calls back into the
// voice, so a voice is neither copied nor moved.
class buffer_reader
{
  public:
    // User thread. Throws "libsamplerate error: ..." when no converter can be
    // made. A voice for the engine's rate makes one only when a change of the
    // engine's rate leaves it in the middle of a stretch; audio at another
    // rate handed to it plays frame for frame.
    explicit buffer_reader(voice_rates rates = voice_rates::any);
    ~buffer_reader();
    buffer_reader(const buffer_reader&) = delete;
    buffer_reader& operator=(const buffer_reader&) = delete;

    // User thread, while the engine is not processing: allocates everything
    // the audio thread will need.
    void prepare(const settings& s);

    // Audio thread only. Plays source frames [start, end) of `in`; `offset`
    // is in output frames from the start of the current block (negative: the
    // stretch began that long ago). The replaced buffer is swapped into `in`,
    // so it is released by the caller, not here.
    void set(stereo_buffer& in,
             frames_t start,
             frames_t end,
             float gain,
             double fade_in,
             double fade_out,
             frames_t offset);

    // Audio thread only. Renders `frames` output frames into ctx.outputs from
    // frame `first` on; returns the frames covered from `first` (the delay
    // waited plus the frames produced), or 0 when nothing was produced.
    frames_t work(const context& ctx, frames_t first, frames_t frames);

    // Whether add_to can play the voice's next block: it neither converts its
    // rate nor ramps in or out.
    bool adds_in_place() const { return !resample_ && !stopping_ && ramp_count_ >= ramp_frames_; }

    // Audio thread only, while adds_in_place(). As work, but adds the voice
    // into ctx.outputs: the same samples as work into a cleared block mixed
    // into them, without the block.
    frames_t add_to(const context& ctx, frames_t first, frames_t frames);

    // Audio thread only: fade out over the click ramp and end there.
    void soft_reset();

    bool finished() const { return finished_; }
    bool stopping() const { return stopping_; }
    frames_t position() const { return position_; }
    frames_t end() const { return end_; }
    frames_t delay() const { return delay_; }
    bool resampling() const { return resample_; }
    double ratio() const { return ratio_; }
    double fade_in_level() const { return fade_in_level_; }
    double fade_out_level() const { return fade_out_level_; }

    // Converter calls every voice has made so far. Playback hands its voices
    // audio at the engine's rate, so only the preview ever raises it.
    static std::uint64_t converter_calls();

  private:
    static long read_source(void* self, float** data);
    long read_chunk(float** data);
    void update_rate();
    frames_t convert(const context& ctx, frames_t at, frames_t frames);
    frames_t copy(const context& ctx, frames_t at, frames_t frames, bool add);
    float envelope() const;
    float envelope_step();

    stereo_buffer buffer_;
    frames_t delay_ = 0;
    frames_t position_ = 0;
    frames_t end_ = 0;
    frames_t block_size_ = 0;
    int sample_rate_ = 0;
    int channels_ = 2;
    resampling_type converter_ = resampling_type::fast;
    bool resample_ = false;
    double ratio_ = 0;
    frames_t chunk_ = 0;
    float gain_ = 1.0f;
    double fade_in_ = 0;
    double fade_out_ = 0;
    double fade_in_level_ = 0;
    double fade_out_level_ = 0;
    double fade_in_step_ = 0;
    double fade_out_step_ = 0;
    frames_t ramp_frames_ = 0;
    frames_t ramp_count_ = 0;
    bool stopping_ = false;
    std::vector<float> input_chunk_;
    std::vector<float> output_scratch_;
    voice_rates rates_;
    SRC_STATE_tag* state_ = nullptr;
    bool finished_ = true;
};

} // namespace zan::audio::processors
