#pragma once

#include "lib/flux/future.hpp"
#include "model/app/audio_cache.hpp"

#include <cstdint>
#include <functional>

// The background work behind the audio cache. The reducer returns these; the
// composer's save with collection also runs the collect effect itself, with
// the save as its continuation.
namespace zan::model {

// Dispatches the start action of load `generation`, whose reducer decodes the
// file on the pool if the entry still waits for that load; then the ok or
// error action (and on error a message) follow. The future completes once the
// result, and a failure's message, have been applied, or once a start for a
// forgotten, moved or reloaded id was dropped.
audio_cache_effect load_audio_effect(audio_file_id id,
                                     audio_file_path path,
                                     std::uint64_t generation);

// Runs `decode` on the pool and dispatches its ok or error result (and on
// error a message), tagged with `generation`; the future completes once they
// have been applied.
audio_cache_effect decode_audio_effect(audio_file_id id,
                                       audio_file_path path,
                                       audio_decoder decode,
                                       std::uint64_t generation);

// The same for an entry of a bundle held in memory.
audio_cache_effect load_audio_from_bundle_content_effect(audio_file_id id,
                                                         local_file_path path,
                                                         persist::box<std::string> content,
                                                         std::uint64_t generation);

// What runs on the store's loop after every file was copied.
using after_collect_t = std::function<flux::future()>;

// Copies the files to their destinations on the pool, one by one, under a
// cancellable progress message with the id "collect_audio". A destination is
// written through a temporary file; one that exists already is kept when it
// holds the same bytes and otherwise fails the job. The future completes when
// the job has ended and its last message has been applied, after
// `after_collect` when every file was copied (it never runs otherwise).
audio_cache_effect collect_audio_effect(collect_files_t files, after_collect_t after_collect = {});

} // namespace zan::model
