#pragma once

#include "lib/flux/actions.hpp"
#include "lib/flux/deps.hpp"
#include "lib/flux/effect.hpp"
#include "lib/persist/box.hpp"
#include "lib/persist/map.hpp"
#include "model/app/audio_cache.hpp"
#include "model/app_state/messenger.hpp"
#include "model/document/document.hpp"
#include "util/workers.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zan::model {

// Nothing known; never stored by the reducer.
struct document_data_none
{
    friend bool operator==(const document_data_none&, const document_data_none&) = default;
};
// A load job for the key is under way.
struct document_data_loading
{
    friend bool operator==(const document_data_loading&, const document_data_loading&) = default;
};
// The last load of the key failed.
struct document_data_load_error
{
    std::string error;
    friend bool operator==(const document_data_load_error&,
                           const document_data_load_error&) = default;
};
// A save job is writing `document` to the key.
struct document_data_saving
{
    document_t document;
    friend bool operator==(const document_data_saving&, const document_data_saving&) = default;
};
// The last save of the key failed; `document` is what was to be written.
struct document_data_save_error
{
    std::string error;
    document_t document;
    friend bool operator==(const document_data_save_error&,
                           const document_data_save_error&) = default;
};

// A `document_t` is the document as last read from or written to the key.
using document_data = std::variant<document_data_none,
                                   document_data_loading,
                                   document_data_load_error,
                                   document_data_saving,
                                   document_data_save_error,
                                   document_t>;

// Every document the store has loaded or saved, or is loading or saving, by
// key: the absolute path of a file as text, or the name a bundle held in
// memory was given. Entries are replaced, never removed.
struct document_cache
{
    persist::map<std::string, document_data> documents;

    // Defaulted in document_cache.cpp: its documents hold arrangements.
    friend bool operator==(const document_cache&, const document_cache&);
};

// Loads the bundle whose bytes are `content`, cached under the name `path`.
struct load_document_from_bundle_content_action
{
    std::string path;
    persist::box<std::string> content;
};
// Loads the file `path` as the caller gave it.
struct load_document_action
{
    std::string path;
    document_location location;
};
struct load_document_start_action
{
    std::string path;
};
struct load_document_ok_action
{
    std::string path;
    document_t document;
};
struct load_document_error_action
{
    std::string path;
    std::string error;
};
// Writes `document` to the file `path`, moving the audio files under any of
// `temporary_dirs` beside it.
// `shown`, passed on to the ok action, is what the asker showed then.
struct save_document_action
{
    std::string path;
    document_t document;
    std::vector<std::string> temporary_dirs;
    std::optional<arrangement> shown;
};
struct save_document_start_action
{
    std::string path;
    document_t document;
};
// `document` is the document as written: its recordings at their new paths.
struct save_document_ok_action
{
    std::string path;
    document_t document;
    std::optional<arrangement> shown;
};
struct save_document_error_action
{
    std::string path;
    document_t document;
    std::string error;
};

// The requests are alternatives 0, 1 and 5; the others report on a job and
// carry its key.
using document_cache_action = std::variant<load_document_from_bundle_content_action,
                                           load_document_action,
                                           load_document_start_action,
                                           load_document_ok_action,
                                           load_document_error_action,
                                           save_document_action,
                                           save_document_start_action,
                                           save_document_ok_action,
                                           save_document_error_action>;

using document_cache_effect =
  flux::effect<flux::actions<document_cache_action, audio_cache_action, messenger_action>,
               flux::ref<util::workers>>;
using document_cache_context = document_cache_effect::context_type;

// The key of a file: `path` made absolute against the working directory, not
// normalised. Throws std::filesystem::filesystem_error when that fails (an
// empty path, no working directory).
std::string document_key(const std::string& path);

// User thread. One document job at a time: a request that arrives while any
// entry is loading or saving is refused, with a warning and an error message.
// An accepted request marks its key at once, so a second request reduced in
// the same step is refused too.
std::pair<document_cache, document_cache_effect> update(document_cache cache,
                                                        document_cache_action action);

// Whether any entry is loading or saving.
bool is_working(const document_cache& cache);

// False while a load runs (a save is no load); otherwise true when the cache
// is empty or some entry holds an open document (loaded, being saved, saved,
// or kept by a failed save). A cache with only failed loads reads false.
bool document_cache_loaded(const document_cache& cache);

} // namespace zan::model
