// What the player root adds to a frame, a 64-track document open.
//   step_ratio (goal at most 1.2): one step() of the root, with its arrangement
//       object, messenger, settings, remote control and property readers all
//       following the store, against a bare player store's step between two
//       commits of an engine that carries the same arrangement player,
//       measured in the same run.
//   playing_step_ratio (goal at most 1.5): the same while 64 tracks of real
//       audio play on a JACK server's dummy device, every object and the
//       remote control's status following the playhead, against the bare
//       store, engine and arrangement player playing the same model on the
//       same server. Each step is timed after a wait of one device period, as
//       frames come, so that it finds the playhead moved.
#include "audio/engine.hpp"
#include "audio/realtime_io_rtaudio.hpp"
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "bench/support/one_region_per_track.hpp"
#include "bench/support/playing_root.hpp"
#include "bench/support/sounding_document.hpp"
#include "lib/flux/event_loop.hpp"
#include "lib/flux/state.hpp"
#include "lib/flux/store.hpp"
#include "model/app/player_app.hpp"
#include "model/app/player_app_contexts.hpp"
#include "model/document/document_io.hpp"
#include "model/editor/editor.hpp"
#include "playback/arrangement_player.hpp"
#include "qml/player_app_object.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/support/test_backend.hpp"
#include "util/thread_pool_workers.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ZAN_BENCH_FILE {

using namespace zan;

constexpr int tracks = 64;

// The toolkit the root needs, without a display, and folders of its own.
QGuiApplication& player_bench_application()
{
    static QTemporaryDir folders;
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = { name, nullptr };
    static auto* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        auto const root = folders.path().toStdString();
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        auto* made = new QGuiApplication{ argc, argv };
        QCoreApplication::setApplicationName(QStringLiteral("zan-bench"));
        return made;
    }();
    return *app;
}

std::string player_bench_document()
{
    model::document_t d;
    d.arrangement = bench::one_region_per_track(tracks, 20.0);
    d.editor = model::reset_editor(model::editor{}, d.arrangement);
    auto const path = std::filesystem::temp_directory_path() / "zan-bench-player-root.zan";
    model::save_document(path.string(), d, {}, model::document_location_none{});
    return path.string();
}

using bare_store_t = flux::store<model::player_app_action,
                                 model::player_app,
                                 flux::ref<util::workers>,
                                 flux::opt<model::app_dirs>>;

// The same model in a store with nothing but an arrangement player over it,
// on the test backend or on a live device.
template<typename Backend>
struct bare_player_rig
{
    explicit bare_player_rig(model::player_app const& model)
      : store{ model,
               [](model::player_app const& m, model::player_app_action a) {
                   return model::update(m, std::move(a));
               },
               loop,
               workers,
               std::nullopt }
      , player{ eng,
                // What the root's arrangement object hands its player.
                playback::player_context{ qml::Arrangement::context_t{
                  [ctx = store.get_context()](auto action) {
                      return ctx.dispatch(model::player_action_converter{}(std::move(action)));
                  },
                  loop } },
                store[&model::player_app::timeline_state],
                store[&model::player_app::arrangement],
                store[&model::player_app::playback_params],
                store[&model::player_app::audio_cache],
                flux::make_constant(model::selection{}),
                flux::make_constant(std::string{}),
                flux::make_constant(model::recording_settings{}) }
    {
    }

    void step()
    {
        eng.commit();
        loop.run();
        store.step();
        eng.commit();
    }

    util::thread_pool_workers workers{ 1 };
    flux::state<audio::settings, flux::automatic_tag> config{ audio::settings{} };
    Backend backend;
    audio::engine eng{ backend, config, audio::engine::log_error };
    flux::manual_event_loop loop;
    bare_store_t store;
    playback::arrangement_player player;
};

double player_bench_seconds(std::function<void()> const& step, int calls)
{
    auto best = 1e300;
    for (int batch = 0; batch < 5; ++batch) {
        auto const start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            step();
        std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / calls);
    }
    return best;
}

// Loads the document into the root; false when it did not arrive in time.
bool player_bench_open(qml::PlayerApp& root, std::string const& path)
{
    root.load(QUrl::fromLocalFile(QString::fromStdString(path)));
    if (!bench::step_root_until(
          root,
          [&] { return root.current() && root.current()->arrangement.tracks.size() == tracks; },
          std::chrono::seconds{ 20 }))
        return false;
    for (int k = 0; k < 20; ++k)
        root.step();
    return true;
}

void player_root_empty_step(benchmark::State& st)
{
    player_bench_application();
    auto root = std::make_unique<qml::PlayerApp>();
    auto const path = player_bench_document();
    if (!player_bench_open(*root, path)) {
        st.SkipWithError("the document did not load");
        return;
    }

    bare_player_rig<test::test_backend> bare{ *root->current() };
    for (int k = 0; k < 20; ++k)
        bare.step();

    constexpr int calls = 2000;
    auto const direct = player_bench_seconds([&] { bare.step(); }, calls);
    auto const own = player_bench_seconds([&] { root->step(); }, calls);
    for (auto _ : st)
        root->step();
    st.counters["step_us"] = own * 1e6;
    st.counters["bare_step_us"] = direct * 1e6;
    st.counters["step_ratio"] = own / direct;
    root.reset();
    std::filesystem::remove(path);
}

BENCHMARK(player_root_empty_step)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void player_root_playing_step(benchmark::State& st)
{
    player_bench_application();
    test::jack_server server;
    if (!server.ready()) {
        st.SkipWithError(server.problem().c_str());
        return;
    }
    // A minute of the song: it plays on through every batch.
    auto const path = bench::write_sounding_document(
      std::filesystem::temp_directory_path() / "zan-bench-player-root-sounding", tracks, 60.0);
    auto root = std::make_unique<qml::PlayerApp>();
    auto const sounding = [&] {
        return root->current() &&
               model::find_audio(root->current()->audio_cache, bench::the_audio_id());
    };
    if (!player_bench_open(*root, path) ||
        !bench::step_root_until(*root, sounding, std::chrono::seconds{ 60 })) {
        st.SkipWithError("the document and its audio did not load");
        return;
    }
    // One live stream per process: the root is measured first, then the bare
    // rig on the same server, over the model the root had.
    auto const with = bench::playing_root_step_seconds(st, *root);
    if (!with)
        return;
    auto const model = *root->current();
    root.reset();
    bare_player_rig<audio::realtime_io> bare{ model };
    bare.eng.start();
    bare.player.play(false);
    for (int k = 0; k < 20; ++k)
        bare.step();
    if (!bare.eng.running() || !bare.player.is_playing.get()) {
        st.SkipWithError("the bare arrangement player does not play on the server");
        return;
    }
    auto const without = bench::playing_rig_step_seconds(bare);
    bare.eng.stop();
    st.counters["playing_step_ratio"] = *with / without;
    st.counters["playing_step_us"] = *with * 1e6;
    st.counters["bare_playing_step_us"] = without * 1e6;
}
BENCHMARK(player_root_playing_step)->Apply(bench::fastest_of_five);

} // namespace
