#pragma once

#include "lib/flux/deps.hpp"
#include "lib/flux/effect.hpp"
#include "lib/persist/flex_vector.hpp"
#include "model/app/app_dirs.hpp"
#include "model/app/session_files.hpp"
#include "model/document/document.hpp"
#include "util/workers.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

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
    // Without a document: what the copied file holds, when known.
    std::optional<arrangement> holds = std::nullopt;
    friend bool operator==(save_session_action const&, save_session_action const&) = default;
};
// Reads a crashed run's record and starts restoring it: the run `id`
// names, the previous run when it is empty.
struct restore_session_action
{
    std::string id;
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
// What start-up found of the previous run: whether it ended by closing, and
// how its backup stands against its document file; and whether it is
// running still, another instance on the profile.
struct previous_session
{
    bool closed = true;
    backup_standing backup = backup_standing::same;
    bool running = false;
    friend bool operator==(previous_session const&, previous_session const&) = default;
};
struct previous_session_action
{
    previous_session found;
    friend bool operator==(previous_session_action const&,
                           previous_session_action const&) = default;
};
// A save's backup and record are on disk; `holds` is the arrangement the
// backup holds, when known.
struct session_backup_written_action
{
    std::optional<arrangement> holds;
    friend bool operator==(session_backup_written_action const&,
                           session_backup_written_action const&) = default;
};
// A save wrote nothing it could keep; `reason` says why.
struct session_backup_failed_action
{
    std::string reason;
    friend bool operator==(session_backup_failed_action const&,
                           session_backup_failed_action const&) = default;
};
// The work of runs that ended without closing, found at start.
struct session_offers_action
{
    persist::flex_vector<session_offer> offers;
    friend bool operator==(session_offers_action const&, session_offers_action const&) = default;
};
// The user gave up the crashed run `id` for good: it is offered no more.
struct dismiss_session_action
{
    std::string id;
    friend bool operator==(dismiss_session_action const&, dismiss_session_action const&) = default;
};
// A restore request has run its course: started and ended, refused, or
// found nothing to restore.
struct restore_session_ended_action
{
    friend bool operator==(restore_session_ended_action const&,
                           restore_session_ended_action const&) = default;
};

using session_action = std::variant<save_session_action,
                                    restore_session_action,
                                    restore_session_start_action,
                                    session_restored_action,
                                    session_finish_action,
                                    init_session_action,
                                    change_recent_files_action,
                                    previous_session_action,
                                    restore_session_ended_action,
                                    session_backup_written_action,
                                    session_backup_failed_action,
                                    session_offers_action,
                                    dismiss_session_action>;

inline constexpr std::size_t max_recent_files = 5;
// The longest a change waits for its backup: a crash loses no more.
inline constexpr std::chrono::milliseconds default_backup_interval{ 30000 };

// The callers of the saves that waited and merged into one: each gets a
// future that completes once that save has finished, failed or not. Not part
// of the session's value: any two compare equal.
class session_save_waiters
{
  public:
    // Store thread. Completes at once after complete().
    flux::future wait(flux::event_loop& loop) const;
    // Store thread.
    void complete() const;

    friend bool operator==(session_save_waiters const&, session_save_waiters const&)
    {
        return true;
    }

  private:
    struct shared
    {
        bool done = false;
        std::vector<flux::promise> waiting;
    };
    std::shared_ptr<shared> shared_ = std::make_shared<shared>();
};

// A save to run: the backup of `document`, or without one a copy of the file
// `location`, after each of `used_files` has gone to the front of the recent
// files in turn. Saves that arrive while busy merge into one of these.
struct session_save
{
    std::string location;
    std::optional<document_t> document;
    persist::flex_vector<std::string> used_files; // oldest first
    session_save_waiters waiters;
    // What the backup holds once written, when known.
    std::optional<arrangement> holds = std::nullopt;
    friend bool operator==(session_save const&, session_save const&) = default;
};

struct session
{
    // A save, a restore or a record rewrite runs; the others wait until its
    // session_finish_action, so no two jobs write this run's folder at once.
    bool busy = false;
    // A previous session has been restored in this run.
    bool restored = false;
    // A save has been asked for in this run: its record is this run's.
    bool saved = false;
    // The record being restored, from the restore's start until its backup
    // has loaded or the restore ended.
    std::optional<session_data> restoring;
    persist::flex_vector<std::string> recent_files; // most recent first
    // The saves that arrived while busy, as one, started when the running job
    // finishes, so the backup never misses the last work nor the recent files
    // a used file.
    std::optional<session_save> pending;
    // The restored record waiting to become this run's; it goes before the
    // pending save, whose record is the newer.
    std::optional<session_data> pending_record;
    // The previous run, as start-up found it; none until then, or when its
    // record could not be read.
    std::optional<previous_session> previous;
    // A restore was asked for and has not run its course: a document the
    // user opens meanwhile waits for it (the last one asked for), so that
    // the restore neither ignores it nor replaces it.
    bool restore_requested = false;
    std::optional<std::string> load_after_restore;
    // The arrangement the last backup written holds; none before the
    // first. A backup is due while the open one differs, so a failed one is
    // asked for again.
    std::optional<arrangement> backed_up;
    // Why the last save failed; none once one succeeds.
    std::optional<std::string> backup_failure;
    // While a backup is due, one is asked for each interval; a wait for the
    // next ask runs on the store's clock.
    std::chrono::milliseconds backup_interval = default_backup_interval;
    bool backup_waiting = false;
    // The crashed runs' work on offer, newest first, until restored or
    // dismissed.
    persist::flex_vector<session_offer> offers;

    // Defaulted in session.cpp, out of the files that read the session.
    friend bool operator==(session const&, session const&);
};

using session_effect = flux::
  effect<session_action, flux::ref<util::workers>, flux::opt<app_dirs>, flux::opt<session_params>>;
using session_context = session_effect::context_type;

// User thread.
std::pair<session, session_effect> update(session s, session_action action);

// Whether the previous run, `last` (nil for none), can still be restored: not
// once a restore succeeded in this run, nor when its file was written after
// its backup, nor when its backup is gone, nor while it runs.
bool restorable(session const& s, session_id const& last);
// Whether crashed runs' work is to be offered: some is on offer and nothing
// was restored in this run yet.
bool restore_offered(session const& s);

} // namespace zan::model
