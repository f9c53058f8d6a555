#pragma once

#include "audio/buffer.hpp"
#include "model/arrangement/audio_file_path.hpp"

#include <optional>
#include <string>

namespace zan::model {

// Loads audio by path; throws on failure.
class audio_cache_service
{
  public:
    virtual ~audio_cache_service() = default;
    // Worker threads.
    virtual audio::stereo_buffer load_audio(const audio_file_path& path) = 0;
};

// Local files and bundle entries, decoded afresh on every call; URLs fail.
class simple_audio_cache_service final : public audio_cache_service
{
  public:
    audio::stereo_buffer load_audio(const audio_file_path& path) override;

    // Any thread.
    static simple_audio_cache_service& get();
};

// What the loaders share: decodes a local file or a bundle entry, or returns
// null for a URL, which each loader handles its own way.
std::optional<audio::stereo_buffer> load_local_audio(const audio_file_path& path);

// The text of a path for log lines: a URL keeps its scheme, host and path only.
std::string loggable_path(const audio_file_path& path);

} // namespace zan::model
