#pragma once

#include "audio/processor.hpp"
#include "audio/processors/multi_buffer_reader.hpp"
#include "lib/flux/cursor.hpp"
#include "lib/flux/reader.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/arrangement/track.hpp"
#include "playback/timeline_processor.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zan::playback {

// A track's meter: (peak level, clipped since the last reading).
using meter_value = std::pair<float, bool>;

// The audio ids a track skipped because they were not loaded. Fixed in size,
// so the real-time thread keeps it without allocating; past its capacity it
// only remembers that some id was lost.
class missing_audio_ids
{
  public:
    static constexpr std::size_t capacity = 8;

    void clear()
    {
        count_ = 0;
        overflowed_ = false;
    }
    void add(model::audio_file_id id);
    bool empty() const { return count_ == 0 && !overflowed_; }
    // Whether `cache` brings audio the track waited for, playable at `rate`.
    // Once ids were lost any new cache may bring it, so then every cache counts.
    bool any_arrived(model::audio_cache const& cache, int rate) const;

  private:
    std::array<model::audio_file_id, capacity> ids_{};
    std::size_t count_ = 0;
    bool overflowed_ = false;
};

struct track_processor_state
{
    explicit track_processor_state(std::shared_ptr<timeline_processor_state const> walker)
      : timeline{ std::move(walker) }
    {
    }

    std::shared_ptr<timeline_processor_state const> timeline;
    model::track track;
    float gain_from = 1.0f;
    float gain = 1.0f;
    float mute_gain_from = 1.0f;
    float mute_gain = 1.0f;
    float panning_from = 0.0f;
    float panning = 0.0f;
    model::audio_cache audio_cache;
    // The engine's rate as the last prepare set it.
    int sample_rate = 0;
    bool audible = true;
    bool premuted = false;
    std::vector<float> discard;
    // Index of the next region of the current item's lane to consider; -1:
    // restart the voices from the position (overhangs first) before the lane.
    std::int32_t next_region = -1;
    missing_audio_ids missing;
    // Handed only audio at the engine's rate (see playable_audio).
    audio::processors::multi_buffer_reader<8> voices{ audio::processors::voice_rates::engine };
    std::size_t item_index = 0;
    std::atomic<float> level{ 0.0f };
    std::atomic<bool> clipped{ false };
};

void prepare(std::shared_ptr<track_processor_state> const& state, audio::settings const& s);
// Real-time thread: true when a voice sounded in the block.
bool process(std::shared_ptr<track_processor_state> const& state, audio::context const& ctx);

// Plays one track's regions along the timeline walker. User thread.
class track_processor : public audio::processor<track_processor_state, audio::committer>
{
  public:
    track_processor(audio::engine& e,
                    timeline_processor const& timeline,
                    flux::reader<model::track> track,
                    flux::reader<model::audio_cache> audio_cache,
                    flux::reader<bool> audible,
                    flux::reader<bool> premuted,
                    flux::cursor<meter_value> meter);
    track_processor(track_processor&&) = default;

    // Publishes the meter.
    void commit() override;

    flux::reader<model::track> track;
    flux::reader<model::audio_cache> audio_cache;
    flux::reader<bool> audible;
    flux::reader<bool> premuted;
    flux::cursor<meter_value> meter;
};

} // namespace zan::playback
