/*
 * Serves decoded audio, fetching URLs on demand and keeping the results in a map from URL text to
 * audio and time of last use. A request tries the local loader first; what that does not handle is
 * looked up in the map, then fetched if missing or too old. The map sits in an atom, so threads
 * read a snapshot and publish changes through its update. Old entries stay in memory until the
 * clean-up is called.
 */
#include "model/app/url_audio_cache_service.hpp"

#include "audio/audio_file.hpp"
#include "lib/persist/atom.hpp"
#include "lib/persist/map.hpp"
#include "util/log.hpp"
#include "util/loggable_url.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zan::model {

namespace {

using time_point = std::chrono::steady_clock::time_point;

// Ages are compared in the clock's nanoseconds: a larger maximum would
// overflow them and means "never stale" anyway.
std::chrono::seconds bounded(std::chrono::seconds max_age)
{
    constexpr auto longest =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::duration::max());
    return std::min(max_age, longest);
}

// Ages of items that a clock running backwards made negative count as 0.
std::chrono::steady_clock::duration age(time_point now, time_point last_used)
{
    return now > last_used ? now - last_used : std::chrono::steady_clock::duration::zero();
}

} // namespace

struct url_audio_cache_service::impl
{
    // Members of the service's own type: in an anonymous namespace they
    // would give it a field of no linkage.
    struct cache_item
    {
        time_point last_used;
        audio::stereo_buffer audio;
    };

    // Keyed by the URL text.
    struct remote_audio_cache
    {
        persist::map<std::string, cache_item> items;
    };

    fetch_t fetch;
    std::chrono::seconds max_age;
    clock_fn now;
    persist::atom<remote_audio_cache> cache;

    void remember(const std::string& url, time_point used, const audio::stereo_buffer& audio)
    {
        // The new map is built from the one update hands in, not from the caller's snapshot, so
        // entries added by other threads meanwhile are kept.
        cache.update([&](const remote_audio_cache& c) {
            return remote_audio_cache{ c.items.set(url, cache_item{ used, audio }) };
        });
    }

    audio::stereo_buffer download_audio(const url_file_path& url)
    {
        auto current = cache.load();
        auto taken = now();
        // With a maximum of 60 s, an item aged 59 s is served and its age starts again from 0; at
        // exactly 60 s it is fetched anew, though the clean-up would still keep it.
        if (auto* item = current.items.find(url.url);
            item && age(taken, item->last_used) < max_age) {
            logging::debug("remote audio cache, using cached audio for URL {}",
                           util::loggable_url(url.url));
            remember(url.url, taken, item->audio);
            return item->audio;
        }
        // No lock spans the fetch, so two threads missing the same URL both download it and the
        // later one's entry stays. `taken` predates the fetch, so download time counts towards the
        // age.
        auto audio = audio::load_file_from_content(fetch(url.url));
        remember(url.url, taken, audio);
        return audio;
    }

    void unload_stale_remote_audio()
    {
        auto taken = now();
        auto kept = cache.update([&](const remote_audio_cache& c) {
            auto items = c.items;
            for (auto& [url, item] : c.items) {
                if (age(taken, item.last_used) > max_age)
                    items = std::move(items).erase(url);
            }
            return remote_audio_cache{ std::move(items) };
        });
        logging::debug("unload_stale_remote_audio: current cache size: {}", kept.items.size());
    }
};

url_audio_cache_service::url_audio_cache_service(fetch_t fetch,
                                                 std::chrono::seconds max_age,
                                                 clock_fn now)
  : impl_{ new impl{ std::move(fetch), bounded(max_age), std::move(now), {} } }
{
}

// Defaulted here because unique_ptr needs the complete impl to delete it.
url_audio_cache_service::~url_audio_cache_service() = default;

audio::stereo_buffer url_audio_cache_service::load_audio(const audio_file_path& path)
{
    if (auto audio = load_local_audio(path))
        return std::move(*audio);
    // std::get throws unless the path is a URL, so load_local_audio must answer for the other
    // kinds.
    return impl_->download_audio(std::get<url_file_path>(path));
}

void url_audio_cache_service::unload_stale_remote_audio()
{
    impl_->unload_stale_remote_audio();
}

} // namespace zan::model
