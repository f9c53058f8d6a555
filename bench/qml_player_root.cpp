// What the player root adds to a frame with nothing queued, a 64-track
// document open.
//   step_ratio (goal at most 1.2): one step() of the root, with its arrangement
//       object, messenger, settings, remote control and property readers all
//       following the store, against a bare player store's step between two
//       commits of an engine that carries the same arrangement player,
//       measured in the same run.
#include "audio/engine.hpp"
#include "bench/support/one_region_per_track.hpp"
#include "lib/flux/event_loop.hpp"
#include "lib/flux/state.hpp"
#include "lib/flux/store.hpp"
#include "model/app/player_app.hpp"
#include "model/document/document_io.hpp"
#include "model/editor/editor.hpp"
#include "playback/arrangement_player.hpp"
#include "qml/player_app.hpp"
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

namespace {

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

using bare_store_t =
  flux::store<model::player_app_action, model::player_app, flux::ref<util::workers>, flux::opt<model::app_dirs>>;

// The same model in a store with nothing but an arrangement player over it.
struct bare_player_rig
{
    explicit bare_player_rig(model::player_app const& model)
      : store{ model,
               [](model::player_app const& m, model::player_app_action a) { return model::update(m, std::move(a)); },
               loop,
               workers,
               std::nullopt }
      , player{ eng,
                // What the root's arrangement object hands its player.
                playback::player_context{ qml::Arrangement::context_t{
                  [ctx = store.get_context()](auto action) {
                      return ctx.dispatch(qml::player_action_converter{}(std::move(action)));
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
    test::test_backend backend;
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

void player_root_empty_step(benchmark::State& st)
{
    player_bench_application();
    auto root = std::make_unique<qml::PlayerApp>();
    auto const path = player_bench_document();
    root->load(QUrl::fromLocalFile(QString::fromStdString(path)));
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds{ 20 };
    while (root->current() && root->current()->arrangement.tracks.size() != tracks &&
           std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        root->step();
    }
    if (!root->current() || root->current()->arrangement.tracks.size() != tracks) {
        st.SkipWithError("the document did not load");
        return;
    }
    for (int k = 0; k < 20; ++k)
        root->step();

    bare_player_rig bare{ *root->current() };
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

} // namespace
