// What the interface's transport and audio file objects add to an engine
// commit during playback of 64 tracks with a preview running.
//   commit_ratio (goal at most 2): one engine commit with the Player, a meter
//       object per track and 500 audio file rows following the preview,
//       against the same commit with the arrangement player and the preview
//       player alone, measured in the same run.
#include "audio/engine.hpp"
#include "audio/processors/buffer_player.hpp"
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "bench/support/one_region_per_track.hpp"
#include "lib/flux/event_loop.hpp"
#include "lib/flux/state.hpp"
#include "lib/flux/store.hpp"
#include "model/timeline/expansion.hpp"
#include "playback/arrangement_player.hpp"
#include "qml/audio_file_object.hpp"
#include "qml/audio_files.hpp"
#include "qml/player.hpp"
#include "qml/volume_meter.hpp"
#include "tests/support/test_backend.hpp"
#include "util/thread_pool_workers.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <variant>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan;

// One region per track, so 64 tracks sound together. A block of 256 frames at 48 kHz lasts about
// 5.3 ms of audio.
constexpr int tracks = 64;
constexpr int files = 500;
constexpr int rate = 48000;
constexpr audio::frames_t block = 256;
constexpr double region_seconds = 20.0;

using player_action = std::variant<model::timeline_state_action,
                                   model::audio_cache_action,
                                   model::edit_regions_action,
                                   model::relink_recorded_audio_action,
                                   model::message>;
using files_action = std::variant<model::arrangement_action, model::audio_cache_action>;

// The loop is 20 / 2 = 10 s long, or 1,875 blocks of 256 frames at 48 kHz. With it enabled,
// playback goes round instead of hanging on how many blocks a run renders.
model::playback_params still_params()
{
    auto params = model::playback_params{};
    params.expand = false;
    params.dynamic = false;
    params.loop_enabled = true;
    params.loop_duration = region_seconds / 2;
    return params;
}

audio::settings engine_settings()
{
    auto s = audio::settings{};
    s.sample_rate = rate;
    s.buffer_size = block;
    return s;
}

// The second word carries k, so the 500 ids differ from each other and come out the same on each
// call: file_id(0) finds again the sound that file_set stored under it.
model::audio_file_id file_id(int k)
{
    return model::audio_file_id{ util::uuid{ { 0xf11eu, static_cast<std::uint64_t>(k) } } };
}

// Audio files of different lengths, as a document's are; the first is long
// enough for the preview to run through the whole measurement.
struct file_set
{
    file_set()
    {
        for (int k = 0; k < files; ++k) {
            auto const id = file_id(k);
            // File 0 lasts 600 s, or 112,500 blocks of 256 frames. The others grow by 1 ms each,
            // from 0.051 s for k = 1 to 0.549 s for k = 499.
            auto const seconds = k == 0 ? 600.0 : 0.05 + 0.001 * k;
            paths = paths.set(id, model::local_file_path{ "/audio/" + std::to_string(k) + ".wav" });
            order = order.push_back(id);
            cache.entries =
              cache.entries.set(id, { paths.at(id), bench::ramp_sound(seconds, rate, 0.01f) });
        }
    }

    qml::AudioFiles::files_t paths;
    qml::AudioFiles::order_t order;
    model::audio_cache cache;
};

// An engine over the test backend playing the arrangement with a preview
// running, with or without the interface's objects attached.
struct transport_rig
{
    // Builds one of two sets of objects over the same arrangement, parameters and sounds, then
    // points arrangement_player and preview at the pair in use. Starting, warming up and checking
    // thus run the same code for both rigs, and the objects around the two players are what
    // differs.
    explicit transport_rig(bool attached)
    {
        // Nothing here reads the rendered output, and a run renders thousands of blocks.
        backend.keep_rendered = false;
        auto const state = flux::reader<model::timeline_state>{ store };
        auto const sound =
          model::audio_cache{ { { { bench::the_audio_id(),
                                    { {}, bench::ramp_sound(region_seconds, rate, 0.01f) } } } } };
        if (attached) {
            player =
              std::make_unique<qml::Player>(eng,
                                            store.get_context(),
                                            state,
                                            flux::make_constant(a),
                                            flux::make_constant(still_params()),
                                            flux::make_constant(sound),
                                            flux::make_constant(model::empty_selection()),
                                            flux::make_constant(std::string{}),
                                            flux::make_constant(model::recording_settings{}));
            list = std::make_unique<qml::AudioFiles>(eng,
                                                     peaks,
                                                     files_store.get_context(),
                                                     flux::make_constant(set.paths),
                                                     flux::make_constant(set.order),
                                                     flux::make_constant(model::arrangement_id{}),
                                                     flux::make_constant(set.cache));
            for (auto const& t : a.track_order)
                meters.emplace_back(player->meter(QString::fromStdString(t.to_string())));
            // objectAt hands out a QVariant holding a QObject pointer, and the unique_ptr takes
            // ownership of it. The rows are kept for the life of the rig, so they are still there
            // while commits are timed.
            for (int row = 0; row < files; ++row)
                rows.emplace_back(
                  qobject_cast<qml::AudioFile*>(list->objectAt(row).value<QObject*>()));
            // Borrowed from the player and the list, which own them; the other branch borrows from
            // bare_player and bare_preview.
            arrangement_player = &player->player;
            preview = &list->preview;
        } else {
            bare_player = std::make_unique<playback::arrangement_player>(
              eng,
              store.get_context(),
              state,
              flux::make_constant(a),
              flux::make_constant(still_params()),
              flux::make_constant(sound),
              flux::make_constant(model::empty_selection()),
              flux::make_constant(std::string{}),
              flux::make_constant(model::recording_settings{}));
            bare_preview.emplace(eng);
            arrangement_player = bare_player.get();
            preview = &*bare_preview;
        }
        // Both are told to play before the engine starts. The wait on converted comes ahead of the
        // warm-up, whose eight cycles render about 43 ms of audio and carry the started state
        // through the loop and the store, where sounding() looks for it.
        arrangement_player->play(false);
        preview->play(*model::find_audio(set.cache, file_id(0)));
        eng.start();
        eng.commit();
        arrangement_player->converted.wait();
        for (int k = 0; k < 8; ++k)
            cycle();
    }

    // The loop runs before the store steps, so that actions waiting in the loop can reach the
    // state before the next block is rendered.
    void cycle()
    {
        eng.commit();
        loop.run();
        store.step();
        backend.run(block);
    }

    // Seconds of `count` engine commits, each after one block.
    double commit_seconds(int count)
    {
        std::chrono::duration<double> spent{};
        for (int k = 0; k < count; ++k) {
            // Rendered outside the clock: each commit follows a fresh block, but the cost of the
            // audio itself is not counted. The loop and the store are not run here either, so the
            // figure is the commit call alone, averaged over count.
            backend.run(block);
            auto const start = std::chrono::steady_clock::now();
            eng.commit();
            spent += std::chrono::steady_clock::now() - start;
        }
        return spent.count() / count;
    }

    // Keeps the benchmark from comparing idle engines. Both rigs must report their two players as
    // running; the attached one must also show a level above zero on its master meter, which the
    // bare rig does not have.
    bool sounding() const
    {
        return arrangement_player->is_playing.get() && preview->playing.get() &&
               (!player || player->masterMeter()->value() > 0.0f);
    }

    // The order of the members matters. The store's initial state and reducer use a, the engine is
    // built from backend and config, and the stores and peaks use loop. Destruction goes the other
    // way, so the players, meters and rows further down are gone before the engine and stores they
    // were built on.
    model::arrangement const a = bench::one_region_per_track(tracks, region_seconds);
    file_set set;
    flux::state<audio::settings, flux::automatic_tag> config{ engine_settings() };
    test::test_backend backend;
    audio::engine eng{ backend, config, audio::engine::log_error };
    flux::manual_event_loop loop;
    flux::store<player_action, model::timeline_state> store{
        model::initial_timeline(util::random_engine{}, a, a.timeline),
        [this](model::timeline_state t, player_action action) {
            // Timeline actions are the ones applied; the other kinds leave the state as it was, so
            // the arrangement stays fixed during the run.
            if (auto const* x = std::get_if<model::timeline_state_action>(&action))
                return model::update(std::move(t), *x, a);
            return t;
        },
        loop
    };
    // A store that ignores its actions: the state stays 0, and it is there to give the file list a
    // context to dispatch to.
    flux::store<files_action, int> files_store{ 0, [](int n, files_action) { return n; }, loop };
    // No row draws here, so the cache's pool never runs a job.
    util::thread_pool_workers peak_workers{ 1 };
    qml::waveform_cache peaks{ peak_workers, loop };

    std::unique_ptr<qml::Player> player;
    std::unique_ptr<qml::AudioFiles> list;
    std::vector<std::unique_ptr<qml::VolumeMeter>> meters;
    std::vector<std::unique_ptr<qml::AudioFile>> rows;
    std::unique_ptr<playback::arrangement_player> bare_player;
    std::optional<audio::processors::buffer_player> bare_preview;
    playback::arrangement_player* arrangement_player = nullptr;
    audio::processors::buffer_player* preview = nullptr;
};

void transport_commit(benchmark::State& st)
{
    // Both rigs live through the whole run, so their commits can be timed in turns under the same
    // conditions.
    auto attached = std::make_unique<transport_rig>(true);
    auto bare = std::make_unique<transport_rig>(false);
    if (!attached->sounding() || !bare->sounding()) {
        st.SkipWithError("the arrangement or the preview does not sound");
        return;
    }
    // Each iteration reports the time of one commit, leaving out the block rendered before it.
    // This is why the benchmark is registered with UseManualTime.
    for (auto _ : st)
        st.SetIterationTime(attached->commit_seconds(1));
    // Each sample is the mean of 200 commits in seconds, hence the factor 1e6 for the microsecond
    // counters.
    auto const [with, without] = bench::fastest_in_turns(
      [&] { return attached->commit_seconds(200); }, [&] { return bare->commit_seconds(200); }, 10);
    st.counters["commit_ratio"] = with / without;
    st.counters["commit_us"] = with * 1e6;
    st.counters["bare_commit_us"] = without * 1e6;
}
BENCHMARK(transport_commit)
  ->Apply(bench::fastest_of_five)
  ->UseManualTime()
  ->Unit(benchmark::kMicrosecond);

} // namespace
