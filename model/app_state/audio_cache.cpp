/*
 * Answers questions about a cache without changing it. Progress and the loaded test both count the
 * entries whose variant holds a `stereo_buffer`; the two lookups return a pointer into the entry,
 * so an absent id and an entry in another state both give null.
 */
#include "model/app_state/audio_cache.hpp"

namespace zan::model {

namespace {

template<typename Alternative>
std::size_t count_holding(const audio_cache& cache)
{
    std::size_t count = 0;
    for (auto& [id, entry] : cache.entries)
        count += std::holds_alternative<Alternative>(entry.data) ? 1 : 0;
    return count;
}

} // namespace

float audio_cache_load_progress(const audio_cache& cache)
{
    // Keeps the division below from dividing by zero. With 3 of 4 entries decoded the result is
    // 75.
    if (cache.entries.empty())
        return 0.0f;
    auto loaded = static_cast<float>(count_holding<audio::stereo_buffer>(cache));
    return loaded * 100.0f / static_cast<float>(cache.entries.size());
}

bool audio_cache_loaded(const audio_cache& cache)
{
    return count_holding<audio::stereo_buffer>(cache) == cache.entries.size();
}

const audio::stereo_buffer* find_audio(const audio_cache& cache, audio_file_id id)
{
    auto* entry = cache.entries.find(id);
    return entry ? std::get_if<audio::stereo_buffer>(&entry->data) : nullptr;
}

const audio::recording_stereo_buffer* find_recording_audio(const audio_cache& cache,
                                                           audio_file_id id)
{
    auto* entry = cache.entries.find(id);
    return entry ? std::get_if<audio::recording_stereo_buffer>(&entry->data) : nullptr;
}

std::vector<unsaved_take> unsaved_takes(const audio_cache& cache)
{
    std::vector<unsaved_take> takes;
    // An entry marked unsaved whose audio is still being recorded is left out, since it holds no
    // `stereo_buffer` yet.
    for (auto& [id, entry] : cache.entries)
        if (auto* audio = std::get_if<audio::stereo_buffer>(&entry.data); audio && entry.unsaved)
            takes.push_back({ id, entry.path, *audio });
    return takes;
}

} // namespace zan::model
