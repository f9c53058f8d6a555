/*
 * Runs whole collect jobs through the audio cache store. A test dispatches source and destination
 * pairs keyed by id, steps the store until the returned future is ready, then compares the files
 * on disk, the reduced messages, the message list and the log. The job copies one file after
 * another and stops at the first failure, so several tests put a good file before a bad one. The
 * continuation runs only after a full copy, while the future becomes ready after a failure too.
 */
#include "tests/audio/sound_fixtures.hpp"
#include "tests/model/app/audio_cache_store.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/zip_writer.hpp"
#include "util/write_file_atomically.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace zan::model {
namespace {

namespace fs = std::filesystem;
using test::id_number;
using testing::ElementsAre;

// Sources lie directly in the temporary folder and destinations below its "collected" subfolder,
// so a listing of either shows what a job left there.
class audio_cache_collect : public test::audio_cache_store
{
  protected:
    std::string source(const std::string& name, const std::string& bytes)
    {
        auto path = folder.file(name);
        zan::test::write_bytes(path, bytes);
        return path;
    }
    local_file_path destination(const std::string& name) const
    {
        // Only builds the path. Neither "collected" nor a subfolder is created here, so the job
        // has to make them unless a test has done so first.
        return local_file_path{ (folder.path() / "collected" / name).string() };
    }

    // The messages about the collect job the store reduced, in order.
    std::vector<std::string> collect_messages() const
    {
        std::vector<std::string> out;
        // The reduced lines are plain text, so those of this job are found by the bracketed
        // category they carry, as in the line progress() builds.
        for (auto& r : model().reduced)
            if (r.find("[collect_audio]") != std::string::npos)
                out.push_back(r);
        return out;
    }

    flux::future collect(collect_files_t files, after_collect_t after = {})
    {
        return store.dispatch(test::collect_then_action{ std::move(files), std::move(after) });
    }

    static std::string progress(const char* factor)
    {
        // The factor is passed as text because whole lines are compared; it needs the six decimals
        // of the reduced line, such as "0.333333".
        return std::string{
            "message cancellable_progress [collect_audio] Collecting audio files... "
        } + factor;
    }
};

TEST_F(audio_cache_collect, nothing_to_collect_posts_nothing)
{
    auto done = store.dispatch(audio_cache_action{ relink_and_collect_audio_action{} });
    // Even without files the future has to become ready, otherwise this wait would not end.
    step_until_ready(done);
    EXPECT_TRUE(collect_messages().empty());
    EXPECT_TRUE(model().messages.messages.empty());
}

TEST_F(audio_cache_collect, three_files_report_progress_then_dismiss)
{
    auto a = source("a.wav", "aaa");
    auto b = source("b.wav", std::string(200000, 'b'));
    // An empty source must still produce a destination. Its existence and its size of 0 are
    // therefore checked separately below.
    auto c = source("c.wav", "");
    auto done = store.dispatch(audio_cache_action{ relink_and_collect_audio_action{
      { { id_number(1), { local_file_path{ a }, destination("a.wav") } },
        { id_number(2), { local_file_path{ b }, destination("sub/b.wav") } },
        { id_number(3), { local_file_path{ c }, destination("c.wav") } } } } });
    step_until_ready(done);

    // The factor is files done over files in total: 0/3, 1/3, 2/3 and 3/3. The full value is then
    // reported once more before the message is dismissed.
    EXPECT_THAT(collect_messages(),
                ElementsAre(progress("0.000000"),
                            progress("0.333333"),
                            progress("0.666667"),
                            progress("1.000000"),
                            progress("1.000000"),
                            "dismiss [collect_audio]"));
    EXPECT_TRUE(model().messages.messages.empty());
    EXPECT_TRUE(logs.contains("success collecting audio files"));
    EXPECT_EQ(zan::test::read_bytes(destination("a.wav").path), "aaa");
    EXPECT_EQ(zan::test::read_bytes(destination("sub/b.wav").path), std::string(200000, 'b'));
    EXPECT_TRUE(fs::exists(destination("c.wav").path));
    EXPECT_EQ(fs::file_size(destination("c.wav").path), 0u);
}

TEST_F(audio_cache_collect, a_url_stops_the_job_after_the_files_before_it)
{
    auto a = source("a.wav", "aaa");
    auto c = source("c.wav", "ccc");
    auto done = collect(
      { { id_number(1), { local_file_path{ a }, destination("a.wav") } },
        { id_number(2),
          { url_file_path{ "https://cdn.example.com/b.wav?token=secret" }, destination("b.wav") } },
        { id_number(3), { local_file_path{ c }, destination("c.wav") } } });
    step_until_ready(done);

    // The copy made before the URL stays in place; a failed job doesn't take back the files it has
    // finished.
    EXPECT_EQ(zan::test::read_bytes(destination("a.wav").path), "aaa");
    EXPECT_FALSE(fs::exists(destination("b.wav").path));
    EXPECT_FALSE(fs::exists(destination("c.wav").path));
    // The error stands alone in the list: the progress message with the same "collect_audio"
    // category is gone.
    ASSERT_EQ(model().messages.messages.size(), 1u);
    EXPECT_EQ(
      model().messages.messages[0],
      (message{
        message_type::error, "Could not collect audio files", {}, "collect_audio", 0.0f, {} }));
    // The URL is logged without its query, which may carry credentials such as the token here.
    EXPECT_TRUE(
      logs.contains("ignoring URL while collecting audio files: https://cdn.example.com/b.wav"));
    EXPECT_TRUE(
      logs.contains("error while collecting audio files: collecting remote files not implemented"));
    EXPECT_FALSE(logs.contains("secret"));
}

TEST_F(audio_cache_collect, cancelling_from_the_message_list_stops_the_job)
{
    // One pool thread, held busy so that the cancel reaches the job while it waits.
    std::promise<void> opened;
    // The future is shared so that both queued jobs can wait on it, and one set_value lets both
    // go.
    auto gate = opened.get_future().share();
    pool.post([gate] { gate.wait(); });
    pool.post([gate] { gate.wait(); });

    auto a = source("a.wav", "aaa");
    auto b = source("b.wav", "bbb");
    auto done = collect({ { id_number(1), { local_file_path{ a }, destination("a.wav") } },
                          { id_number(2), { local_file_path{ b }, destination("b.wav") } } });
    // The progress message has to be in the list before it can be cancelled, and as the only one
    // it has index 0.
    step_until([&] { return model().messages.messages.size() == 1; });
    store.dispatch(messenger_action{ cancel_at_index_action{ 0 } });
    // Steps the store with the gate still shut, so that the cancel is handled before the copying
    // can go on.
    step_until([] { return true; });
    opened.set_value();
    step_until_ready(done);

    // The first file is still copied whole and the second is never started: here the cancel takes
    // hold between files.
    EXPECT_EQ(zan::test::read_bytes(destination("a.wav").path), "aaa");
    EXPECT_FALSE(fs::exists(destination("b.wav").path));
    ASSERT_EQ(model().messages.messages.size(), 1u);
    EXPECT_EQ(
      model().messages.messages[0],
      (message{
        message_type::error, "collect audio has been cancelled", {}, "collect_audio", 0.0f, {} }));
    EXPECT_TRUE(logs.contains("cancelled collecting audio files"));
}

TEST_F(audio_cache_collect, an_equal_destination_is_kept_and_a_different_one_fails_the_job)
{
    auto a = source("a.wav", "same bytes");
    auto b = source("b.wav", "new bytes");
    // Both destinations exist before the job: a.wav with the source's bytes, b.wav with others.
    fs::create_directories(folder.path() / "collected");
    zan::test::write_bytes(destination("a.wav").path, "same bytes");
    zan::test::write_bytes(destination("b.wav").path, "other bytes");
    struct stat before_a;
    // Equal bytes alone couldn't show whether the file was written again. Putting a new file in
    // its place would change the inode number, so that is noted before the job.
    ASSERT_EQ(::stat(destination("a.wav").path.c_str(), &before_a), 0);

    auto done = collect({ { id_number(1), { local_file_path{ a }, destination("a.wav") } },
                          { id_number(2), { local_file_path{ b }, destination("b.wav") } } });
    step_until_ready(done);

    struct stat after_a;
    ASSERT_EQ(::stat(destination("a.wav").path.c_str(), &after_a), 0);
    EXPECT_EQ(after_a.st_ino, before_a.st_ino) << "an equal destination is not rewritten";
    // The job fails rather than overwrite a file whose content differs, so the old bytes must
    // still be there.
    EXPECT_EQ(zan::test::read_bytes(destination("b.wav").path), "other bytes");
    ASSERT_EQ(model().messages.messages.size(), 1u);
    EXPECT_EQ(model().messages.messages[0].content, "Could not collect audio files");
    // The two entries are the destinations made above, so no partial copy of b.wav was left beside
    // them.
    EXPECT_EQ(std::distance(fs::directory_iterator{ folder.path() / "collected" },
                            fs::directory_iterator{}),
              2);
}

TEST_F(audio_cache_collect, a_copy_failing_midway_leaves_no_destination)
{
    auto a = source("a.wav", std::string(100000, 'a'));
    fs::create_directories(folder.path() / "collected");
    // Declared outside the block so that the limit can end before the checks while the future
    // lives on.
    flux::future done;
    {
        // The source has 100000 bytes and the limit is 4096, so the copy breaks off partway. The
        // wait is inside the block because the limit must hold until the job has ended.
        zan::test::file_size_limit limit{ 4096 };
        done = collect({ { id_number(1), { local_file_path{ a }, destination("a.wav") } } });
        step_until_ready(done);
    }
    EXPECT_TRUE(fs::is_empty(folder.path() / "collected"));
    EXPECT_EQ(model().messages.messages[0].content, "Could not collect audio files");
    EXPECT_TRUE(logs.contains("File too large"));
}

// What a killed collect leaves is a folder named as temporaries are beside
// "collected"; the next collect removes those no running writer holds,
// however young, and leaves none of its own.
TEST_F(audio_cache_collect, a_collect_goes_through_a_temporary_folder_and_clears_abandoned_ones)
{
    auto const abandoned = folder.path() / ".collected.tmp-0123abcd";
    // This folder is created through the helper by the running test process, so it counts as held.
    // The one above is only a name spelled out, with no writer behind it.
    auto const recent = util::create_temporary_folder_beside(folder.path() / "collected");
    for (auto const& left : { abandoned, recent }) {
        fs::create_directories(left / "sub");
        // The half-written file has the same relative path as the coming destination, so a job
        // that reused a leftover folder would deliver "half" instead of "aaa".
        zan::test::write_bytes((left / "sub" / "a.wav").string(), "half");
    }

    auto a = source("a.wav", "aaa");
    auto done = collect({ { id_number(1), { local_file_path{ a }, destination("sub/a.wav") } } });
    step_until_ready(done);
    EXPECT_EQ(zan::test::read_bytes(destination("sub/a.wav").path), "aaa");
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(recent / "sub" / "a.wav")) << "a live collect's";
    std::vector<std::string> names;
    for (auto const& e : fs::directory_iterator{ folder.path() })
        names.push_back(e.path().filename().string());
    // Directory iteration has no set order, so the names are sorted before the comparison. The
    // temporary folder comes first because a dot sorts before letters.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{ recent.filename().string(), "a.wav", "collected" }));
}

// A full disk names the write that failed, not the source it was reading.
TEST_F(audio_cache_collect, a_failed_write_is_named_as_the_write)
{
    // Several chunks: the source has more to give when the write fails.
    auto a = source("a.wav", std::string(300000, 'a'));
    {
        zan::test::file_size_limit limit{ 4096 };
        auto done = collect({ { id_number(1), { local_file_path{ a }, destination("a.wav") } } });
        step_until_ready(done);
    }
    // The source is readable throughout, so a message about reading would blame the wrong file.
    EXPECT_FALSE(logs.contains("could not read"));
    EXPECT_TRUE(logs.contains("error while collecting audio files: could not write file '"));
    // The message is matched in two pieces, which leaves the folder part of the written path open.
    EXPECT_TRUE(logs.contains("a.wav': File too large"));
}

TEST_F(audio_cache_collect, a_bundle_entry_is_collected_and_its_absence_fails)
{
    auto bundle = folder.file("song.zanbundle");
    zan::test::write_zip(bundle, { { "audio/a.wav", "entry bytes" } });
    auto done = collect(
      { { id_number(1), { bundled_file_path{ bundle, "audio/a.wav" }, destination("a.wav") } },
        { id_number(2),
          { bundled_file_path{ bundle, "audio/none.wav" }, destination("b.wav") } } });
    step_until_ready(done);
    EXPECT_EQ(zan::test::read_bytes(destination("a.wav").path), "entry bytes");
    EXPECT_FALSE(fs::exists(destination("b.wav").path));
    EXPECT_EQ(model().messages.messages[0].content, "Could not collect audio files");
    EXPECT_TRUE(logs.contains("audio/none.wav doesn't exist in " + bundle));
}

TEST_F(audio_cache_collect, the_future_waits_for_the_job_and_the_continuation_for_a_full_copy)
{
    auto a = source("a.wav", "aaa");
    std::vector<std::string> seen_at_continuation;
    int continued = 0;
    // Keeps the messages reduced up to the moment it is called, which shows its place in the
    // order. The empty future it returns leaves the job nothing more to wait for.
    auto after = [&]() -> flux::future {
        ++continued;
        seen_at_continuation = collect_messages();
        return {};
    };

    auto done =
      collect({ { id_number(1), { local_file_path{ a }, destination("a.wav") } } }, after);
    // A single step must not be enough to make the future ready, since it stands for the whole job
    // and not just for the dispatch.
    store.step();
    EXPECT_FALSE(done.ready());
    step_until_ready(done);
    EXPECT_EQ(continued, 1);
    ASSERT_FALSE(seen_at_continuation.empty());
    // The progress message was already dismissed when the continuation ran.
    EXPECT_EQ(seen_at_continuation.back(), "dismiss [collect_audio]");

    auto failed = collect(
      { { id_number(1), { url_file_path{ "https://example.com/a.wav" }, destination("u.wav") } } },
      after);
    step_until_ready(failed);
    // Still 1: the failed job made its future ready without calling the continuation.
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(collect_messages().back(),
              "message error [collect_audio] Could not collect audio files 0.000000");

    // Nothing to copy counts as a full copy.
    auto empty = collect({}, after);
    step_until_ready(empty);
    EXPECT_EQ(continued, 2);
}

} // namespace
} // namespace zan::model
