#pragma once

#include "lib/flux/deps.hpp"
#include "lib/flux/effect.hpp"
#include "lib/persist/flex_vector.hpp"
#include "model/app/app_dirs.hpp"
#include "model/app/session_files.hpp"
#include "model/document/document.hpp"
#include "util/workers.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>

// The composer's session: backups of the open document in this run's session
// folder, the restore of the previous run's backup, and the recent files.
namespace zan::model {

// Saves the session. With a document its backup is written; without one the
// document's file `location` was just loaded or saved: it goes to the front
// of the recent files and is copied as the backup.
struct save_session_action
{
    std::string location; // empty for a document without file
    std::optional<document_t> document;
    friend bool operator==(save_session_action const&, save_session_action const&) = default;
};
// Reads the previous run's record and starts restoring it.
struct restore_session_action
{
    friend bool operator==(restore_session_action const&, restore_session_action const&) = default;
};
struct restore_session_start_action
{
    session_data data;
    friend bool operator==(restore_session_start_action const&,
                           restore_session_start_action const&) = default;
};
// The backup being restored has loaded.
struct session_restored_action
{
    friend bool operator==(session_restored_action const&,
                           session_restored_action const&) = default;
};
// A save, a restore or a record rewrite has ended.
struct session_finish_action
{
    friend bool operator==(session_finish_action const&, session_finish_action const&) = default;
};
// Once at start: cleans up the sessions folder and reads the recent files.
struct init_session_action
{
    friend bool operator==(init_session_action const&, init_session_action const&) = default;
};
struct change_recent_files_action
{
    persist::flex_vector<std::string> recent_files;
    friend bool operator==(change_recent_files_action const&,
                           change_recent_files_action const&) = default;
};

using session_action = std::variant<save_session_action,
                                    restore_session_action,
                                    restore_session_start_action,
                                    session_restored_action,
                                    session_finish_action,
                                    init_session_action,
                                    change_recent_files_action>;

inline constexpr std::size_t max_recent_files = 5;

struct session
{
    // A save or a restore runs; saves meanwhile wait in `pending`.
    bool busy = false;
    // A previous session has been restored in this run.
    bool restored = false;
    // The record being restored, from the restore's start until its backup
    // has loaded or the restore ended.
    std::optional<session_data> restoring;
    persist::flex_vector<std::string> recent_files; // most recent first
    // The latest save that arrived while busy, started when the running job
    // finishes, so the backup never misses the last work.
    std::optional<save_session_action> pending;

    friend bool operator==(session const&, session const&) = default;
};

using session_effect = flux::
  effect<session_action, flux::ref<util::workers>, flux::opt<app_dirs>, flux::opt<session_params>>;
using session_context = session_effect::context_type;

// User thread.
std::pair<session, session_effect> update(session s, session_action action);

} // namespace zan::model
