/*
 * Holds the session's state and lets one job at a time work on its backup. update() changes the
 * state and returns the effect to run: busy is set when a save, a restore or the rewrite of a
 * restored record begins, and work that comes meanwhile is kept in pending or pending_record.
 * session_finish_action clears busy and starts what waited, so each job has to be followed by one,
 * or the waiting work never starts.
 */
#include "model/app/session.hpp"

#include "model/app/session_effects.hpp"
#include "model/arrangement/overloaded.hpp"

#include <utility>

namespace zan::model {

bool operator==(session const&, session const&) = default;

// Gives a future that is set by complete(), or at once when that has already happened, so a late
// caller does not wait for ever. The shared state has no lock, so the two must not run at the same
// time.
flux::future session_save_waiters::wait(flux::event_loop& loop) const
{
    auto [promise, future] = flux::make_promise(loop);
    if (shared_->done)
        promise.set();
    else
        shared_->waiting.push_back(std::move(promise));
    return future;
}

void session_save_waiters::complete() const
{
    // The flag is set and the list taken out before any promise is set, so a wait() that follows
    // from one of them returns at once and does not grow the list being walked.
    shared_->done = true;
    auto waiting = std::exchange(shared_->waiting, {});
    for (auto const& p : waiting)
        p.set();
}

namespace {

// A save without document names a file that was just loaded or saved.
session_save save_of(save_session_action a)
{
    session_save save{ std::move(a.location), std::move(a.document), {}, {}, std::move(a.holds) };
    // A document's own arrangement takes precedence over the one the action came with.
    if (save.document)
        save.holds = save.document->arrangement;
    if (!save.document && !save.location.empty())
        save.used_files = save.used_files.push_back(save.location);
    return save;
}

// The later save replaces the earlier's backup, but the files that both
// used still go to the front of the recent files, in the order they came.
session_save merged(session_save earlier, session_save later)
{
    // Files a and b from the earlier save and c from the later give a, b, c.
    later.used_files = earlier.used_files + later.used_files;
    // Callers already wait on the earlier save's waiters, so the merged save must keep those; the
    // later caller joins them afterwards.
    later.waiters = std::move(earlier.waiters);
    return later;
}

// Removes the first offer with this id; an unknown id gives the list back unchanged.
persist::flex_vector<session_offer> without_offer(persist::flex_vector<session_offer> offers,
                                                  std::string const& id)
{
    for (std::size_t i = 0; i < offers.size(); ++i)
        if (offers[i].id == id)
            return offers.erase(i);
    return offers;
}

// Starts the job that waited for the running one, if any: the restored
// record first, then the save.
session_effect start_waiting_job(session& s)
{
    // Starts one job at most. When both wait, the save stays in pending until the finish of the
    // record's rewrite brings control back here.
    if (s.pending_record) {
        auto record = *std::move(s.pending_record);
        // A moved-from optional still counts as filled, so without the reset the same job would
        // start again at the next finish.
        s.pending_record.reset();
        s.busy = true;
        return restored_session_effect(std::move(record));
    }
    if (s.pending) {
        auto save = *std::move(s.pending);
        s.pending.reset();
        s.busy = true;
        // The recent files are read as the job starts, so changes made while the save waited are
        // included.
        return save_session_effect(std::move(save), s.recent_files);
    }
    return flux::noop;
}

} // namespace

std::pair<session, session_effect> update(session s, session_action action)
{
    using result = std::pair<session, session_effect>;
    return std::visit(
      overloaded{
        [&](save_session_action& a) -> result {
            auto save = save_of(std::move(a));
            // Records that a save was asked for, not that it was written.
            s.saved = true;
            if (s.busy) {
                // At most one save waits: three that arrive during a job become a single write of
                // the last one's content.
                s.pending =
                  s.pending ? merged(*std::move(s.pending), std::move(save)) : std::move(save);
                // The caller learns of the end of the save that takes
                // this one in.
                session_effect wait = [waiters = s.pending->waiters](session_context const& ctx) {
                    return waiters.wait(ctx.loop());
                };
                return { std::move(s), std::move(wait) };
            }
            s.busy = true;
            // Built in a statement of its own, as the recent files must be read before s is moved
            // into the result.
            auto effect = save_session_effect(std::move(save), s.recent_files);
            return { std::move(s), std::move(effect) };
        },
        [&](restore_session_action& a) -> result {
            s.restore_requested = true;
            // However the request goes, its end is told.
            session_effect request = [id = std::move(a.id)](session_context const& ctx) {
                flux::future done;
                try {
                    done = restore_session_effect(id)(ctx);
                } catch (...) {
                    // A throw here comes before there is a future to chain on, so the then() below
                    // would not run and restore_requested would stay set.
                    ctx.dispatch(restore_session_ended_action{});
                    throw;
                }
                return done.then([ctx] { return ctx.dispatch(restore_session_ended_action{}); });
            };
            return { std::move(s), std::move(request) };
        },
        [&](restore_session_ended_action&) -> result {
            s.restore_requested = false;
            return { std::move(s), flux::noop };
        },
        [&](session_backup_written_action& a) -> result {
            // A write that names no arrangement leaves the last backed-up one standing but still
            // clears the failure.
            if (a.holds)
                s.backed_up = std::move(a.holds);
            s.backup_failure.reset();
            return { std::move(s), flux::noop };
        },
        [&](session_backup_failed_action& a) -> result {
            s.backup_failure = std::move(a.reason);
            return { std::move(s), flux::noop };
        },
        [&](session_offers_action& a) -> result {
            s.offers = std::move(a.offers);
            return { std::move(s), flux::noop };
        },
        [&](dismiss_session_action& a) -> result {
            s.offers = without_offer(std::move(s.offers), a.id);
            return { std::move(s), dismiss_session_effect(std::move(a.id)) };
        },
        [&](previous_session_action& a) -> result {
            s.previous = a.found;
            return { std::move(s), flux::noop };
        },
        [&](restore_session_start_action& a) -> result {
            // A restore begins only when no job runs and none has begun or succeeded. Nothing in
            // update() clears restored, so one success rules out further restores. Setting busy
            // makes saves wait until the finish.
            if (s.busy || s.restoring || s.restored)
                return { std::move(s), flux::noop };
            s.busy = true;
            s.restoring = std::move(a.data);
            return { std::move(s), flux::noop };
        },
        [&](session_restored_action&) -> result {
            // Without an accepted start there is nothing to complete, so the action changes
            // nothing.
            if (!s.restoring)
                return { std::move(s), flux::noop };
            auto restored = *std::move(s.restoring);
            s.restoring.reset();
            s.restored = true;
            s.offers = without_offer(std::move(s.offers), restored.id);
            // The rewrite is a job like a save: the restore's own
            // phase usually still runs, and it waits for its end.
            if (s.busy) {
                // start_waiting_job takes it up when the running phase finishes.
                s.pending_record = std::move(restored);
                return { std::move(s), flux::noop };
            }
            s.busy = true;
            return { std::move(s), restored_session_effect(std::move(restored)) };
        },
        [&](session_finish_action&) -> result {
            s.busy = false;
            session_effect warn;
            // A restore that succeeded has already emptied this, so a value left at the finish
            // means it broke off.
            if (s.restoring) {
                // The backup never loaded; later loads are no restore steps.
                warn = incomplete_restore_effect(s.restoring->backup_path);
                s.restoring.reset();
            }
            // Comes after busy is cleared because it sets busy again if a job waited, and before s
            // is moved into the result.
            auto next = start_waiting_job(s);
            return { std::move(s), flux::sequence(std::move(warn), std::move(next)) };
        },
        [&](init_session_action&) -> result {
            return { std::move(s), init_session_effect() };
        },
        [&](change_recent_files_action& a) -> result {
            // A longer list is cut to its front entries.
            s.recent_files = a.recent_files.size() > max_recent_files
                               ? a.recent_files.take(max_recent_files)
                               : std::move(a.recent_files);
            return { std::move(s), flux::noop };
        } },
      action);
}

// An unknown previous session does not stand in the way; only one known to be running, or whose
// backup is older or missing, does.
bool restorable(session const& s, session_id const& last)
{
    // A backup its file has outgrown is never restored, nor a live run's.
    return !last.is_nil() && !s.restored &&
           !(s.previous && (s.previous->running || s.previous->backup == backup_standing::older ||
                            s.previous->backup == backup_standing::missing));
}

// Offers left in the list after a restore are no longer put forward.
bool restore_offered(session const& s)
{
    return !s.restored && !s.offers.empty();
}

} // namespace zan::model
