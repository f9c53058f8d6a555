#pragma once

#include "audio/buffer.hpp"
#include "audio/recording_buffer.hpp"
#include "lib/persist/box.hpp"
#include "lib/persist/map.hpp"
#include "model/arrangement/audio_file_path.hpp"
#include "model/arrangement/ids.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zan::model {

// Known, no load started yet.
struct audio_data_none
{
    friend bool operator==(const audio_data_none&, const audio_data_none&) = default;
};
// A job is decoding the file.
struct audio_data_loading
{
    friend bool operator==(const audio_data_loading&, const audio_data_loading&) = default;
};
// The last load failed.
struct audio_data_error
{
    std::string error;
    friend bool operator==(const audio_data_error&, const audio_data_error&) = default;
};

// Only a decoded `stereo_buffer` counts as loaded; a recording in progress
// does not.
using audio_data = std::variant<audio_data_none,
                                audio_data_loading,
                                audio_data_error,
                                audio::stereo_buffer,
                                audio::recording_stereo_buffer>;

struct audio_cache_entry
{
    audio_file_path path;
    audio_data data;
    // A take no folder could hold: its audio exists only here until a save
    // writes it.
    bool unsaved = false;
    // The load whose result the entry takes: a path may be loaded again
    // while an earlier load of it still runs, and only the newest counts.
    // 0 for what no load brought (a take of the recorder).
    std::uint64_t generation = 0;

    friend bool operator==(const audio_cache_entry&, const audio_cache_entry&) = default;
};

// Every audio file of the current arrangement with the state of its audio.
struct audio_cache
{
    persist::map<audio_file_id, audio_cache_entry> entries;
    // The last generation given to a load; never reused, so not even an id
    // forgotten and named again takes a result of its earlier life.
    std::uint64_t generations = 0;

    friend bool operator==(const audio_cache&, const audio_cache&) = default;
};

// Audio file id to (current path, destination).
using collect_files_t = persist::map<audio_file_id, std::pair<audio_file_path, local_file_path>>;

// Decodes the audio file `path` (a file inside the bundle held in memory).
struct load_audio_from_bundle_content_action
{
    audio_file_id id;
    local_file_path path;
    persist::box<std::string> content;
};
struct load_audio_action
{
    audio_file_id id;
    audio_file_path path;
};
// Decodes a file on a worker thread; throws on failure.
using audio_decoder = std::function<audio::stereo_buffer()>;

// Marks the entry loading and, if it still waits for this load, runs
// `decode` on the pool, whose ok or error result follows. Checked here, on
// the store's thread, so no file is decoded for an id that was forgotten,
// moved or loaded anew since its load was queued.
struct load_audio_start_action
{
    audio_file_id id;
    audio_file_path path;
    audio_decoder decode = {};
    std::uint64_t generation = 0;
};
// A decoded file, or a take of the recorder. Only the recorder's creates an
// entry the cache does not hold or moves one to another path: a decode for an
// absent id, for a path the id has left or of an older load than the entry
// waits for, is late.
struct load_audio_ok_action
{
    audio_file_id id;
    audio_file_path path;
    audio_data data;
    bool recorded = false;
    std::uint64_t generation = 0;
};
struct load_audio_error_action
{
    audio_file_id id;
    audio_file_path path;
    std::string error;
    std::uint64_t generation = 0;
};
struct forget_audio_action
{
    audio_file_id id;
};
// Marks the audio of a take that no file holds, or, with false, that one holds
// now; an id the cache does not hold is ignored.
struct mark_audio_unsaved_action
{
    audio_file_id id;
    bool unsaved = true;
};
// Points the cached entries at their destinations and copies the files there.
struct relink_and_collect_audio_action
{
    collect_files_t files;
};

using audio_cache_action = std::variant<load_audio_from_bundle_content_action,
                                        load_audio_action,
                                        load_audio_start_action,
                                        load_audio_ok_action,
                                        load_audio_error_action,
                                        forget_audio_action,
                                        mark_audio_unsaved_action,
                                        relink_and_collect_audio_action>;

// Percentage of loaded entries, 0 for an empty cache.
float audio_cache_load_progress(const audio_cache& cache);
// True when every entry is loaded (an empty cache is).
bool audio_cache_loaded(const audio_cache& cache);

// The decoded audio of the id, or null. Valid while `cache` (or a copy
// sharing the entry) lives.
const audio::stereo_buffer* find_audio(const audio_cache& cache, audio_file_id id);
// The recording in progress of the id, or null.
const audio::recording_stereo_buffer* find_recording_audio(const audio_cache& cache,
                                                           audio_file_id id);
// The takes whose audio no file holds, with the path they are to be written at.
struct unsaved_take
{
    audio_file_id id;
    audio_file_path path;
    audio::stereo_buffer audio;
};
std::vector<unsaved_take> unsaved_takes(const audio_cache& cache);

} // namespace zan::model
