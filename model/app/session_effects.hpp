#pragma once

#include "model/app/session.hpp"

#include <optional>
#include <string>

// The background work behind the session; only its reducer returns these.
// Each needs the folders and the session identity of its context and throws
// when one is missing; the jobs that the busy flag waits for then still end
// with session_finish_action.
namespace zan::model {

// Writes the backup and the record of this run on the pool, after moving each
// of the save's used files in turn to the front of `recent_files`, which it
// dispatches when the save has used files or no document. Writes nothing in a
// run whose id is nil or equals the previous run's. Ends with
// session_finish_action; the future completes once that is applied.
session_effect save_session_effect(session_save save,
                                   persist::flex_vector<std::string> recent_files);

// Reads the record of the crashed run `id` (the previous run's when empty)
// on the pool and starts restoring it.
session_effect restore_session_effect(std::string id);

// Marks the crashed run `id` dismissed, on the pool.
session_effect dismiss_session_effect(std::string id);

// Rewrites this run's record to name the restored backup, on the pool; ends
// with session_finish_action.
session_effect restored_session_effect(session_data restored);

// Logs a restore that ended before its backup loaded.
session_effect incomplete_restore_effect(std::string backup_path);

// On the pool: cleans up the sessions folder, takes the recent files from
// the previous run's record, removes what killed writes left in their
// documents' folders, and finds the crashed runs' work on offer.
session_effect init_session_effect();

} // namespace zan::model
