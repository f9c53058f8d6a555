/*
 * Checks how document cache actions turn into entries, follow-up actions, messages, log lines and
 * files. The first tests call the reducer directly on hand-built caches and compare the cache it
 * returns. The later ones dispatch to a real store whose jobs run on one pool thread, step it
 * until the future is ready and the follow-up actions are reduced, and then look at the action
 * log, the entries, the messages and the disk. Their relative paths work because the fixture makes
 * its temporary folder the working directory.
 */
#include "model/app/document_cache.hpp"

#include "model/document/document_io.hpp"
#include "tests/model/app/document_cache_store.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/held_child.hpp"
#include "tests/support/zip_writer.hpp"
#include "util/write_file_atomically.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace zan::model {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

// Three sections, two tracks and one region per lane. The failed-save test tells this document by
// its 2 tracks from the 8 of the one that could not be written.
document_t small_document()
{
    return test::document_with(3, 2, 1);
}

// A cache over the entries, keyed "0", "1", ...
document_cache cache_of(std::vector<document_data> entries)
{
    document_cache cache;
    for (std::size_t i = 0; i < entries.size(); ++i)
        cache.documents = cache.documents.set(std::to_string(i), entries[i]);
    return cache;
}

// Working is true as soon as one entry loads or saves. Loaded is false while an entry loads;
// otherwise it needs an empty cache or at least one entry that carries a document, and a failed
// save counts since it keeps its own. So a load error alone gives false and false, while a load
// error next to a document gives false and true.
TEST(document_cache_reducer, working_and_loaded_follow_the_entries)
{
    auto doc = small_document();
    struct row
    {
        const char* name;
        std::vector<document_data> entries;
        bool working;
        bool loaded;
    };
    const std::vector<row> rows{
        { "empty", {}, false, true },
        { "load error", { document_data_load_error{ "bad" } }, false, false },
        { "load error and document", { document_data_load_error{ "bad" }, doc }, false, true },
        { "save error", { document_data_save_error{ "full", doc } }, false, true },
        { "document", { doc }, false, true },
        { "loading", { document_data_loading{} }, true, false },
        // A save is no load: its document stays open.
        { "saving", { document_data_saving{ doc } }, true, true },
        { "document and loading", { doc, document_data_loading{} }, true, false },
        { "saving and document", { document_data_saving{ doc }, doc }, true, true },
        { "load error and saving",
          { document_data_load_error{ "bad" }, document_data_saving{ doc } },
          true,
          true },
        { "saving and loading",
          { document_data_saving{ doc }, document_data_loading{} },
          true,
          false },
    };
    for (auto& r : rows) {
        auto cache = cache_of(r.entries);
        EXPECT_EQ(is_working(cache), r.working) << r.name;
        EXPECT_EQ(document_cache_loaded(cache), r.loaded) << r.name;
    }
}

// A result replaces the entry under its key whatever state that was in, so a save may succeed over
// a load error and a load over a save error. None of these actions brings an effect: they mark or
// end a job and start none.
TEST(document_cache_reducer, results_set_the_entry_whatever_it_held)
{
    auto doc = small_document();
    auto other = doc;
    // One differing field makes the two documents unequal. In the last row the entry holds this
    // one and the action brings doc, so finding doc proves that the old document was not kept.
    other.saved_with_composer_version = "other";
    struct row
    {
        const char* name;
        std::vector<document_data> before;
        document_cache_action action;
        document_data after;
    };
    const std::vector<row> rows{
        { "ok for a key that never started", {}, load_document_ok_action{ "0", doc }, doc },
        { "load start", { doc }, load_document_start_action{ "0" }, document_data_loading{} },
        { "load error",
          { document_data_loading{} },
          load_document_error_action{ "0", "bad" },
          document_data_load_error{ "bad" } },
        { "saved after a failed load",
          { document_data_load_error{ "bad" } },
          save_document_ok_action{ "0", doc, {} },
          doc },
        { "save start",
          { document_data_load_error{ "bad" } },
          save_document_start_action{ "0", other },
          document_data_saving{ other } },
        { "save error keeps text and document",
          { document_data_saving{ other } },
          save_document_error_action{ "0", other, "disk full" },
          document_data_save_error{ "disk full", other } },
        { "load replaces a save error",
          { document_data_save_error{ "disk full", other } },
          load_document_ok_action{ "0", doc },
          doc },
    };
    for (auto& r : rows) {
        auto [cache, effect] = update(cache_of(r.before), r.action);
        EXPECT_EQ(cache, cache_of({ r.after })) << r.name;
        EXPECT_FALSE(effect) << r.name;
    }
}

// The request itself, not the start action that follows, puts the entry into loading or saving. A
// second request reduced before the job begins therefore already finds the cache busy.
TEST(document_cache_reducer, an_accepted_request_marks_its_key_at_once)
{
    auto doc = small_document();
    auto bundle = update({}, load_document_from_bundle_content_action{ "in memory", {} });
    EXPECT_EQ(bundle.first, (document_cache{ { { "in memory", document_data_loading{} } } }));
    EXPECT_TRUE(bundle.second);

    auto key = fs::current_path().string() + "/song";
    auto save = update({}, save_document_action{ "song", doc, {}, {} });
    EXPECT_EQ(save.first, (document_cache{ { { key, document_data_saving{ doc } } } }));
    EXPECT_TRUE(save.second);

    auto load = update({}, load_document_action{ key, document_location_none{} });
    EXPECT_EQ(load.first, (document_cache{ { { key, document_data_loading{} } } }));

    // A refused request changes nothing (its effect only reports).
    auto refused = update(save.first, load_document_action{ "other", document_location_none{} });
    EXPECT_EQ(refused.first, save.first);
}

class document_cache_test : public test::document_cache_store
{
  protected:
    // Joins without tidying the path, as document_key does, so key("./song") ends in "/./song" and
    // is not the key of "song".
    std::string key(const std::string& relative) const { return root + "/" + relative; }

    // Writes straight through the writer, which wants an absolute path.
    void write_document(const std::string& relative, const document_t& doc)
    {
        save_document(folder.file(relative), doc, {}, document_location_none{});
    }
};

// A relative path gets the working directory in front and is otherwise left alone; an absolute one
// is unchanged. Two spellings of one file are thus two keys, which matters to code that looks an
// entry up by path.
TEST_F(document_cache_test, keys_are_absolute_but_not_normalised)
{
    EXPECT_EQ(document_key("docs/a"), root + "/docs/a");
    EXPECT_EQ(document_key("./docs/a"), root + "/./docs/a");
    EXPECT_EQ(document_key("/x/../y"), "/x/../y");
}

TEST_F(document_cache_test, failed_relative_load_reports_under_the_absolute_key)
{
    fs::create_directories("docs");
    zan::test::write_bytes("docs/a", "{ not a document");
    auto loader_text = zan::test::error_of([] { load_document("docs/a", {}); });
    auto k = key("docs/a");

    step_until_ready(store.dispatch(load_document_action{ "docs/a", document_location_none{} }));
    // The future may be ready before the closing message is reduced, so the log is awaited up to
    // its fifth action: request, progress message, start, result, closing message.
    step_until([&] { return model().reduced.size() >= 5; });

    EXPECT_THAT(
      model().reduced,
      ElementsAre("load docs/a",
                  "message progress [load::" + k + "] Loading document: " + k + " 0.000000",
                  "load_start " + k,
                  "load_error " + k + ": " + loader_text,
                  "message error [load::" + k + "] Could not load document: " + k + " 0.000000"));
    // Progress and error share an id made of the prefix and the key, so the error takes the place
    // of the progress message and one message is left.
    auto messages = messages_with_id("load::" + k);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, message_type::error);
    EXPECT_EQ(messages[0].content, "Could not load document: " + k);
    EXPECT_EQ(logs.count("error while loading file (docs/a): " + loader_text), 1u);
    EXPECT_FALSE(document_cache_loaded(model().documents));
}

TEST_F(document_cache_test, successful_load_logs_its_tables_and_dismisses_its_message)
{
    write_document("song", test::document_with(3, 2, 1));
    // Read back through the loader, since the entry has to equal what loading the file yields, not
    // the document as it was before writing.
    auto expected = load_document(folder.file("song"), {});
    auto k = key("song");

    step_until_ready(store.dispatch(load_document_action{ "song", document_location_none{} }));
    step_until([&] { return model().reduced.size() >= 5; });

    EXPECT_THAT(
      model().reduced,
      ElementsAre("load song",
                  "message progress [load::" + k + "] Loading document: " + k + " 0.000000",
                  "load_start " + k,
                  "load_ok " + k,
                  "dismiss [load::" + k + "]"));
    ASSERT_NE(entry(k), nullptr);
    EXPECT_EQ(*entry(k), document_data{ expected });
    EXPECT_THAT(model().messages.messages, IsEmpty());
    EXPECT_TRUE(
      logs.contains("success loading file (" + k + ") with 2 tracks, 3 sections and 1 forms"));
    EXPECT_TRUE(document_cache_loaded(model().documents));
}

// Opening a document clears its folder of what writes killed midway left,
// a save of that very document among them, however young; a live writer's
// temporary and files of similar names stay.
TEST_F(document_cache_test, a_load_removes_what_killed_writes_left_beside_the_document)
{
    write_document("song", test::document_with(1, 1, 1));
    auto const song = folder.file("song");
    // Finds this document's temporaries: a dot, its name, the suffix and eight lowercase
    // hexadecimal digits. The capitals in .song.tmp-0123ABCD keep that file out, and the load has
    // to leave it too.
    auto const temporaries = [&] {
        std::vector<std::string> found;
        for (auto const& name : folder.entries())
            if (std::regex_match(name, std::regex{ R"(\.song\.tmp-[0-9a-f]{8})" }))
                found.push_back(name);
        return found;
    };
    // A live writer's, made first: making it clears the folder too.
    auto const live = util::create_temporary_file_beside(folder.file("render.wav"));
    {
        // The child process stops inside the write after flushing half a document, so the
        // temporary exists but the save is not complete. Leaving the block ends the child there
        // and its file stays behind.
        zan::test::held_child saving{ [&](auto const& hold) {
            util::write_file_atomically(song, [&](std::ostream& out) {
                out << "{ half a document";
                out.flush();
                hold();
            });
        } };
        ASSERT_TRUE(saving.held()) << "the child saves";
    }
    ASSERT_EQ(temporaries().size(), 1u) << "the killed save's";
    zan::test::write_bytes(folder.file(".song.tmp-0123ABCD"), "not ours");

    step_until_ready(store.dispatch(load_document_action{ "song", document_location_none{} }));
    step_until([&] { return model().reduced.size() >= 5; });

    EXPECT_TRUE(temporaries().empty());
    EXPECT_TRUE(fs::exists(live.path));
    EXPECT_TRUE(fs::exists(folder.file(".song.tmp-0123ABCD")));
    EXPECT_TRUE(document_cache_loaded(model().documents));
    ::close(live.fd);
}

// The recording lies in a temporary folder that the request names. The save copies it to
// recordings beside the document and points the document at the copy, so the entry and the saved
// file both refer to the new path.
TEST_F(document_cache_test, save_adopts_the_copied_recording_and_completes_after_its_result)
{
    fs::create_directories("temporary");
    auto take = folder.file("temporary/take.wav");
    zan::test::write_sound(
      take, zan::test::tone(4800, 1, 48000), 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    auto doc = small_document();
    auto take_id = audio_file_id{ util::uuid{ { 0, 1 } } };
    doc.arrangement.audio_files = doc.arrangement.audio_files.set(take_id, local_file_path{ take });
    auto k = key("song");

    // Taken inside the continuation to show that the future completes only after save_ok is
    // reduced. An earlier completion would find the entry still saving, with the old recording
    // path. The entry exists by then, because the request creates it.
    std::optional<document_data> at_completion;
    auto done =
      store.dispatch(save_document_action{ "song", doc, { folder.file("temporary") }, {} })
        .then([&] { at_completion = *entry(k); });
    step_until_ready(done);
    step_until([&] { return model().reduced.size() >= 5; });

    auto expected = doc;
    expected.arrangement.audio_files = expected.arrangement.audio_files.set(
      take_id, local_file_path{ root + "/recordings/take.wav" });
    ASSERT_TRUE(at_completion);
    EXPECT_EQ(*at_completion, document_data{ expected });
    EXPECT_EQ(*entry(k), document_data{ expected });
    EXPECT_EQ(zan::test::read_bytes("recordings/take.wav"), zan::test::read_bytes(take));
    EXPECT_THAT(
      model().reduced,
      ElementsAre("save song",
                  "message progress [save::" + k + "] Saving document: " + k + " 0.000000",
                  "save_start " + k,
                  "save_ok " + k,
                  "dismiss [save::" + k + "]"));
    EXPECT_THAT(messages_with_id("save::" + k), IsEmpty());
    EXPECT_TRUE(logs.contains("success saving file: " + k));
    EXPECT_EQ(load_document("song", {}).arrangement.audio_files, expected.arrangement.audio_files);
}

// One job runs at a time, whatever the key. The refusal arrives while the pool's only thread is
// blocked, so reporting it needs no job.
TEST_F(document_cache_test, request_while_another_key_loads_is_refused_with_a_message)
{
    write_document("song", small_document());
    // Has to come before the request, or the load could finish before the save is reduced and
    // nothing would be refused.
    hold_pool();
    store.dispatch(load_document_action{ "song", document_location_none{} });
    store.step();
    // Skips what the load has logged so far, so since(first) shows just the refused save and its
    // message. That message has an empty id, and no save_start follows.
    auto first = model().reduced.size();

    step_until_ready(store.dispatch(save_document_action{ "other", small_document(), {}, {} }));

    auto refusal =
      "Could not save document: " + key("other") + ": another document is being loaded or saved";
    EXPECT_THAT(since(first),
                ElementsAre("save other", "message error [] " + refusal + " 0.000000"));
    EXPECT_EQ(entry(key("other")), nullptr);
    EXPECT_EQ(*entry(key("song")), document_data{ document_data_loading{} });
    EXPECT_EQ(
      logs.count("refusing to save " + key("other") + " while another document job is running"),
      1u);

    release_pool();
    step_until([&] { return !is_working(model().documents); });
    EXPECT_TRUE(std::holds_alternative<document_t>(*entry(key("song"))));
}

// All three requests are queued before the store steps. The first marks its key as it is reduced,
// so the other two are refused although no job has begun. "./song" names the same file under
// another key, so a check by key alone would let two saves write it.
TEST_F(document_cache_test, two_saves_reduced_in_one_step_start_one_job)
{
    auto doc = small_document();
    auto first = store.dispatch(save_document_action{ "song", doc, {}, {} });
    auto second = store.dispatch(save_document_action{ "./song", doc, {}, {} });
    auto third = store.dispatch(load_document_from_bundle_content_action{ "bundle", {} });
    step_until([&] { return first.ready() && second.ready() && third.ready(); });

    auto& reduced = model().reduced;
    EXPECT_EQ(std::count(reduced.begin(), reduced.end(), "save_start " + key("song")), 1);
    EXPECT_EQ(std::count(reduced.begin(), reduced.end(), "save_ok " + key("song")), 1);
    EXPECT_EQ(std::count(reduced.begin(), reduced.end(), "save_start " + key("./song")), 0);
    EXPECT_EQ(std::count(reduced.begin(), reduced.end(), "load_start bundle"), 0);
    EXPECT_EQ(logs.count("refusing to save " + key("./song")), 1u);
    EXPECT_EQ(logs.count("refusing to load bundle"), 1u);
    EXPECT_EQ(model().messages.messages.size(), 2u);
    EXPECT_EQ(model().documents.documents.size(), 1u);
}

// Without a path there is no key to file the failure under. The cache stays empty, so later
// requests do not find it busy, and one plain error message per request is left, its text ending
// where the path would be.
TEST_F(document_cache_test, request_without_a_key_is_reported)
{
    step_until_ready(store.dispatch(load_document_action{ "", document_location_none{} }));
    step_until_ready(store.dispatch(save_document_action{ "", small_document(), {}, {} }));

    EXPECT_EQ(model().documents, document_cache{});
    ASSERT_EQ(model().messages.messages.size(), 2u);
    EXPECT_EQ(model().messages.messages[0], error_message("Could not load document: "));
    EXPECT_EQ(model().messages.messages[1], error_message("Could not save document: "));
    std::vector<std::string> errors;
    for (auto& e : logs.entries())
        if (e.level == spdlog::level::err)
            errors.push_back(e.text);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[0], StartsWith("error while loading file (): "));
    EXPECT_THAT(errors[1], StartsWith("error while saving file (): "));
}

// Cancelling this progress message neither removes it nor stops the job. It goes away with the
// dismissal that follows the result.
TEST_F(document_cache_test, cancelling_the_progress_message_leaves_the_load_running)
{
    write_document("song", small_document());
    auto k = key("song");
    // Keeps the load from finishing, so the cancel is reduced while the progress message is still
    // up.
    hold_pool();
    auto done = store.dispatch(load_document_action{ "song", document_location_none{} });
    store.step();
    ASSERT_EQ(model().messages.messages.size(), 1u);

    store.dispatch(cancel_at_index_action{ 0 });
    store.step();
    EXPECT_EQ(messages_with_id("load::" + k).size(), 1u);
    EXPECT_EQ(*entry(k), document_data{ document_data_loading{} });

    release_pool();
    step_until_ready(done);
    step_until([&] { return model().messages.messages.empty(); });
    EXPECT_TRUE(std::holds_alternative<document_t>(*entry(k)));
}

// A failed write has to leave the old file as it was, byte for byte, while the document that could
// not be saved stays open together with its error.
TEST_F(document_cache_test, failed_save_keeps_previous_file)
{
    write_document("song", small_document());
    auto before = zan::test::read_bytes("song");
    auto large = test::document_with(20, 8, 50);
    // The key keeps the "./" of the request; the log names the path as given.
    auto k = key("./song");

    std::optional<document_data> at_completion;
    {
        // The old file's size plus 4096 bytes is too little for 20 sections, 8 tracks and 50
        // regions per lane, so the write fails. The limit is confined to this block, as the checks
        // after it read the files again.
        zan::test::file_size_limit limit{ before.size() + 4096 };
        auto done = store.dispatch(save_document_action{ "./song", large, {}, {} }).then([&] {
            at_completion = *entry(k);
        });
        step_until_ready(done);
    }
    // The progress message has the same id, so finding one is not enough; its type has to have
    // become error. The check for empty comes first because the index needs a message.
    step_until([&] {
        return !messages_with_id("save::" + k).empty() &&
               messages_with_id("save::" + k)[0].type == message_type::error;
    });
    ASSERT_TRUE(at_completion);
    auto* failed = std::get_if<document_data_save_error>(&*at_completion);
    ASSERT_NE(failed, nullptr);
    // The entry keeps the larger document and not the one on disk, which is why the cache still
    // counts as loaded below.
    EXPECT_EQ(failed->document, large);
    EXPECT_FALSE(failed->error.empty());
    EXPECT_EQ(*entry(k), *at_completion);
    EXPECT_EQ(logs.count("error while saving file (./song): " + failed->error), 1u);
    auto messages = messages_with_id("save::" + k);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].content, "Could not save document: " + k);
    EXPECT_TRUE(document_cache_loaded(model().documents));

    EXPECT_EQ(zan::test::read_bytes("song"), before);
    EXPECT_EQ(load_document("song", {}).arrangement.tracks.size(), 2u);
}

// Once the document is loaded, each audio file with a local path is requested from the bundle
// already in memory. The URL file gets no request and no audio entry, and is logged instead.
TEST_F(document_cache_test, bundle_content_requests_its_audio_from_the_same_bytes)
{
    auto doc = small_document();
    auto& files = doc.arrangement.audio_files;
    files = files.set(test::id_number(1), local_file_path{ "a.wav" });
    files = files.set(test::id_number(2), local_file_path{ "sounds/b.wav" });
    files =
      files.set(test::id_number(3), url_file_path{ "https://user:pw@example.com/c.wav?sig=1" });
    zan::test::write_sound(
      "tone.wav", zan::test::tone(4800, 2, 48000), 2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    auto wav = zan::test::read_bytes("tone.wav");
    zan::test::write_zip("bundle.zip",
                         { { "arrangement.zancomposer", save_document_content(doc) },
                           { "a.wav", wav },
                           { "sounds/b.wav", wav } });
    auto content = persist::box<std::string>{ zan::test::read_bytes("bundle.zip") };

    auto done = store.dispatch(load_document_from_bundle_content_action{ "my bundle", content });
    step_until_ready(done);
    // The audio loads go on; the test waits for them to end.
    step_until([&] { return audio_cache_loaded(model().audio); });

    auto reduced = model().reduced;
    ASSERT_GE(reduced.size(), 5u);
    // These five actions come in a fixed order. What the audio loads reduce after them is left out
    // of the comparison.
    EXPECT_THAT(std::vector(reduced.begin(), reduced.begin() + 5),
                ElementsAre("bundle my bundle",
                            "load_start my bundle",
                            "load_ok my bundle",
                            "bundle_content a.wav",
                            "bundle_content sounds/b.wav"));
    // Addresses are compared, not texts: both requests must share the one boxed string, and a copy
    // with equal bytes would fail.
    EXPECT_THAT(model().audio_contents, ElementsAre(&*content, &*content));
    EXPECT_EQ(model().audio.entries.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<document_t>(*entry("my bundle")));
    EXPECT_EQ(logs.count("load arrangement from my bundle done!"), 1u);
    EXPECT_EQ(logs.count("Loading URL from a bundle is not supported"), 1u);
    // The user, the password and the query are dropped before the address is logged; host and path
    // stay.
    EXPECT_TRUE(
      logs.contains("Loading URL from a bundle is not supported, https://example.com/c.wav"));
    EXPECT_FALSE(logs.contains("pw"));
    EXPECT_THAT(model().messages.messages, IsEmpty());
}

// A failing bundle keeps its error in the entry and the log but sends no message, unlike a load by
// path. Hence three actions here and not five.
TEST_F(document_cache_test, unreadable_bundle_content_fails_without_a_message)
{
    auto loader_text =
      zan::test::error_of([] { load_document_from_bundle_content("not a zip archive"); });

    step_until_ready(store.dispatch(load_document_from_bundle_content_action{
      "broken", persist::box<std::string>{ "not a zip archive" } }));

    EXPECT_THAT(
      model().reduced,
      ElementsAre("bundle broken", "load_start broken", "load_error broken: " + loader_text));
    EXPECT_EQ(*entry("broken"), document_data{ document_data_load_error{ loader_text } });
    EXPECT_EQ(logs.count("error while loading broken: " + loader_text), 1u);
    EXPECT_THAT(model().messages.messages, IsEmpty());
}

} // namespace
} // namespace zan::model
