/*
 * Runs composer actions through a store with its effects, so that saves, loads, collecting,
 * restores and backups touch real files in a work folder. A test usually takes mark() first, runs
 * an action and then compares reduced(), the text lines of the actions handled since the mark,
 * along with files, messages and log. To look at work half done, a test holds the thread pool,
 * dispatches instead of running, steps loop and store until the state appears, and then opens the
 * gate. The backup schedule tests move the store's clock by hand.
 */
#include "model/app/audio_engine_error.hpp"
#include "model/app/collect_destinations.hpp"
#include "model/app/composer_app.hpp"
#include "model/document/document_io.hpp"

#include "tests/audio/sound_fixtures.hpp"
#include "tests/model/app/document_cache_store.hpp"
#include "tests/model/app/session_fixture.hpp"
#include "tests/model/app/support/composer_store.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/zip_writer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zan::model::test {
namespace {

// A short real sound; `hz` tells files of the same name apart.
std::string composer_sound(const fs::path& path, double hz)
{
    fs::create_directories(path.parent_path());
    zan::test::write_sound(path.string(),
                           zan::test::tone(480, 1, 48000, hz),
                           1,
                           48000,
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The bytes as they are on disk go back to the caller, so a test can later tell which sound a
    // copy came from.
    return zan::test::read_bytes(path.string());
}

document_t composer_with_files(std::vector<audio_file_path> const& files)
{
    auto d = composer_document(1, 1, 1);
    // Each file goes in through the arrangement's own action, which gives it its id; composer_ids
    // finds that id again by path.
    for (auto const& f : files)
        d.arrangement = update(d.arrangement, arrangement_action{ add_audio_action{ f } });
    return d;
}

// Audio file id of each path, by its display text.
std::map<std::string, audio_file_id> composer_ids(const arrangement& a)
{
    std::map<std::string, audio_file_id> ids;
    for (auto const& [id, path] : a.audio_files)
        ids[path.get_display_string()] = id;
    return ids;
}

std::string composer_path_of(const arrangement& a, const audio_file_id& id)
{
    return a.audio_files.at(id).get_display_string();
}

// The texts of the messages shown under `id`.
std::vector<std::string> told_under(std::vector<message> const& shown, std::string const& id)
{
    // Order and repeats are kept, so a size of one shows that a message stands once, however many
    // times its cause came up.
    std::vector<std::string> texts;
    for (auto const& m : shown)
        if (m.id == id)
            texts.push_back(m.content);
    return texts;
}

class composer_effects : public composer_store
{
  protected:
    // Actions may be given a path relative to the work folder, while the document cache and the
    // history hold the full one. Expectations about those therefore go through this.
    std::string key(const std::string& relative) const { return (work() / relative).string(); }

    // Writes the file directly, past the store: neither history nor document cache learns of it
    // before a load.
    void write_document(const std::string& relative, const std::string& title)
    {
        auto d = composer_document(2, 1, 1);
        d.arrangement.meta.track_title = title;
        save_document(key(relative), d, {}, document_location_none{});
    }

    // Keeps both pool threads waiting until the returned promise is set.
    std::promise<void> hold_pool()
    {
        // Both tasks wait on one shared future, so a single set_value frees them. If a test ends
        // early and drops the promise, the shared state becomes ready too, and the pool is not
        // left hanging.
        std::promise<void> gate;
        auto opened = gate.get_future().share();
        for (int i = 0; i < 2; ++i)
            pool.post([opened] { opened.wait(); });
        return gate;
    }
};

// A new document asks for a session save both times, but the request leads to a save only once
// this run has written a session. A clear that is given a time directly, without that request,
// leads to none.
TEST_F(composer_effects,
       a_new_document_saves_the_session_once_the_run_has_saved_and_a_stamped_clear_never)
{
    // Before anything was saved, an untouched new document saves nothing.
    run(composer_new_document());
    EXPECT_EQ(reduced(0, { "record", "save_current", "session save" }),
              (std::vector<std::string>{ "record clear", "save_current_session" }));
    EXPECT_FALSE(is_dirty(app().history, app().document_cache, app().audio_cache));

    run(composer_gain_edit(0.5f, 1));
    run(save_current_session_action{});
    auto const from = mark();
    run(composer_new_document(8));
    EXPECT_EQ(
      reduced(from, { "record", "save_current", "session save" }),
      (std::vector<std::string>{ "record clear", "save_current_session", "session save  +doc" }));

    auto const stamped = mark();
    run(composer_at(clear_action{ util::random_engine{ 9 } }, 100));
    EXPECT_EQ(reduced(stamped, { "save_current", "session save" }), std::vector<std::string>{});
}

// Restoring goes by the session last modified on disk, so an empty start-up document must not
// write a record of its own: that would hide the previous run's work behind a blank one.
TEST_F(composer_effects, an_untouched_new_document_leaves_the_previous_run_the_one_to_restore)
{
    auto const sessions = sessions_dir(dirs());
    auto const previous = sessions / session_dir_name(ids.last_session_id.to_string());
    auto const own = sessions / session_dir_name(ids.session_id.to_string());
    // The previous run's folder is written by hand before the store does anything, so it is the
    // older of the two as soon as this run writes its own.
    write_session_files(
      previous, composer_document(1, 1, 1), { ids.last_session_id.to_string(), {}, {}, {} });

    // The start-up document, and a run that ends there.
    run(composer_new_document());
    EXPECT_FALSE(fs::exists(own / session_record_name));
    EXPECT_EQ(last_modified_session_id(sessions), ids.last_session_id);

    // Once something was done, a new document is this run's latest work.
    run(composer_gain_edit(0.5f, 1));
    run(save_current_session_action{});
    ASSERT_TRUE(fs::exists(own / session_record_name));
    run(composer_new_document(8));
    // The check follows the record to the backup file it names and compares that with the open
    // arrangement. By then this is the second new document, not the edit saved before it.
    auto const record = load_json<session_data>(own / session_record_name);
    EXPECT_EQ(load_document(record.backup_path, document_location_none{}).arrangement,
              current_arrangement(app()));
    EXPECT_EQ(last_modified_session_id(sessions), ids.session_id);
}

TEST_F(composer_effects, a_load_is_recorded_once_then_the_session_takes_its_file)
{
    write_document("song.zan", "loaded");
    run(composer_new_document());
    auto const from = mark();
    run(load_action{ "song.zan" });
    // The lines fix the order: the document is read into the cache, then recorded in the history,
    // and then the session takes its path. Comparing the whole list also shows that nothing was
    // recorded twice.
    EXPECT_EQ(reduced(from, { "record", "session save", "document load" }),
              (std::vector<std::string>{ "document load song.zan",
                                         "document load_start " + key("song.zan"),
                                         "document load_ok " + key("song.zan"),
                                         "record loaded " + key("song.zan"),
                                         "session save " + key("song.zan") }));
    EXPECT_EQ(current_arrangement(app()).meta.track_title, "loaded");
    EXPECT_EQ(current_file_path(app().history), key("song.zan"));
    EXPECT_FALSE(is_dirty(app().history, app().document_cache, app().audio_cache));
}

TEST_F(composer_effects,
       a_save_is_recorded_then_the_session_follows_and_a_failed_one_records_nothing)
{
    run(composer_new_document());
    run(composer_gain_edit(0.5f, 1));
    auto const from = mark();
    run(save_action{ "out.zan" });
    EXPECT_EQ(reduced(from, { "record", "session save" }),
              (std::vector<std::string>{ "record saved " + key("out.zan"),
                                         "session save " + key("out.zan") }));
    EXPECT_FALSE(is_dirty(app().history, app().document_cache, app().audio_cache));
    EXPECT_EQ(load_document(key("out.zan"), document_location_none{}).arrangement.master_gain,
              0.5f);

    // The file becomes a folder: the next save of it fails.
    fs::remove(key("out.zan"));
    fs::create_directories(key("out.zan"));
    run(composer_gain_edit(0.25f, 2));
    auto const failed = mark();
    run(save_action{ "out.zan" });
    // The failed save leaves no record, so the edit still counts as unsaved and the document keeps
    // the path it had.
    EXPECT_EQ(reduced(failed, { "record", "session save" }), std::vector<std::string>{});
    EXPECT_TRUE(is_dirty(app().history, app().document_cache, app().audio_cache));
    EXPECT_EQ(current_file_path(app().history), key("out.zan"));
}

// Asks for a save, changes the document while the file is being written, and lets the save end
// afterwards. The file must hold the gain from the moment of asking, 0.5, and the open document
// the later one.
TEST_F(composer_effects, an_edit_made_while_a_save_runs_stays_and_shows_unsaved)
{
    enum class meanwhile
    {
        nothing,
        edit,
        undo
    };
    struct row
    {
        const char* name;
        composer_app_action save;
        meanwhile during;
        int ends_ms; // when the save is recorded, after the edit at 10 s
        float gain;
        bool dirty;
        std::string path;
    };
    auto const sound = key("snare.wav");
    composer_sound(sound, 550.0);
    // One sound file gives the row with collection something to copy, so a path in the open
    // arrangement has to change while an edit is made.
    auto const d = composer_with_files({ local_file_path{ sound } });
    auto const initial = d.arrangement.master_gain;
    // In the second row the save starts with gain 0.5, the edit at 10 s makes it 0.75 and the save
    // is recorded at 10.2 s: the file holds 0.5, the app shows 0.75 and is dirty. The third row
    // records at 11.3 s, so a result that depends on the time between edit and save would show.
    std::vector<row> const rows{
        { "nothing meanwhile",
          save_action{ "old.zan" },
          meanwhile::nothing,
          200,
          0.5f,
          false,
          "old.zan" },
        { "edit, ends 0.2 s later",
          save_action{ "old.zan" },
          meanwhile::edit,
          200,
          0.75f,
          true,
          "old.zan" },
        { "edit, ends 1.3 s later",
          save_action{ "old.zan" },
          meanwhile::edit,
          1300,
          0.75f,
          true,
          "old.zan" },
        { "undo", save_action{ "old.zan" }, meanwhile::undo, 200, initial, true, "old.zan" },
        { "save as", save_action{ "new.zan" }, meanwhile::edit, 200, 0.75f, true, "new.zan" },
        { "save with collection",
          save_and_collect_audio_action{ "doc/song.zan" },
          meanwhile::edit,
          200,
          0.75f,
          true,
          "doc/song.zan" },
    };
    fs::create_directories(work() / "doc");
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        run(composer_loaded(d, key("old.zan")));
        run(composer_gain_edit(0.5f, 1));

        // The pool is held from the moment the document save is asked for,
        // after any collecting, until the change below has been made.
        std::optional<std::promise<void>> gate;
        watch = [&](const composer_app&, const composer_app_action& a) {
            auto const* c = std::get_if<document_cache_action>(&a);
            // The check on the gate holds the pool only once. A second hold would replace the
            // promise and set free the first pair of waiting tasks.
            if (c && std::holds_alternative<save_document_action>(*c) && !gate)
                gate = hold_pool();
        };
        auto const ends =
          history_time{ std::chrono::seconds{ 10 } } + std::chrono::milliseconds{ r.ends_ms };
        clock = [ends] { return ends; };
        // Dispatched, not run: run would wait for a save that cannot end while the pool is held.
        auto saving = store().dispatch(r.save);
        // The saving entry shows that the document to be written has been taken. A change made
        // earlier could go into the file, and the row would no longer test what its name says.
        zan::test::step_until(loop, store(), [&] {
            auto const* data = app().document_cache.documents.find(key(r.path));
            return data && std::holds_alternative<document_data_saving>(*data);
        });
        if (r.during == meanwhile::edit)
            run(composer_gain_edit(0.75f, 10));
        else if (r.during == meanwhile::undo)
            run(history_action{ undo_action{} });
        gate->set_value();
        zan::test::step_until(loop, store(), [&] { return saving.ready(); });
        // The watcher refers to the gate of this round, so it has to go before the round ends.
        watch = nullptr;

        EXPECT_EQ(current_arrangement(app()).master_gain, r.gain);
        EXPECT_EQ(is_dirty(app().history, app().document_cache, app().audio_cache), r.dirty);
        EXPECT_EQ(current_file_path(app().history), key(r.path)) << "the next Save's file";
        auto const on_disk = load_document(key(r.path), document_location_none{}).arrangement;
        EXPECT_EQ(on_disk.master_gain, 0.5f);
        // Whatever the save copied, the open arrangement names what the file does.
        EXPECT_EQ(current_arrangement(app()).audio_files, on_disk.audio_files);
        if (r.during == meanwhile::edit && r.path == "old.zan") {
            run(history_action{ undo_action{} });
            EXPECT_EQ(current_arrangement(app()).master_gain, 0.5f)
              << "undo reaches the saved state";
        }
    }
}

// Covers one file already inside the document's folder, which stays there, two of the same name,
// one inside a zip, and a URL, which is kept as it is. Paths change while ids do not, so each
// check looks a file up by its id.
TEST_F(composer_effects, saving_with_collection_copies_first_and_saves_the_copies)
{
    auto const folder = work() / "doc";
    composer_sound(folder / "recordings" / "inside.wav", 220.0);
    auto const kick_a = composer_sound(work() / "a" / "kick.wav", 330.0);
    auto const kick_b = composer_sound(work() / "b" / "kick.wav", 440.0);
    auto const snare = composer_sound(work() / "snare.wav", 550.0);
    zan::test::write_zip(work() / "pack.zip", { { "sounds/snare.wav", snare } });
    auto const d = composer_with_files({
      local_file_path{ (folder / "recordings" / "inside.wav").string() },
      local_file_path{ (work() / "a" / "kick.wav").string() },
      local_file_path{ (work() / "b" / "kick.wav").string() },
      bundled_file_path{ (work() / "pack.zip").string(), "sounds/snare.wav" },
      url_file_path{ "https://example.com/loop.wav?token=secret" },
    });
    auto const ids = composer_ids(d.arrangement);
    run(composer_loaded(d, key("old.zan")));

    // What the save writes, and the open arrangement at that moment.
    std::optional<arrangement> written, open_then;
    // Catches the start of the document save, when the copies are already named in the document
    // being written and the open arrangement still has the old paths.
    watch = [&](const composer_app& m, const composer_app_action& a) {
        auto const* d = std::get_if<document_cache_action>(&a);
        if (auto const* start = d ? std::get_if<save_document_start_action>(d) : nullptr) {
            written = start->document.arrangement;
            open_then = current_arrangement(m);
        }
    };
    auto const from = mark();
    run(save_and_collect_audio_action{ "doc/song.zan" });
    ASSERT_TRUE(written && open_then);
    EXPECT_EQ(*open_then, d.arrangement) << "the open arrangement keeps its paths until recorded";
    auto const lines = reduced(from, { "message", "dismiss", "document save", "record" });
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 matches only at the start of the line, so this is a prefix test that
    // ignores the rest of the message.
    EXPECT_EQ(lines.front().rfind("message cancellable_progress [collect_audio]", 0), 0u);
    auto const saved = std::find(lines.begin(), lines.end(), "record saved " + key("doc/song.zan"));
    ASSERT_NE(saved, lines.end());
    EXPECT_LT(std::find(lines.begin(), lines.end(), "dismiss [collect_audio]"),
              std::find(lines.begin(), lines.end(), "document save " + key("doc/song.zan")))
      << "the copies come first";

    auto const collected = folder / "collected";
    EXPECT_EQ(zan::test::read_bytes((collected / "kick.wav").string()), kick_a);
    EXPECT_EQ(zan::test::read_bytes((collected / "kick_2.wav").string()), kick_b);
    EXPECT_EQ(zan::test::read_bytes((collected / "sounds" / "snare.wav").string()), snare);
    EXPECT_FALSE(fs::exists(collected / "inside.wav"));

    // The same five paths are checked in what was written, in the open document and on disk, so
    // none of the three can drift from the others. The text of the zip entry is "bundle:", the
    // zip's path, a colon and the name inside.
    auto const expect_paths = [&](const arrangement& a, const std::string& what) {
        EXPECT_EQ(composer_path_of(a, ids.at((work() / "a" / "kick.wav").string())),
                  (collected / "kick.wav").string())
          << what;
        EXPECT_EQ(composer_path_of(a, ids.at((work() / "b" / "kick.wav").string())),
                  (collected / "kick_2.wav").string())
          << what;
        EXPECT_EQ(composer_path_of(
                    a, ids.at("bundle:" + (work() / "pack.zip").string() + ":sounds/snare.wav")),
                  (collected / "sounds" / "snare.wav").string())
          << what;
        EXPECT_EQ(composer_path_of(a, ids.at((folder / "recordings" / "inside.wav").string())),
                  (folder / "recordings" / "inside.wav").string())
          << what;
        EXPECT_EQ(composer_path_of(a, ids.at("https://example.com/loop.wav?token=secret")),
                  "https://example.com/loop.wav?token=secret")
          << what;
    };
    expect_paths(*written, "written");
    expect_paths(current_arrangement(app()), "recorded");
    expect_paths(load_document(key("doc/song.zan"), document_location_none{}).arrangement,
                 "on disk");
    EXPECT_EQ(current_file_path(app().history), key("doc/song.zan"));
    EXPECT_FALSE(is_dirty(app().history, app().document_cache, app().audio_cache));
    EXPECT_TRUE(logs.contains(
      "save_and_collect_audio_action is not implemented for URLs, https://example.com/loop.wav"));
    // The log names the URL without its query, which may carry a token.
    EXPECT_FALSE(logs.contains("secret"));
}

// The take has to be written before the document, because the document must name the place where
// the audio ended up.
TEST_F(composer_effects, a_save_first_writes_each_take_that_no_file_holds)
{
    enum class outcome
    {
        own_path,  // the document's recordings folder takes it now
        temporary, // that folder is still blocked: the temporary one takes it
        unsaved,   // no write succeeds: the user is told again
    };
    std::vector<float> samples(48000);
    // A ramp from 0 to 479/960, just under 0.5, that starts again every 480 samples: 100 times in
    // the one second of audio.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(i % 480) / 960.0f;
    auto const take = audio::stereo_buffer::from_mono(
      audio::buffer{ persist::array<float>(samples.begin(), samples.end()), 48000 });
    auto const temporary = fs::path{ get_temporary_recordings_path() };
    for (auto const how : { outcome::own_path, outcome::temporary, outcome::unsaved }) {
        SCOPED_TRACE(static_cast<int>(how));
        auto const folder = work() / ("doc" + std::to_string(static_cast<int>(how)));
        auto const path = (folder / "recordings" / "Take.wav").string();
        fs::create_directories(folder);
        // A plain file with the name of the recordings folder keeps that folder from being
        // created, so the save has to turn to the temporary one.
        if (how == outcome::temporary)
            zan::test::write_bytes((folder / "recordings").string(), "not a folder");
        auto const d = composer_with_files({ local_file_path{ path } });
        auto const id = composer_ids(d.arrangement).at(path);
        auto const document = (folder / "song.zan").string();
        run(composer_loaded(d, document));
        // As the recorder adds a take: no load of the path brought it.
        run(audio_cache_action{ load_audio_ok_action{ id, local_file_path{ path }, take, true } });
        run(audio_cache_action{ mark_audio_unsaved_action{ id } });
        EXPECT_TRUE(is_dirty(app().history, app().document_cache, app().audio_cache))
          << "a take only memory holds";
        auto const messages_before = messages().size();
        {
            // Big enough for the document, too small for the take.
            std::optional<zan::test::file_size_limit> limit;
            // At 48,000 samples the take needs more than 40,000 bytes even at one byte a sample,
            // so no folder can take it, while the document still fits. The limit ends with the
            // block, before the checks.
            if (how == outcome::unsaved)
                limit.emplace(40000);
            run(save_action{ document });
        }

        auto const* entry = app().audio_cache.entries.find(id);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(std::get_if<audio::stereo_buffer>(&entry->data), nullptr);
        // When no write succeeds, the document and the cache entry go on naming the original path.
        auto const expected = how == outcome::own_path    ? path
                              : how == outcome::temporary ? (temporary / "Take.wav").string()
                                                          : path;
        // The document is written in all three cases; a take that fits nowhere does not stop the
        // save.
        auto const on_disk = load_document(document, document_location_none{}).arrangement;
        EXPECT_EQ(composer_path_of(on_disk, id), expected);
        EXPECT_EQ(composer_path_of(current_arrangement(app()), id), expected);
        EXPECT_EQ(entry->path, audio_file_path{ local_file_path{ expected } });
        EXPECT_EQ(entry->unsaved, how == outcome::unsaved);
        EXPECT_EQ(is_dirty(app().history, app().document_cache, app().audio_cache),
                  how == outcome::unsaved);
        auto const told = messages();
        if (how == outcome::unsaved) {
            EXPECT_FALSE(fs::exists(path));
            ASSERT_EQ(told.size(), messages_before + 1);
            EXPECT_EQ(told.back().content,
                      "recording " + path +
                        " is unsaved: no folder could take it, its audio stays in memory until "
                        "the next save");
            continue;
        }
        EXPECT_EQ(told.size(), messages_before);
        EXPECT_EQ(zan::test::probe(expected).frames, 48000);
    }
}

// The snare could be copied, but the zip has no missing.wav, and one file that fails stops the
// whole save. No line starting with "document" appears, so the save of the document was not even
// asked for.
TEST_F(composer_effects, a_failed_collect_saves_nothing_and_the_open_arrangement_keeps_its_paths)
{
    composer_sound(work() / "snare.wav", 550.0);
    zan::test::write_zip(work() / "pack.zip", { { "other.wav", "x" } });
    auto const d = composer_with_files({
      local_file_path{ (work() / "snare.wav").string() },
      bundled_file_path{ (work() / "pack.zip").string(), "missing.wav" },
    });
    fs::create_directories(work() / "doc");
    run(composer_loaded(d, key("old.zan")));

    auto const from = mark();
    run(save_and_collect_audio_action{ "doc/song.zan" });
    EXPECT_EQ(reduced(from, { "document", "record" }), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(key("doc/song.zan")));
    EXPECT_EQ(current_arrangement(app()), d.arrangement);
    auto const all = messages();
    auto const collect = std::find_if(
      all.begin(), all.end(), [](const message& m) { return m.id == "collect_audio"; });
    ASSERT_NE(collect, all.end());
    EXPECT_EQ(collect->type, message_type::error);
    EXPECT_EQ(collect->content, "Could not collect audio files");
}

TEST_F(composer_effects, a_cancelled_collect_saves_nothing)
{
    composer_sound(work() / "snare.wav", 550.0);
    auto const d = composer_with_files({ local_file_path{ key("snare.wav") } });
    fs::create_directories(work() / "doc");
    run(composer_loaded(d, key("old.zan")));

    // The pool is held before the save is asked for, so no copy made there can finish before the
    // cancel arrives.
    auto gate = hold_pool();
    auto const from = mark();
    auto saving = store().dispatch(save_and_collect_audio_action{ "doc/song.zan" });
    // The progress message is what the user cancels, so the test waits for it. Index 0 is the
    // right one because it is the first message shown.
    zan::test::step_until(loop, store(), [&] { return !messages().empty(); });
    ASSERT_EQ(messages()[0].id, "collect_audio");
    run(messenger_action{ cancel_at_index_action{ 0 } });
    gate.set_value();
    zan::test::step_until(loop, store(), [&] { return saving.ready(); });

    EXPECT_EQ(reduced(from, { "document", "record" }), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(key("doc/song.zan")));
    EXPECT_EQ(current_arrangement(app()), d.arrangement);
    auto const all = messages();
    // The notice of the cancel has taken the place of the progress message; two messages would
    // mean that the progress was left standing.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].content, "collect audio has been cancelled");
}

// Both failures end in an error message for the user and a line in the log, not in an uncaught
// exception. The message names the full path, the log the target as it was given.
TEST_F(composer_effects, saving_with_collection_reports_a_missing_file_or_folder_to_the_user)
{
    struct row
    {
        const char* name;
        std::string audio;
        std::string target;
    };
    fs::create_directories(work() / "doc");
    std::vector<row> const rows{
        { "missing audio file", key("gone.wav"), "doc/song.zan" },
        { "missing folder", key("gone.wav"), "nowhere/song.zan" },
    };
    for (auto const& r : rows) {
        auto const d = composer_with_files({ local_file_path{ r.audio } });
        run(composer_loaded(d, key("old.zan")));
        run(messenger_action{ dismiss_all_action{} });
        logs.clear();
        auto const from = mark();
        run(save_and_collect_audio_action{ r.target });
        EXPECT_EQ(reduced(from, { "document", "record", "audio relink" }),
                  std::vector<std::string>{})
          << r.name;
        auto const all = messages();
        ASSERT_EQ(all.size(), 1u) << r.name;
        EXPECT_EQ(all[0].type, message_type::error);
        EXPECT_EQ(all[0].content, "Could not save document: " + key(r.target)) << r.name;
        EXPECT_EQ(all[0].id, "save::" + key(r.target)) << r.name;
        EXPECT_TRUE(logs.contains("error while saving file (" + r.target + "): ")) << r.name;
        EXPECT_FALSE(logs.contains("uncaught exception")) << r.name;
    }
}

// Asks for the planned destinations only, without a save. A file already in the folder is reused
// when its bytes are equal; otherwise the new one gets a number and the old one stays.
TEST_F(composer_effects, collected_names_avoid_files_with_other_bytes_and_reuse_equal_ones)
{
    auto const folder = work() / "doc";
    auto const collected = folder / "collected";
    auto const same = composer_sound(work() / "a" / "kick.wav", 330.0);
    composer_sound(work() / "b" / "hat.wav", 440.0);
    fs::create_directories(collected);
    fs::copy_file(work() / "a" / "kick.wav", collected / "kick.wav");
    auto const foreign = composer_sound(collected / "hat.wav", 990.0);

    persist::map<audio_file_id, audio_file_path> files;
    util::random_engine engine{ 5 };
    auto const kick = audio_file_id::generate(engine);
    auto const hat = audio_file_id::generate(engine);
    files = files.set(kick, local_file_path{ (work() / "a" / "kick.wav").string() });
    files = files.set(hat, local_file_path{ (work() / "b" / "hat.wav").string() });
    auto const planned = collect_destinations(files, folder);
    EXPECT_EQ(planned.at(kick).second.path, (collected / "kick.wav").string())
      << "same bytes, reused";
    EXPECT_EQ(planned.at(hat).second.path, (collected / "hat_2.wav").string())
      << "other bytes, kept";
    EXPECT_EQ(zan::test::read_bytes((collected / "hat.wav").string()), foreign);
}

// A name inside a zip may climb with ".." or start at the root. "sounds/../b.wav" resolves to
// b.wav inside the folder and passes without a warning; "x/../../e.wav" resolves to "../e.wav",
// outside it, so only e.wav is kept and the log says so.
TEST_F(composer_effects, bundle_entries_that_lead_out_of_collected_keep_only_their_name)
{
    struct row
    {
        std::string inner;
        std::string below;
        bool warned;
    };
    std::vector<row> const rows{
        { "sounds/a.wav", "sounds/a.wav", false }, { "sounds/../b.wav", "b.wav", false },
        { "../../c.wav", "c.wav", true },          { "/etc/d.wav", "d.wav", true },
        { "x/../../e.wav", "e.wav", true },
    };
    util::random_engine engine{ 5 };
    for (auto const& r : rows) {
        logs.clear();
        auto const id = audio_file_id::generate(engine);
        persist::map<audio_file_id, audio_file_path> files;
        files = files.set(id, bundled_file_path{ key("pack.zip"), r.inner });
        auto const planned = collect_destinations(files, work());
        EXPECT_EQ(planned.at(id).second.path, (work() / "collected" / r.below).string()) << r.inner;
        EXPECT_EQ(logs.contains("leads outside the collected folder"), r.warned) << r.inner;
    }
}

// The second name leads out of the folder and is cut to its last part, which makes it equal to the
// first. At 40,000 characters it is also far longer than common file systems allow, so the clash
// is between the two plans and not with a file on disk.
TEST_F(composer_effects, very_long_bundle_names_that_collide_get_numbered)
{
    auto const stem = std::string(40000, 'a');
    util::random_engine engine{ 5 };
    auto const first = audio_file_id::generate(engine);
    auto const second = audio_file_id::generate(engine);
    persist::map<audio_file_id, audio_file_path> files;
    files = files.set(first, bundled_file_path{ key("pack.zip"), stem + ".wav" });
    files = files.set(second, bundled_file_path{ key("pack.zip"), "../" + stem + ".wav" });
    auto const planned = collect_destinations(files, work());
    std::set<std::string> names{ fs::path{ planned.at(first).second.path }.filename().string(),
                                 fs::path{ planned.at(second).second.path }.filename().string() };
    EXPECT_EQ(names, (std::set<std::string>{ stem + ".wav", stem + "_2.wav" }));
}

TEST_F(composer_effects, a_restore_with_a_missing_backup_only_ends_the_busy_phase)
{
    auto const backup = key("sessions/gone.zan");
    auto const from = mark();
    run(session_action{ restore_session_start_action{ session_data{ "abc", "", backup, {} } } });
    EXPECT_TRUE(logs.contains("couldn't restore last session abc: session backup file " + backup +
                              " doesn't exist"));
    // The finish must come even though nothing was restored: a session left busy would refuse the
    // next restore.
    EXPECT_EQ(reduced(from, { "session", "document", "record" }),
              (std::vector<std::string>{ "session restore_start abc", "session finish" }));
    EXPECT_FALSE(app().session.busy);
}

TEST_F(composer_effects, a_restore_loads_the_original_then_the_backup_and_records_one_restore)
{
    write_document("song.zan", "original");
    write_document("backup.zan", "backup");
    run(composer_new_document());
    auto const from = mark();
    // The original goes into the cache as the state of the file, and the backup becomes the open
    // document. That is why the result is dirty and why the current path is song.zan, not the
    // backup's.
    run(session_action{ restore_session_start_action{
      session_data{ "abc", key("song.zan"), key("backup.zan"), {} } } });
    // The trailing space leaves out the load_start and load_ok lines, so one line is one request.
    EXPECT_EQ(reduced(from, { "document load " }),
              (std::vector<std::string>{ "document load " + key("song.zan"),
                                         "document load " + key("backup.zan") }));
    // The line ends in +base when the session had a saved original to load, and in -base when it
    // had only a backup.
    EXPECT_EQ(reduced(from, { "record" }),
              std::vector<std::string>{ "record restored " + key("song.zan") + " +base" });
    auto const session_lines = reduced(from, { "session" });
    ASSERT_GE(session_lines.size(), 3u);
    EXPECT_EQ(session_lines.front(), "session restore_start abc");
    EXPECT_EQ(session_lines.back(), "session finish");
    auto const restored = std::find(session_lines.begin(), session_lines.end(), "session restored");
    // Had there been no restored line, find would give the end, which is not before the last line,
    // so the check would fail then too.
    EXPECT_LT(restored, session_lines.end() - 1) << "restored comes before the last finish";

    EXPECT_EQ(current_arrangement(app()).meta.track_title, "backup");
    EXPECT_EQ(current_file_path(app().history), key("song.zan"));
    EXPECT_TRUE(is_dirty(app().history, app().document_cache, app().audio_cache))
      << "compared with the original";
    EXPECT_TRUE(logs.contains("restored original session document: " + key("song.zan")));
    EXPECT_TRUE(logs.contains("restored session backup document: " + key("backup.zan")));
    EXPECT_FALSE(app().session.busy);
    EXPECT_FALSE(app().session.restoring);
}

TEST_F(composer_effects, a_restore_of_a_never_saved_document_loads_only_the_backup)
{
    write_document("backup.zan", "backup");
    run(composer_new_document());
    auto const from = mark();
    run(session_action{
      restore_session_start_action{ session_data{ "abc", "", key("backup.zan"), {} } } });
    EXPECT_EQ(reduced(from, { "document load " }),
              std::vector<std::string>{ "document load " + key("backup.zan") });
    // The two spaces are where the path would stand; the session had none. With no original there
    // is nothing to compare with, and the document counts as unsaved.
    EXPECT_EQ(reduced(from, { "record" }), std::vector<std::string>{ "record restored  -base" });
    EXPECT_EQ(current_arrangement(app()).meta.track_title, "backup");
    EXPECT_EQ(current_file_path(app().history), "");
    EXPECT_TRUE(is_dirty(app().history, app().document_cache, app().audio_cache));
}

TEST_F(composer_effects, a_load_finishing_during_a_restore_is_cached_but_not_recorded)
{
    write_document("backup.zan", "backup");
    run(composer_new_document());
    // Held, the pool cannot read the backup, so the restore stays under way while the other load
    // ends.
    auto gate = hold_pool();
    auto const from = mark();
    auto restoring = store().dispatch(session_action{
      restore_session_start_action{ session_data{ "abc", "", key("backup.zan"), {} } } });
    zan::test::step_until(loop, store(), [&] { return app().session.restoring.has_value(); });
    auto other = composer_document(1, 1, 1);
    // The action that a finished load sends is run by hand. It fills the cache, but a record of it
    // would replace the open document in the middle of the restore.
    run(document_cache_action{ load_document_ok_action{ key("other.zan"), other } });
    EXPECT_TRUE(logs.contains("can't load document during session restore: " + key("other.zan")));
    EXPECT_NE(app().document_cache.documents.find(key("other.zan")), nullptr);
    EXPECT_EQ(reduced(from, { "record" }), std::vector<std::string>{});

    gate.set_value();
    zan::test::step_until(loop, store(), [&] { return restoring.ready(); });
    EXPECT_EQ(reduced(from, { "record" }), std::vector<std::string>{ "record restored  -base" });
}

TEST_F(composer_effects, a_refused_restore_start_is_not_driven)
{
    write_document("backup.zan", "backup");
    run(composer_new_document());
    auto gate = hold_pool();
    // A session save is running.
    auto saving =
      store().dispatch(session_action{ save_session_action{ "", current_document(app()) } });
    // The session counts as busy once the save has started, and a restore asked for in that state
    // is refused. The refused start must not set off any work either: driving it regardless would
    // load the backup over the open document.
    zan::test::step_until(loop, store(), [&] { return app().session.busy; });
    auto const from = mark();
    store().dispatch(session_action{
      restore_session_start_action{ session_data{ "abc", "", key("backup.zan"), {} } } });
    // The mark moves on when another action has been handled, so the pool is opened only after the
    // restore start was dealt with.
    zan::test::step_until(loop, store(), [&] { return mark() > from; });
    gate.set_value();
    zan::test::step_until(loop, store(), [&] { return saving.ready() && !app().session.busy; });
    EXPECT_EQ(reduced(from, { "document", "record" }), std::vector<std::string>{});
}

TEST_F(composer_effects, engine_configuration_errors_show_one_message_until_cleared)
{
    audio_engine_error_context const ctx{ store().get_context() };
    auto const config_messages = [&] {
        std::vector<std::string> texts;
        for (auto const& m : messages())
            if (m.id == "audio_engine::config" && m.type == message_type::error)
                texts.push_back(m.content);
        return texts;
    };
    // A second configuration error replaces the first under the same id, and system and file
    // errors add no message here. The clear then removes the one that is left.
    audio_engine_error(ctx, audio::error_type::config, "no device");
    audio_engine_error(ctx, audio::error_type::config, "bad rate");
    audio_engine_error(ctx, audio::error_type::system, "underrun");
    audio_engine_error(ctx, audio::error_type::file, "unreadable");
    zan::test::step_until(loop, store(), [] { return true; });
    EXPECT_EQ(config_messages(), std::vector<std::string>{ "bad rate" });
    EXPECT_EQ(messages().size(), 1u);
    audio_engine_error(ctx, audio::error_type::clear, "");
    zan::test::step_until(loop, store(), [] { return true; });
    EXPECT_TRUE(messages().empty());
}

TEST_F(composer_effects, an_export_writes_the_open_document_as_a_bundle)
{
    composer_sound(work() / "kick.wav", 330.0);
    run(composer_loaded(composer_with_files({ local_file_path{ key("kick.wav") } }), key("a.zan")));
    run(bundle_action{ export_action{ key("out.zip"), std::nullopt, false, false } });
    zan::test::step_until(loop, store(), [&] { return fs::exists(key("out.zip")); });
    std::vector<std::string> names;
    for (auto const& [name, bytes] : zan::test::zip_entries(key("out.zip")))
        names.push_back(name);
    EXPECT_NE(std::find(names.begin(), names.end(), "arrangement.zancomposer"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "kick.wav"), names.end());
}

// The steps build on each other. A backup is due when the open document differs from the one last
// backed up, so an undo makes it due although it brings back an older state: the backup still
// holds gain 0.5.
TEST_F(composer_effects, a_backup_is_due_after_each_change_it_does_not_hold_and_only_then)
{
    write_document("song.zan", "song");
    run(composer_new_document());
    EXPECT_FALSE(backup_due(app())) << "a new, untouched document";
    struct step
    {
        const char* what;
        composer_app_action action;
        bool due;
    };
    std::vector<step> const steps{
        { "an edit", history_action{ composer_gain_edit(0.5f, 1) }, true },
        { "its backup", save_current_session_action{}, false },
        { "an undo", history_action{ undo_action{} }, true },
        { "the undo's backup", save_current_session_action{}, false },
        { "a redo", history_action{ redo_action{} }, true },
        // The load copies its file as the backup.
        { "a load", load_action{ key("song.zan") }, false },
        { "an edit of the file", history_action{ composer_gain_edit(0.25f, 5) }, true },
        // So does the save.
        { "its save", save_action{ key("song.zan") }, false },
    };
    for (auto const& s : steps) {
        run(s.action);
        // Saves and backups can go on after the action itself, and a session request may be
        // pending behind a running one. The result is read only when all of it has settled.
        zan::test::step_until(loop, store(), [&] {
            return !is_working(app().document_cache) && !app().session.busy &&
                   !app().session.pending;
        });
        EXPECT_EQ(backup_due(app()), s.due) << "after " << s.what;
    }
    EXPECT_EQ(current_file_path(app().history), key("song.zan"));
}

TEST_F(composer_effects, a_failed_backup_counts_as_none_says_why_once_and_is_written_when_it_can_be)
{
    auto const own = sessions_dir(dirs()) / session_dir_name(ids.session_id.to_string());
    auto const said = [&] { return told_under(messages(), backup_failure_message_id); };
    run(composer_new_document());
    run(composer_gain_edit(0.5f, 1));
    run(save_current_session_action{});
    ASSERT_FALSE(backup_due(app()));
    // Record and backup are kept as they are now, to show later that a failed write damaged
    // neither.
    auto const record = load_json<session_data>(own / session_record_name);
    auto const kept = read_file(record.backup_path);

    run(composer_gain_edit(0.25f, 5));
    {
        // A full disk: nothing more fits.
        zan::test::file_size_limit full{ 1 };
        run(save_current_session_action{});
        EXPECT_TRUE(backup_due(app())) << "a backup that failed counts as none";
        // The app still remembers the last backup that succeeded, with gain 0.5, and so goes on
        // seeing a difference.
        EXPECT_EQ(app().session.backed_up->master_gain, 0.5f);
        // The timer asks again while it is due; each retry fails alike.
        run(composer_gain_edit(0.125f, 9));
        run(save_current_session_action{});
        EXPECT_TRUE(backup_due(app()));
    }
    auto const texts = said();
    // Two backups failed, the one for 0.25 and the one for 0.125, and they share one message id.
    ASSERT_EQ(texts.size(), 1u) << "said once";
    EXPECT_TRUE(texts[0].starts_with("The session backup could not be written: ")) << texts[0];
    EXPECT_NE(texts[0].find("File too large"), std::string::npos) << texts[0];
    // A kill now finds the last backup written, whole and named.
    EXPECT_EQ(load_json<session_data>(own / session_record_name), record);
    EXPECT_EQ(read_file(record.backup_path), kept);

    // With room again, the next ask writes the work and the message goes.
    run(save_current_session_action{});
    EXPECT_FALSE(backup_due(app()));
    EXPECT_TRUE(said().empty());
    auto const written = load_json<session_data>(own / session_record_name);
    EXPECT_EQ(load_document(written.backup_path, document_location_none{}).arrangement,
              current_arrangement(app()));
}

// A profile whose configuration folder cannot be made: the window says once
// that the settings are not kept, however many changes fail, and the message
// goes once a change is written.
TEST_F(composer_effects, settings_that_cannot_be_written_say_so_once_until_they_can_be)
{
    auto const said = [&] { return told_under(messages(), settings_write_message_id); };
    auto const config = fs::path{ dirs().config };
    // A file stands where the configuration folder should be, so the folder cannot be created and
    // each write fails.
    write_file(config, "in the way");
    run(settings_action{ load_settings_action{} });
    run(settings_action{ change_theme_action{ "light" } });
    run(settings_action{ change_zoom_action{ 2.0f } });
    run(settings_action{ change_autoplay_action{ true } });
    EXPECT_EQ(app().settings.ui.theme, "light") << "the change holds for the run";
    auto const texts = said();
    ASSERT_EQ(texts.size(), 1u) << "said once";
    EXPECT_TRUE(texts[0].starts_with("The settings could not be saved: ")) << texts[0];
    EXPECT_NE(texts[0].find(config.string()), std::string::npos) << texts[0];

    fs::remove(config);
    run(settings_action{ change_theme_action{ "dark" } });
    EXPECT_TRUE(said().empty());
    auto const kept = load_json<settings>(config / "settings.json");
    EXPECT_EQ(kept.ui.theme, "dark");
    // The zoom was changed while writes failed and is in the file all the same: a write puts down
    // earlier changes too, not just the latest one.
    EXPECT_EQ(kept.ui.zoom, 2.0f);
}

// The backup schedule on the store's clock: a change is backed up once the
// interval since the wait it started has passed, and an idle document is
// never written again.
class composer_backup_schedule : public composer_effects
{
  protected:
    fs::path own_record() const
    {
        return sessions_dir(dirs()) / session_dir_name(ids.session_id.to_string()) /
               session_record_name;
    }
    // The master gain the backup holds; none before the first.
    std::optional<float> backed_up_gain() const
    {
        if (!fs::exists(own_record()))
            return std::nullopt;
        // Goes by the files on disk, not by the app's state: the record leads to the backup and
        // the backup gives the gain.
        auto const record = load_json<session_data>(own_record());
        return load_document(record.backup_path, document_location_none{}).arrangement.master_gain;
    }
    // Moves the clock on, then steps until the `saves` session saves that
    // come due have run their course; returns how many ran.
    std::size_t pass(flux::clock::duration span, std::size_t saves)
    {
        // The mark is taken before the clock moves, as moving it is what makes a save come due.
        auto const from = mark();
        store_clock.advance(span);
        return settle(from, saves);
    }
    // Counts the session saves since `from`. It first waits for the expected number and for an
    // idle session, then gives an extra save the chance to start, so the result may be higher than
    // `saves` and the caller must compare it.
    std::size_t settle(std::size_t from, std::size_t saves)
    {
        auto const started = [&] { return reduced(from, { "session save" }).size(); };
        zan::test::step_until(loop, store(), [&] {
            auto const& s = app().session;
            return started() >= saves && !s.busy && !s.pending && loop.empty();
        });
        // A few more rounds, where a save nobody expected would start.
        for (int i = 0; i < 3; ++i) {
            loop.run();
            store().step();
        }
        // A save that started in those extra rounds is allowed to finish, so it does not run on
        // into the next step.
        zan::test::step_until(
          loop, store(), [&] { return !app().session.busy && !app().session.pending; });
        return started();
    }
};

TEST_F(composer_backup_schedule, a_change_is_backed_up_within_the_interval_and_idle_writes_nothing)
{
    using namespace std::chrono_literals;
    auto const interval = app().session.backup_interval;
    ASSERT_EQ(interval, 30s);
    run(composer_new_document());
    ASSERT_EQ(settle(0, 0), 0u) << "a new, untouched document is not written";
    struct step
    {
        const char* what;
        std::optional<composer_app_action> action; // else the clock moves
        flux::clock::duration span;
        std::size_t saves;
        std::optional<float> backed_up;
    };
    // The first edit starts the wait. After 30 s less 1 ms nothing is written, the second edit
    // does not restart the wait, and 1 ms more completes the 30 s: one save, which holds the
    // second edit's 0.25. The undo starts a new wait, passed in two halves of 15 s, and its save
    // holds 0.5.
    std::vector<step> const steps{
        { "an untouched document idles", std::nullopt, 1h, 0, std::nullopt },
        { "an edit", history_action{ composer_gain_edit(0.5f, 1) }, {}, 0, std::nullopt },
        { "a moment short of the interval", std::nullopt, interval - 1ms, 0, std::nullopt },
        { "a second edit, which starts no wait of its own",
          history_action{ composer_gain_edit(0.25f, 5) },
          {},
          0,
          std::nullopt },
        { "the interval since the first edit", std::nullopt, 1ms, 1, 0.25f },
        { "an idle interval", std::nullopt, interval, 0, 0.25f },
        { "an idle hour", std::nullopt, 1h, 0, 0.25f },
        { "an undo", history_action{ undo_action{} }, {}, 0, 0.25f },
        { "half an interval", std::nullopt, interval / 2, 0, 0.25f },
        { "the undo's interval", std::nullopt, interval / 2, 1, 0.5f },
        { "a backup asked for by hand", save_current_session_action{}, {}, 1, 0.5f },
        { "another idle hour", std::nullopt, 1h, 0, 0.5f },
    };
    for (auto const& s : steps) {
        SCOPED_TRACE(s.what);
        std::size_t saves = 0;
        // A step with an action leaves the clock alone, so a save in it comes from the action
        // itself.
        if (s.action) {
            auto const from = mark();
            run(*s.action);
            saves = settle(from, s.saves);
        } else {
            saves = pass(s.span, s.saves);
        }
        EXPECT_EQ(saves, s.saves);
        EXPECT_EQ(backed_up_gain(), s.backed_up);
    }
    store_clock.advance(interval);
    EXPECT_EQ(store_clock.waiting(), 0u) << "a wait while nothing changed";
}

TEST_F(composer_backup_schedule, a_failed_backup_is_tried_again_each_interval_until_written)
{
    run(composer_new_document());
    run(composer_gain_edit(0.5f, 1));
    auto const interval = app().session.backup_interval;
    {
        zan::test::file_size_limit full{ 1 };
        auto const from = mark();
        // The clock is moved directly instead of through pass, to look at the waiting timers
        // before the save has been seen to its end.
        store_clock.advance(interval);
        loop.run();
        store().step();
        // The next ask is timed from this one, not from the end of its save,
        // which a failure or a slow disk could put off for good.
        EXPECT_EQ(store_clock.waiting(), 1u);
        EXPECT_EQ(settle(from, 1), 1u);
        EXPECT_TRUE(app().session.backup_failure);
        // The second failure comes with the second interval, while the limit still holds; the
        // third try, after the limit is lifted, succeeds.
        EXPECT_EQ(pass(interval, 1), 1u) << "tried again";
        EXPECT_TRUE(app().session.backup_failure);
    }
    EXPECT_EQ(pass(interval, 1), 1u);
    EXPECT_FALSE(app().session.backup_failure);
    EXPECT_EQ(backed_up_gain(), 0.5f);
    EXPECT_EQ(pass(interval * 10, 0), 0u);
}

TEST_F(composer_effects, a_backup_older_than_its_file_is_never_restored_over_it)
{
    write_document("backup.zan", "backup");
    write_document("song.zan", "saved after the backup");
    // The times are set 5 s apart by hand, since two files written one after the other could get
    // the same time.
    fs::last_write_time(key("backup.zan"),
                        fs::last_write_time(key("song.zan")) - std::chrono::seconds{ 5 });
    run(composer_new_document());
    auto const from = mark();
    // The file was saved after the backup, so restoring would replace newer work with older.
    // Neither file is loaded, and the session is free again.
    run(session_action{ restore_session_start_action{
      session_data{ "abc", key("song.zan"), key("backup.zan"), {} } } });
    EXPECT_TRUE(logs.contains("couldn't restore last session abc: " + key("song.zan") +
                              " was saved after its session backup " + key("backup.zan") +
                              ", the file is kept"));
    EXPECT_EQ(reduced(from, { "document", "record" }), std::vector<std::string>{});
    EXPECT_FALSE(app().session.busy);
    EXPECT_FALSE(app().session.restoring);
    EXPECT_EQ(load_document(key("song.zan"), document_location_none{}).arrangement.meta.track_title,
              "saved after the backup");
    // A backup newer than its file is restored.
    fs::last_write_time(key("backup.zan"),
                        fs::last_write_time(key("song.zan")) + std::chrono::seconds{ 5 });
    // Only the file times differ from the refused attempt; the same session now restores.
    run(session_action{ restore_session_start_action{
      session_data{ "abc", key("song.zan"), key("backup.zan"), {} } } });
    EXPECT_EQ(current_arrangement(app()).meta.track_title, "backup");
}

TEST_F(composer_effects, an_open_asked_for_during_a_restore_opens_once_the_restore_has_ended)
{
    write_document("backup.zan", "backup");
    write_document("other.zan", "other");
    // The restore looks for the previous run's session on disk, so its folder and record are laid
    // out by hand.
    auto const previous = fs::path{ dirs().data } / "sessions" /
                          session_dir_name(ids.last_session_id.to_string()) / session_record_name;
    fs::create_directories(previous.parent_path());
    save_json(previous, session_data{ ids.last_session_id.to_string(), "", key("backup.zan"), {} });
    run(composer_new_document());
    auto const from = mark();
    // Both in one frame: the open comes right after the restore.
    store().dispatch(session_action{ restore_session_action{} });
    store().dispatch(load_action{ key("other.zan") });
    zan::test::step_until(loop, store(), [&] {
        return current_file_path(app().history) == key("other.zan") &&
               !is_working(app().document_cache) && !app().session.busy;
    });
    // Restored comes first and loaded last, so the file that was asked for is the one left open.
    EXPECT_EQ(
      reduced(from, { "record" }),
      (std::vector<std::string>{ "record restored  -base", "record loaded " + key("other.zan") }));
    EXPECT_EQ(current_arrangement(app()).meta.track_title, "other");
    EXPECT_FALSE(logs.contains("can't load document during session restore"));
    EXPECT_FALSE(app().session.restore_requested);
    EXPECT_FALSE(app().session.load_after_restore);
}

} // namespace
} // namespace zan::model::test
