#include "model/app/audio_cache.hpp"

#include "model/app/audio_cache_effects.hpp"
#include "model/arrangement/overloaded.hpp"

namespace zan::model {

namespace {

using entries_t = persist::map<audio_file_id, audio_cache_entry>;

entries_t set_entry(const entries_t& entries,
                    audio_file_id id,
                    audio_file_path path,
                    audio_data data,
                    std::uint64_t generation)
{
    return entries.set(id,
                       audio_cache_entry{ std::move(path), std::move(data), false, generation });
}

// Whether the entry waits for this load's result. One for an id the cache
// does not hold is late: its document is gone. One for another path than the
// entry's is late too: the id has moved since the load began; and so is one
// of an older load of the same path, whose file may have changed since. Nor
// does a load that was under way replace an unsaved take's audio.
bool awaits(const audio_cache_entry* entry, const audio_file_path& path, std::uint64_t generation)
{
    return entry && !entry->unsaved && entry->path == path && entry->generation == generation;
}

// Starts a new load of the entry: from now on only its results count.
std::uint64_t request(audio_cache& cache, audio_file_id id, const audio_file_path& path)
{
    auto const generation = ++cache.generations;
    cache.entries = set_entry(cache.entries, id, path, audio_data_none{}, generation);
    return generation;
}

// Holds decoded audio, which a copy of its file leaves as it is.
bool holds_audio(const audio_data& data)
{
    return std::holds_alternative<audio::stereo_buffer>(data) ||
           std::holds_alternative<audio::recording_stereo_buffer>(data);
}

bool is_loadable(const audio_file_path& path)
{
    auto* bundled = std::get_if<bundled_file_path>(&path);
    return !bundled || !bundled->bundle_path.empty();
}

} // namespace

std::pair<audio_cache, audio_cache_effect> update(audio_cache cache, audio_cache_action action)
{
    auto& entries = cache.entries;
    auto effect = std::visit(
      overloaded{
        [&](load_audio_from_bundle_content_action& a) -> audio_cache_effect {
            auto const generation = request(cache, a.id, a.path);
            return load_audio_from_bundle_content_effect(a.id, a.path, a.content, generation);
        },
        [&](load_audio_action& a) -> audio_cache_effect {
            auto* entry = entries.find(a.id);
            if (entry && entry->path == a.path)
                return flux::noop;
            // No file holds an unsaved take: it keeps its audio
            // and is written where the document now names it.
            if (entry && entry->unsaved) {
                entries = entries.update(a.id, [&](audio_cache_entry e) {
                    e.path = a.path;
                    return e;
                });
                return flux::noop;
            }
            // A bundle path without a bundle names content held in memory.
            if (!is_loadable(a.path))
                return flux::noop;
            auto const generation = request(cache, a.id, a.path);
            return load_audio_effect(a.id, a.path, generation);
        },
        [&](load_audio_start_action& a) -> audio_cache_effect {
            if (!awaits(entries.find(a.id), a.path, a.generation))
                return flux::noop;
            entries = set_entry(entries, a.id, a.path, audio_data_loading{}, a.generation);
            if (!a.decode)
                return flux::noop;
            return decode_audio_effect(a.id, std::move(a.path), std::move(a.decode), a.generation);
        },
        [&](load_audio_ok_action& a) -> audio_cache_effect {
            // The recorder adds its takes to the cache this way, and
            // points a decoded take at the place it was written
            // instead; what a load was under way for its entry
            // then is late. A decode the entry no longer waits for
            // is late, even when the newer load ended first.
            auto const* entry = entries.find(a.id);
            if (a.recorded ? !entry || entry->path == a.path || holds_audio(entry->data)
                           : awaits(entry, a.path, a.generation))
                entries = set_entry(entries,
                                    a.id,
                                    std::move(a.path),
                                    std::move(a.data),
                                    a.recorded ? 0 : a.generation);
            return flux::noop;
        },
        [&](load_audio_error_action& a) -> audio_cache_effect {
            if (awaits(entries.find(a.id), a.path, a.generation))
                entries = set_entry(entries,
                                    a.id,
                                    std::move(a.path),
                                    audio_data_error{ std::move(a.error) },
                                    a.generation);
            return flux::noop;
        },
        [&](forget_audio_action& a) -> audio_cache_effect {
            if (entries.find(a.id))
                entries = entries.erase(a.id);
            return flux::noop;
        },
        [&](mark_audio_unsaved_action& a) -> audio_cache_effect {
            entries = entries.update_if_exists(a.id, [&](audio_cache_entry e) {
                e.unsaved = a.unsaved;
                return e;
            });
            return flux::noop;
        },
        [&](relink_and_collect_audio_action& a) -> audio_cache_effect {
            // Only decoded audio follows its file now; an entry
            // still loading keeps the path its result will name, and
            // is loaded again from the copy once the document names it.
            for (auto& [id, paths] : a.files) {
                entries = entries.update_if_exists(id, [&](audio_cache_entry entry) {
                    if (holds_audio(entry.data))
                        entry.path = paths.second;
                    return entry;
                });
            }
            return collect_audio_effect(a.files);
        } },
      action);
    return { std::move(cache), std::move(effect) };
}

std::pair<audio_cache, audio_cache_effect> update_audio_cache(
  audio_cache cache,
  const persist::map<audio_file_id, audio_file_path>& audio_files)
{
    auto before = cache.entries;
    for (auto& [id, entry] : before) {
        // An unsaved take outlives an undo of its regions, so a redo finds it.
        if (!audio_files.find(id) && !entry.unsaved)
            cache = update(std::move(cache), forget_audio_action{ id }).first;
    }
    audio_cache_effect effect;
    for (auto& [id, path] : audio_files) {
        auto* entry = cache.entries.find(id);
        if (entry && entry->path == path)
            continue;
        auto [next, load] = update(std::move(cache), load_audio_action{ id, path });
        cache = std::move(next);
        effect = flux::sequence(std::move(effect), std::move(load));
    }
    return { std::move(cache), std::move(effect) };
}

} // namespace zan::model
