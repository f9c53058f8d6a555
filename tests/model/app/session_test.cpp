/*
 * Checks how a session saves, restores and offers back work, from single reducer steps up to a
 * full store with real files. Two table-driven tests call `update` and the query functions on
 * plain session values; the others dispatch actions into a store whose jobs run on a pool thread,
 * or are held until the test runs them. An action passes through the reducer to an effect, whose
 * job reads or writes the scratch folder and dispatches further actions. The tests read that path
 * back from the recorded action texts, the state, the files and the log. The run's ids and
 * `hold_jobs` must be set before the first use of the store, which is built with their values at
 * that moment.
 */
#include "model/app/session.hpp"

#include "model/document/document_io.hpp"
#include "model/editor/editor.hpp"
#include "tests/model/app/session_fixture.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/wait_limit.hpp"
#include "util/write_file_atomically.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace zan::model {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

// The backup path is derived from the id, so "a" gives "/s/a/document.zancomposer". Nothing needs
// to exist there, since the reducer test compares values and does not run the effects it gets
// back.
session_data record_named(const std::string& id)
{
    return session_data{ id, "/docs/song", "/s/" + id + "/document.zancomposer", { "/docs/song" } };
}

// The state while a job runs, with nothing waiting behind it. It serves both as a starting state
// and as the base of expected states, so a row spells out just the fields that differ from it.
session busy_session()
{
    session s;
    s.busy = true;
    return s;
}

// Feeds one action per row to `update` and compares the whole session afterwards, so a field
// changed by mistake fails the row as well. An idle default session is written as empty braces.
TEST(session_reducer, state_changes_follow_each_action)
{
    auto const doc = test::titled_document("doc");
    auto const data = record_named("a");
    // The state that a restore start leaves behind: busy, with the record being restored. The
    // record's id is "a", the same as that of `offer_a`, which the row for a restored offer
    // depends on.
    session restoring = busy_session();
    restoring.restoring = data;
    session restored;
    restored.restored = true;
    session_offer const offer_a{ "a", "/docs/song", 20 };
    session_offer const offer_b{ "b", "", 10 };
    // A job is running and a used file waits behind it. The waiting save has no document, so
    // "/old" stands both as its location and in its list of used files.
    session pending = busy_session();
    pending.pending = session_save{ "/old", std::nullopt, { "/old" }, {} };
    // Both a record rewrite and a save wait behind the running job, so that a finish has to choose
    // between them.
    session waiting_record = busy_session();
    waiting_record.restored = true;
    waiting_record.pending_record = data;
    waiting_record.pending = session_save{ "/new", doc, {}, {} };

    struct row
    {
        const char* name;
        session before;
        session_action action;
        session after;
        // Tells just whether `update` hands back an effect. What the effect does on disk is
        // covered by the store tests further down.
        bool effect;
    };
    // Takes the session by value, so the shared sessions above stay as they are for the other
    // rows.
    auto with = [](session s, auto change) {
        change(s);
        return s;
    };
    // Every save marks the run as one that saves.
    auto saving = [](session s) {
        s.saved = true;
        return s;
    };
    // The rows rest on one rule: while the session is busy, new work is parked in the state, and a
    // finish takes up the next piece. With a record and a save both waiting, the record goes first
    // and the save stays parked for the finish after it.
    const std::vector<row> rows{
        { "save when idle", {}, save_session_action{ "/a", doc }, saving(busy_session()), true },
        { "save while busy waits",
          busy_session(),
          save_session_action{ "/a", doc },
          with(busy_session(),
               [&](session& s) {
                   // A waiting save with a document also carries that document's arrangement as
                   // its last member. "/a" does not enter the used files, because the save brought
                   // its own document.
                   s.pending = session_save{ "/a", doc, {}, {}, doc.arrangement };
                   s.saved = true;
               }),
          true },
        { "a used file waits as well",
          busy_session(),
          save_session_action{ "/a", std::nullopt },
          with(busy_session(),
               [&](session& s) {
                   // Without a document the save means that a file was used, so "/a" is noted in
                   // the list of used files besides being the location.
                   s.pending = session_save{ "/a", std::nullopt, { "/a" }, {} };
                   s.saved = true;
               }),
          true },
        { "a later save keeps the waiting one's used file",
          pending,
          save_session_action{ "/new", doc },
          with(busy_session(),
               [&](session& s) {
                   // The newer save replaces the location and the document of the waiting one, but
                   // "/old" is carried over. Otherwise a file used while a job ran would never
                   // reach the recent files.
                   s.pending = session_save{ "/new", doc, { "/old" }, {}, doc.arrangement };
                   s.saved = true;
               }),
          true },
        { "used files gather in their order",
          pending,
          save_session_action{ "/new", std::nullopt },
          with(busy_session(),
               [&](session& s) {
                   // Oldest use first. The job later moves them to the front one by one in this
                   // order, which leaves "/new" ahead of "/old".
                   s.pending = session_save{ "/new", std::nullopt, { "/old", "/new" }, {} };
                   s.saved = true;
               }),
          true },
        { "restore asks for the record and holds the user's opens",
          busy_session(),
          restore_session_action{},
          with(busy_session(), [](session& s) { s.restore_requested = true; }),
          true },
        { "the restore's end lets them go",
          with(busy_session(), [](session& s) { s.restore_requested = true; }),
          restore_session_ended_action{},
          busy_session(),
          false },
        { "start-up's findings are kept",
          {},
          previous_session_action{ previous_session{ false, backup_standing::newer } },
          with(session{},
               [](session& s) {
                   s.previous = previous_session{ false, backup_standing::newer };
               }),
          false },
        { "restore start when idle", {}, restore_session_start_action{ data }, restoring, false },
        { "restore start during a save",
          busy_session(),
          restore_session_start_action{ data },
          busy_session(),
          false },
        { "restore start during a restore",
          with(restoring, [](session& s) { s.busy = false; }),
          restore_session_start_action{ record_named("b") },
          with(restoring, [](session& s) { s.busy = false; }),
          false },
        { "restore start after a restore",
          restored,
          restore_session_start_action{ data },
          restored,
          false },
        { "restored without restore", {}, session_restored_action{}, {}, false },
        { "restored takes the record and waits for the restore's end",
          restoring,
          session_restored_action{},
          with(busy_session(),
               [&](session& s) {
                   // The restore's phase is still running, so the record is parked in
                   // `pending_record` instead of being written beside it. The session stays busy
                   // until the finish arrives.
                   s.restored = true;
                   s.pending_record = data;
               }),
          false },
        { "restored when idle rewrites the record at once",
          with(restoring, [](session& s) { s.busy = false; }),
          session_restored_action{},
          with(busy_session(), [](session& s) { s.restored = true; }),
          true },
        { "finish when idle", {}, session_finish_action{}, {}, false },
        { "finish ends the job", busy_session(), session_finish_action{}, {}, false },
        { "finish ends a restore that never loaded", restoring, session_finish_action{}, {}, true },
        { "finish starts the waiting save",
          pending,
          session_finish_action{},
          busy_session(),
          true },
        { "finish starts the waiting record before the save",
          waiting_record,
          session_finish_action{},
          with(waiting_record, [](session& s) { s.pending_record.reset(); }),
          true },
        { "init", {}, init_session_action{}, {}, true },
        { "a written backup counts and ends a failure",
          with(busy_session(), [](session& s) { s.backup_failure = "full"; }),
          session_backup_written_action{ doc.arrangement },
          with(busy_session(), [&](session& s) { s.backed_up = doc.arrangement; }),
          false },
        { "a copy of unknown content counts nothing",
          with(session{}, [&](session& s) { s.backed_up = doc.arrangement; }),
          session_backup_written_action{ std::nullopt },
          with(session{}, [&](session& s) { s.backed_up = doc.arrangement; }),
          false },
        { "a failed backup counts nothing",
          with(session{}, [&](session& s) { s.backed_up = doc.arrangement; }),
          session_backup_failed_action{ "full" },
          with(session{},
               [&](session& s) {
                   // The last good backup keeps counting after a failure; the failure text is
                   // added beside it and goes away with the next written backup.
                   s.backed_up = doc.arrangement;
                   s.backup_failure = "full";
               }),
          false },
        { "offers are kept",
          {},
          session_offers_action{ { offer_a, offer_b } },
          with(session{},
               [&](session& s) {
                   s.offers = { offer_a, offer_b };
               }),
          false },
        { "a dismissed offer goes, marked on disk",
          with(session{},
               [&](session& s) {
                   // The offer leaves the state in the reducer itself, by its id, while the effect
                   // that is handed back does the part on disk.
                   s.offers = { offer_a, offer_b };
               }),
          dismiss_session_action{ "b" },
          with(session{}, [&](session& s) { s.offers = { offer_a }; }),
          true },
        { "a restored offer goes",
          with(restoring,
               [&](session& s) {
                   // Idle on purpose: with no phase to wait for, the restored action starts the
                   // record rewrite at once, which is why the expected session is busy and has no
                   // `pending_record`.
                   s.busy = false;
                   s.offers = { offer_a, offer_b };
               }),
          session_restored_action{},
          with(busy_session(),
               [&](session& s) {
                   s.restored = true;
                   // The restored record has the id "a", so `offer_a` goes and the work of the
                   // other run stays on offer.
                   s.offers = { offer_b };
               }),
          true },
        { "recent files keep five",
          {},
          change_recent_files_action{ { "1", "2", "3", "4", "5", "6", "7" } },
          with(session{},
               [](session& s) {
                   // The cut is made at the back: of seven entries "6" and "7" fall out, which are
                   // the ones used longest ago when the front holds the latest.
                   s.recent_files = { "1", "2", "3", "4", "5" };
               }),
          false },
        { "recent files fewer than five",
          busy_session(),
          change_recent_files_action{ { "1", "2" } },
          with(busy_session(),
               [](session& s) {
                   s.recent_files = { "1", "2" };
               }),
          false },
    };
    // The checks in the loop do not abort, so one failing row does not hide the rows after it; the
    // row's name tells them apart in the output.
    for (auto& r : rows) {
        auto [after, effect] = update(r.before, r.action);
        EXPECT_EQ(after, r.after) << r.name;
        EXPECT_EQ(static_cast<bool>(effect), r.effect) << r.name;
    }
}

// What the menu may restore and what start-up offers, as the session stands.
TEST(session_queries, restorable_and_offered_follow_the_previous_run_and_this_run_s_restore)
{
    // Stands for a known previous run. A default `session_id` in the rows means that there was
    // none.
    auto const last = test::session_number(7);
    auto const offered = [](session s) {
        s.offers = { session_offer{ "a", "/docs/song", 20 } };
        return s;
    };
    // Sets what start-up found out about the previous run. A session without this value is one
    // whose start-up has not read that run yet.
    auto const previous = [](session s, backup_standing standing, bool running = false) {
        s.previous = previous_session{ false, standing, running };
        return s;
    };
    auto const restored = [](session s) {
        s.restored = true;
        return s;
    };
    // `last` is passed to `restorable` beside the session, while `restore_offered` judges by the
    // session alone. The last two members are the expected answers.
    struct row
    {
        const char* name;
        session s;
        session_id last;
        bool restorable;
        bool offered;
    };
    // The two answers are independent. With a nil `last` and one offer, nothing is restorable but
    // the offer still stands. Before start-up has read the previous run, a known id is enough to
    // be restorable; an older or vanished backup, or a run still going, then rules it out. After a
    // restore both answers are false, even with a known id and an offer left.
    std::vector<row> const rows{
        { "a first run", {}, session_id{}, false, false },
        { "a previous run not read yet", {}, last, true, false },
        { "a closed run", previous({}, backup_standing::same), last, true, false },
        { "a backup newer than its file",
          previous(offered({}), backup_standing::newer),
          last,
          true,
          true },
        { "a file written after its backup",
          previous({}, backup_standing::older),
          last,
          false,
          false },
        { "a backup gone from its folder",
          previous({}, backup_standing::missing),
          last,
          false,
          false },
        { "another instance still running",
          previous({}, backup_standing::newer, true),
          last,
          false,
          false },
        { "another run's work on offer", offered({}), session_id{}, false, true },
        { "after a restore", restored(offered({})), last, false, false },
    };
    for (auto const& r : rows) {
        EXPECT_EQ(restorable(r.s, r.last), r.restorable) << r.name;
        EXPECT_EQ(restore_offered(r.s), r.offered) << r.name;
    }
}

// Adds readers for what this run wrote to disk. They go through the record in the run's own
// folder, so they need a save or a record rewrite to have completed first.
class session_test : public test::session_store
{
  protected:
    // The backup this run's record names.
    fs::path backup() const { return load_json<session_data>(record()).backup_path; }
    fs::path record() const { return own_folder() / session_record_name; }

    // Looks up the backup's path in the record on each call, so it loads the backup that the
    // record names at that moment.
    document_t load_backup() const
    {
        return load_document(backup().string(), document_location_none{});
    }

    // A real file whose canonical path the recent files keep.
    std::string song(const std::string& name)
    {
        auto const path = scratch.root / "docs" / name;
        // Plain text will do here: a save without a document puts the file's bytes into the
        // backup, and one test looks for exactly this text there.
        test::write_file(path, "song");
        return path.string();
    }

    // Copied into a plain vector, so the tests can compare it with one and print it.
    std::vector<std::string> recent()
    {
        return { state().recent_files.begin(), state().recent_files.end() };
    }
};

// Dispatches three saves before the store steps once. The first starts a job, the second and third
// find the session busy, and the third takes the second's place, so three callers are served by
// two jobs.
TEST_F(session_test, two_saves_in_one_step_run_one_after_the_other)
{
    auto const first = test::titled_document("first");
    auto const second = test::titled_document("second");
    auto const third = test::titled_document("third");
    // What each caller finds in the backup once its future completes.
    std::vector<std::string> found(3);
    // The callback writes through a reference to the caller's string. `found` therefore has its
    // three elements before the first dispatch and is not resized while a future is open.
    auto title_into = [&](std::string& title) {
        return [&] { title = load_backup().arrangement.meta.track_title; };
    };
    // The elements of a braced list are evaluated from left to right, which fixes the order of the
    // three dispatches.
    std::vector<flux::future> read{
        store().dispatch(save_session_action{ "", first }).then(title_into(found[0])),
        store().dispatch(save_session_action{ "", second }).then(title_into(found[1])),
        store().dispatch(save_session_action{ "", third }).then(title_into(found[2])),
    };
    // The session turns idle on the step that reduces the last finish; the
    // futures may complete a step later, when the job's thread only then
    // asked to hear of that finish.
    zan::test::step_until(
      loop,
      store(),
      [&] { return std::all_of(read.begin(), read.end(), [](auto& f) { return f.ready(); }); },
      "the three saves' callers to hear of their end");
    EXPECT_FALSE(state().busy);
    // No caller learns of an end before a backup holding its work was
    // written: the waiting saves complete with the one that took them in (and
    // the first's end includes the job it started).
    EXPECT_THAT(found, ElementsAre("third", "third", "third"));

    // The second waited and was replaced by the third; the third ran once
    // the first had finished.
    EXPECT_THAT(reduced(),
                ElementsAre("save  +doc",
                            "save  +doc",
                            "save  +doc",
                            "written first",
                            "finish",
                            "written third",
                            "finish"));
    // Two jobs for three saves: "second" was replaced while it waited and is not written.
    EXPECT_EQ(logs.count("success saving session document: " + own_folder().string()), 2u);
    EXPECT_EQ(load_backup().arrangement, third.arrangement);
    // The saves had an empty location, so the record has no original path and the recent files
    // stay empty.
    EXPECT_EQ(load_json<session_data>(record()),
              (session_data{ run.session_id.to_string(), "", backup().string(), {} }));
    // The expected state is built in full, so this also proves that no waiting save, offer or
    // failure text is left behind.
    session after;
    after.saved = true;
    after.backed_up = third.arrangement;
    EXPECT_EQ(state(), after);
}

// A save with neither a document nor a location has nothing to back up. It has to fail without
// hurting what the folder already holds, and still end its job.
TEST_F(session_test, a_save_without_document_or_location_fails_but_keeps_the_folder)
{
    // Makes the run's folder exist and puts a file in it that does not belong to the save, so that
    // a clean-up that goes too far would be noticed.
    test::write_file(own_folder() / "log.txt", "log");
    run_action(change_recent_files_action{ { "/a", "/b" } });
    run_action(save_session_action{ "", std::nullopt });
    // The list is dispatched again by the save although nothing was added to it. The failure is
    // reported before the finish, which frees the session.
    EXPECT_THAT(reduced(),
                ElementsAre("recent /a /b", "save ", "recent /a /b", "failed", "finish"));
    EXPECT_TRUE(logs.contains("error while saving session or backup files: "));
    // Neither a record nor a backup is left from the failed save.
    EXPECT_THAT(entries(own_folder()), ElementsAre("log.txt"));
    EXPECT_FALSE(state().busy);
}

// Follows the recent files through seven saves, for order, repeated use, a link and the limit of
// five.
TEST_F(session_test, a_used_file_goes_to_the_front_once_and_the_record_lists_six)
{
    std::vector<std::string> files;
    for (auto name : { "a", "b", "c", "d", "e", "f" })
        files.push_back(song(name));
    // Each save completes before the next starts, so none is merged into a waiting one. Every use
    // goes to the front, which turns a, b, c, d, e into e, d, c, b, a.
    for (auto i = 0; i < 5; ++i)
        run_action(save_session_action{ files[static_cast<std::size_t>(i)], std::nullopt });
    EXPECT_EQ(recent(),
              (std::vector<std::string>{ files[4], files[3], files[2], files[1], files[0] }));

    // Again, and through a link: one entry, resolved, at the front.
    fs::create_symlink(files[2], scratch.root / "link");
    // The link resolves to "c", which is in the list already. It moves to the front, so the list
    // becomes c, e, d, b, a and does not grow to six.
    run_action(save_session_action{ (scratch.root / "link").string(), std::nullopt });
    EXPECT_EQ(recent(),
              (std::vector<std::string>{ files[2], files[4], files[3], files[1], files[0] }));
    // Just the recent files hold the resolved path; the record keeps the location as the caller
    // gave it.
    EXPECT_EQ(load_json<session_data>(record()).original_path, (scratch.root / "link").string());

    // A sixth file: "f" goes to the front and "a", now the oldest, drops out of the state.
    run_action(save_session_action{ files[5], std::nullopt });
    EXPECT_EQ(recent(),
              (std::vector<std::string>{ files[5], files[2], files[4], files[3], files[1] }));
    auto const written = load_json<session_data>(record());
    // The record still lists "a" as its sixth entry. The cut to five is made by the reducer, and
    // the job writes the five earlier entries together with the new one.
    EXPECT_EQ(written.recent_files,
              (persist::flex_vector<std::string>{
                files[5], files[2], files[4], files[3], files[1], files[0] }));
    EXPECT_EQ(written.original_path, files[5]);
    EXPECT_EQ(test::read_file(backup()), "song");
}

// Three saves gather behind a running one, and the merged save must lose neither a used file nor
// the latest document.
TEST_F(session_test, used_files_waiting_behind_a_save_reach_the_recent_files)
{
    auto const a = song("a");
    auto const b = song("b");
    auto const latest = test::titled_document("latest");
    // Starts with `b` in the list, so that the final order shows that both files were moved and
    // not merely added.
    run_action(change_recent_files_action{ { b } });
    store().dispatch(save_session_action{ "", test::titled_document("first") });
    store().dispatch(save_session_action{ a, std::nullopt });
    store().dispatch(save_session_action{ b, std::nullopt });
    // Carries a document, so it does not count as a use of `a`. The waiting save ends up with this
    // location and document and with the used files a, b.
    store().dispatch(save_session_action{ a, latest });
    // The futures of the dispatches were dropped, so the test waits for the state itself to have
    // nothing running and nothing waiting.
    step_until_idle();

    // One save ran after the first, with the latest document, and both used
    // files went to the front in the order they were used.
    EXPECT_EQ(logs.count("success saving session document: " + own_folder().string()), 2u);
    // From b, the use of `a` gives a, b, and the use of `b` after it gives b, a.
    EXPECT_EQ(recent(), (std::vector<std::string>{ b, a }));
    auto const written = load_json<session_data>(record());
    EXPECT_EQ(written.recent_files, (persist::flex_vector<std::string>{ b, a }));
    // The location of the last save, although `b` stands at the front of the recent files.
    EXPECT_EQ(written.original_path, a);
    EXPECT_EQ(load_backup().arrangement, latest.arrangement);
}

// A file that no longer exists cannot be resolved to a canonical path. The recent files keep its
// absolute path instead, and the failed backup must not leave the session busy.
TEST_F(session_test, a_vanished_file_is_kept_by_its_absolute_path_and_the_job_still_finishes)
{
    fs::create_directories(scratch.root / "work");
    auto const previous = fs::current_path();
    // The save gets a relative name, which is resolved against the working directory while the job
    // runs, so the directory must stay changed until `run_action` returns.
    fs::current_path(scratch.root / "work");
    run_action(save_session_action{ "gone.zancomposer", std::nullopt });
    // The working directory belongs to the whole process, so it is put back before the checks and
    // not left to later tests.
    fs::current_path(previous);
    EXPECT_EQ(recent(),
              (std::vector<std::string>{ (scratch.root / "work" / "gone.zancomposer").string() }));
    EXPECT_TRUE(logs.contains("error while saving session or backup files: "));
    EXPECT_FALSE(state().busy);
}

TEST_F(session_test, a_run_whose_id_equals_the_last_writes_nothing)
{
    // Set before the store is first used, since the store is built with the ids it finds then.
    run = { test::session_number(2), test::session_number(2) };
    auto const file = song("a");
    run_action(save_session_action{ "", test::titled_document("doc") });
    run_action(save_session_action{ file, std::nullopt });
    // Not even the folder for the sessions is made.
    EXPECT_FALSE(fs::exists(sessions()));
    // The job ends without a "written", a "failed" or a change of the recent files: the save is
    // skipped, not reported as an error.
    EXPECT_THAT(reduced(), ElementsAre("save  +doc", "finish", "save " + file, "finish"));
    EXPECT_FALSE(state().busy);
}

TEST_F(session_test, a_nil_id_writes_nothing)
{
    // The run's own id is nil here while the previous one is valid, so there is no folder this run
    // could call its own.
    run = { test::session_number(1), {} };
    run_action(save_session_action{ "", test::titled_document("doc") });
    EXPECT_FALSE(fs::exists(sessions()));
    EXPECT_FALSE(state().busy);
}

// Adds a previous run to restore from. The tests play the driver's part themselves: they dispatch
// the restored action where a backup would have loaded, and then the finish.
class session_restore_test : public session_test
{
  protected:
    // The previous run's folder with its record.
    session_data write_previous_record()
    {
        // Just the record is written. The backup it names is not made, which is enough for tests
        // that look at the state and the record and do not load the document.
        auto const folder = folder_of(run.last_session_id);
        session_data data{ run.last_session_id.to_string(),
                           "/docs/song.zancomposer",
                           (folder / session_backup_name).string(),
                           { "/docs/song.zancomposer", "/docs/other" } };
        fs::create_directories(folder);
        save_json(folder / session_record_name, data);
        return data;
    }
};

// Follows a restore from the request to the rewritten record, then asks for a second one, which
// has to be ignored.
TEST_F(session_restore_test, a_restore_takes_the_previous_record_and_rewrites_this_runs)
{
    auto const previous = write_previous_record();
    // The run's own folder has to exist by now, because the rewrite of the record does not make
    // it.
    test::write_file(own_folder() / "log.txt", "log");
    run_action(restore_session_action{});
    // The request completes with the session still busy: the restore's phase lasts until the
    // finish below, which keeps saves from starting in between.
    EXPECT_EQ(state().restoring, previous);
    EXPECT_TRUE(state().busy);

    // The rewrite waits for the driver's finish after its last load.
    run_action(session_restored_action{});
    EXPECT_TRUE(state().restored);
    EXPECT_FALSE(state().restoring);
    EXPECT_FALSE(fs::exists(record()));
    run_action(session_finish_action{});
    step_until_idle();
    auto rewritten = previous;
    // The rewritten record differs from the previous one in its id alone. Its backup path still
    // points into the previous run's folder, so the restored work can be found until this run
    // writes a backup of its own.
    rewritten.id = run.session_id.to_string();
    EXPECT_EQ(load_json<session_data>(record()), rewritten);
    EXPECT_FALSE(logs.contains("session restore did not complete"));
    EXPECT_TRUE(state().restored);

    // A second restore never starts.
    run_action(restore_session_action{});
    // `restored` is set by now, and it blocks a further restore start.
    EXPECT_FALSE(state().restoring);
    EXPECT_FALSE(state().busy);
}

// Holds the jobs back to show the order in which waiting work runs. The rewritten record names the
// previous run's backup, so if it ran after the save it would replace the record of the newer
// work.
TEST_F(session_restore_test, the_record_rewrite_takes_its_turn_between_saves)
{
    // Must come before the first dispatch, which builds the store on the held workers or on the
    // pool.
    hold_jobs = true;
    auto const previous = write_previous_record();
    test::write_file(own_folder() / "log.txt", "log");
    auto const latest = test::titled_document("latest");
    store().dispatch(restore_session_action{});
    settle();
    held.run_one(); // reads the previous record
    settle();
    ASSERT_EQ(state().restoring, previous);

    // A save during the restore, the backup loaded, the save that follows
    // it, then the driver's finish after its last load.
    store().dispatch(save_session_action{ "", test::titled_document("before") });
    store().dispatch(session_restored_action{});
    store().dispatch(save_session_action{ "", latest });
    store().dispatch(session_finish_action{});
    // The finish of the restore starts the record rewrite alone. `run_held_job` asserts that
    // exactly one job is held, so a save started beside it would fail here.
    run_held_job();
    auto rewritten = previous;
    rewritten.id = run.session_id.to_string();
    EXPECT_EQ(load_json<session_data>(record()), rewritten);
    // The rewrite's own finish has now started the save, with the latest document.
    run_held_job();
    settle();

    EXPECT_EQ(held.held(), 0u);
    // The first "finish" is the driver's, the second ends the rewrite and the third ends the save.
    // There is a "written" for "latest" and none for "before".
    EXPECT_THAT(reduced(),
                ElementsAre("restore",
                            "restore_start " + previous.id,
                            "restore_ended",
                            "save  +doc",
                            "restored",
                            "save  +doc",
                            "finish",
                            "finish",
                            "written latest",
                            "finish"));
    EXPECT_EQ(load_backup().arrangement, latest.arrangement);
    EXPECT_EQ(load_json<session_data>(record()).backup_path, backup().string());
    EXPECT_FALSE(state().busy);
    EXPECT_TRUE(state().restored);
}

// A finish without a restored action means that the backup did not load. The restore is dropped
// with a log line, and the session may try again.
TEST_F(session_restore_test, a_backup_that_never_loads_ends_the_restore_at_finish)
{
    auto const previous = write_previous_record();
    run_action(restore_session_action{});
    ASSERT_EQ(state().restoring, previous);
    run_action(session_finish_action{});
    EXPECT_FALSE(state().restoring);
    EXPECT_FALSE(state().busy);
    // Left false, which is what allows the restore at the end of this test to start.
    EXPECT_FALSE(state().restored);
    EXPECT_TRUE(logs.contains("session restore did not complete: " + previous.backup_path));
    // A later restore may try again.
    run_action(restore_session_action{});
    EXPECT_EQ(state().restoring, previous);
}

TEST_F(session_restore_test, an_unreadable_record_changes_nothing)
{
    auto const path = folder_of(run.last_session_id) / session_record_name;
    test::write_file(path, "{ broken");
    run_action(restore_session_action{});
    // Equal to a default session, so the flag set by the request has been cleared as well. It
    // would otherwise go on holding back the user's opens.
    EXPECT_EQ(state(), session{});
    EXPECT_TRUE(logs.contains("could not restore last session (" + path.string() + "): "));
    // No restore start is dispatched, but the end is still announced.
    EXPECT_THAT(reduced(), ElementsAre("restore", "restore_ended"));
}

// The run's own folder is deliberately not made here, unlike in the restore that succeeds. The
// rewrite then has to fail with a log line instead of creating the folder.
TEST_F(session_restore_test, a_restored_record_that_cannot_be_written_is_logged_and_made_nowhere)
{
    write_previous_record();
    run_action(restore_session_action{});
    run_action(session_restored_action{});
    run_action(session_finish_action{});
    // Returns although the write failed, so the failed job has ended its phase too.
    step_until_idle();
    EXPECT_TRUE(logs.contains("error while saving session: "));
    EXPECT_FALSE(fs::exists(own_folder()));
}

TEST_F(session_restore_test, start_up_cleans_up_and_reads_the_recent_files)
{
    auto const previous = write_previous_record();
    // A file lying directly among the session folders belongs to no session, so start-up removes
    // it.
    test::write_file(sessions() / "stray.zancomposer", "x");
    run_action(init_session_action{});
    EXPECT_EQ(state().recent_files, previous.recent_files);
    EXPECT_FALSE(fs::exists(sessions() / "stray.zancomposer"));
}

// What renders and exports killed midway left beside the recent documents
// goes at start; what a running writer holds stays.
TEST_F(session_restore_test, start_up_removes_what_killed_writes_left_beside_the_recent_documents)
{
    auto const docs = scratch.root / "docs";
    fs::create_directories(docs);
    auto const folder = folder_of(run.last_session_id);
    fs::create_directories(folder);
    // The recent files of the previous record name a document in `docs`; the test relies on
    // start-up finding the folder to clean through it.
    save_json(folder / session_record_name,
              session_data{
                run.last_session_id.to_string(), "", "", { (docs / "song.zan").string() }, {} });
    // Made first: making it clears the folder too.
    auto const running = util::create_temporary_file_beside(docs / "export.wav");
    // Named by hand like a temporary file of an unfinished write, with no open descriptor behind
    // it.
    auto const killed = docs / ".render.wav.tmp-0000000a";
    test::write_file(killed, "left");
    run_action(init_session_action{});
    EXPECT_FALSE(fs::exists(killed));
    // The descriptor is still open at this point and stands for a writer at work, so it is closed
    // after both checks.
    EXPECT_TRUE(fs::exists(running.path));
    ::close(running.fd);
}

TEST_F(session_restore_test,
       start_up_tells_whether_the_previous_run_closed_and_how_its_backup_stands)
{
    auto const folder = folder_of(run.last_session_id);
    auto const original = scratch.root / "docs" / "song.zancomposer";
    auto const backup = folder / session_backup_name;
    auto const song = test::titled_document("song");
    auto song_elsewhere = song; // the same work, other bytes
    // Resets the editor part around the same arrangement. The saved bytes then differ while the
    // work does not, which tells a comparison of content from one of bytes.
    song_elsewhere.editor = reset_editor(editor{}, song.arrangement);
    auto const edited = test::titled_document("edited");
    // How the original file relates to the backup in a row. The loop below turns each value into
    // files, times and a record.
    enum class file_is
    {
        same_bytes,
        same_work,
        outgrown, // the backup's work, in a file written after the backup
        different,
        absent,
        unnamed,
        backup_gone, // the record names a backup no longer there
    };
    struct row
    {
        const char* name;
        bool closed;
        file_is file;
        backup_standing expected;
    };
    std::vector<row> const rows{
        { "a copy of its file", false, file_is::same_bytes, backup_standing::same },
        { "the file's work written from memory", false, file_is::same_work, backup_standing::same },
        { "edits the file lacks", false, file_is::different, backup_standing::newer },
        { "edits of a closed run", true, file_is::different, backup_standing::newer },
        { "a file saved after it", false, file_is::outgrown, backup_standing::older },
        { "a file since removed", false, file_is::absent, backup_standing::newer },
        { "a document never saved", false, file_is::unnamed, backup_standing::newer },
        { "a backup since removed", false, file_is::backup_gone, backup_standing::missing },
    };
    // The rows share one store and one folder, and each runs start-up again. Both folders are
    // wiped first, so that a closed mark or a backup from the row before cannot leak in.
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all(folder);
        fs::remove_all(original.parent_path());
        fs::create_directories(folder);
        fs::create_directories(original.parent_path());
        auto const here = document_location_file{ original.string() };
        // Written in every row, even where it is removed later, because the times below are
        // derived from this file.
        save_document(original.string(), song, {}, here);
        switch (r.file) {
            case file_is::same_bytes:
                fs::copy_file(original, backup);
                break;
            case file_is::same_work:
                save_document(backup.string(), song_elsewhere, {}, here);
                // Makes sure the row tests what it says: with equal bytes it would merely repeat
                // the row before.
                ASSERT_NE(test::read_file(backup), test::read_file(original));
                break;
            case file_is::outgrown:
            case file_is::different:
            case file_is::absent:
            case file_is::unnamed:
            case file_is::backup_gone:
                // In these cases the backup holds "edited" and the file holds "song". What sets
                // them apart is done below, through the times, the removals and the record.
                save_document(backup.string(), edited, {}, here);
                break;
        }
        // The backup was written a while ago; a file saved after it is younger.
        auto const now = fs::last_write_time(original);
        // Sets the times explicitly instead of relying on the order of the writes. The backup is
        // 10 seconds old; the file is 5 seconds old when it has outgrown the backup, and 20
        // seconds old otherwise.
        fs::last_write_time(backup, now - std::chrono::seconds{ 10 });
        fs::last_write_time(original,
                            now - std::chrono::seconds{ r.file == file_is::outgrown ? 5 : 20 });
        // Comes after the times are set, since setting the time of a file that is gone would
        // throw.
        if (r.file == file_is::absent)
            fs::remove(original);
        if (r.file == file_is::backup_gone)
            fs::remove(backup);
        save_json(folder / session_record_name,
                  session_data{ run.last_session_id.to_string(),
                                r.file == file_is::unnamed ? std::string{} : original.string(),
                                backup.string(),
                                {} });
        // Being closed and the standing of the backup are reported separately: the closed run with
        // edits still has a newer backup.
        if (r.closed)
            mark_session_closed(folder);
        run_action(init_session_action{});
        // Stops the test if start-up found nothing, before the optional is read below.
        ASSERT_TRUE(state().previous);
        EXPECT_EQ(state().previous->closed, r.closed);
        EXPECT_EQ(state().previous->backup, r.expected);
    }
}

TEST_F(session_restore_test, start_up_with_an_unreadable_record_keeps_no_recent_files)
{
    // Valid JSON with a text where a list belongs, so reading fails on the type of the field and
    // not on the syntax.
    test::write_file(folder_of(run.last_session_id) / session_record_name,
                     R"({"recent_files": "x"})");
    run_action(init_session_action{});
    EXPECT_THAT(recent(), IsEmpty());
    EXPECT_TRUE(logs.contains("error while loading recent project files list: "));
}

TEST_F(session_restore_test, without_a_previous_run_restore_and_start_up_read_nothing)
{
    run = { {}, test::session_number(2) };
    // With a nil previous id this writes the record into the folder named after the nil id. A file
    // is there to be read, so the unchanged state shows that the nil id itself stops both reads.
    write_previous_record();
    run_action(init_session_action{});
    run_action(restore_session_action{});
    EXPECT_EQ(state(), session{});
    EXPECT_THAT(reduced(), ElementsAre("init", "restore", "restore_ended"));
}

// Every crashed run's work stays on offer, newest first, until restored or
// dismissed; what its file holds already, what a file saved since outgrew, a
// backup gone, a closed run and a running one are never offered.
TEST_F(session_restore_test, start_up_offers_every_crashed_runs_work_off_the_window_thread)
{
    auto const docs = scratch.root / "docs";
    fs::create_directories(docs);
    // One moment for all the runs, so the ages below decide the order of the offers exactly.
    auto const now = fs::file_time_type::clock::now();
    auto const song = test::titled_document("song");
    auto const edited = test::titled_document("edited");
    // A run that wrote the backup of `work` for the file `original` (none:
    // a new document) `age` seconds ago.
    auto crashed =
      [&](unsigned number, std::string const& original, document_t const& work, int age) {
          auto const id = test::session_number(number);
          auto const folder = folder_of(id);
          if (!original.empty())
              save_document(original, song, {}, document_location_none{});
          auto const written =
            write_session_files(folder, work, { id.to_string(), original, {}, {}, {} });
          // The backup is dated back while the file has just been written, so each named file here
          // is younger than its backup. Its time alone can therefore not tell edits from a file
          // saved later.
          fs::last_write_time(written.backup_path, now - std::chrono::seconds{ age });
          return std::pair{ id.to_string(), folder };
      };
    auto const file = [&](const char* name) { return (docs / name).string(); };
    // The three runs to be offered have ages of 30, 20 and 10 seconds and are made in that order,
    // the reverse of the expected newest first.
    auto const [edits, edits_folder] = crashed(10, file("edits.zan"), edited, 30);
    // Its file touched since, holding what it held: its time says nothing.
    auto const [touched, touched_folder] = crashed(11, file("touched.zan"), edited, 20);
    // The time lies a minute ahead while the content is unchanged, so a check that trusted the
    // time would wrongly drop this run.
    fs::last_write_time(file("touched.zan"), now + std::chrono::seconds{ 60 });
    auto const [unsaved, unsaved_folder] = crashed(12, "", edited, 10);
    // Its file saved since with more work: restoring would undo it.
    auto const [outgrown, outgrown_folder] = crashed(13, file("outgrown.zan"), edited, 40);
    // Saved after the run's files were written, with other content than the file held then.
    save_document(
      file("outgrown.zan"), test::titled_document("saved later"), {}, document_location_none{});
    // What its file holds already.
    auto const [same, same_folder] = crashed(14, file("same.zan"), song, 50);
    // Its backup gone: a restore would bring in nothing.
    auto const [gone, gone_folder] = crashed(18, file("gone.zan"), edited, 15);
    fs::remove(load_json<session_data>(gone_folder / session_record_name).backup_path);
    auto const [closed, closed_folder] = crashed(15, file("closed.zan"), edited, 5);
    // Its work differs from its file just as in the offered runs, so the mark is the one thing
    // that keeps it out.
    mark_session_closed(closed_folder);
    auto const [running, running_folder] = crashed(16, file("running.zan"), edited, 5);
    // Lives until the end of the test, so the run counts as still going in both searches.
    session_lock alive{ running_folder };
    // The number 2 is this run's own id, and a run must not be offered its own work.
    auto const [mine, mine_folder] = crashed(2, file("mine.zan"), edited, 1);
    // A record that is a pipe is never opened for reading.
    fs::create_directories(folder_of(test::session_number(17)));
    // Opening a pipe for reading blocks until someone opens it for writing, so a job that tried
    // would hang here.
    ASSERT_EQ(::mkfifo((folder_of(test::session_number(17)) / session_record_name).c_str(), 0600),
              0);

    hold_jobs = true;
    store().dispatch(init_session_action{});
    settle();
    // Nothing has been read yet at this point: the offers stay empty until the test runs the job.
    ASSERT_EQ(held.held(), 1u) << "start-up reads the sessions on the pool";
    EXPECT_THAT(state().offers, IsEmpty());
    held.run_one();
    settle();

    // Works out the expected time from the backup itself: its file time is moved to the system
    // clock and cut to whole seconds since the epoch.
    auto const seconds = [&](std::string const& id) {
        auto const record =
          load_json<session_data>(folder_of(session_id::from_string(id)) / session_record_name);
        return std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::file_clock::to_sys(fs::last_write_time(record.backup_path))
                   .time_since_epoch())
          .count();
    };
    // Newest first, with ages of 10, 20 and 30 seconds. The run without a file has an empty
    // document path.
    EXPECT_THAT(state().offers,
                ElementsAre(session_offer{ unsaved, "", seconds(unsaved) },
                            session_offer{ touched, file("touched.zan"), seconds(touched) },
                            session_offer{ edits, file("edits.zan"), seconds(edits) }));
    // What holds nothing new is marked, so the clean-up may take it.
    EXPECT_TRUE(session_dismissed(outgrown_folder));
    EXPECT_TRUE(session_dismissed(same_folder));
    EXPECT_TRUE(session_dismissed(gone_folder));
    EXPECT_FALSE(session_dismissed(edits_folder));
    EXPECT_TRUE(logs.contains("the session " + running_folder.string() + " is still running"));

    // Dismissed for good, a run is offered no more, at this start or the next.
    store().dispatch(dismiss_session_action{ touched });
    // Not a session id but a path that climbs out of the sessions folder. It must neither match an
    // offer nor leave a mark outside, which is checked below.
    store().dispatch(dismiss_session_action{ "../../x" });
    settle();
    // The marking on disk runs as jobs. The test does not depend on their number, so it runs them
    // until none is held.
    while (held.held() > 0)
        held.run_one();
    settle();
    EXPECT_THAT(state().offers,
                ElementsAre(session_offer{ unsaved, "", seconds(unsaved) },
                            session_offer{ edits, file("edits.zan"), seconds(edits) }));
    EXPECT_TRUE(session_dismissed(touched_folder));
    EXPECT_FALSE(fs::exists(sessions() / ".." / ".." / "x.zansession"));
    // Searches the disk afresh, as the next start would, so the dismissal is shown to last beyond
    // this store's state.
    EXPECT_EQ(find_session_offers(sessions(), run),
              (std::vector<session_offer>{ { unsaved, "", seconds(unsaved) },
                                           { edits, file("edits.zan"), seconds(edits) } }));
}

// A restore of one offered run takes that run's record and marks it taken.
TEST_F(session_restore_test, restoring_an_offered_run_takes_its_record_and_offers_it_no_more)
{
    auto const id = test::session_number(7);
    auto const folder = folder_of(id);
    auto const written = write_session_files(
      folder, test::titled_document("older work"), { id.to_string(), "", {}, {}, {} });
    // A second candidate. A restore that ignored the id it was given would take this record
    // instead.
    write_previous_record();
    // Makes the run's own folder, without which the record could not be rewritten.
    test::write_file(own_folder() / "log.txt", "log");
    // Puts the offer into the state directly, so the test does not depend on the search at
    // start-up.
    run_action(session_offers_action{ { session_offer{ id.to_string(), "", 1 } } });
    run_action(restore_session_action{ id.to_string() });
    ASSERT_EQ(state().restoring, written) << "the run asked for, not the previous one";
    // The backup has loaded; the restore's phase ends.
    run_action(session_restored_action{});
    run_action(session_finish_action{});
    step_until_idle();
    EXPECT_THAT(state().offers, IsEmpty());
    EXPECT_TRUE(session_dismissed(folder));
    // This run's record now points at the backup of the run that was asked for, not at that of the
    // previous one.
    EXPECT_EQ(load_json<session_data>(record()).backup_path, written.backup_path);
}

// Two instances on one profile. The first, a process of its own that holds
// its session's lock, backs up its work; the second never takes that live
// work, from the start question or the menu, nor gives it up. Once the first
// is killed, the next start offers its last backup, and restores that.
TEST_F(session_restore_test, a_running_instances_work_is_never_taken_and_is_offered_once_it_dies)
{
    auto const first = run.last_session_id;
    auto const first_folder = folder_of(first);
    auto const song = scratch.root / "docs" / "song.zancomposer";
    fs::create_directories(song.parent_path());
    save_document(song.string(), test::titled_document("saved"), {}, document_location_none{});
    // The test writes the backups itself, in the name of the first instance; the child process is
    // there to hold the lock.
    auto const back_up = [&](const char* title) {
        write_session_files(first_folder,
                            test::titled_document(title),
                            { first.to_string(), song.string(), {}, {}, {} });
    };
    fs::create_directories(first_folder);
    zan::test::child_process instance{
        { ZAN_SESSION_WRITER, first_folder.string(), first.to_string(), "hold" }
    };
    // Waits until the child reports that it holds the lock. Checking earlier would race with its
    // start.
    ASSERT_EQ(instance.line(zan::test::wait_limit), "holding");
    ASSERT_TRUE(session_in_use(first_folder));
    back_up("A1");

    run_action(init_session_action{});
    EXPECT_THAT(state().offers, IsEmpty());
    ASSERT_TRUE(state().previous);
    EXPECT_TRUE(state().previous->running);
    // There is a previous run and a backup, but the run is still going, and that alone rules it
    // out.
    EXPECT_FALSE(restorable(state(), run.last_session_id));
    // Asked all the same, as the menu may be before start-up has read the
    // sessions: nothing is taken, nothing given up.
    run_action(restore_session_action{});
    run_action(restore_session_action{ first.to_string() });
    run_action(dismiss_session_action{ first.to_string() });
    EXPECT_FALSE(state().restoring);
    EXPECT_FALSE(state().restored);
    EXPECT_FALSE(state().busy);
    EXPECT_FALSE(session_dismissed(first_folder));
    // Looks through the recorded actions, because a restore that had started and been dropped
    // again would not show in the final state.
    EXPECT_EQ(
      std::count_if(reduced().begin(),
                    reduced().end(),
                    [](std::string const& line) { return line.starts_with("restore_start"); }),
      0);

    // A second backup after the refused attempts, so that the restore at the end can show that it
    // takes the last one.
    back_up("A2");
    // SIGKILL cannot be caught, so the child has no chance to mark its session closed, as in a
    // real crash.
    instance.signal_and_wait(SIGKILL);
    ASSERT_FALSE(session_in_use(first_folder));

    // The next start, on the same profile.
    session_params const next{ last_modified_session_id(sessions()), test::session_number(3) };
    ASSERT_EQ(next.last_session_id, first);
    // A second store with a state of its own stands for the next start. It shares the folders, the
    // loop and the pool with the first one.
    store_t third{ test::session_test_model{}, test::reduce_session, loop, pool, dirs(), next };
    // The counterpart of `run_action`, which steps the fixture's own store and not this one.
    auto const in_third = [&](session_action action) {
        auto done = third.dispatch(std::move(action));
        zan::test::step_until(loop, third, [&] { return done.ready(); });
    };
    in_third(init_session_action{});
    ASSERT_EQ(third.get().session.offers.size(), 1u);
    EXPECT_EQ(third.get().session.offers[0].id, first.to_string());
    EXPECT_EQ(third.get().session.offers[0].document, song.string());
    in_third(restore_session_action{ first.to_string() });
    ASSERT_TRUE(third.get().session.restoring);
    auto const restored = load_document(third.get().session.restoring->backup_path,
                                        document_location_file{ song.string() });
    EXPECT_EQ(restored.arrangement.meta.track_title, "A2");
}

TEST_F(session_test, a_save_without_its_dependencies_fails_and_frees_the_session)
{
    // Has neither folders nor ids, so the effect of a save cannot get what it needs.
    store_t bare{
        test::session_test_model{}, test::reduce_session, loop, pool, std::nullopt, std::nullopt
    };
    auto done = bare.dispatch(save_session_action{ "", test::titled_document("doc") });
    // Waits for the session to be free as well as for the future, since the two need not happen on
    // the same step.
    zan::test::step_until(loop, bare, [&] { return done.ready() && !bare.get().session.busy; });
    // The finish arrives although the effect threw. Without it the session would stay busy, and
    // later saves would wait for good.
    EXPECT_THAT(bare.get().reduced, ElementsAre("save  +doc", "finish"));
    EXPECT_TRUE(logs.contains("uncaught exception in effect: missing dependency"));
    EXPECT_FALSE(fs::exists(sessions()));
}

} // namespace
} // namespace zan::model
