#include "audio/engine.hpp"
#include "lib/flux/clock.hpp"
#include "model/app/session_files.hpp"
#include "model/document/document_io.hpp"
#include "model/editor/editor.hpp"
#include "playback/render.hpp"
#include "qml/arrangement_object.hpp"
#include "qml/composer_app_object.hpp"
#include "qml/editor_object.hpp"
#include "qml/history_object.hpp"
#include "qml/log_object.hpp"
#include "qml/messenger_object.hpp"
#include "qml/settings_object.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/model/document/bundle_store.hpp"
#include "tests/qml/support/hostile_walker.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/zip_writer.hpp"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QJSEngine>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantMap>

#include <boost/asio/steady_timer.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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

constexpr int composer_test_rate = 48000;

// A song over real audio written by libsndfile: one track, one section of
// 2 s in the user's timeline and its form, one region playing 0.5 s from the
// middle of "tone.wav" (2 s), and "unused.wav", which no region plays.
model::document_t composer_test_song(fs::path const& folder)
{
    auto const tone = (folder / "audio" / "tone.wav").string();
    auto const unused = (folder / "audio" / "unused.wav").string();
    fs::create_directories(folder / "audio");
    for (auto const& path : { tone, unused })
        zan::test::write_sound(path,
                               zan::test::tone(2 * composer_test_rate, 1, composer_test_rate),
                               1,
                               composer_test_rate,
                               SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    model::document_t d;
    auto& a = d.arrangement;
    a.bpm = 120.0;
    auto const id = [](std::uint64_t kind, std::uint64_t n) { return util::uuid{ { kind, n } }; };
    model::audio_file_id const files[]{ model::audio_file_id{ id(0xa0, 1) },
                                        model::audio_file_id{ id(0xa0, 2) } };
    a.audio_files = a.audio_files.set(files[0], model::audio_file_path::from_string(tone))
                      .set(files[1], model::audio_file_path::from_string(unused));
    a.audio_file_order = a.audio_file_order.push_back(files[0]).push_back(files[1]);
    model::track t;
    t.id = model::track_id{ id(0xb0, 1) };
    a.tracks = a.tracks.insert(t);
    a.track_order = a.track_order.push_back(t.id);
    model::region r;
    r.id = model::region_id{ id(0xc0, 1) };
    r.audio_id = files[0];
    r.buffer_start = 0.75;
    r.duration_raw = 0.5;
    model::section s;
    s.id = model::section_id{ id(0xd0, 1) };
    s.name = "verse";
    s.duration = 4.0;
    s.regions = s.regions.set(t.id, model::lane{}.push_back(r));
    a.sections = a.sections.insert(s);
    a.section_order = a.section_order.push_back(s.id);
    a.timeline = a.timeline.push_back(s.id);
    model::form f;
    f.id = model::form_id{ id(0xe0, 1) };
    f.start_probabilities = f.start_probabilities.set(s.id, 1.0f);
    f.transition_probabilities = f.transition_probabilities.set({ s.id, s.id }, 1.0f);
    a.forms = a.forms.insert(f);
    a.form_order = a.form_order.push_back(f.id);
    a.current_form = f.id;
    d.editor = model::reset_editor(model::editor{}, a);
    return d;
}

// What libsndfile reads of a bundle's audio entry.
SF_INFO composer_test_sound_info(fs::path const& scratch, std::string const& bytes)
{
    std::ofstream{ scratch, std::ios::binary } << bytes;
    SF_INFO info{};
    if (auto* file = sf_open(scratch.c_str(), SFM_READ, &info))
        sf_close(file);
    fs::remove(scratch);
    return info;
}

// The publishing service's three calls, each answered with success.
zan::test::scripted_reply composer_test_publishing(zan::test::recorded_request const& r,
                                                   unsigned short port)
{
    if (r.method == "PUT")
        return { 200, "" };
    if (r.target == "/api/v1/user/projects/upload/start/")
        return { 200,
                 model::test::start_success("https://localhost:" + std::to_string(port) +
                                            "/bucket/song.zip?X-Amz-Signature=sig") };
    return { 200, model::test::finish_success() };
}

// The publishing service on loopback, answering every call with success.
struct composer_test_service
{
    zan::test::test_authority authority{ "zan root test authority" };
    // Set once the server listens, read by its thread for each request.
    std::atomic<unsigned short> port{ 0 };
    zan::test::https_server server{ authority.issue("localhost", "DNS:localhost,IP:127.0.0.1"),
                                    [this](zan::test::recorded_request const& request) {
                                        return composer_test_publishing(request, port.load());
                                    } };
    composer_test_service() { port = server.port(); }
};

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

    ComposerApp& make()
    {
        test::write_root_settings(xdg, settings);
        object = qml.create(QStringLiteral("import Zan.Core 1.0\nComposerApp {}"));
        EXPECT_TRUE(object) << qml.errors();
        return *qobject_cast<ComposerApp*>(object.get());
    }
    ComposerApp& root() { return *qobject_cast<ComposerApp*>(object.get()); }

    // Makes the root with its publishing pointed at the loopback service,
    // trusting only the test authority through the CA file. The settings are
    // read once, while the root is built.
    ComposerApp& make_publishing_to(zan::test::https_server const& server,
                                    zan::test::test_authority const& authority)
    {
        auto const ca = xdg.root / "ca.pem";
        std::ofstream{ ca } << authority.certificate_pem();
        std::vector<std::pair<const char*, std::string>> const environment{
            { "ZAN_PUBLISH_API_HOST", "localhost" },
            { "ZAN_PUBLISH_STORAGE_HOST", "localhost" },
            { "ZAN_PUBLISH_PORT", std::to_string(server.port()) },
            { "ZAN_PUBLISH_TOKEN", publish_token },
            { "ZAN_PUBLISH_AUTHOR_ID", "7" },
            { "ZAN_PUBLISH_CA_FILE", ca.string() }
        };
        for (auto const& [name, value] : environment)
            ::setenv(name, value.c_str(), 1);
        auto& made = make();
        for (auto const& [name, value] : environment)
            ::unsetenv(name);
        return made;
    }

    // Saves the song in the work folder and opens it; true once the document
    // and its audio are in.
    bool open_song()
    {
        auto const path = work() / "song.zan";
        model::save_document(
          path.string(), composer_test_song(work()), {}, model::document_location_none{});
        QSignalSpy loaded{ &root(), &ComposerApp::documentLoaded };
        root().load(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        return step_until([&] { return loaded.count() > 0; });
    }

    bool shows_message(std::string const& content)
    {
        auto const list = messages();
        return std::any_of(
          list.begin(), list.end(), [&](model::message const& m) { return m.content == content; });
    }

    std::string const publish_token = "publish-token-of-the-test";

    model::composer_app const& app() { return root().store()->get(); }

    // The lines the root's log object has shown so far.
    std::string shown() { return root().log()->content().toStdString(); }
    bool shows(std::string const& text)
    {
        return test::run_qt_until([&] { return shown().find(text) != std::string::npos; });
    }

    // Steps as frames would, until done holds.
    bool step_until(std::function<bool()> const& done, std::chrono::milliseconds bound = 3min)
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

    bool cached(std::string const& path) { return app().document_cache.documents.count(path) > 0; }

    std::vector<model::message> messages()
    {
        auto const& list = app().messenger.messages;
        return { list.begin(), list.end() };
    }

    QStringList command_line{ QStringLiteral("zan") };
    test::xdg_scratch xdg;
    // Written at each make(); its remote control keeps off the default port.
    model::settings settings;
    test::qml_engine qml;
    // The store's time for a test that moves it; the root goes first.
    flux::manual_clock clock;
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
        settings.ui.autoload = r.autoload;
        settings.ui.autoload_path = other;
        auto& app_root = make();
        ASSERT_TRUE(app_root.started());
        for (auto const& p : { doc, other }) {
            bool const first =
              std::find(r.loaded_in_first_step.begin(), r.loaded_in_first_step.end(), p) !=
              r.loaded_in_first_step.end();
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
    settings.ui.autoload = true;
    settings.ui.autoload_path = "";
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
    auto const found = std::count_if(list.begin(), list.end(), [](model::message const& m) {
        return m.type == model::message_type::error &&
               m.content == "Session error. Please try to reopen the app!";
    });
    EXPECT_EQ(found, 1);
}

// Every crashed run's work is listed with its document and time, and stays
// until restored or discarded.
TEST_F(composer_root, crashed_runs_are_offered_with_their_document_and_time_until_discarded)
{
    auto const crash = [&](unsigned n, std::string const& original, long long seconds) {
        auto const id =
          model::session_id::from_string(fmt::format("{:08x}-0000-4000-8000-000000000000", n));
        auto const folder = data() / "sessions" / (id.to_string() + ".zansession");
        if (!original.empty())
            model::save_document(
              original, composer_test_song(work()), {}, model::document_location_none{});
        auto document = composer_test_song(work());
        document.arrangement.meta.track_title = "unsaved work";
        auto const record =
          model::write_session_files(folder, document, { id.to_string(), original, {}, {}, {} });
        fs::last_write_time(record.backup_path,
                            std::chrono::file_clock::from_sys(
                              std::chrono::sys_seconds{ std::chrono::seconds{ seconds } }));
        return id.to_string();
    };
    auto const song = (work() / "song.zan").string();
    auto const older = crash(5, song, 1'700'000'000);
    auto const newer = crash(6, "", 1'700'000'600);
    auto& r = make();
    ASSERT_TRUE(r.started());
    ASSERT_TRUE(step_until([&] { return r.restoreOffered(); }));
    auto const offers = r.restoreOffers();
    ASSERT_EQ(offers.size(), 2);
    auto const first = offers[0].toMap();
    auto const second = offers[1].toMap();
    EXPECT_EQ(first.value("id").toString().toStdString(), newer);
    EXPECT_EQ(first.value("document").toString(), QString{});
    EXPECT_EQ(first.value("time").toDateTime().toSecsSinceEpoch(), 1'700'000'600);
    EXPECT_EQ(second.value("id").toString().toStdString(), older);
    EXPECT_EQ(second.value("document").toString().toStdString(), song);
    EXPECT_EQ(second.value("time").toDateTime().toSecsSinceEpoch(), 1'700'000'000);

    r.dismissSession(QString::fromStdString(newer));
    ASSERT_TRUE(step_until([&] { return r.restoreOffers().size() == 1; }));
    object.reset();
    // The next start offers what was not discarded.
    auto& next = make();
    ASSERT_TRUE(step_until([&] { return next.restoreOffers().size() == 1; }));
    EXPECT_EQ(next.restoreOffers()[0].toMap().value("id").toString().toStdString(), older);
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

// Plain edits closer together than the history's merge window (a second)
// are one entry, the window following the last edit; the store's clock
// stamps them, so moving it decides, however long the machine takes.
TEST_F(composer_root, edits_within_a_second_of_the_store_s_clock_are_one_history_entry)
{
    ComposerApp::set_clock(&clock);
    auto& r = make();
    ComposerApp::set_clock(nullptr);
    ASSERT_TRUE(r.started());
    ASSERT_TRUE(open_song());
    auto const opened = app().history.snapshots.size();
    struct step
    {
        std::chrono::milliseconds after;
        double bpm;
        std::size_t entries; // added since the load
    };
    std::vector<step> const steps{
        { 5s, 100.0, 1 },                          // never into the loaded document's entry
        { 999ms, 101.0, 1 },  { 999ms, 102.0, 1 }, // the window moved with the last edit
        { 1000ms, 103.0, 2 }, { 0ms, 104.0, 2 },   { 1h, 105.0, 3 },
    };
    for (auto const& s : steps) {
        SCOPED_TRACE(s.bpm);
        clock.advance(s.after);
        r.arrangement()->changeBpm(s.bpm);
        ASSERT_TRUE(step_until([&] { return model::current_arrangement(app()).bpm == s.bpm; }));
        EXPECT_EQ(app().history.snapshots.size(), opened + s.entries);
    }
    // Undo takes a merged entry back whole.
    for (double const bpm : { 104.0, 102.0 }) {
        r.history()->undo();
        EXPECT_TRUE(step_until([&] { return model::current_arrangement(app()).bpm == bpm; }))
          << bpm;
    }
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
    // Work that would keep the I/O context busy for an hour. Its wait owns the
    // timer, which goes with the context: one on this stack would outlive it.
    auto hour = std::make_shared<boost::asio::steady_timer>(r.io_context(), 1h);
    hour->async_wait([hour](boost::system::error_code) {});
    auto const threads_before = composer_test_threads();
    EXPECT_GT(threads_before, 1u);
    auto const start = std::chrono::steady_clock::now();
    auto const log = close_and_read_log();
    // Far below the hour, however loaded the machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5min);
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

TEST_F(composer_root, the_shutdown_ends_a_stalled_upload_and_a_running_render_at_once)
{
    zan::test::test_authority authority{ "zan root test authority" };
    zan::test::https_server server{ authority.issue("localhost", "DNS:localhost,IP:127.0.0.1"),
                                    [](zan::test::recorded_request const&) {
                                        return zan::test::scripted_reply{};
                                    },
                                    zan::test::stall_point::request };
    auto const threads_before = composer_test_threads();
    auto& r = make_publishing_to(server, authority);
    ASSERT_TRUE(r.started());
    r.step();
    ASSERT_TRUE(open_song());
    // The publication that follows a successful export, of a bundle written
    // before.
    std::ofstream{ work() / "b.zip" } << std::string(1 << 20, 'z');
    r.store()->dispatch(model::bundle_action{
      model::publish_action{ "artist", "title", (work() / "b.zip").string() } });
    ASSERT_TRUE(step_until([&] { return server.connections() >= 1; }));
    // An hour of the song: minutes of work, still running at the close.
    auto const rendered = work() / "renders" / "hour";
    fs::create_directories(rendered.parent_path());
    r.renderGenerate(QUrl::fromLocalFile(QString::fromStdString(rendered.string())),
                     ".wav",
                     3600.0,
                     1,
                     5,
                     44100,
                     16,
                     0.5);
    ASSERT_TRUE(
      step_until([&] { return r.hasCancellableWork() && !fs::is_empty(rendered.parent_path()); }));
    // The close cancels the render rather than waiting for it: a close that
    // waited would run out its bounded wait and say what did not finish.
    auto const log = close_and_read_log();
    EXPECT_NE(log.find("Operation canceled"), std::string::npos) << log;
    EXPECT_NE(log.find("cancelled rendering file"), std::string::npos) << log;
    EXPECT_EQ(log.find("did not finish"), std::string::npos) << log;
    EXPECT_EQ(log.find(publish_token), std::string::npos);
    // Neither the file nor its temporary one is left.
    EXPECT_TRUE(fs::is_empty(rendered.parent_path()));
    EXPECT_EQ(composer_test_threads(), threads_before);
}

TEST_F(composer_root, an_exported_bundle_is_published_to_the_configured_service)
{
    composer_test_service service;
    auto& r = make_publishing_to(service.server, service.authority);
    ASSERT_TRUE(r.started());
    r.step();
    ASSERT_TRUE(open_song());
    auto const bundle = work() / "song.zip";
    r.exportBundle(QUrl::fromLocalFile(QString::fromStdString(bundle.string())), true);
    ASSERT_TRUE(step_until([&] { return shows_message("Upload successfully finished."); }))
      << shown();
    auto const requests = service.server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/api/v1/user/projects/upload/start/");
    // As the account the environment names.
    EXPECT_EQ(requests[0].headers.at("Authorization"), "Token " + publish_token);
    EXPECT_NE(requests[0].body.find("\"author\": 7,"), std::string::npos) << requests[0].body;
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[2].target, "/api/v1/user/projects/upload/finish/");
    // The bundle went as written, its audio unchanged.
    EXPECT_EQ(requests[1].body, composer_test_read(bundle));
    std::vector<std::string> names;
    for (auto const& [name, bytes] : zan::test::zip_entries(bundle))
        names.push_back(name);
    // Where it lies below the document's folder.
    EXPECT_NE(std::find(names.begin(), names.end(), "audio/tone.wav"), names.end())
      << fmt::format("{}", fmt::join(names, ", "));
    EXPECT_EQ(close_and_read_log().find(publish_token), std::string::npos);
}

TEST_F(composer_root,
       a_converted_minimised_export_holds_flac_of_the_used_audio_and_publishes_nothing)
{
    composer_test_service service;
    auto& r = make_publishing_to(service.server, service.authority);
    ASSERT_TRUE(r.started());
    r.step();
    ASSERT_TRUE(open_song());
    auto const bundle = work() / "small.zip";
    r.exportBundleConvert(QUrl::fromLocalFile(QString::fromStdString(bundle.string())),
                          ".flac",
                          44100,
                          16,
                          0.5,
                          true,
                          false);
    ASSERT_TRUE(step_until([&] { return fs::exists(bundle) && !r.hasCancellableWork(); }));
    for (int i = 0; i < 10; ++i)
        r.step();
    std::vector<std::string> names;
    std::vector<SF_INFO> sounds;
    for (auto const& [name, bytes] : zan::test::zip_entries(bundle)) {
        if (name == "arrangement.zancomposer" || name.ends_with('/'))
            continue;
        names.push_back(name);
        sounds.push_back(composer_test_sound_info(work() / "entry", bytes));
    }
    // One piece of the played file; the file no region plays is left out.
    ASSERT_EQ(sounds.size(), 1u) << fmt::format("{}", fmt::join(names, ", "));
    EXPECT_TRUE(names[0].ends_with(".flac")) << names[0];
    EXPECT_EQ(names[0].find("unused"), std::string::npos) << names[0];
    EXPECT_EQ(sounds[0].format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_EQ(sounds[0].samplerate, 44100);
    // The region's half second, not the file's two.
    EXPECT_GE(sounds[0].frames, 44100 / 2 - 1);
    EXPECT_LT(sounds[0].frames, 44100);
    EXPECT_TRUE(service.server.requests().empty());
    for (auto const& m : messages())
        EXPECT_FALSE(m.id.starts_with("publish::")) << m.content;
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
    for (auto const& [path, name] :
         std::vector<row>{ { "a/b/c.zan", "c.zan" }, { "a/", "" }, { "c", "c" }, { "", "" } })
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
        EXPECT_TRUE(step_until([&] { return calls() == 1; }));
        for (int i = 0; i < 3; ++i)
            r.step();
        EXPECT_EQ(calls(), 1);
        if (!inert) {
            EXPECT_FALSE(r.arrangement()->player()->recording());
        }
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
    // The session's copy of a saved file is a document job too, and a load
    // asked for meanwhile is refused.
    auto const saving = [&] {
        for (auto const& [key, data] : app().document_cache.documents)
            if (std::holds_alternative<model::document_data_saving>(data))
                return true;
        return false;
    };
    // A save is no load, the first one of an untitled document neither.
    for (int save = 0; save < 2; ++save) {
        r.save(url);
        ASSERT_TRUE(step_until(
          [&] { return fs::exists(file) && !r.dirty() && r.filePath() == url && !saving(); }));
        for (int i = 0; i < 5; ++i)
            r.step();
        EXPECT_EQ(loaded.count(), 0) << "after save " << save;
    }
    EXPECT_EQ(shown().find("loading audio data..."), std::string::npos);
    r.load(url);
    ASSERT_TRUE(step_until([&] { return loaded.count() > 0; }));
    for (int i = 0; i < 5; ++i)
        r.step();
    EXPECT_EQ(loaded.count(), 1);
    // Saving the loaded document announces nothing either.
    auto const written = fs::last_write_time(file);
    r.save(url);
    ASSERT_TRUE(step_until([&] { return fs::last_write_time(file) != written && !saving(); }));
    for (int i = 0; i < 5; ++i)
        r.step();
    EXPECT_EQ(loaded.count(), 1);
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
           { 4294967295u,
             44100,
             0.5,
             "error on renderCurrentTimeline: invalid batch_size: 4294967295" },
           { 1, 0, 0.5, "error on renderCurrentTimeline: invalid sample_rate: 0" },
           { 1, -44100, 0.5, "error on renderCurrentTimeline: invalid sample_rate: -44100" },
           { 1, 44100, 1.5, "error on renderCurrentTimeline: invalid compression: 1.5" },
           { 1,
             44100,
             std::nan(""),
             "error on renderCurrentTimeline: invalid compression: nan" } }) {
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
    // Nor to a target that names no file: what a save dialog left empty
    // gives, a folder, or a hidden name the title could not show.
    fs::create_directories(work() / "folder");
    struct nameless
    {
        fs::path target;
        std::string line;
    };
    for (auto const& c : std::vector<nameless>{
           { work() / ".zancomposer",
             "invalid file_path: no file name in " + (work() / ".zancomposer").string() },
           { work() / "folder" / "",
             "invalid file_path: no file name in " + (work() / "folder" / "").string() },
           { work() / "folder",
             "invalid file_path: " + (work() / "folder").string() + " is a folder" },
           { work() / ".zip",
             "invalid file_path: no file name in " + (work() / ".zip").string() } }) {
        SCOPED_TRACE(c.target.string());
        auto const target = QUrl::fromLocalFile(QString::fromStdString(c.target.string()));
        auto const before = logs.count(c.line);
        r.save(target);
        r.saveAndCollectAudio(target);
        r.exportBundle(target, false);
        r.exportBundleConvert(target, ".flac", 44100, 16, 0.5, true, false);
        r.renderCurrentTimeline(target, ".wav", 2, 5, 44100, 16, 0.5);
        r.renderGenerate(target, ".wav", 1.0, 1, 5, 44100, 16, 0.5);
        r.renderSelectedRegions(target, ".wav", 44100, 16, 0.5);
        EXPECT_EQ(logs.count(c.line), before + 7u);
    }
    fs::remove(work() / "folder");
    // The selection is the store's to read, at the render's step.
    r.renderSelectedRegions(url, ".wav", 44100, 16, 0.5);
    r.step();
    EXPECT_TRUE(logs.contains("Couldn't render files because regions weren't selected"));
    r.workers()->join();
    EXPECT_TRUE(fs::is_empty(work()));
}

TEST_F(composer_root, a_hidden_file_with_a_name_of_its_own_is_saved_like_any_other)
{
    auto& r = make();
    ASSERT_TRUE(r.started());
    r.step();
    auto const file = work() / ".draft.zancomposer";
    r.save(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    EXPECT_TRUE(step_until([&] { return fs::exists(file) && !r.dirty(); }));
}

TEST_F(composer_root, a_render_writes_its_versions_and_a_seed_repeats_them)
{
    auto& r = make();
    ASSERT_TRUE(r.started());
    r.step();
    auto const render = [&](std::string const& name, uint batch, uint seed) {
        auto const base = work() / name;
        r.renderCurrentTimeline(QUrl::fromLocalFile(QString::fromStdString(base.string())),
                                ".wav",
                                batch,
                                seed,
                                8000,
                                16,
                                0.5);
        std::vector<fs::path> files;
        for (uint i = 0; i < batch; ++i)
            files.push_back(model::get_rendered_file_path(base.string(), ".wav", i, batch));
        EXPECT_TRUE(step_until([&] {
            return std::all_of(
                     files.begin(), files.end(), [](fs::path const& f) { return fs::exists(f); }) &&
                   !r.hasCancellableWork();
        }));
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
                                           // A notice in its place, not a second message.
                                           { audio::error_type::warning, "rate refused", 0, true },
                                           { audio::error_type::config, "still none", 1, true },
                                           { audio::error_type::clear, "", 0, false } }) {
        SCOPED_TRACE(c.text);
        std::thread{ [&] { r.engine_error(c.type, c.text); } }.join();
        ASSERT_TRUE(step_until([&] { return config_messages() == c.shown; }));
        if (c.logged) {
            EXPECT_TRUE(shows(std::string{ "]: " } + c.text));
        }
    }
    for (int i = 0; i < 3; ++i)
        r.step();
    EXPECT_EQ(config_messages(), 0);
}

// No sound server and no other device: the messages say once which device
// could not be opened and why, Play stays off and says it again, and the
// settings tell that no stream runs.
TEST_F(composer_root, without_a_device_one_error_names_it_and_play_stays_off)
{
    auto& r = make();
    ASSERT_TRUE(r.started());
    r.step();
    if (!r.settings()->availableDevices().isEmpty())
        GTEST_SKIP() << "this machine has an audio device besides JACK";
    auto const told = [&] {
        std::vector<std::pair<model::message_type, std::string>> audio;
        for (auto const& m : messages())
            if (m.id == "audio_engine::config")
                audio.emplace_back(m.type, m.content);
        return audio;
    };
    decltype(told()) const expected{
        { model::message_type::error,
          "Could not open the audio device 'default': no audio output device was found" }
    };
    ASSERT_TRUE(step_until([&] { return !told().empty(); }));
    EXPECT_EQ(told(), expected);
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(r.settings()->sampleRateInUse(), 0);
    EXPECT_EQ(r.settings()->bufferSizeInUse(), 0);

    r.messenger()->dismissAll();
    ASSERT_TRUE(step_until([&] { return messages().empty(); }));
    auto* const player = r.arrangement()->player();
    QSignalSpy playing{ player, &Player::playingChanged };
    player->play(true);
    ASSERT_TRUE(step_until([&] { return !told().empty(); })) << "play said nothing";
    for (int i = 0; i < 3; ++i)
        r.step();
    EXPECT_EQ(told(), expected);
    EXPECT_EQ(playing.count(), 0);
    EXPECT_FALSE(player->playing());
    EXPECT_FALSE(app().status.playing);
}

// A document naming what is no regular file as its audio: each is refused
// with a message, and the root still shuts down (a FIFO used to hold a
// worker, and with it the exit, for good).
TEST_F(composer_root, audio_that_is_no_regular_file_is_refused_and_the_root_shuts_down)
{
    auto const fifo = work() / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto const folder = work() / "folder.wav";
    fs::create_directories(folder);
    for (auto const& audio : { fifo, folder, fs::path{ "/dev/zero" } }) {
        SCOPED_TRACE(audio.string());
        auto d = composer_test_song(work());
        d.arrangement.audio_files =
          d.arrangement.audio_files.set(model::audio_file_id{ util::uuid{ { 0xa0, 1 } } },
                                        model::audio_file_path::from_string(audio.string()));
        auto const path = work() / "odd.zan";
        model::save_document(path.string(), d, {}, model::document_location_none{});
        auto& r = make();
        ASSERT_TRUE(r.started());
        r.load(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        // The message names the file, the log says why; the path as the
        // document resolved it may be spelt otherwise.
        auto const name = audio.filename().string();
        EXPECT_TRUE(step_until([&] {
            auto const list = messages();
            return std::any_of(list.begin(), list.end(), [&](model::message const& m) {
                return m.content.starts_with("Could not load audio file: ") &&
                       m.content.find(name) != std::string::npos;
            });
        }))
          << "no message names " << name;
        EXPECT_TRUE(shows(name + "': not a regular file"));
        object.reset();
    }
}

TEST_F(composer_root, experimental_playback_features_off_hide_repeat_and_random_form)
{
    auto& r = make();
    ASSERT_TRUE(r.started());
    r.step();
    auto params = model::current_editor(app()).player;
    params.repeat_on_end = true;
    params.random_form = true;
    r.arrangement()->context().dispatch(model::editor_action{
      model::playback_params_action{ model::update_playback_params_action{ params } } });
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

TEST_F(composer_root, a_preview_shows_in_the_arrangement_and_the_editor_only)
{
    auto& r = make();
    ASSERT_TRUE(r.started());
    r.step();
    // A document of an older format, its user timeline cleared and its tempo
    // changed in one entry, saved under a new name in the next: the loaded
    // entry differs from the current one in its arrangement, editor and
    // file, the edited one in its file, which does not hold it.
    auto const old = work() / "old.zancomposer";
    fs::copy_file(ZAN_TEST_DATA "/documents/v9.zancomposer", old);
    auto const old_url = QUrl::fromLocalFile(QString::fromStdString(old.string()));
    r.load(old_url);
    ASSERT_TRUE(step_until([&] { return r.filePath() == old_url; }));
    auto const old_bpm = r.arrangement()->bpm();
    auto const old_timeline = r.editor()->timeline();
    r.arrangement()->context().dispatch(
      model::edit_action{ model::timeline_action{ model::clear_timeline_action{} } });
    r.arrangement()->changeBpm(old_bpm + 30.0);
    auto const url =
      QUrl::fromLocalFile(QString::fromStdString((work() / "new.zancomposer").string()));
    r.save(url);
    ASSERT_TRUE(step_until([&] { return r.filePath() == url && !r.dirty(); }));
    ASSERT_EQ(r.history()->count(), 3);
    auto const live_timeline = r.editor()->timeline();
    ASSERT_NE(live_timeline, old_timeline);
    auto const version = r.fileFormatVersion();
    QSignalSpy file_path_changed{ &r, &ComposerApp::filePathChanged };
    QSignalSpy dirty_changed{ &r, &ComposerApp::dirtyChanged };
    QSignalSpy version_changed{ &r, &ComposerApp::fileFormatVersionChanged };

    struct row
    {
        int entry;
        double bpm;
        QStringList timeline;
    };
    for (auto const& [entry, bpm, timeline] :
         { row{ 2, old_bpm, old_timeline }, row{ 1, old_bpm + 30.0, live_timeline } }) {
        SCOPED_TRACE(entry);
        r.history()->preview(entry);
        r.step();
        EXPECT_TRUE(r.preview());
        EXPECT_EQ(r.arrangement()->bpm(), bpm);
        EXPECT_EQ(r.editor()->timeline(), timeline);
        EXPECT_EQ(r.filePath(), url);
        EXPECT_FALSE(r.dirty());
        EXPECT_EQ(r.fileFormatVersion(), version);
    }
    r.history()->preview(-1);
    r.step();
    EXPECT_FALSE(r.preview());
    EXPECT_EQ(r.arrangement()->bpm(), old_bpm + 30.0);
    EXPECT_EQ(r.editor()->timeline(), live_timeline);
    EXPECT_EQ(file_path_changed.count(), 0);
    EXPECT_EQ(dirty_changed.count(), 0);
    EXPECT_EQ(version_changed.count(), 0);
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

// Names, in a child of the test below, the folder where the two children
// meet and this child's name.
constexpr char const* composer_pair_env = "ZAN_TEST_COMPOSER_PAIR";

// The child's part: a composer root over its own folders that stays up until
// the other child's root is up too, then checks where its remote control
// receives.
void composer_pair_child(QString const& pair)
{
    auto const parts = pair.split(QLatin1Char('|'));
    ASSERT_EQ(parts.size(), 3);
    fs::path const meeting = parts[0].toStdString();
    zan::test::use_no_jack_server();
    test::xdg_scratch xdg;
    test::write_root_settings(xdg);
    ComposerApp::set_command_line([] { return QStringList{ QStringLiteral("zan") }; });
    auto previous = spdlog::default_logger();
    {
        test::qml_engine qml;
        auto object = qml.create(QStringLiteral("import Zan.Core 1.0\nComposerApp {}"));
        ASSERT_TRUE(object) << qml.errors();
        auto& r = *qobject_cast<ComposerApp*>(object.get());
        ASSERT_TRUE(r.started());
        std::ofstream{ meeting / parts[1].toStdString() } << "up";
        EXPECT_TRUE(test::run_qt_until(
          [&] {
              r.step();
              return fs::exists(meeting / parts[2].toStdString());
          },
          3min))
          << "the other root never came up";
        // The log object shows a line once the event loop has run.
        auto const log = [&] { return r.log()->content().toStdString(); };
        EXPECT_TRUE(test::run_qt_until(
          [&] { return log().find("receiving OSC on port: 0") != std::string::npos; }, 3min))
          << log();
        EXPECT_EQ(log().find("couldn't receive OSC"), std::string::npos) << log();
        EXPECT_EQ(log().find("on port: 9042"), std::string::npos) << "the default port was bound\n"
                                                                  << log();
    }
    ComposerApp::set_command_line({});
    spdlog::set_default_logger(previous);
}

// Two composers in two processes at once, as parallel test programs run
// them: each receives on the port its settings file names and neither binds
// the default port on the way, which the other may hold.
TEST(composer_root_processes, two_roots_at_once_each_receive_osc_where_their_settings_say)
{
    if (auto const* pair = std::getenv(composer_pair_env)) {
        composer_pair_child(QString::fromLocal8Bit(pair));
        return;
    }
    QTemporaryDir meeting;
    ASSERT_TRUE(meeting.isValid());
    std::vector<std::unique_ptr<QProcess>> children;
    std::vector<QString> outputs;
    for (auto const& [self, other] : { std::pair{ "a", "b" }, std::pair{ "b", "a" } }) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(composer_pair_env),
                   meeting.path() + "|" + QLatin1String(self) + "|" + QLatin1String(other));
        auto& child = *children.emplace_back(std::make_unique<QProcess>());
        child.setProcessEnvironment(env);
        // Files, not pipes: a child blocked on a full pipe the parent is not
        // reading would stall the other one waiting for it.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.setStandardOutputFile(
          outputs.emplace_back(meeting.path() + "/out-" + QLatin1String(self)));
        child.start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("--gtest_filter=composer_root_processes.*") });
        ASSERT_TRUE(child.waitForStarted(180000)) << "the child did not start";
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        auto& child = children[i];
        // Longer than each child waits for the other.
        auto const finished = child->waitForFinished(480000);
        if (!finished) {
            child->kill();
            child->waitForFinished(5000);
        }
        QFile file{ outputs[i] };
        auto const output =
          file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string{};
        EXPECT_TRUE(finished) << "a root did not finish in time\n" << output;
        EXPECT_EQ(child->exitCode(), 0) << output;
        // A child that ran no test would exit 0 too.
        EXPECT_NE(output.find("[       OK ] composer_root_processes.two_roots_at_once"),
                  std::string::npos)
          << output;
        EXPECT_EQ(output.find("couldn't receive OSC"), std::string::npos) << output;
    }
}

// A composer root with the settings nobody changed, on a JACK server of the
// test's own at 48 kHz with 256-frame periods; `body` runs while it lives.
void composer_on_jack(std::function<void(ComposerApp&)> const& body)
{
    zan::test::jack_server server{ 48000, 256 };
    ASSERT_TRUE(server.ready()) << server.problem();
    test::xdg_scratch xdg;
    test::write_root_settings(xdg);
    test::qml_engine qml;
    auto previous = spdlog::default_logger();
    ComposerApp::set_command_line([] { return QStringList{ "zan" }; });
    {
        auto object = qml.create(QStringLiteral("import Zan.Core 1.0\nComposerApp {}"));
        EXPECT_TRUE(object) << qml.errors();
        auto* r = object ? qobject_cast<ComposerApp*>(object.get()) : nullptr;
        EXPECT_TRUE(r && r->started());
        if (r && r->started())
            body(*r);
    }
    ComposerApp::set_command_line({});
    spdlog::set_default_logger(previous);
}

// Steps the root until `done` holds, bounded.
bool step_root_until(ComposerApp& r, std::function<bool()> const& done)
{
    return test::run_qt_until([&] {
        r.step();
        return done();
    });
}

// Settings nobody changed: the stream opens at the server's rate without a
// word, the settings show what it uses, and our own client is in neither
// device list.
TEST(composer_root_jack, the_server_s_rate_and_buffer_show_and_our_client_is_in_no_list)
{
    composer_on_jack([](ComposerApp& r) {
        auto* const settings = r.settings();
        EXPECT_TRUE(test::run_qt_until([&] {
            r.step();
            return settings->sampleRateInUse() != 0;
        }));
        EXPECT_EQ(settings->sampleRate(), audio::default_sample_rate);
        EXPECT_EQ(settings->sampleRateInUse(), 48000);
        EXPECT_EQ(settings->bufferSizeInUse(), 256);
        r.refreshDevices();
        for (int i = 0; i < 3; ++i)
            r.step();
        EXPECT_TRUE(r.store()->get().messenger.messages.empty());
        EXPECT_EQ(settings->availableDevices(), QStringList{ "system" });
        EXPECT_EQ(settings->availableInputDevices(), QStringList{ "system" });
        EXPECT_EQ(settings->availableSampleRates(), QStringList{ "48000" });
    });
}

TEST(composer_root_jack, autoplay_plays_only_when_the_setting_is_on_and_pause_keeps_playing_status)
{
    composer_on_jack([](ComposerApp& r) {
        auto const step_until = [&](std::function<bool()> const& done) {
            return step_root_until(r, done);
        };
        auto const content = [&] { return r.log()->content().toStdString(); };
        r.autoplay();
        r.step();
        EXPECT_FALSE(r.arrangement()->player()->playing());
        r.settings()->changeAutoplay(true);
        r.step();
        r.autoplay();
        EXPECT_TRUE(step_until([&] { return r.store()->get().status.playing; }));
        EXPECT_TRUE(
          step_until([&] { return content().find("auto-playing") != std::string::npos; }));
        r.arrangement()->player()->pause();
        for (int i = 0; i < 3; ++i)
            r.step();
        EXPECT_TRUE(r.store()->get().status.playing);
        r.arrangement()->player()->stop();
        EXPECT_TRUE(step_until([&] { return !r.store()->get().status.playing; }));
    });
}

// The transport's commands are reduced in order with the edits around them:
// a selection reduced in the same step as Play, after it, sees the transport
// running and leaves the playback start alone; one before it moves the start
// that Play then plays from. Stop applies the selection.
TEST(composer_root_jack, a_selection_sees_the_transport_as_commanded_before_it_in_the_same_step)
{
    composer_on_jack([](ComposerApp& r) {
        auto const step_until = [&](std::function<bool()> const& done) {
            return step_root_until(r, done);
        };
        auto const& app = [&]() -> model::composer_app const& { return r.store()->get(); };
        auto const start = [&] { return app().history.editor.player.start_time; };
        auto const d = model::test::composer_document(2, 1, 10);
        auto const track = d.arrangement.track_order[0];
        auto const select = [&](double seconds) {
            r.store()->dispatch(
              model::history_action{ model::editor_action{ model::selection_action{
                model::select_time_point_action{ track, seconds, true } } } });
        };
        ASSERT_TRUE(step_until([&] { return r.settings()->sampleRateInUse() != 0; }));
        r.store()->dispatch(model::test::composer_loaded(d));
        auto* const player = r.arrangement()->player();
        struct row
        {
            char const* name;
            bool select_first;
            double expected_start;
        };
        for (auto const& c :
             { row{ "play, then select", false, 6.0 }, row{ "select, then play", true, 4.0 } }) {
            SCOPED_TRACE(c.name);
            select(6.0);
            r.step();
            ASSERT_EQ(start(), 6.0);
            if (c.select_first)
                select(4.0);
            player->play(false);
            if (!c.select_first)
                select(4.0);
            r.step();
            EXPECT_TRUE(app().status.playing);
            EXPECT_EQ(start(), c.expected_start);
            EXPECT_TRUE(step_until([&] { return player->playing(); }));
            EXPECT_EQ(start(), c.expected_start) << "while playing";

            select(5.0);
            player->stop();
            r.step();
            EXPECT_FALSE(app().status.playing);
            EXPECT_EQ(start(), 5.0) << "stopping applies the selection";
            EXPECT_TRUE(step_until([&] { return !player->playing(); }));
        }
    });
}

} // namespace
} // namespace zan::qml
