// Cost of one 256-frame block at 48 kHz of an arrangement player with 64
// tracks, each sounding a region over 48 kHz audio (then 44.1 kHz audio), through the engine's
// callback (playhead, timeline walker, track processors, idle monitors, recorder, master, equaliser
// and limiter). Counters:
//   of_period  callback time as a share of the block's 5.33 ms (goal < 5 %)
//   x_direct   callback time over the same voices and sample operations
//              called directly (64 voices rendered, ramped, metered, mixed)
#include "audio/engine.hpp"
#include "audio/processors/multi_buffer_reader.hpp"
#include "audio/sample_ops.hpp"
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "bench/support/one_region_per_track.hpp"
#include "lib/flux/event_loop.hpp"
#include "lib/flux/state.hpp"
#include "lib/flux/store.hpp"
#include "model/timeline/expansion.hpp"
#include "playback/arrangement_player.hpp"
#include "tests/support/test_backend.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <variant>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan;
using clock_type = std::chrono::steady_clock;

constexpr int tracks = 64;
constexpr int rate = 48000;
constexpr audio::frames_t block = 256;
constexpr double region_seconds = 20.0;

using bench_action = std::variant<model::timeline_state_action,
                                  model::audio_cache_action,
                                  model::edit_regions_action,
                                  model::relink_recorded_audio_action,
                                  model::message>;

model::playback_params looping_params()
{
    auto params = model::playback_params{};
    params.expand = false;
    params.dynamic = false;
    params.loop_enabled = true;
    params.loop_start_time = 0.0;
    params.loop_duration = region_seconds / 2;
    return params;
}

model::audio_cache cache_at(int file_rate)
{
    auto cache = model::audio_cache{};
    cache.entries = cache.entries.set(bench::the_audio_id(),
                                      { {}, bench::ramp_sound(region_seconds, file_rate, 0.01f) });
    return cache;
}

audio::settings engine_settings()
{
    auto s = audio::settings{};
    s.sample_rate = rate;
    s.buffer_size = block;
    return s;
}

// An arrangement player with every track sounding a region over audio at
// `file_rate`, which is converted once before the first timed block.
struct callback_rig
{
    explicit callback_rig(int file_rate)
      : player{ eng,
                store.get_context(),
                store,
                flux::make_constant(a),
                flux::make_constant(looping_params()),
                flux::make_constant(cache_at(file_rate)),
                flux::make_constant(model::empty_selection()),
                flux::make_constant(std::string{}),
                flux::make_constant(model::recording_settings{}) }
    {
        backend.keep_rendered = false;
        player.play(false);
        eng.start();
        eng.commit();
        player.converted.wait();
        for (int k = 0; k < 4; ++k) {
            eng.commit();
            loop.run();
            store.step();
            backend.run(block);
        }
    }

    bool all_sounding() const
    {
        auto busy = 0;
        for (auto const& [id, p] : player.track_processors)
            for (auto const& v : p.state()->voices.voices())
                busy += v.finished() ? 0 : 1;
        return busy == tracks;
    }

    // One block, with the commits the user thread makes meanwhile now and then.
    void run_block()
    {
        backend.run(block);
        if (++blocks % 256 == 0)
            eng.commit();
    }

    model::arrangement const a = bench::one_region_per_track(tracks, region_seconds);
    flux::state<audio::settings, flux::automatic_tag> config{ engine_settings() };
    test::test_backend backend;
    audio::engine eng{ backend, config, audio::engine::log_error };
    flux::manual_event_loop loop;
    flux::store<bench_action, model::timeline_state> store{
        model::initial_timeline(util::random_engine{}, a, a.timeline),
        [this](model::timeline_state t, bench_action action) {
            if (auto const* x = std::get_if<model::timeline_state_action>(&action))
                return model::update(std::move(t), *x, a);
            return t;
        },
        loop
    };
    playback::arrangement_player player;
    std::int64_t blocks = 0;
};

double ns_per_block(callback_rig& rig, std::int64_t blocks)
{
    auto const start = clock_type::now();
    for (std::int64_t n = 0; n < blocks; ++n)
        rig.run_block();
    return std::chrono::duration<double, std::nano>(clock_type::now() - start).count() /
           static_cast<double>(blocks);
}

// Nanoseconds per block of the benchmark's loop over a player on files at `file_rate`.
double timed_blocks(benchmark::State& st, int file_rate)
{
    auto rig = std::make_unique<callback_rig>(file_rate);
    if (!rig->all_sounding())
        st.SkipWithError("not every track sounds");
    auto const start = clock_type::now();
    for (auto _ : st)
        rig->run_block();
    return std::chrono::duration<double, std::nano>(clock_type::now() - start).count() /
           static_cast<double>(st.iterations());
}

void player_callback(benchmark::State& st)
{
    auto const s = engine_settings();
    auto const ns = timed_blocks(st, rate);

    // The same voices and sample operations, called directly.
    auto const audio = bench::ramp_sound(region_seconds, rate, 0.01f);
    auto voices = std::vector<std::unique_ptr<audio::processors::multi_buffer_reader<8>>>{};
    for (int k = 0; k < tracks; ++k) {
        voices.push_back(std::make_unique<audio::processors::multi_buffer_reader<8>>());
        voices.back()->prepare(s);
    }
    auto scratch = std::vector<float>(2 * block);
    auto out = std::vector<float>(2 * block);
    float* scratch_ptrs[] = { scratch.data(), scratch.data() + block };
    float* out_ptrs[] = { out.data(), out.data() + block };
    auto ctx = audio::context{ audio::communicator::rt_context{}, rate, 2, block, scratch_ptrs };
    auto level = std::vector<float>(tracks, 0.0f);
    auto const one_block = [&] {
        audio::zero(out_ptrs, block, 2);
        for (int k = 0; k < tracks; ++k) {
            auto& v = *voices[static_cast<std::size_t>(k)];
            if (v.voices()[0].finished()) {
                auto b = audio;
                v.add(b, 0, audio.frames(), 1.0f, 0.0, 0.0, 0);
            }
            audio::zero(scratch_ptrs, block, 2);
            auto const p = v.work(ctx, 0, block);
            audio::gain(1.0f, 1.0f, 1.0f, scratch_ptrs, 0, p, 2, rate, audio::ramp_ms);
            audio::panning(0.0f, 0.0f, 0.0f, scratch_ptrs, 0, p, 2, rate, audio::ramp_ms);
            level[static_cast<std::size_t>(k)] =
              audio::meter(level[static_cast<std::size_t>(k)], scratch_ptrs, block, 2, rate).first;
            audio::gain(1.0f, 1.0f, 1.0f, scratch_ptrs, 0, block, 2, rate, audio::ramp_ms);
            audio::mix(scratch_ptrs, out_ptrs, block, 2);
        }
        return out[0];
    };
    auto const direct_seconds = bench::fastest_seconds(one_block, 200);

    st.counters["of_period"] = ns / (1e9 * static_cast<double>(block) / rate);
    st.counters["x_direct"] = ns / (1e9 * direct_seconds);
}

// The same player over 44.1 kHz files: converted once, the voices only copy.
//   x_48k  callback time over that of 48 kHz files, measured in the same run
void player_callback_44k(benchmark::State& st)
{
    auto const ns = timed_blocks(st, 44100);
    auto same_rate = std::make_unique<callback_rig>(rate);
    auto const baseline = ns_per_block(*same_rate, static_cast<std::int64_t>(st.iterations()));
    st.counters["of_period"] = ns / (1e9 * static_cast<double>(block) / rate);
    st.counters["x_48k"] = ns / baseline;
}

BENCHMARK(player_callback)->Apply(zan::bench::fastest_of_five)->Unit(benchmark::kMicrosecond);
BENCHMARK(player_callback_44k)->Apply(zan::bench::fastest_of_five)->Unit(benchmark::kMicrosecond);

} // namespace
