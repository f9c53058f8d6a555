#pragma once

#include "audio/buffer.hpp"
#include "audio/processor.hpp"
#include "audio/settings.hpp"
#include "lib/flux/reader.hpp"
#include "lib/flux/state.hpp"
#include "model/app_state/audio_cache.hpp"
#include "model/arrangement/ids.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>

namespace zan::playback {

// Whether the voices cannot play `b` as it is at `rate`: decoded audio with
// frames, at a known rate other than `rate`. Audio without frames or without a
// rate on either side has nothing to convert to, so it plays (or stays
// silent) as it is and is never waited for.
bool needs_conversion(audio::stereo_buffer const& b, int rate);

// The cache with the decoded audio of `ids` at `rate`, each file converted
// once at the given quality: what a render plays. Not for the real-time
// thread; throws std::runtime_error when a conversion fails.
model::audio_cache convert_cache(
  model::audio_cache cache,
  persist::map<model::audio_file_id, model::audio_file_path> const& ids,
  int rate,
  audio::resampling_type quality);

// The engine's rate and converter quality as its last prepare set them.
struct converted_audio_state
{
    std::atomic<int> sample_rate{ 0 };
    std::atomic<audio::resampling_type> quality{ audio::resampling_type::fast };
};

void prepare(std::shared_ptr<converted_audio_state> const& state, audio::settings const& s);
// Real-time thread: nothing to play.
bool process(std::shared_ptr<converted_audio_state> const& state, audio::context const& ctx);

// The audio cache as the track voices play it: decoded audio at the engine's
// rate, so that no voice runs a converter. Audio at another rate is converted
// once, on a thread of its own so that a long file holds up neither the user
// nor the engine's async thread, when it enters the cache and again when the
// engine's rate or quality changes. Until then it shows as loading, which the
// tracks take for missing audio; they start it in place once it arrives.
// Until the engine first runs the cache passes unchanged. User thread.
class converted_audio : public audio::processor<converted_audio_state, audio::committer>
{
  public:
    converted_audio(audio::engine& e, flux::reader<model::audio_cache> source);
    ~converted_audio();
    converted_audio(converted_audio const&) = delete;
    converted_audio& operator=(converted_audio const&) = delete;

    // Takes in finished conversions and a changed rate or quality.
    void commit() override;

    // Blocks until every conversion asked for so far is finished, then
    // commits; for tests and renders that cannot wait block by block.
    void wait();

    flux::reader<model::audio_cache> source;

  private:
    struct worker;
    struct record
    {
        audio::stereo_buffer from;
        int rate = 0;
        audio::resampling_type quality = audio::resampling_type::fast;
        std::shared_ptr<audio::stereo_buffer const> converted;
        std::string error;
    };

    void refresh();
    void take_results();

    std::shared_ptr<worker> worker_;
    std::unordered_map<model::audio_file_id, record> records_;
    int rate_ = 0;
    audio::resampling_type quality_ = audio::resampling_type::fast;
    flux::state<model::audio_cache, flux::automatic_tag> converted_;

  public:
    // The cache with converted audio; declared last, after what it reads.
    flux::reader<model::audio_cache> cache;
};

} // namespace zan::playback
