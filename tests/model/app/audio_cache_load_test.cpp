#include "audio/audio_file.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/model/app/audio_cache_store.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/zip_writer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <utility>

namespace zan::model {
namespace {

using test::id_number;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

class audio_cache_load : public test::audio_cache_store
{
  protected:
    // A one-second stereo tone.
    std::string wav(const std::string& name)
    {
        auto path = folder.file(name);
        zan::test::write_sound(
          path, zan::test::tone(48000, 2, 48000), 2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        return path;
    }

    // Synchronises with the files and steps until their loads have ended.
    void sync_and_wait(const persist::map<audio_file_id, audio_file_path>& files)
    {
        step_until_ready(store.dispatch(test::sync_action{ files }));
    }

    std::vector<std::string> since(std::size_t first) const
    {
        auto& all = model().reduced;
        return { all.begin() + static_cast<std::ptrdiff_t>(first), all.end() };
    }
};

TEST_F(audio_cache_load, one_synchronisation_loads_its_files_one_after_another)
{
    auto a = wav("a.wav");
    auto b = folder.file("b.wav");
    zan::test::write_bytes(b, "not audio at all");
    auto c = wav("c.wav");
    sync_and_wait({ { id_number(1), local_file_path{ a } },
                    { id_number(2), local_file_path{ b } },
                    { id_number(3), local_file_path{ c } } });

    // The decoder's own text, whatever it says about such a file.
    auto decoder_text = zan::test::error_of([&] { audio::load_file(b); });
    ASSERT_THAT(decoder_text, HasSubstr(b));

    auto reduced = model().reduced;
    ASSERT_EQ(reduced.size(), 8u);
    EXPECT_EQ(reduced[0], "sync");
    EXPECT_EQ(reduced[1], "start " + a);
    EXPECT_EQ(reduced[2], "ok " + a);
    EXPECT_EQ(reduced[3], "start " + b);
    EXPECT_EQ(reduced[4], "error " + b + ": " + decoder_text);
    EXPECT_EQ(reduced[5], "message error [] Could not load audio file: " + b + " 0.000000");
    EXPECT_EQ(reduced[6], "start " + c);
    EXPECT_EQ(reduced[7], "ok " + c);

    ASSERT_NE(find_audio(model().cache, id_number(1)), nullptr);
    EXPECT_EQ(find_audio(model().cache, id_number(1))->frames(), 48000);
    EXPECT_NE(find_audio(model().cache, id_number(3)), nullptr);
    auto* failed = std::get_if<audio_data_error>(&entry(id_number(2))->data);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->error, decoder_text);
    EXPECT_FALSE(audio_cache_loaded(model().cache));
    EXPECT_TRUE(logs.contains("success loading audio: " + a));
    EXPECT_TRUE(logs.contains("error while loading audio (" + b + "): " + decoder_text));

    // The failed file is not tried again while its path stays.
    auto before = model().reduced.size();
    store.dispatch(test::sync_action{ { { id_number(1), local_file_path{ a } },
                                        { id_number(2), local_file_path{ b } },
                                        { id_number(3), local_file_path{ c } } } });
    step_until([] { return true; });
    EXPECT_THAT(since(before), ElementsAre("sync"));
}

TEST_F(audio_cache_load, a_url_is_not_loaded_and_its_log_line_keeps_no_query)
{
    auto url = url_file_path{ "https://cdn.example.com/take.wav?X-Amz-Signature=secret" };
    sync_and_wait({ { id_number(1), url } });
    EXPECT_EQ(entry(id_number(1))->data,
              audio_data{ audio_data_error{ "URL loading is not implemented" } });
    EXPECT_TRUE(logs.contains("URL loading is not implemented https://cdn.example.com/take.wav"));
    EXPECT_FALSE(logs.contains("secret"));
    EXPECT_EQ(model().messages.messages.back().content, "Could not load audio file: " + url.url);
}

TEST_F(audio_cache_load, bundle_entries_load_from_the_archive_on_disk)
{
    auto bundle = folder.file("song.zanbundle");
    zan::test::write_zip(bundle, { { "audio/a.wav", zan::test::read_bytes(wav("a.wav")) } });
    sync_and_wait({ { id_number(1), bundled_file_path{ bundle, "audio/a.wav" } },
                    { id_number(2), bundled_file_path{ bundle, "audio/missing.wav" } } });
    EXPECT_NE(find_audio(model().cache, id_number(1)), nullptr);
    EXPECT_EQ(entry(id_number(2))->data,
              audio_data{ audio_data_error{ "audio/missing.wav doesn't exist in " + bundle } });
}

TEST_F(audio_cache_load, bundle_content_in_memory_is_decoded)
{
    std::string bundle_bytes;
    {
        auto bundle = folder.file("memory.zanbundle");
        zan::test::write_zip(bundle, { { "audio/a.wav", zan::test::read_bytes(wav("a.wav")) } });
        bundle_bytes = zan::test::read_bytes(bundle);
    }
    persist::box<std::string> content{ bundle_bytes };
    // One after the other: libzip reads the time zone when it opens an
    // archive, and glibc's lock around that is invisible to the thread
    // sanitizer.
    auto first = store.dispatch(audio_cache_action{ load_audio_from_bundle_content_action{
      id_number(1), local_file_path{ "audio/a.wav" }, content } });
    step_until_ready(first);
    auto second = store.dispatch(audio_cache_action{ load_audio_from_bundle_content_action{
      id_number(2), local_file_path{ "audio/none.wav" }, content } });
    step_until_ready(second);

    ASSERT_NE(find_audio(model().cache, id_number(1)), nullptr);
    EXPECT_EQ(find_audio(model().cache, id_number(1))->frames(), 48000);
    EXPECT_EQ(entry(id_number(1))->path, audio_file_path{ local_file_path{ "audio/a.wav" } });
    EXPECT_EQ(entry(id_number(2))->data,
              audio_data{ audio_data_error{ "audio/none.wav doesn't exist in archive" } });
    EXPECT_EQ(model().messages.messages.back().content,
              "Could not load audio file: audio/none.wav");
}

// Counts the jobs it hands to the pool: each load decodes in one.
class counting_workers final : public util::workers
{
  public:
    explicit counting_workers(util::workers& pool)
      : pool_{ pool }
    {
    }
    void post(job_t job) override
    {
        ++posted;
        pool_.post(std::move(job));
    }
    void post(util::work_id id, cancellable_job_t job) override
    {
        ++posted;
        pool_.post(id, std::move(job));
    }
    void cancel(util::work_id id) override { pool_.cancel(id); }

    std::atomic<int> posted{ 0 };

  private:
    util::workers& pool_;
};

// Holds back the first job posted until released: a decode that takes long.
class holding_workers final : public util::workers
{
  public:
    explicit holding_workers(util::workers& pool)
      : pool_{ pool }
    {
    }
    void post(job_t job) override
    {
        if (!std::exchange(holding_, false))
            return pool_.post(std::move(job));
        held_ = std::move(job);
    }
    void post(util::work_id id, cancellable_job_t job) override { pool_.post(id, std::move(job)); }
    void cancel(util::work_id id) override { pool_.cancel(id); }

    // Store thread.
    bool holds() const { return static_cast<bool>(held_); }
    void release() { pool_.post(std::exchange(held_, {})); }

  private:
    util::workers& pool_;
    bool holding_ = true;
    job_t held_;
};

// The id is relinked to a short file while its long one is still decoding:
// the short file's audio lands first, and the long one's late result must not
// take its place.
TEST_F(audio_cache_load, a_late_decode_of_the_path_an_id_left_never_replaces_the_new_files_audio)
{
    auto const long_file = folder.file("long.wav");
    zan::test::write_sound(long_file,
                           zan::test::tone(96000, 2, 48000, 220.0),
                           2,
                           48000,
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    auto const short_file = wav("short.wav");
    holding_workers holding{ pool };
    store_t held{ test::test_model{}, test::reduce, loop, holding };
    held.dispatch(test::sync_action{ { { id_number(1), local_file_path{ long_file } } } });
    zan::test::step_until(loop, held, [&] { return holding.holds(); });

    auto relinked =
      held.dispatch(test::sync_action{ { { id_number(1), local_file_path{ short_file } } } });
    zan::test::step_until(loop, held, [&] { return relinked.ready(); });
    auto const* entry = held.get().cache.entries.find(id_number(1));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->path, audio_file_path{ local_file_path{ short_file } });
    ASSERT_NE(find_audio(held.get().cache, id_number(1)), nullptr);

    holding.release();
    auto const ok_long = "ok " + long_file;
    zan::test::step_until(loop, held, [&] {
        auto const& reduced = held.get().reduced;
        return std::find(reduced.begin(), reduced.end(), ok_long) != reduced.end();
    });
    entry = held.get().cache.entries.find(id_number(1));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->path, audio_file_path{ local_file_path{ short_file } });
    auto const* audio = find_audio(held.get().cache, id_number(1));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->frames(), 48000) << "the long file's audio stands under the id";
}

// An id relinked away from a long file while it decodes, the file replaced
// on disk by a short one, then relinked back: the path is loaded again, and
// the first load's result, delivered after the second's, must not bring the
// file's former content back.
TEST_F(audio_cache_load, only_the_newest_load_of_a_path_is_kept_when_an_older_one_lands_last)
{
    auto const path = folder.file("take.wav");
    auto const write_frames = [&](int frames) {
        zan::test::write_sound(
          path, zan::test::tone(frames, 2, 48000), 2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    };
    write_frames(96000);
    auto const other = wav("other.wav");
    // Holds back the first decode's result, as a long decode that ends last.
    std::optional<test::test_action> late;
    auto const reorder = [&](test::test_model m, test::test_action action) {
        auto const* cache_action = std::get_if<audio_cache_action>(&action);
        if (!late && cache_action && std::holds_alternative<load_audio_ok_action>(*cache_action)) {
            late = std::move(action);
            return std::pair{ std::move(m), test::test_effect{} };
        }
        return test::reduce(std::move(m), std::move(action));
    };
    store_t reordered{ test::test_model{}, reorder, loop, pool };
    auto const sync = [&](const std::string& file) {
        auto done =
          reordered.dispatch(test::sync_action{ { { id_number(1), local_file_path{ file } } } });
        zan::test::step_until(loop, reordered, [&] { return done.ready(); });
    };

    sync(path);
    ASSERT_TRUE(late.has_value());
    sync(other);
    write_frames(24000);
    sync(path);
    auto const frames = [&] {
        auto const* audio = find_audio(reordered.get().cache, id_number(1));
        return audio ? std::int64_t{ audio->frames() } : std::int64_t{ -1 };
    };
    ASSERT_EQ(frames(), 24000);

    auto done = reordered.dispatch(std::move(*late));
    zan::test::step_until(loop, reordered, [&] { return done.ready(); });
    EXPECT_EQ(frames(), 24000) << "the file's former content came back";
    EXPECT_EQ(reordered.get().reduced.back(), "ok " + path);
}

// A document replaced, or an id moved, before its queued loads ran: nothing
// is decoded for what the cache no longer names, and no result brings it back.
TEST_F(audio_cache_load, loads_of_forgotten_ids_and_left_paths_are_not_decoded)
{
    auto const a = wav("a.wav");
    auto const b = wav("b.wav");
    auto const c = wav("c.wav");
    struct row
    {
        const char* name;
        persist::map<audio_file_id, audio_file_path> then;
        std::vector<std::string> decoded;
    };
    std::vector<row> const rows{
        { "replaced", {}, {} },
        { "moved", { { id_number(1), local_file_path{ c } } }, { "ok " + c } },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        counting_workers counting{ pool };
        store_t counted{ test::test_model{}, test::reduce, loop, counting };
        counted.dispatch(test::sync_action{
          { { id_number(1), local_file_path{ a } }, { id_number(2), local_file_path{ b } } } });
        auto done = counted.dispatch(test::sync_action{ r.then });
        // The posts are counted on this thread as the starts are reduced,
        // all before the second synchronisation's own loads have ended.
        zan::test::step_until(loop, counted, [&] { return done.ready(); });

        EXPECT_EQ(counting.posted, static_cast<int>(r.decoded.size()));
        std::vector<std::string> results;
        for (auto const& line : counted.get().reduced)
            if (line.rfind("ok ", 0) == 0 || line.rfind("error ", 0) == 0)
                results.push_back(line);
        EXPECT_EQ(results, r.decoded);
        EXPECT_EQ(counted.get().cache.entries.size(), r.then.size());
        EXPECT_TRUE(audio_cache_loaded(counted.get().cache));
    }
}

} // namespace
} // namespace zan::model
