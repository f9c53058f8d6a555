/*
 * Decodes audio from local files and bundle entries into stereo buffers and reports failure by
 * throwing. The service wraps the shared loader and turns its null result for a URL into an
 * exception.
 */
#include "model/app/audio_cache_service.hpp"

#include "audio/audio_file.hpp"
#include "model/arrangement/overloaded.hpp"
#include "util/archive.hpp"
#include "util/log.hpp"
#include "util/loggable_url.hpp"

#include <stdexcept>

namespace zan::model {

std::optional<audio::stereo_buffer> load_local_audio(const audio_file_path& path)
{
    return std::visit(
      overloaded{
        [](const local_file_path& p) -> std::optional<audio::stereo_buffer> {
            return audio::load_file(p.path);
        },
        [](const bundled_file_path& p) -> std::optional<audio::stereo_buffer> {
            // The entry is unpacked into memory first, up to the size limit, and then decoded from
            // there.
            return audio::load_file_from_content(
              util::read_from_archive(p.bundle_path, p.inner_path, util::max_audio_entry_bytes));
        },
        [](const url_file_path&) -> std::optional<audio::stereo_buffer> { return std::nullopt; } },
      path.as_variant());
}

std::string loggable_path(const audio_file_path& path)
{
    if (auto* url = std::get_if<url_file_path>(&path))
        return util::loggable_url(url->url);
    return path.get_display_string();
}

audio::stereo_buffer simple_audio_cache_service::load_audio(const audio_file_path& path)
{
    // Null here can only mean a URL; an unreadable file or entry has already thrown inside the
    // loader.
    if (auto audio = load_local_audio(path))
        return std::move(*audio);
    logging::error("URL loading is not implemented {}", loggable_path(path));
    throw std::runtime_error{ "URL loading is not implemented" };
}

simple_audio_cache_service& simple_audio_cache_service::get()
{
    // A function-local static is initialised once even when several threads arrive together.
    static simple_audio_cache_service instance;
    return instance;
}

} // namespace zan::model
