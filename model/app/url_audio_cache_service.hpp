#pragma once

#include "model/app/audio_cache_service.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace zan::model {

// Loads audio by URL through a given fetch function and keeps the decoded
// audio per URL, shared by every thread, until it has gone unused for longer
// than `max_age` and a clean-up runs. Local files and bundle entries are
// loaded as the simple loader does, never cached.
class url_audio_cache_service final : public audio_cache_service
{
  public:
    using fetch_t = std::function<std::string(const std::string& url)>;
    using clock_fn = std::function<std::chrono::steady_clock::time_point()>;

    // `fetch` must be safe to call from several threads at once. `now` lets
    // tests move time by hand.
    url_audio_cache_service(fetch_t fetch,
                            std::chrono::seconds max_age,
                            clock_fn now = std::chrono::steady_clock::now);
    ~url_audio_cache_service() override;

    url_audio_cache_service(const url_audio_cache_service&) = delete;
    url_audio_cache_service& operator=(const url_audio_cache_service&) = delete;

    // Any thread. A URL used less than `max_age` ago is answered from the
    // cache; otherwise it is fetched and decoded, and failures propagate with
    // nothing cached.
    audio::stereo_buffer load_audio(const audio_file_path& path) override;

    // Any thread. Drops the items unused for longer than `max_age`.
    void unload_stale_remote_audio();

    struct impl;

  private:
    std::unique_ptr<impl> impl_;
};

} // namespace zan::model
