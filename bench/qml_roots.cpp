// What the composer root adds to the store it steps once per frame.
//   empty_step_ratio (goal at most 1.2): ComposerApp::step() with nothing
//       queued, against the same store's step between two commits of the same
//       engine, called directly, measured in the same run.
//   playing_step_ratio (goal at most 1.5): ComposerApp::step() while 64
//       tracks of real audio play on a JACK server's dummy device, with every
//       object of the root and the remote control's status following, against
//       the same step of a composer store, an engine and an arrangement player
//       alone playing the same model on the same server. Each step is timed
//       after a wait of one device period, as frames come, so that it finds
//       the playhead moved.
#include "audio/realtime_io_rtaudio.hpp"
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "bench/support/playing_root.hpp"
#include "bench/support/sounding_document.hpp"
#include "lib/flux/clock.hpp"
#include "lib/flux/event_loop.hpp"
#include "lib/flux/state.hpp"
#include "net/http_client.hpp"
#include "playback/arrangement_player.hpp"
#include "qml/composer_app_object.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/support/offscreen_platform.hpp"
#include "util/thread_pool_workers.hpp"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ZAN_BENCH_FILE {

using namespace zan;

// The application object, and folders of this run for the root's settings,
// sessions and log; no sound server is asked for a device.
std::filesystem::path const& roots_bench_folder()
{
    static auto const folder = [] {
        auto const base = std::filesystem::temp_directory_path() / "zan_bench_roots";
        std::filesystem::create_directories(base);
        ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
        ::setenv("JACK_DEFAULT_SERVER", "zan_bench_roots_absent", 1);
        ::setenv("JACK_NO_START_SERVER", "1", 1);
        return base;
    }();
    return folder;
}

QGuiApplication& roots_bench_application()
{
    roots_bench_folder();
    static int argc = 1;
    static char name[] = "bench_qml_roots";
    static char* argv[] = { name, nullptr };
    test::use_offscreen_platform();
    static QGuiApplication app{ argc, argv };
    return app;
}

void composer_empty_step(benchmark::State& st)
{
    roots_bench_application();
    qml::ComposerApp::set_command_line([] { return QStringList{ "zan" }; });
    auto root = std::make_unique<qml::ComposerApp>();
    if (!root->started()) {
        st.SkipWithError("the composer root did not start");
        return;
    }
    // Settle what start-up queued, so every measured step finds nothing.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        root->step();
    }
    auto& store = *root->store();
    auto& engine = *root->audio_engine();
    auto const bare = bench::fastest_seconds(
      [&] {
          engine.commit();
          store.step();
          engine.commit();
          return 0;
      },
      20000);
    bench::report_step(
      st,
      [&] {
          root->step();
          return 0;
      },
      bare);
    auto const step = bench::fastest_seconds(
      [&] {
          root->step();
          return 0;
      },
      20000);
    st.counters["empty_step_ratio"] = step / bare;
    st.counters["step_us"] = step * 1e6;
    st.counters["bare_step_us"] = bare * 1e6;
}
BENCHMARK(composer_empty_step)->Apply(bench::fastest_of_five);

constexpr int playing_tracks = 64;
// Long enough to play on through every batch.
constexpr double playing_seconds = 60.0;

// The store, the engine and the arrangement player without the root around
// them, over the model the root had: the floor of a playing step.
struct bare_playing_rig
{
    using store_t = qml::ComposerApp::store_t;

    explicit bare_playing_rig(model::composer_app const& model, std::string const& path)
      : store{ model,
               [](model::composer_app const& app, model::composer_app_action action) {
                   return model::update(app, std::move(action));
               },
               loop,
               pool,
               clock,
               http,
               model::app_dirs{ (roots_bench_folder() / "bare_config").string(),
                                (roots_bench_folder() / "bare_data").string() },
               model::session_params{},
               net::publish_settings{},
               std::nullopt }
    {
        auto const editor =
          store.map([](model::composer_app const& a) { return model::visible_editor(a); });
        player.emplace(
          eng,
          playback::player_context{ store.get_context() },
          editor[&model::editor::timeline],
          store.map([](model::composer_app const& a) { return model::visible_arrangement(a); }),
          editor[&model::editor::player],
          store[&model::composer_app::audio_cache],
          editor[&model::editor::selection],
          flux::make_constant(path),
          flux::make_constant(model::recording_settings{}));
        eng.start();
        player->play(false);
        for (int i = 0; i < 20; ++i)
            step();
    }
    ~bare_playing_rig()
    {
        eng.stop();
        player.reset();
        pool.join();
        http.cancel();
    }

    void step()
    {
        eng.commit();
        loop.run();
        store.step();
        eng.commit();
    }

    flux::state<audio::settings, flux::automatic_tag> config{ audio::settings{} };
    audio::realtime_io io;
    audio::engine eng{ io, config, audio::engine::log_error };
    flux::manual_event_loop loop;
    // Time stands: no backup falls due while it plays.
    flux::manual_clock clock;
    util::thread_pool_workers pool{ 2 };
    boost::asio::io_context net_io;
    boost::asio::ssl::context tls{ boost::asio::ssl::context::tls_client };
    net::http_client_asio http{ net_io, tls };
    store_t store;
    std::optional<playback::arrangement_player> player;
};

void composer_playing_step(benchmark::State& st)
{
    roots_bench_application();
    test::jack_server server;
    if (!server.ready()) {
        st.SkipWithError(server.problem().c_str());
        return;
    }
    auto const path = bench::write_sounding_document(
      roots_bench_folder() / "sounding", playing_tracks, playing_seconds);
    qml::ComposerApp::set_command_line([] { return QStringList{ "zan" }; });
    auto root = std::make_unique<qml::ComposerApp>();
    if (!root->started() || !root->audio_engine()->running()) {
        st.SkipWithError("the composer root did not start playing on the server");
        return;
    }
    root->load(QUrl::fromLocalFile(QString::fromStdString(path)));
    auto const opened = [&] {
        auto const& app = root->store()->get();
        return model::current_arrangement(app).tracks.size() == playing_tracks &&
               !app.audio_cache.entries.empty() && model::audio_cache_loaded(app.audio_cache);
    };
    if (!bench::step_root_until(*root, opened, std::chrono::seconds{ 60 }) ||
        !model::find_audio(root->store()->get().audio_cache, bench::the_audio_id())) {
        st.SkipWithError("the document and its audio did not load");
        return;
    }
    // One live stream per process: the root is measured first, then the bare
    // rig on the same server, over the model the root had.
    auto const with = bench::playing_root_step_seconds(st, *root);
    if (!with)
        return;
    auto const model = root->store()->get();
    root.reset();
    bare_playing_rig bare{ model, path };
    if (!bare.player->is_playing.get()) {
        st.SkipWithError("the bare arrangement player does not play");
        return;
    }
    auto const without = bench::playing_rig_step_seconds(bare);
    st.counters["playing_step_ratio"] = *with / without;
    st.counters["playing_step_us"] = *with * 1e6;
    st.counters["bare_playing_step_us"] = without * 1e6;
}
BENCHMARK(composer_playing_step)->Apply(bench::fastest_of_five);

} // namespace
