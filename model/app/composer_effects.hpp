#pragma once

#include "model/app/composer_app.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// The composer's own effects. They only dispatch: requests go to the
// reducer that owns the work, and finished loads, saves and restores become
// history records followed by a session save, each step after the previous
// dispatch has been applied.
namespace zan::model {

// Loads the file through the document loader, which tells bundles from
// plain files.
composer_app_effect request_load_effect(std::string path);

// Loads a bundle held in memory; completes at once.
composer_app_effect request_bundle_load_effect(std::string path, persist::box<std::string> content);

// Saves, moving recordings under the temporary recordings folder and the
// sessions folder beside the document. Needs the application folders.
// `shown` is the arrangement current now: an edit made while the save runs
// is never replaced by the saved document.
composer_app_effect request_save_effect(std::string path, document_t document, arrangement shown);

// Writes each take at the path the document names, else at a free name of
// a fallback folder (pointing the cache and the history there), else tells
// the user it stays unsaved; then dispatches `then`. Runs on the pool.
composer_app_effect write_unsaved_takes_effect(std::vector<unsaved_take> takes,
                                               composer_app_action then);

// Writes the document as the session backup; `location` is its file, empty
// for a new document.
composer_app_effect save_current_session_effect(std::string location, document_t document);

// Copies the files to their destinations, then, only when every copy
// succeeded, saves the document.
composer_app_effect collect_then_save_effect(collect_files_t files,
                                             std::string path,
                                             document_t document,
                                             arrangement shown);

// Dispatches backup_time_action once `interval` has passed on the store's
// clock; completes at once.
composer_app_effect backup_wait_effect(std::chrono::milliseconds interval);

// A new document (a plain clear record) is saved to the session at once.
composer_app_effect history_post_effect(history_action const& action);

// Records finished loads and saves in the history and then saves the
// session. While a restore runs (`restoring` set) a load is a restore step:
// the backup is recorded as restored, the original only fills the cache.
composer_app_effect document_cache_post_effect(document_cache_action const& action,
                                               document_cache const& cache,
                                               std::optional<session_data> restoring);

// The restore driver, for a restore start the session has accepted: loads
// the original (when there is one), then the backup with the original's
// location, then ends the session's busy phase.
composer_app_effect restore_session_effect(session_data data);

} // namespace zan::model
