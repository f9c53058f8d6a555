/*
 * Drives the settings reducer and its load and save effects through real stores, then compares the
 * model, the files on disk and the captured log. The fixture tests share one settings path, the
 * place of its kept copy, a log capture and an event loop. A test that builds its own store
 * dispatches an action, runs the loop so the file work happens, and steps the store so the result
 * is reduced; comparing earlier would see the old state. Expected values are built as plain
 * settings edited by hand, so whole-value equality also catches fields that changed by mistake.
 */
#include "model/app/settings.hpp"

#include "tests/model/app/settings_fixture.hpp"
#include "tests/support/aged_files.hpp"
#include "tests/support/capped_child.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace zan::model {
namespace {

namespace fs = std::filesystem;
using test::settings_store;
using level = spdlog::level::level_enum;

// Both level and text must match exactly. Messages that end in a reason which varies are checked
// by prefix in the tests instead.
bool settings_logged(const zan::test::log_capture& logs, level at, const std::string& text)
{
    for (auto& e : logs.entries())
        if (e.level == at && e.text == text)
            return true;
    return false;
}

TEST_F(settings_store, load_without_file_keeps_the_defaults_and_creates_nothing)
{
    apply(load_settings_action{});
    EXPECT_EQ(store.get(), settings{});
    EXPECT_FALSE(fs::exists(folder.path() / "profile"));
    // An assertion that stops the test, because the next lines index the first entry.
    ASSERT_EQ(logs.entries().size(), 1u);
    EXPECT_EQ(logs.entries()[0].level, level::warn);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the reason after the colon is left open.
    EXPECT_EQ(
      logs.entries()[0].text.rfind("could not load settings (" + file().string() + "): ", 0), 0u)
      << logs.entries()[0].text;
}

TEST_F(settings_store, loading_removes_only_the_temporaries_killed_writes_left_long_ago)
{
    auto const config = file().parent_path();
    fs::create_directories(config);
    using std::chrono::minutes;
    // The last member says whether the file must survive the load. Three temporaries of the
    // settings file and its copies are 61 minutes old and must go. The 30-minute one may belong to
    // a write still under way, and the last belongs to another file, so both stay. The age limit
    // therefore has to lie between 30 and 61 minutes.
    const std::vector<zan::test::aged_file> files{
        { ".settings.json.tmp-0000abcd", minutes{ 61 }, false },
        { ".settings.json.bak.tmp-0000abcd", minutes{ 61 }, false },
        { ".settings.json.previous.tmp-0000abcd", minutes{ 61 }, false },
        { ".settings.json.tmp-0000abce", minutes{ 30 }, true },
        { ".other.json.tmp-0000abcd", minutes{ 61 }, true },
    };
    zan::test::plant_aged_files(config, files);
    apply(load_settings_action{});
    zan::test::expect_aged_files_kept_as_marked(config, files);
}

TEST_F(settings_store, load_replaces_the_whole_value)
{
    // A field missing from the file returns to its default.
    apply(change_autoplay_action{ true });
    test::write_text(file(), R"({"ui": {"theme": "light"}, "osc": {"recv_port": 7000}})");
    logs.clear();
    apply(load_settings_action{});
    // Built from defaults rather than from the store, so the autoplay set to true above must be
    // gone after the load.
    settings expected;
    expected.ui.theme = "light";
    expected.osc.recv_port = 7000;
    EXPECT_EQ(store.get(), expected);
    EXPECT_TRUE(settings_logged(logs, level::info, "loaded settings: " + file().string()));
    // A file that could be read is not set aside as a kept copy.
    EXPECT_FALSE(fs::exists(kept()));
}

TEST_F(settings_store, each_change_sets_its_field_and_writes_the_whole_file)
{
    // Pairs an action with the same edit made directly on a settings value, so the reducer is
    // checked against something independent of it.
    struct change
    {
        settings_action action;
        std::function<void(settings&)> expect;
    };
    const auto address = boost::asio::ip::make_address_v4("192.0.2.7");
    const std::vector<change> changes{
        { change_theme_action{ "light" }, [](settings& s) { s.ui.theme = "light"; } },
        { change_zoom_action{ 1.25f }, [](settings& s) { s.ui.zoom = 1.25f; } },
        { change_device_action{ "out" }, [](settings& s) { s.audio.device = "out"; } },
        { change_input_device_action{ "in" }, [](settings& s) { s.audio.input_device = "in"; } },
        { change_sample_rate_action{ 48000 }, [](settings& s) { s.audio.sample_rate = 48000; } },
        { change_buffer_size_action{ 64 }, [](settings& s) { s.audio.buffer_size = 64; } },
        { change_resampling_action{ audio::resampling_type::medium },
          [](settings& s) { s.audio.resampling = audio::resampling_type::medium; } },
        { change_recv_port_action{ 1000 }, [](settings& s) { s.osc.recv_port = 1000; } },
        { change_send_port_action{ 1001 }, [](settings& s) { s.osc.send_port = 1001; } },
        { change_send_addr_action{ address }, [&](settings& s) { s.osc.send_addr = address; } },
        { change_user_latency_action{ 7.5 },
          [](settings& s) { s.recording.user_latency_millis = 7.5; } },
        { change_input_monitoring_enabled{ false },
          [](settings& s) { s.recording.input_monitoring_enabled = false; } },
        { change_autoplay_action{ true }, [](settings& s) { s.ui.autoplay = true; } },
        { change_autoload_action{ true }, [](settings& s) { s.ui.autoload = true; } },
        { change_autoload_path_action{ "/a.zancomposer" },
          [](settings& s) { s.ui.autoload_path = "/a.zancomposer"; } },
        { change_experimental_playback_features_action{ true },
          [](settings& s) { s.ui.experimental_playback_features = true; } },
        { change_side_panel_width_action{ 250 }, [](settings& s) { s.ui.side_panel_width = 250; } },
    };
    // Carried through the loop and never reset: at index 1 the model and the file must hold both
    // theme "light" and zoom 1.25. A save that dropped an earlier change would fail here.
    settings expected;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        // Each save logs the same text, so without clearing, a line from an earlier row would
        // satisfy the check below.
        logs.clear();
        changes[i].expect(expected);
        apply(changes[i].action);
        EXPECT_EQ(store.get(), expected);
        EXPECT_EQ(load_json<settings>(file()), expected);
        EXPECT_TRUE(settings_logged(logs, level::info, "saved settings: " + file().string()));
        // Every record is written, unchanged ones too.
        auto text = zan::test::read_file(file());
        // Looked up in the raw text because loading fills in defaults for absent fields, so the
        // comparison above would not notice a missing record. The keys include the spacing and
        // brace, which ties this check to the written layout.
        for (auto key : { "\"audio\": {",
                          "\"ui\": {",
                          "\"osc\": {",
                          "\"recording\": {",
                          "\"optional_features\": {" })
            EXPECT_NE(text.find(key), std::string::npos) << key;
    }
}

TEST_F(settings_store, save_writes_the_model_as_it_is)
{
    auto loaded = test::settings_unlike_defaults("mine", 3);
    // Puts a value into the model without touching the disk, as the next check confirms, so the
    // file read at the end can only come from the explicit save.
    apply(load_settings_ok_action{ loaded });
    EXPECT_FALSE(fs::exists(file()));
    apply(save_settings_action{});
    EXPECT_EQ(load_json<settings>(file()), loaded);
}

TEST_F(settings_store, an_unreadable_file_is_kept_and_the_first_change_writes_defaults_and_change)
{
    // The trailing comma makes this invalid JSON.
    const std::string bad = R"({"ui": {"theme": "light",}})";
    test::write_text(file(), bad);
    apply(load_settings_action{});
    EXPECT_EQ(store.get(), settings{});
    EXPECT_EQ(zan::test::read_file(kept()), bad);
    EXPECT_TRUE(
      settings_logged(logs, level::warn, "kept unreadable settings file as " + kept().string()));

    apply(change_zoom_action{ 2.0f });
    settings expected;
    expected.ui.zoom = 2.0f;
    EXPECT_EQ(load_json<settings>(file()), expected);
    // The save after the failed load must not overwrite the copy of the user's broken file.
    EXPECT_EQ(zan::test::read_file(kept()), bad);
}

TEST_F(settings_store, a_failed_load_applies_nothing_of_the_file)
{
    // Starting away from the defaults tells a model left alone from one reset by the failed load.
    auto before = test::settings_unlike_defaults("before", 1);
    apply(load_settings_ok_action{ before });
    // Every other member is valid; the one bad value stops all.
    test::write_text(file(), R"({"ui": {"theme": "light"}, "audio": {"sample_rate": 44100.0}})");
    apply(load_settings_action{});
    EXPECT_EQ(store.get(), before);
    EXPECT_TRUE(fs::exists(kept()));
}

TEST_F(settings_store, a_failed_save_is_logged_and_the_change_stays)
{
    // The configuration folder cannot be made: a file holds its place.
    test::write_text(dirs.config, "in the way");
    apply(change_theme_action{ "light" });
    // The model is updated whether or not the write succeeds; the failure shows only in the log.
    EXPECT_EQ(store.get().ui.theme, "light");
    auto entries = logs.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, level::err);
    EXPECT_EQ(entries[0].text.rfind("could not save settings (" + file().string() + "): ", 0), 0u)
      << entries[0].text;
}

TEST_F(settings_store, a_folder_in_the_place_of_the_file_is_left_alone)
{
    fs::create_directories(file());
    apply(load_settings_action{});
    EXPECT_EQ(store.get(), settings{});
    // Only a file with unreadable content is moved to the kept place; a folder stays where it is,
    // through the save below as well.
    EXPECT_FALSE(fs::exists(kept()));
    apply(change_theme_action{ "light" });
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_TRUE(logs.contains("could not save settings (" + file().string() + "): "));
}

// What holds the settings file's place and is no regular file is never read:
// start-up goes on at once with the defaults and says why in one line. Each
// load runs in a capped child, so one that blocked or read without end
// would fail instead of holding the test.
TEST_F(settings_store, a_settings_path_that_is_no_regular_file_starts_with_defaults_at_once)
{
    if (!zan::test::address_space_can_be_capped)
        GTEST_SKIP() << "the sanitizer's shadow memory cannot live under an address cap";
    struct row
    {
        const char* name;
        std::function<void()> make;
    };
    // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero never
    // reaches an end, so the load has to check the kind of file before reading.
    std::vector<row> const rows{
        { "a FIFO", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); } },
        { "a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file()); } },
        { "a folder", [&] { fs::create_directories(file()); } },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all(dirs.config);
        // Neither mkfifo nor create_symlink makes parent folders, so the emptied folder is put
        // back first.
        fs::create_directories(dirs.config);
        r.make();
        auto const outcome = zan::test::run_capped(
          [&] {
              // Capture, store and load all live inside the child, and the returned string carries
              // the result back: first the state of the model, then one line for each log entry.
              zan::test::log_capture said;
              store_t fresh{ settings{}, reduce, loop, std::optional<app_dirs>{ dirs } };
              fresh.dispatch(load_settings_action{});
              loop.run();
              fresh.step();
              std::string told = fresh.get() == settings{} ? "defaults" : "changed";
              for (auto const& e : said.entries())
                  told += "\n" + e.text;
              return told;
          },
          std::size_t{ 256 } << 20,
          20);
        EXPECT_EQ(outcome.signal, 0);
        // Full equality also proves that exactly one message was logged, since a second would add
        // another line.
        EXPECT_EQ(outcome.text,
                  "ok: defaults\ncould not load settings (" + file().string() + "): '" +
                    file().string() + "' is not a regular file");
    }
}

TEST_F(settings_store, a_change_reduced_with_the_start_up_load_goes_on_top_of_the_file)
{
    auto const mine = test::settings_unlike_defaults("mine", 3);
    std::string const bad = R"({"ui": {"theme": "light",}})";
    struct row
    {
        const char* name;
        // No value means the row saves `mine` as a valid file, an empty string means no file at
        // all, and other text is written as it stands.
        std::optional<std::string> file; // the user's file, when there is one
        settings loaded;
    };
    std::vector<row> const rows{
        { "readable", std::nullopt, mine },
        { "unreadable", bad, settings{} },
        { "absent", std::string{}, settings{} },
    };
    auto const previous = file().string() + ".previous";
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all(dirs.config);
        fs::create_directories(dirs.config);
        if (!r.file)
            save_json(file(), mine);
        else if (!r.file->empty())
            test::write_text(file(), *r.file);
        auto const before = fs::exists(file()) ? zan::test::read_file(file()) : std::string{};

        store_t fresh{ settings{}, reduce, loop, std::optional<app_dirs>{ dirs } };
        fresh.dispatch(load_settings_action{});
        // Dispatched before the loop has run, so both changes are waiting when the load's result
        // arrives and must not be lost to it.
        fresh.dispatch(change_zoom_action{ 2.0f });
        fresh.dispatch(change_theme_action{ "changed" });
        loop.run();
        fresh.step();

        // What the load yields plus the two changes: for the unreadable row, defaults with zoom
        // 2.0 and theme "changed".
        auto expected = r.loaded;
        expected.ui.zoom = 2.0f;
        expected.ui.theme = "changed";
        EXPECT_EQ(fresh.get(), expected);
        EXPECT_EQ(load_json<settings>(file()), expected);
        if (before.empty())
            EXPECT_FALSE(fs::exists(previous));
        else
            EXPECT_EQ(zan::test::read_file(previous), before) << "the file replaced is kept";

        // Later saves leave the copy of the file as the run found it.
        fresh.dispatch(change_autoplay_action{ !expected.ui.autoplay });
        loop.run();
        fresh.step();
        // Proves the later save reached the disk; otherwise the unchanged copy checked next would
        // mean nothing.
        EXPECT_NE(load_json<settings>(file()), expected);
        if (!before.empty()) {
            EXPECT_EQ(zan::test::read_file(previous), before);
        }
    }
}

// Two instances on one profile, each with its own store over the same
// folder: each write keeps what the other wrote meanwhile to other keys, and
// a key both changed takes the latest write.
TEST_F(settings_store, two_instances_on_one_profile_keep_each_others_changes)
{
    auto const start = test::settings_unlike_defaults("start", 2);
    fs::create_directories(dirs.config);
    save_json(file(), start);
    store_t other{ settings{}, reduce, loop, std::optional<app_dirs>{ dirs } };
    // Finishes one action in the second store before returning, so the writes of the two stores
    // follow each other in the order written below.
    auto const in_other = [&](settings_action a) {
        auto done = other.dispatch(std::move(a));
        loop.run();
        other.step();
        ASSERT_TRUE(done.ready());
    };
    // Both load before either changes anything, so from here each model holds the start values and
    // learns nothing of the other's edits.
    apply(load_settings_action{});
    in_other(load_settings_action{});

    apply(change_theme_action{ "light" });
    in_other(change_zoom_action{ 1.25f });
    // This store still has the old zoom in its model, yet its write must leave the 1.25 the other
    // one has just put in the file.
    apply(change_sample_rate_action{ 48000 });
    in_other(change_recv_port_action{ 9000 });
    in_other(change_theme_action{ "dark" });

    auto expected = start;
    expected.ui.theme = "dark";
    expected.ui.zoom = 1.25f;
    expected.audio.sample_rate = 48000;
    expected.osc.recv_port = 9000;
    EXPECT_EQ(load_json<settings>(file()), expected);
    // Each instance's own values stay as it made them.
    EXPECT_EQ(store.get().ui.theme, "light");
    // Merging happens in the file only; neither model picks up the other's values.
    EXPECT_EQ(store.get().ui.zoom, start.ui.zoom);
    EXPECT_EQ(other.get().audio.sample_rate, start.audio.sample_rate);
}

TEST(settings_effects, without_folders_nothing_is_read_or_written)
{
    zan::test::log_capture logs;
    flux::manual_event_loop loop;
    flux::store<settings_action, settings, flux::opt<app_dirs>> store{
        settings{},
        [](settings s, settings_action a) { return update(std::move(s), std::move(a)); },
        loop,
        std::optional<app_dirs>{}
    };
    store.dispatch(load_settings_action{});
    store.dispatch(change_theme_action{ "light" });
    // No loop run is needed here: stepping alone reduces the actions and reports both failures.
    store.step();
    EXPECT_EQ(store.get().ui.theme, "light");
    EXPECT_TRUE(logs.contains("could not load settings (): missing dependency"));
    EXPECT_TRUE(logs.contains("could not save settings (): missing dependency"));
}

} // namespace
} // namespace zan::model
