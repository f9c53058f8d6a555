/*
 * Covers the files that let a session be restored: the JSON record, the document backup it names,
 * and the folders that hold them under the sessions directory. A save writes a backup under the
 * name the record does not use, then the record, then drops the other backup, so a reader that
 * follows the record finds a whole document. On a later start the newest record gives the previous
 * session, and clean-up removes old folders that nothing still needs. The fixture's pair of ids,
 * previous run first and this run second, decides which folder is written and which ones clean-up
 * must spare. Failures are provoked with size limits, a blocked record path and killed child
 * processes.
 */
#include "model/app/session_files.hpp"

#include "audio/audio_file.hpp"
#include "model/document/document_io.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/model/app/session_fixture.hpp"
#include "tests/programs/session_writer.hpp"
#include "tests/support/aged_files.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/held_child.hpp"
#include "tests/support/sanitized.hpp"
#include "tests/support/wait_limit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace zan::model {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

TEST(session_paths, folders_are_named_after_the_ids)
{
    app_dirs const dirs{ "/conf", "/data/zan" };
    auto const id = test::session_number(0xabc);
    EXPECT_EQ(sessions_dir(dirs), fs::path{ "/data/zan/sessions" });
    EXPECT_EQ(session_dir_name("x"), "x.zansession");
    // The second id of the pair names the current folder; the first, left empty here, plays no
    // part in the path.
    EXPECT_EQ(current_session_dir(dirs, { {}, id }),
              fs::path{ "/data/zan/sessions/00000abc-0000-4000-8000-000000000000.zansession" });
}

TEST(session_paths, a_session_file_begins_with_a_non_empty_prefix)
{
    struct row
    {
        std::string prefix;
        std::string text;
        bool expected;
    };
    // The prefix itself counts as a match, while a parent or a sibling does not. An empty prefix
    // matches nothing, although every string begins with it, so a session without a folder claims
    // no files.
    const std::vector<row> rows{
        { "/s/a", "/s/a/document.zancomposer", true },
        { "/s/a", "/s/a", true },
        { "/s/a", "/s/b/document.zancomposer", false },
        { "/s/a", "/s", false },
        { "", "/s/a", false },
        { "", "", false },
    };
    for (auto& r : rows)
        EXPECT_EQ(is_session_file(r.prefix, r.text), r.expected) << r.prefix << " " << r.text;
}

// Saves through the session store and then reads the results back from disk. The paths are worked
// out on each call, and the backup's comes from the record, so it changes when a save switches
// names.
class session_files_test : public test::session_store
{
  protected:
    fs::path file(const std::string& name) const { return scratch.root / name; }

    // The pool's save job through the store, into this run's folder.
    void save(std::optional<document_t> document, std::string location = {})
    {
        run_action(save_session_action{ std::move(location), std::move(document) });
    }
    // The backup this run's record names.
    fs::path backup() const { return load_json<session_data>(record()).backup_path; }
    fs::path record() const { return own_folder() / session_record_name; }
    fs::path log_file() const { return own_folder() / "log.txt"; }

    // Following the record instead of a fixed file name checks the record and the document
    // together, as a restore would need them.
    document_t load_backup() const
    {
        return load_document(backup().string(), document_location_none{});
    }
};

TEST_F(session_files_test, a_record_is_written_pretty_in_field_order)
{
    save_json(
      file("a.json"),
      session_data{ "id-text", "/docs/song", "/s/document.zancomposer", { "/x", "/y" }, "ab-1" });
    EXPECT_EQ(test::read_file(file("a.json")),
              "{\n"
              "    \"id\": \"id-text\",\n"
              "    \"original_path\": \"/docs/song\",\n"
              "    \"backup_path\": \"/s/document.zancomposer\",\n"
              "    \"recent_files\": [\n"
              "        \"/x\",\n"
              "        \"/y\"\n"
              "    ],\n"
              "    \"original_hash\": \"ab-1\"\n"
              "}");

    // The shorter record replaces the longer one in the same file, with nothing of the old text
    // left after it. An empty list and an empty hash are still written out.
    save_json(file("a.json"), session_data{ "i", "", "b", {} });
    EXPECT_EQ(test::read_file(file("a.json")),
              "{\n"
              "    \"id\": \"i\",\n"
              "    \"original_path\": \"\",\n"
              "    \"backup_path\": \"b\",\n"
              "    \"recent_files\": [],\n"
              "    \"original_hash\": \"\"\n"
              "}");
    EXPECT_EQ(load_json<session_data>(file("a.json")), (session_data{ "i", "", "b", {} }));
}

TEST_F(session_files_test, a_record_reads_members_by_name_and_fails_on_wrong_types)
{
    struct row
    {
        const char* text;
        std::optional<session_data> expected; // none: the read fails
    };
    // Absent members keep their defaults, unknown ones are ignored and order does not matter. A
    // wrong type, even inside the list, fails the whole read, as do an array at the top level, a
    // missing closing brace and empty text.
    const std::vector<row> rows{
        { R"({"id": "a"})", session_data{ "a", "", "", {} } },
        { R"({"recent_files": ["r1", "r2"], "backup_path": "b", "other": 3, "id": "a",
              "original_path": "o"})",
          session_data{ "a", "o", "b", { "r1", "r2" } } },
        { R"({})", session_data{} },
        { R"({"id": "a", "recent_files": "r1"})", std::nullopt },
        { R"({"id": 3})", std::nullopt },
        { R"({"recent_files": [1]})", std::nullopt },
        { R"(["a"])", std::nullopt },
        { R"({"id": "a")", std::nullopt },
        { "", std::nullopt },
    };
    for (auto& r : rows) {
        test::write_file(file("r.json"), r.text);
        if (r.expected)
            EXPECT_EQ(load_json<session_data>(file("r.json")), *r.expected) << r.text;
        else
            EXPECT_ANY_THROW(load_json<session_data>(file("r.json"))) << r.text;
    }
    // A missing file is an error too, so it can't be mistaken for the default record that an empty
    // object gives.
    EXPECT_ANY_THROW(load_json<session_data>(file("missing.json")));
}

TEST_F(session_files_test,
       without_a_sessions_folder_there_is_no_previous_session_and_nothing_is_made)
{
    EXPECT_TRUE(last_modified_session_id(sessions()).is_nil());
    cleanup_sessions_dir(sessions(), run);
    EXPECT_TRUE(list_session_folders(sessions()).empty());
    // Looking up, cleaning and listing must all cope with a missing directory without creating it
    // or its parent.
    EXPECT_FALSE(fs::exists(data()));
}

TEST_F(session_files_test, the_previous_session_is_the_newest_folder_with_a_record)
{
    // The second argument is the folder's age and the third says whether it gets a record.
    // Sessions 2 and 3 are newer but have no record, so session 1 wins.
    make_session_folder(test::session_number(1), 30, true);
    make_session_folder(test::session_number(2), 20, false);
    make_session_folder(test::session_number(3), 10, false);
    EXPECT_EQ(last_modified_session_id(sessions()), test::session_number(1));

    // The record's time counts, not the folder's.
    auto const newer = make_session_folder(test::session_number(4), 40, true);
    // The folder is the oldest of the four at 40, but its record is now five seconds newer than
    // folder 3, the newest until then.
    fs::last_write_time(newer / session_record_name,
                        fs::last_write_time(folder_of(test::session_number(3))) +
                          std::chrono::seconds{ 5 });
    EXPECT_EQ(last_modified_session_id(sessions()), test::session_number(4));
}

TEST_F(session_files_test, folders_not_named_by_an_id_are_skipped_with_a_warning)
{
    make_session_folder(test::session_number(1), 30, true);
    auto const x = make_session_folder("x.zansession", 20, true);
    // The id in another spelling would name a folder that is never found again.
    auto const upper =
      make_session_folder("00000ABC-0000-4000-8000-000000000000.zansession", 10, true);
    // A nil id is also the answer for having no previous session, so a folder with that name can't
    // be allowed to count as one.
    make_session_folder("00000000-0000-0000-0000-000000000000.zansession", 5, true);
    test::write_file(sessions() / "y.zansession", "a file");
    EXPECT_EQ(last_modified_session_id(sessions()), test::session_number(1));
    EXPECT_TRUE(logs.contains(x.string() + " is not a session directory"));
    EXPECT_TRUE(logs.contains(upper.string() + " is not a session directory"));

    // With the one valid folder gone the answer is nil: the badly named folders are not used as a
    // fallback, even though they hold records.
    fs::remove_all(folder_of(test::session_number(1)));
    EXPECT_TRUE(last_modified_session_id(sessions()).is_nil());
}

TEST_F(session_files_test, ten_session_folders_stay)
{
    // Ages run from 100 down to 91, and every second folder has a record, so folders with and
    // without one count towards the ten.
    for (unsigned i = 0; i < 10; ++i)
        make_session_folder(test::session_number(10 + i), 100 - static_cast<int>(i), i % 2 == 0);
    make_session_folder("plain", 200, false); // no extension: never counted
    cleanup_sessions_dir(sessions(), run);
    // The ten session folders and the plain one make eleven entries. Had the plain one counted,
    // clean-up would have started.
    EXPECT_EQ(entries(sessions()).size(), 11u);
    EXPECT_FALSE(logs.contains("cleaning up sessions dir"));
}

TEST_F(session_files_test, of_eleven_the_five_oldest_go_but_never_the_previous_or_this_run)
{
    std::vector<fs::path> folders;
    for (unsigned i = 0; i < 11; ++i)
        folders.push_back(
          make_session_folder(test::session_number(10 + i), 100 - static_cast<int>(i), i == 3));
    // The run with a record closed; its time is the record's.
    mark_session_closed(folders[3]);
    fs::last_write_time(folders[3] / session_record_name,
                        fs::last_write_time(folders[3] / session_record_name));
    // The previous run's folder is the second oldest, this run's the oldest.
    run = { test::session_number(11), test::session_number(10) };
    cleanup_sessions_dir(sessions(), run);

    std::vector<std::string> expected;
    // Folders 0 and 1 are the oldest but belong to this run and the previous one. The five
    // removals therefore fall on 2 to 6, and six folders stay.
    for (unsigned i : { 0u, 1u, 7u, 8u, 9u, 10u })
        expected.push_back(folders[i].filename().string());
    EXPECT_EQ(entries(sessions()), expected);
    EXPECT_TRUE(logs.contains("cleaning up sessions dir: " + sessions().string()));
    for (unsigned i = 2; i < 7; ++i)
        EXPECT_TRUE(logs.contains("removing session: " + folders[i].string())) << i;
    EXPECT_EQ(logs.count("removing session: "), 5u);
}

// Another instance's start-up clean-up leaves the folder of a running one,
// whose process holds its session lock; once that process has ended, even
// killed, the folder may go.
TEST_F(session_files_test, a_running_instances_folder_survives_another_starts_clean_up)
{
    std::vector<fs::path> folders;
    for (unsigned i = 0; i < 11; ++i)
        folders.push_back(
          make_session_folder(test::session_number(10 + i), 100 - static_cast<int>(i), false));
    // The lock is taken in a separate process and is still in scope when hold() is called, so the
    // folder belongs to another running process during the checks below.
    zan::test::held_child other{ [&](auto const& hold) {
        session_lock held{ folders[0] };
        hold();
    } };
    ASSERT_TRUE(other.held()) << "the other instance runs";
    // Its log made the folder look new: as old as before again.
    make_session_folder(test::session_number(10), 100, false);
    EXPECT_TRUE(session_in_use(folders[0]));
    EXPECT_FALSE(session_in_use(folders[1]));

    // Neither id matches one of the folders, so the lock is the only thing that can keep folder 0.
    run = { test::session_number(30), test::session_number(31) };
    cleanup_sessions_dir(sessions(), run);
    std::vector<std::string> expected;
    // Folder 0 is the oldest but is skipped, so the five removals move on to folders 1 to 5.
    for (unsigned i : { 0u, 6u, 7u, 8u, 9u, 10u })
        expected.push_back(folders[i].filename().string());
    EXPECT_EQ(entries(sessions()), expected);
    EXPECT_TRUE(logs.contains("keeping session of a running instance: " + folders[0].string()));

    // A kill gives the child no chance to release the lock itself, so the folder must become free
    // through the end of the process alone.
    other.kill();
    EXPECT_FALSE(session_in_use(folders[0]));
    // The six survivors and these five make eleven again, enough to start another clean-up. The
    // new ages are 50 to 46, so the five oldest are now folder 0 and folders 6 to 9, which leaves
    // folder 10 and the new ones.
    for (unsigned i = 0; i < 5; ++i)
        make_session_folder(test::session_number(40 + i), 50 - static_cast<int>(i), false);
    cleanup_sessions_dir(sessions(), run);
    EXPECT_FALSE(fs::exists(folders[0]));
    EXPECT_EQ(entries(sessions()).size(), 6u);

    // A lock of this process, as a second store on the folder would see it.
    {
        session_lock held{ folders[10] };
        EXPECT_TRUE(session_in_use(folders[10]));
    }
    // Leaving the scope releases the lock, so the folder is free again while this process goes on
    // running.
    EXPECT_FALSE(session_in_use(folders[10]));
}

TEST_F(session_files_test, a_folder_holding_a_backup_a_record_names_stays)
{
    std::vector<fs::path> folders;
    for (unsigned i = 0; i < 11; ++i)
        folders.push_back(
          make_session_folder(test::session_number(10 + i), 100 - static_cast<int>(i), false));
    // The newest run restored the third oldest's backup and never saved.
    save_json(folders[10] / session_record_name,
              session_data{ test::session_number(20).to_string(),
                            "",
                            (folders[2] / "document.zancomposer").string(),
                            {} });
    // Session 20 is folder 10, whose record points into folder 2. Session 30 has no folder, so
    // folder 2 is kept through the record alone.
    run = { test::session_number(20), test::session_number(30) };
    cleanup_sessions_dir(sessions(), run);

    // Folder 2 is passed over and the count is made up from the next in age: 0, 1, 3, 4 and 5 go.
    std::vector<std::string> expected;
    for (unsigned i : { 2u, 6u, 7u, 8u, 9u, 10u })
        expected.push_back(folders[i].filename().string());
    EXPECT_EQ(entries(sessions()), expected);
}

TEST_F(session_files_test, stray_files_go_and_are_not_counted)
{
    // Ten folders are not enough to start removing sessions, so whatever disappears here was
    // treated as a stray.
    for (unsigned i = 0; i < 10; ++i)
        make_session_folder(test::session_number(10 + i), 100 - static_cast<int>(i), false);
    test::write_file(sessions() / "x.zansession", "file");
    test::write_file(sessions() / "old.zancomposer", "file");
    test::write_file(sessions() / "keep.txt", "file");
    // An empty recordings folder is removed like a stray; the end of the test shows that one with
    // a file in it stays.
    fs::create_directories(sessions() / "recordings");
    cleanup_sessions_dir(sessions(), run);
    EXPECT_FALSE(fs::exists(sessions() / "x.zansession"));
    EXPECT_FALSE(fs::exists(sessions() / "old.zancomposer"));
    EXPECT_FALSE(fs::exists(sessions() / "recordings"));
    EXPECT_TRUE(fs::exists(sessions() / "keep.txt"));
    // The ten session folders and keep.txt remain.
    EXPECT_EQ(entries(sessions()).size(), 11u);

    // Recordings that are still there are kept.
    test::write_file(sessions() / "recordings" / "take.wav", "RIFF");
    cleanup_sessions_dir(sessions(), run);
    EXPECT_TRUE(fs::exists(sessions() / "recordings" / "take.wav"));
}

TEST_F(session_files_test, clean_up_removes_only_the_temporaries_killed_saves_left_long_ago)
{
    auto const folder = make_session_folder(test::session_number(10), 100, true);
    using std::chrono::minutes;
    // The flag at the end says whether the file must stay. Temporaries of the record and of both
    // backup names go at 61 minutes, while one of 30 minutes may belong to a save still under way.
    // The log's temporary stays at any tested age because clean-up matches by name.
    const std::vector<zan::test::aged_file> files{
        { ".session.json.tmp-0123abcd", minutes{ 61 }, false },
        { ".document.zancomposer.tmp-0123abcd", minutes{ 61 }, false },
        { ".document.zancomposer.tmp-0123abce", minutes{ 30 }, true },
        { ".document-2.zancomposer.tmp-0123abcd", minutes{ 61 }, false },
        { ".log.txt.tmp-0123abcd", minutes{ 61 }, true },
    };
    zan::test::plant_aged_files(folder, files);
    cleanup_sessions_dir(sessions(), run);
    zan::test::expect_aged_files_kept_as_marked(folder, files);
    EXPECT_TRUE(fs::exists(folder / session_record_name));
}

TEST_F(session_files_test, failed_backup_keeps_last_good_backup)
{
    test::write_file(log_file(), "started\n");
    auto const first = test::titled_document("first");
    save(first);
    ASSERT_EQ(load_backup().arrangement, first.arrangement);
    auto const good = test::read_file(backup());
    auto const good_record = test::read_file(record());

    auto const bigger = test::titled_document("bigger", 40);
    {
        // The limit leaves 100 bytes above the size of the first backup, so that document would
        // still fit and the bigger one runs out part of the way through.
        zan::test::file_size_limit limit{ good.size() + 100 };
        save(bigger);
    }
    EXPECT_TRUE(logs.contains("error while saving session or backup files: "));
    EXPECT_EQ(test::read_file(backup()), good);
    EXPECT_EQ(load_backup().arrangement, first.arrangement);
    // The record must stay byte for byte the same, since a changed one could name a backup that
    // was never finished.
    EXPECT_EQ(test::read_file(record()), good_record);
    EXPECT_EQ(test::read_file(log_file()), "started\n");
    // Nothing of the failed attempt is left behind.
    EXPECT_THAT(entries(own_folder()),
                ElementsAre("document.zancomposer", "log.txt", "session.json"));
    // A failed save still has to end the busy state.
    EXPECT_FALSE(state().busy);
}

TEST_F(session_files_test, failed_backup_copy_keeps_last_good_backup)
{
    test::write_file(log_file(), "started\n");
    auto const small = file("small.zancomposer");
    auto const big = file("big.zancomposer");
    save_document(small.string(), test::titled_document("small"), {}, document_location_none{});
    save_document(big.string(), test::titled_document("big", 40), {}, document_location_none{});
    // Without a document the save copies the given file, so this test reaches the copying path
    // where the one above reaches the writing path.
    save(std::nullopt, small.string());
    auto const good = test::read_file(backup());
    ASSERT_EQ(good, test::read_file(small));
    auto const good_record = test::read_file(record());

    {
        // The small file would fit under this limit and the big one does not, so the copy fails
        // after it has begun.
        zan::test::file_size_limit limit{ good.size() + 100 };
        save(std::nullopt, big.string());
    }
    EXPECT_TRUE(logs.contains("error while saving session or backup files: "));
    EXPECT_EQ(test::read_file(backup()), good);
    EXPECT_EQ(test::read_file(record()), good_record);
    EXPECT_THAT(entries(own_folder()),
                ElementsAre("document.zancomposer", "log.txt", "session.json"));
    // The file was used all the same.
    EXPECT_EQ(state().recent_files.front(), big.string());
}

TEST_F(session_files_test, record_write_error_keeps_folder_and_leaves_no_unnamed_backup)
{
    test::write_file(log_file(), "started\n");
    // A directory in the record's place makes the record write fail, while the backup, which is
    // written before it, succeeds.
    fs::create_directories(record());
    auto const doc = test::titled_document("doc");
    save(doc);
    EXPECT_TRUE(logs.contains("success saving session document: " + own_folder().string()));
    EXPECT_TRUE(logs.contains("error while saving session or backup files: "));
    EXPECT_FALSE(logs.contains("success saving session: "));
    EXPECT_EQ(test::read_file(log_file()), "started\n");
    EXPECT_TRUE(fs::is_directory(record()));
    // The finished backup is removed again because no record names it. The log and the blocking
    // directory are left alone.
    EXPECT_THAT(entries(own_folder()), ElementsAre("log.txt", "session.json"));
}

TEST_F(session_files_test, each_save_writes_the_name_the_record_does_not_name_then_drops_the_other)
{
    std::vector<std::string> named;
    for (auto title : { "one", "two", "three" }) {
        auto const doc = test::titled_document(title);
        save(doc);
        // The name is read from the record after each save. The first save has no record and takes
        // the main name, the second finds that name in use and takes the other, and the third
        // returns to the first.
        named.push_back(backup().filename().string());
        EXPECT_EQ(backup().parent_path(), own_folder());
        EXPECT_EQ(load_backup().arrangement, doc.arrangement);
        // A single backup remains after each save: the previous one is dropped once the record
        // names its replacement.
        EXPECT_THAT(entries(own_folder()), ElementsAre(named.back(), "session.json"));
    }
    EXPECT_THAT(named,
                ElementsAre(session_backup_name, session_other_backup_name, session_backup_name));
}

TEST_F(session_files_test, killed_save_leaves_a_record_naming_its_own_originals_backup)
{
    auto const folder = own_folder();
    auto const id = run.session_id.to_string();
    // Keyed by title, which is also the stem of each original's file name, so a record's original
    // path is enough to find the document it should restore.
    std::map<std::string, document_t> versions;
    for (auto title : { "old", "new" }) {
        versions[title] = zan::test::session_version_document(title);
        auto const original = zan::test::session_version_original(folder, title);
        fs::create_directories(original.parent_path());
        save_document(original.string(), versions[title], {}, document_location_none{});
    }

    auto const seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random{ seed };
    for (auto mode : { "document", "copy" }) {
        SCOPED_TRACE(mode);
        // Each mode starts from a complete old version, so a record and a backup exist even when
        // the child is killed before its first save ends.
        write_session_files(
          folder, versions["old"], zan::test::session_version_record(folder, id, "old"));
        for (int round = 0; round < zan::test::repeats(20, 5); ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            zan::test::child_process writer{ { ZAN_SESSION_WRITER, folder.string(), id, mode } };
            // Somewhere in the first few saves: after whole ones, then a
            // moment into the next.
            auto const saves = std::uniform_int_distribution<int>{ 0, 2 }(random);
            // Waits for one line per finished save, so between zero and two saves are known to be
            // complete before the random delay of up to 20 milliseconds.
            for (int i = 0; i < saves; ++i)
                ASSERT_TRUE(writer.line(zan::test::wait_limit))
                  << "waited three minutes for a save";
            std::this_thread::sleep_for(
              std::chrono::microseconds{ std::uniform_int_distribution<int>{ 0, 20000 }(random) });
            // SIGKILL can't be caught, so the writer runs no handler or destructor and the files
            // stay as they were at that moment.
            writer.signal_and_wait(SIGKILL);

            // As a restore reads it: the backup the record names, with the
            // record's original as its place.
            auto const written = load_json<session_data>(record());
            auto const title = fs::path{ written.original_path }.stem().string();
            ASSERT_TRUE(versions.contains(title)) << written.original_path;
            // The backup path is taken from the record itself because either name is valid after a
            // kill. The hash is worked out afresh from the original, so a record that pairs one
            // version's path with the other's hash fails.
            EXPECT_EQ(written, ([&] {
                          auto expected = zan::test::session_version_record(folder, id, title);
                          expected.backup_path = written.backup_path;
                          expected.original_hash = content_hash(expected.original_path);
                          return expected;
                      }()));
            EXPECT_EQ(fs::path{ written.backup_path }.parent_path(), folder);
            // The loaded arrangement must belong to the same title as the record, which catches a
            // new record beside an old backup and the reverse.
            auto const restored =
              load_document(written.backup_path, document_location_file{ written.original_path });
            EXPECT_EQ(restored.arrangement, versions[title].arrangement);
        }
    }

    // The next start ages nothing but the temporaries killed writes left.
    for (auto const& entry : fs::directory_iterator{ folder })
        fs::last_write_time(entry.path(),
                            fs::file_time_type::clock::now() - std::chrono::hours{ 2 });
    // Read before the clean-up, so the later check shows that the backup in use outlived it
    // although it was aged two hours as well.
    auto const named = load_json<session_data>(record()).backup_path;
    cleanup_sessions_dir(sessions(), run);
    // Two hours is past the age at which temporaries go, so none that a killed write left may
    // remain.
    for (auto const& name : entries(folder))
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    EXPECT_TRUE(fs::exists(named));
    EXPECT_TRUE(fs::exists(record()));
}

TEST_F(session_files_test, a_temporary_recording_is_copied_beside_the_backup_and_stays)
{
    auto const take = fs::path{ get_temporary_recordings_path() } / "take.wav";
    fs::create_directories(take.parent_path());
    zan::test::write_sound(
      take.string(), zan::test::tone(4800, 1, 48000), 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    auto const bytes = test::read_file(take);
    auto doc = test::titled_document("recorded");
    auto const id = audio_file_id::generate(doc.arrangement.generator);
    // The document refers to the take at its temporary path, outside the session folder, which is
    // what makes the save copy it.
    doc.arrangement.audio_files =
      doc.arrangement.audio_files.set(id, local_file_path{ take.string() });
    save(doc);
    save(doc);

    // The open document's path stays good for its next save.
    EXPECT_EQ(test::read_file(take), bytes);
    auto const copy = own_folder() / "recordings" / "take.wav";
    // A second save finds its copy rather than making another.
    EXPECT_THAT(entries(own_folder() / "recordings"), ElementsAre("take.wav"));
    auto const reloaded = load_backup();
    // Only the saved backup points at the copy. The document in memory was passed by value and
    // still names the temporary file, which is why the second save meets the same source again.
    EXPECT_EQ(reloaded.arrangement.audio_files.at(id), (local_file_path{ copy.string() }));
    // All 4800 mono frames load from the copy, so it is a whole sound file and not just an entry
    // with the right name.
    EXPECT_EQ(audio::load_file(copy.string()).left.samples.size(), 4800u);
}

TEST_F(session_files_test, a_save_without_document_copies_the_file_it_was_given)
{
    auto const song = scratch.root / "docs" / "song.zancomposer";
    fs::create_directories(song.parent_path());
    save_document(song.string(), test::titled_document("song"), {}, document_location_none{});
    save(std::nullopt, song.string());
    // The backup is a byte-for-byte copy, not a document loaded and written out again.
    EXPECT_EQ(test::read_file(backup()), test::read_file(song));
    EXPECT_TRUE(logs.contains("success saving session backup copy: " + backup().string()));
    // The given file becomes the original path and the one recent file, and its content hash is
    // stored with them.
    EXPECT_EQ(load_json<session_data>(record()),
              (session_data{ run.session_id.to_string(),
                             song.string(),
                             backup().string(),
                             { song.string() },
                             content_hash(song) }));
}

} // namespace
} // namespace zan::model
