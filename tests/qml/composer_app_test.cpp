#include "qml/composer_app.hpp"
#include "model/app/session_files.hpp"
#include "playback/render.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/support/https_server.hpp"
#include "tests/qml/support/hostile_walker.hpp"
#include "tests/qml/support/qml_fixture.hpp"

#include <QEventLoop>
#include <QJSEngine>
#include <QSignalSpy>
#include <QTimer>

#include <boost/asio/steady_timer.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zan::qml {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string composer_test_read(fs::path const& path)
{
    std::ifstream in{ path, std::ios::binary };
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t composer_test_threads()
{
    std::size_t n = 0;
    for ([[maybe_unused]] auto const& e : fs::directory_iterator{ "/proc/self/task" })
        ++n;
    return n;
}

// A composer root made by QML through the plugin, in temporary folders, with
// a fixed seed and the command line each test gives. Its log object is the
// process logger while it lives; the file it wrote is read after it went.
class composer_root : public testing::Test
{
  protected:
    composer_root()
      : previous_logger_{ spdlog::default_logger() }
      , previous_directory_{ fs::current_path() }
    {
        zan::test::use_no_jack_server();
        fs::create_directories(work());
        fs::current_path(work());
        ComposerApp::set_seed_source([] { return 1234u; });
        ComposerApp::set_command_line([this] { return command_line; });
    }
    ~composer_root() override
    {
        object.reset();
        ComposerApp::set_seed_source({});
        ComposerApp::set_command_line({});
        spdlog::set_default_logger(previous_logger_);
        fs::current_path(previous_directory_);
    }

    fs::path work() const { return xdg.root / "work"; }
    fs::path config() const { return xdg.config(); }
    fs::path data() const { return xdg.data(); }

    // The session id the fixed seed draws.
    model::session_id drawn_session() const
    {
        util::random_engine e;
        e.randomized([] { return 1234u; });
        return model::session_id::generate(e);
    }

    void write_settings(std::string const& json)
    {
        fs::create_directories(config());
        std::ofstream{ config() / "settings.json" } << json;
    }

    ComposerApp& make()
    {
        object = qml.create(QStringLiteral("import Zan.Core 1.0\nComposerApp {}"));
        EXPECT_TRUE(object) << qml.errors();
        return *qobject_cast<ComposerApp*>(object.get());
    }
    ComposerApp& root() { return *qobject_cast<ComposerApp*>(object.get()); }

    model::composer_app const& app() { return root().store()->get(); }

    // The lines the root's log object has shown so far.
    std::string shown() { return root().log()->content().toStdString(); }
    bool shows(std::string const& text)
    {
        return test::run_qt_until([&] { return shown().find(text) != std::string::npos; }, 5s);
    }

    // Steps as frames would, until done holds.
    bool step_until(std::function<bool()> const& done, std::chrono::milliseconds bound = 20s)
    {
        return test::run_qt_until(
          [&] {
              root().step();
              return done();
          },
          bound);
    }

    // Destroys the root and returns the log file it wrote.
    std::string close_and_read_log()
    {
        fs::path file;
        for (auto const& e : fs::recursive_directory_iterator{ data() })
            if (e.path().filename() == "log.txt")
                file = e.path();
        object.reset();
        return composer_test_read(file);
    }

    bool cached(std::string const& path)
    {
        return app().document_cache.documents.count(path) > 0;
    }

    std::vector<model::message> messages()
    {
        auto const& list = app().messenger.messages;
        return { list.begin(), list.end() };
    }

    QStringList command_line{ QStringLiteral("zan") };
    test::xdg_scratch xdg;
    test::qml_engine qml;
    std::unique_ptr<QObject> object;

  private:
    std::shared_ptr<spdlog::logger> previous_logger_;
    fs::path previous_directory_;
};

TEST_F(composer_root, the_command_line_loads_only_its_one_document_and_auto_load_follows)
{
    struct row
    {
        QStringList arguments;
        bool autoload;
        std::vector<std::string> loaded_in_first_step;
        std::vector<std::string> loaded_at_next_step;
    };
    auto const doc = (work() / "a.zan").string();
    auto const other = (work() / "b.zan").string();
    std::vector<row> const rows{
        { { "zan" }, false, {}, {} },
        { { "zan", QString::fromStdString(doc) }, false, { doc }, {} },
        { { "zan", QString::fromStdString(doc), QString::fromStdString(other) }, false, {}, {} },
        // The file's auto-load is already seen after the first step, and waits
        // for the command line's document.
        { { "zan", QString::fromStdString(doc) }, true, { doc }, { other } },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.arguments.join(' ').toStdString());
        command_line = r.arguments;
        write_settings(fmt::format(R"({{"ui": {{"autoload": {}, "autoload_path": "{}"}}}})",
                                   r.autoload ? "true" : "false",
                                   other));
        auto& app_root = make();
        ASSERT_TRUE(app_root.started());
        for (auto const& p : { doc, other }) {
            bool const first = std::find(r.loaded_in_first_step.begin(),
                                         r.loaded_in_first_step.end(),
                                         p) != r.loaded_in_first_step.end();
            EXPECT_EQ(cached(p), first) << p;
        }
        // The auto-load follows once the first document's job has ended,
        // however long that takes.
        app_root.step();
        for (auto const& p : r.loaded_at_next_step)
            EXPECT_TRUE(step_until([&] { return cached(p); })) << p;
        EXPECT_EQ(shown().find("refusing to load"), std::string::npos);
        if (r.autoload)
            EXPECT_TRUE(shows("auto-loading " + other));
        else
            EXPECT_EQ(shown().find("auto-loading"), std::string::npos);
        object.reset();
    }
}

TEST_F(composer_root, an_empty_auto_load_path_loads_nothing)
{
    write_settings(R"({"ui": {"autoload": true, "autoload_path": ""}})");
    auto& r = make();
    r.step();
    r.step();
    EXPECT_TRUE(app().document_cache.documents.empty());
    EXPECT_TRUE(shows("loaded settings"));
    EXPECT_EQ(shown().find("auto-loading"), std::string::npos);
}

TEST_F(composer_root, a_first_run_is_not_restorable_and_a_repeated_session_id_is_reported)
{
    {
        auto& r = make();
        ASSERT_TRUE(r.started());
        r.step();
        EXPECT_FALSE(r.restorable());
        for (auto const& m : messages())
            EXPECT_NE(m.content, "Session error. Please try to reopen the app!");
        object.reset();
    }
    // A last session with the id this run draws.
    auto const folder = data() / "sessions" / (drawn_session().to_string() + ".zansession");
    fs::create_directories(folder);
    std::ofstream{ folder / "session.json" } << "{}";
    auto& r = make();
    ASSERT_TRUE(r.started());
    r.step();
    auto const list = messages();
    auto const found =
      std::count_if(list.begin(), list.end(), [](model::message const& m) {
          return m.type == model::message_type::error &&
                 m.content == "Session error. Please try to reopen the app!";
      });
    EXPECT_EQ(found, 1);
}

TEST_F(composer_root, without_an_audio_device_it_starts_all_the_same)
{
    auto& r = make();
    ASSERT_TRUE(r.started());
    ASSERT_NE(r.arrangement(), nullptr);
    EXPECT_FALSE(r.audio_engine()->running());
    r.step();
    EXPECT_EQ(r.filePath(), QUrl{});
    EXPECT_EQ(r.baseName(), "");
}

TEST_F(composer_root, a_throwing_reducer_leaves_its_error_line_and_the_next_action_is_reduced)
{
    auto& r = make();
    ASSERT_TRUE(r.started());
    r.step();
    auto const before = app().history;
    zan::test::log_capture logs;
    r.arrangement()->context().dispatch(model::edit_action{ model::edit_timeline_action{
      model::change_timeline_section_duration_action{ 1'000'000, 1.0 } } });
    r.settings()->changeTheme("light");
    r.step();
    EXPECT_EQ(logs.count("uncaught exception in reducer: index out of range"), 1u);
    // The edit left no trace; the change queued after it was reduced.
    EXPECT_EQ(app().history, before);
    EXPECT_EQ(app().settings.ui.theme, "light");
}

TEST_F(composer_root, the_shutdown_logs_its_steps_in_order_and_bounds_the_wait_for_io)
{
    auto& r = make();
    ASSERT_TRUE(r.started());
    // Work that would keep the I/O context busy for an hour.
    boost::asio::steady_timer hour{ r.io_context(), 1h };
    hour.async_wait([](boost::system::error_code) {});
    auto const threads_before = composer_test_threads();
    EXPECT_GT(threads_before, 1u);
    auto const start = std::chrono::steady_clock::now();
    auto const log = close_and_read_log();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    std::vector<std::string> const lines{ "closing application",
                                          "stopping the audio engine",
                                          "waiting for workers to finish",
                                          "waiting for i/o to finish",
                                          "i/o did not finish within 2000 ms, stopping it",
                                          "destructing app" };
    std::size_t at = 0;
    for (auto const& line : lines) {
        auto const found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found + line.size();
    }
}

TEST_F(composer_root, the_shutdown_ends_a_stalled_upload_at_once)
{
    zan::test::test_authority authority{ "zan root test authority" };
    zan::test::https_server server{ authority.issue("localhost", "DNS:localhost,IP:127.0.0.1"),
                                    [](zan::test::recorded_request const&) {
                                        return zan::test::scripted_reply{};
                                    },
                                    zan::test::stall_point::request };
    auto const ca = xdg.root / "ca.pem";
    std::ofstream{ ca } << authority.certificate_pem();
    auto const port = std::to_string(server.port());
    std::vector<std::pair<const char*, std::string>> const environment{
        { "ZAN_PUBLISH_API_HOST", "localhost" }, { "ZAN_PUBLISH_STORAGE_HOST", "localhost" },
        { "ZAN_PUBLISH_PORT", port },            { "ZAN_PUBLISH_TOKEN", "token" },
        { "ZAN_PUBLISH_AUTHOR_ID", "7" },        { "ZAN_PUBLISH_CA_FILE", ca.string() } };
    for (auto const& [name, value] : environment)
        ::setenv(name, value.c_str(), 1);
    auto const threads_before = composer_test_threads();
    auto& r = make();
    for (auto const& [name, value] : environment)
        ::unsetenv(name);
    ASSERT_TRUE(r.started());
    r.step();
    // The publication that follows a successful export, of a bundle written
    // before.
    std::ofstream{ work() / "b.zip" } << std::string(1 << 20, 'z');
    r.store()->dispatch(model::bundle_action{ model::publish_action{
      "artist", "title", (work() / "b.zip").string() } });
    ASSERT_TRUE(step_until([&] { return server.connections() >= 1; }));
    auto const start = std::chrono::steady_clock::now();
    auto const log = close_and_read_log();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_NE(log.find("Operation canceled"), std::string::npos) << log;
    EXPECT_EQ(log.find("did not finish"), std::string::npos);
    EXPECT_EQ(log.find("token"), std::string::npos);
    EXPECT_EQ(composer_test_threads(), threads_before);
}

TEST_F(composer_root, a_failed_construction_leaves_an_inert_root_no_thread_and_exit_code_1)
{
    // A data folder that cannot hold the session folder nor the log.
    fs::create_directories(data().parent_path());
    std::ofstream{ data() } << "not a folder";
    auto const threads_before = composer_test_threads();
    zan::test::log_capture logs;
    auto& r = make();
    EXPECT_FALSE(r.started());
    EXPECT_TRUE(logs.contains("could not start the application: "));
    EXPECT_EQ(composer_test_threads(), threads_before);
    EXPECT_EQ(r.arrangement(), nullptr);
    EXPECT_EQ(r.log(), nullptr);
    // Commands and steps do nothing and throw nothing.
    r.step();
    r.save(QUrl::fromLocalFile(QString::fromStdString((work() / "x.zan").string())));
    EXPECT_TRUE(logs.contains("error on save: the application did not start"));
    EXPECT_FALSE(r.filePath().isValid());
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, [&] { loop.exit(99); });
    EXPECT_EQ(loop.exec(), 1);
}

TEST_F(composer_root, constant_answers_and_path_helpers)
{
    auto& r = make();
    EXPECT_EQ(r.seedMin(), 0u);
    EXPECT_EQ(r.seedMax(), 4294967295u);
    EXPECT_EQ(r.defaultFileFormatVersion(), Version(10, 0, 0));
    EXPECT_TRUE(r.zantorSite().startsWith("https://"));
    struct row
    {
        QString path;
        QString name;
    };
    for (auto const& [path, name] : std::vector<row>{
           { "a/b/c.zan", "c.zan" }, { "a/", "" }, { "c", "c" }, { "", "" } })
        EXPECT_EQ(r.filename(path), name) << path.toStdString();
    fs::create_directories(work() / "folder");
    EXPECT_TRUE(r.pathExists(QString::fromStdString((work() / "folder").string())));
    EXPECT_FALSE(r.pathExists(QString::fromStdString((work() / "missing").string())));
    // A path below a file cannot exist; asking must not fail.
    std::ofstream{ work() / "file" } << "x";
    EXPECT_FALSE(r.pathExists(QString::fromStdString((work() / "file" / "below").string())));
}

TEST_F(composer_root, save_calls_back_a_function_once_after_the_write_also_when_it_failed)
{
    auto& r = make();
    ASSERT_TRUE(r.started());
    auto& js = qml.engine;
    js.globalObject().setProperty("calls", 0);
    auto const counter = js.evaluate("(function() { calls = calls + 1; })");
    auto const calls = [&] { return js.globalObject().property("calls").toInt(); };
    auto const good = work() / "a.b.zancomposer";
    auto const bad = work() / "missing" / "deeper" / "x.zan";
    std::ofstream{ work() / "missing" } << "a file where a folder should be";

    r.save(QUrl::fromLocalFile(QString::fromStdString(good.string())), counter);
    ASSERT_TRUE(step_until([&] { return calls() == 1; }));
    EXPECT_TRUE(fs::exists(good));
    r.save(QUrl::fromLocalFile(QString::fromStdString(bad.string())), counter);
    ASSERT_TRUE(step_until([&] { return calls() == 2; }));
    EXPECT_FALSE(fs::exists(bad));
    // No callback, or a number: the save runs, nothing is called.
    fs::remove(good);
    r.save(QUrl::fromLocalFile(QString::fromStdString(good.string())), QJSValue{ 7 });
    ASSERT_TRUE(step_until([&] { return fs::exists(good); }));
    for (int i = 0; i < 5; ++i)
        r.step();
    EXPECT_EQ(calls(), 2);
    // The saved document names the file: its base name ends at the first dot.
    EXPECT_EQ(r.baseName(), "a");
    EXPECT_EQ(r.fileFolder(), QString::fromStdString(work().string()));
    EXPECT_FALSE(r.dirty());
    // Refused before anything is written, it still calls back, once.
    r.save(QUrl{}, counter);
    EXPECT_EQ(calls(), 3);
    for (int i = 0; i < 3; ++i)
        r.step();
    EXPECT_EQ(calls(), 3);
}

TEST_F(composer_root, finishing_a_recording_without_a_stream_or_an_application_calls_back_once)
{
    auto& js = qml.engine;
    js.globalObject().setProperty("calls", 0);
    auto const counter = js.evaluate("(function() { calls = calls + 1; })");
    auto const calls = [&] { return js.globalObject().property("calls").toInt(); };
    for (bool const inert : { false, true }) {
        SCOPED_TRACE(inert ? "inert root" : "no audio device");
        js.globalObject().setProperty("calls", 0);
        if (inert) {
            // A data folder that cannot hold the session folder nor the log.
            fs::remove_all(data());
            std::ofstream{ data() } << "not a folder";
        }
        zan::test::log_capture logs;
        auto& r = make();
        ASSERT_EQ(r.started(), !inert);
        if (!inert) {
            r.arrangement()->player()->record(true);
            r.step();
            ASSERT_TRUE(r.arrangement()->player()->recording());
        }
        // Nothing can hand a take over: no waiting for one.
        r.finishRecording(counter);
        EXPECT_TRUE(step_until([&] { return calls() == 1; }, 5s));
        for (int i = 0; i < 3; ++i)
            r.step();
        EXPECT_EQ(calls(), 1);
        if (!inert)
            EXPECT_FALSE(r.arrangement()->player()->recording());
        EXPECT_FALSE(logs.contains("did not reach the document"));
        object.reset();
    }
}

TEST_F(composer_root, document_loaded_is_emitted_once_per_finished_load_never_for_the_new_one)
{
    auto& r = make();
    ASSERT_TRUE(r.started());
    QSignalSpy loaded{ &r, &ComposerApp::documentLoaded };
    for (int i = 0; i < 5; ++i)
        r.step();
    EXPECT_EQ(loaded.count(), 0);
    auto const file = work() / "song.zan";
    auto const url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    r.save(url);
    ASSERT_TRUE(step_until([&] { return fs::exists(file); }));
    auto const after_save = loaded.count();
    r.load(url);
    ASSERT_TRUE(step_until([&] { return loaded.count() > after_save; }));
    for (int i = 0; i < 5; ++i)
        r.step();
    EXPECT_EQ(loaded.count(), after_save + 1);
    EXPECT_EQ(r.filePath(), url);
    EXPECT_TRUE(shows("document and its audio data are fully loaded"));
}

TEST_F(composer_root, a_session_save_calls_back_once_the_session_has_nothing_left_to_write)
{
    auto& r = make();
    ASSERT_TRUE(r.started());
    for (int i = 0; i < 3; ++i)
        r.step();
    auto& js = qml.engine;
    js.globalObject().setProperty("calls", 0);
    auto const counter = js.evaluate("(function() { calls = calls + 1; })");
    bool idle_at_call = false;
    // Two saves in one frame: the second waits for the first and is merged.
    r.saveSession();
    r.saveSession(counter);
    ASSERT_TRUE(step_until([&] {
        if (js.globalObject().property("calls").toInt() == 0)
            return false;
        auto const& s = app().session;
        idle_at_call = !s.busy && !s.pending && !s.pending_record;
        return true;
    }));
    EXPECT_TRUE(idle_at_call);
    for (int i = 0; i < 5; ++i)
        r.step();
    EXPECT_EQ(js.globalObject().property("calls").toInt(), 1);
}

TEST_F(composer_root, renders_and_exports_refuse_what_they_cannot_write)
{
    auto& r = make();
    ASSERT_TRUE(r.started());
    r.step();
    zan::test::log_capture logs;
    auto const base = work() / "out";
    auto const url = QUrl::fromLocalFile(QString::fromStdString(base.string()));
    struct refused
    {
        uint batch;
        int rate;
        double compression;
        const char* line;
    };
    for (auto const& c : std::vector<refused>{
           { 0, 44100, 0.5, "error on renderCurrentTimeline: invalid batch_size: 0" },
           { 4294967295u, 44100, 0.5,
             "error on renderCurrentTimeline: invalid batch_size: 4294967295" },
           { 1, 0, 0.5, "error on renderCurrentTimeline: invalid sample_rate: 0" },
           { 1, -44100, 0.5, "error on renderCurrentTimeline: invalid sample_rate: -44100" },
           { 1, 44100, 1.5, "error on renderCurrentTimeline: invalid compression: 1.5" },
           { 1, 44100, std::nan(""), "error on renderCurrentTimeline: invalid compression: nan" } }) {
        r.renderCurrentTimeline(url, ".wav", c.batch, 5, c.rate, 16, c.compression);
        EXPECT_TRUE(logs.contains(c.line)) << c.line;
    }
    for (double seconds : { 0.0, -1.0, std::nan(""), 1e300 })
        r.renderGenerate(url, ".wav", seconds, 1, 5, 44100, 16, 0.5);
    EXPECT_EQ(logs.count("error on renderGenerate: invalid timeS: "), 4u);
    r.exportBundleConvert(url, ".flac", 44100, 16, -0.1, true, false);
    EXPECT_TRUE(logs.contains("error on exportBundleConvert: invalid compression: -0.1"));
    // Nothing can be written to an empty path.
    r.save(QUrl{});
    r.exportBundle(QUrl{}, false);
    r.renderCurrentTimeline(QUrl{}, ".wav", 1, 5, 44100, 16, 0.5);
    EXPECT_TRUE(logs.contains("error on save: invalid file_path: "));
    EXPECT_TRUE(logs.contains("error on exportBundle: invalid file_path: "));
    EXPECT_TRUE(logs.contains("error on renderCurrentTimeline: invalid file_path: "));
    r.renderSelectedRegions(url, ".wav", 44100, 16, 0.5);
    EXPECT_TRUE(logs.contains("Couldn't render files because regions weren't selected"));
    r.workers()->join();
    EXPECT_TRUE(fs::is_empty(work()));
}

TEST_F(composer_root, a_render_writes_its_versions_and_a_seed_repeats_them)
{
    auto& r = make();
    ASSERT_TRUE(r.started());
    r.step();
    auto const render = [&](std::string const& name, uint batch, uint seed) {
        auto const base = work() / name;
        r.renderCurrentTimeline(
          QUrl::fromLocalFile(QString::fromStdString(base.string())), ".wav", batch, seed, 8000, 16, 0.5);
        std::vector<fs::path> files;
        for (uint i = 0; i < batch; ++i)
            files.push_back(playback::get_rendered_file_path(base.string(), ".wav", i, batch));
        EXPECT_TRUE(step_until([&] {
            return std::all_of(files.begin(), files.end(), [](fs::path const& f) {
                return fs::exists(f);
            }) && !r.hasCancellableWork();
        }, 60s));
        return files;
    };
    auto const one = render("one", 1, 5);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], work() / "one.wav");
    auto const three = render("three", 3, 5);
    auto const again = render("again", 3, 5);
    ASSERT_EQ(three.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(three[i].filename().string().find(std::to_string(i + 1)), std::string::npos);
        EXPECT_EQ(composer_test_read(three[i]), composer_test_read(again[i]));
    }
}

TEST_F(composer_root, the_engine_s_errors_reach_the_messages_by_their_type)
{
    auto& r = make();
    ASSERT_TRUE(r.started());
    r.step();
    auto const config_messages = [&] {
        auto const list = messages();
        return std::count_if(list.begin(), list.end(), [](model::message const& m) {
            return m.id == "audio_engine::config" && m.type == model::message_type::error;
        });
    };
    struct row
    {
        audio::error_type type;
        const char* text;
        long shown;
        bool logged;
    };
    // From the engine's own thread, as a device loss would come.
    for (auto const& c : std::vector<row>{ { audio::error_type::config, "no such device", 1, true },
                                           { audio::error_type::system, "server gone", 1, true },
                                           { audio::error_type::file, "disk full", 1, true },
                                           { audio::error_type::config, "still none", 1, true },
                                           { audio::error_type::clear, "", 0, false } }) {
        SCOPED_TRACE(c.text);
        std::thread{ [&] { r.engine_error(c.type, c.text); } }.join();
        ASSERT_TRUE(step_until([&] { return config_messages() == c.shown; }, 5s));
        if (c.logged) {
            EXPECT_TRUE(shows(std::string{ "]: " } + c.text));
        }
    }
    for (int i = 0; i < 3; ++i)
        r.step();
    EXPECT_EQ(config_messages(), 0);
}

TEST_F(composer_root, experimental_playback_features_off_hide_repeat_and_random_form)
{
    auto& r = make();
    ASSERT_TRUE(r.started());
    r.step();
    auto params = model::current_editor(app()).player;
    params.repeat_on_end = true;
    params.random_form = true;
    r.arrangement()->context().dispatch(
      model::editor_action{ model::playback_params_action{ model::update_playback_params_action{
        params } } });
    r.step();
    auto const played = [&] { return r.arrangement()->player()->player.playhead.params.get(); };
    EXPECT_TRUE(model::visible_editor(app()).player.repeat_on_end);
    EXPECT_FALSE(played().repeat_on_end);
    EXPECT_FALSE(played().random_form);
    r.settings()->changeExperimentalPlaybackFeatures(true);
    r.step();
    EXPECT_TRUE(played().repeat_on_end);
    EXPECT_TRUE(played().random_form);
}

TEST_F(composer_root, hostile_calls_neither_throw_nor_run_away)
{
    auto& r = make();
    ASSERT_TRUE(r.started());
    r.step();
    zan::test::log_capture logs;
    test::hostile_walk how;
    how.settle = [&] { r.step(); };
    auto faults = test::walk_hostile(r, logs, how);
    // Callbacks and unsigned counts have their own table tests above.
    std::erase_if(faults, [](std::string const& f) {
        return f.find("cannot make a value of QJSValue") != std::string::npos ||
               f.find("cannot make a value of uint") != std::string::npos;
    });
    EXPECT_TRUE(faults.empty()) << fmt::format("{}", fmt::join(faults, "\n"));
    r.workers()->cancel_all();
}

TEST(composer_root_jack, autoplay_plays_only_when_the_setting_is_on_and_pause_keeps_playing_status)
{
    zan::test::jack_server server;
    ASSERT_TRUE(server.ready()) << server.problem();
    test::xdg_scratch xdg;
    test::qml_engine qml;
    auto previous = spdlog::default_logger();
    ComposerApp::set_command_line([] { return QStringList{ "zan" }; });
    {
        auto object = qml.create(QStringLiteral("import Zan.Core 1.0\nComposerApp {}"));
        ASSERT_TRUE(object) << qml.errors();
        auto& r = *qobject_cast<ComposerApp*>(object.get());
        ASSERT_TRUE(r.started());
        auto const step_until = [&](std::function<bool()> const& done) {
            return test::run_qt_until([&] {
                r.step();
                return done();
            });
        };
        auto const content = [&] { return r.log()->content().toStdString(); };
        r.autoplay();
        r.step();
        EXPECT_FALSE(r.arrangement()->player()->playing());
        r.settings()->changeAutoplay(true);
        r.step();
        r.autoplay();
        EXPECT_TRUE(step_until([&] { return r.store()->get().status.playing; }));
        EXPECT_TRUE(step_until(
          [&] { return content().find("auto-playing") != std::string::npos; }));
        r.arrangement()->player()->pause();
        for (int i = 0; i < 3; ++i)
            r.step();
        EXPECT_TRUE(r.store()->get().status.playing);
        r.arrangement()->player()->stop();
        EXPECT_TRUE(step_until([&] { return !r.store()->get().status.playing; }));
    }
    ComposerApp::set_command_line({});
    spdlog::set_default_logger(previous);
}

} // namespace
} // namespace zan::qml
