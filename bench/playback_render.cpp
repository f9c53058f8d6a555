// One render job writing a 16- or 64-track, 60 s arrangement over 48 kHz files
// (or 44.1 kHz files) to a 48 kHz 16-bit WAV file on one thread, as offline
// rendering runs it (standalone player, offline engine, limiter pre-roll,
// checked completion). Arguments: the files' rate, the tracks. Counters:
//   x_realtime    seconds of audio rendered per second (goals: 16 tracks
//                 >= 150, 64 tracks >= 40)
//   x_direct      render time over its DSP parts called directly over
//                 8192-frame blocks: the voices with their sample operations,
//                 the equaliser, the limiter and the libsndfile write
//                 (goal <= 1.3)
//   master_share  1 - (the same render with equaliser and limiter bypassed) /
//                 (with them), both timed in turns in the same run (goal <= 0.4)
#include "audio/processors/multi_buffer_reader.hpp"
#include "audio/sample_ops.hpp"
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "bench/support/one_region_per_track.hpp"
#include "dsp/eq/processor_state.hpp"
#include "dsp/limiter/processor_state.hpp"
#include "model/app/render.hpp"
#include "playback/render.hpp"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan;
using clock_type = std::chrono::steady_clock;

constexpr int rate = 48000;
constexpr double seconds = 60.0;
constexpr audio::frames_t block = 8192;

audio::settings output_settings(std::string const& path)
{
    auto s = audio::settings{};
    s.device = path;
    s.channels = 2;
    s.sample_rate = rate;
    s.buffer_size = block;
    s.bit_depth = 16;
    return s;
}

// The render's DSP over the same frames, called directly.
double direct_seconds(audio::stereo_buffer const& audio, std::string const& path, int tracks)
{
    auto const s = output_settings(path);
    auto voices = std::vector<std::unique_ptr<audio::processors::multi_buffer_reader<8>>>{};
    auto scratch = std::vector<float>(2 * block);
    auto out = std::vector<float>(2 * block);
    auto interleaved = std::vector<float>(2 * block);
    float* scratch_ptrs[] = { scratch.data(), scratch.data() + block };
    float* out_ptrs[] = { out.data(), out.data() + block };
    auto level = std::vector<float>(tracks, 0.0f);

    auto const whole = [&] {
        voices.clear();
        for (int k = 0; k < tracks; ++k) {
            voices.push_back(std::make_unique<audio::processors::multi_buffer_reader<8>>());
            voices.back()->prepare(s);
            auto b = audio;
            voices.back()->add(b, 0, audio.frames(), 1.0f, 0.0, 0.0, 0);
        }
        auto eq = std::make_shared<dsp::eq::processor_state>();
        prepare(eq, s);
        auto limiter = std::make_shared<dsp::limiter::processor_state>();
        prepare(limiter, s);
        auto info = SF_INFO{};
        info.samplerate = rate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        auto* file = sf_open(path.c_str(), SFM_WRITE, &info);
        auto const total = audio::frames_t::from_time(seconds, rate);
        for (std::int64_t done = 0; done < total; done += block) {
            auto const n = std::min<std::int64_t>(block, total - done);
            auto ctx =
              audio::context{ audio::communicator::rt_context{}, rate, 2, n, scratch_ptrs };
            audio::zero(out_ptrs, n, 2);
            for (int k = 0; k < tracks; ++k) {
                audio::zero(scratch_ptrs, n, 2);
                auto const p = voices[static_cast<std::size_t>(k)]->work(ctx, 0, n);
                audio::gain(1.0f, 1.0f, 1.0f, scratch_ptrs, 0, p, 2, rate, audio::ramp_ms);
                audio::panning(0.0f, 0.0f, 0.0f, scratch_ptrs, 0, p, 2, rate, audio::ramp_ms);
                level[static_cast<std::size_t>(k)] =
                  audio::meter(level[static_cast<std::size_t>(k)], scratch_ptrs, n, 2, rate).first;
                audio::gain(1.0f, 1.0f, 1.0f, scratch_ptrs, 0, n, 2, rate, audio::ramp_ms);
                audio::mix(scratch_ptrs, out_ptrs, n, 2);
            }
            auto master = audio::context{ audio::communicator::rt_context{}, rate, 2, n, out_ptrs };
            process(eq, master);
            process(limiter, master);
            audio::interleave(out_ptrs, interleaved.data(), n, 2);
            sf_writef_float(file, interleaved.data(), n);
        }
        sf_close(file);
        return out[0];
    };
    return bench::fastest_seconds(whole, 1);
}

// The arrangement with its equaliser and limiter switched to bypass.
model::arrangement bypassed(model::arrangement a)
{
    auto& chain = a.master_chain;
    chain.equaliser.values =
      chain.equaliser.values.set(model::device::eq_param_id::global_bypass, 1.0);
    chain.limiter.values =
      chain.limiter.values.set(model::device::limiter_param_id::global_bypass, 1.0);
    return a;
}

void render_job(benchmark::State& st)
{
    auto const dir = std::filesystem::temp_directory_path() / "zan-bench-render";
    std::filesystem::create_directories(dir);
    auto const tracks = static_cast<int>(st.range(1));
    auto const a = bench::one_region_per_track(tracks, seconds);
    auto const without_chain = bypassed(a);
    // The mix peaks at 0.32 whatever the number of tracks, below the ceiling.
    auto const peak = 0.32f / static_cast<float>(tracks);
    auto const audio = bench::ramp_sound(seconds, rate, peak);
    // The files at the render's rate, or at 44.1 kHz: converted once per job.
    auto const file_rate = static_cast<int>(st.range(0));
    auto cache = model::audio_cache{};
    cache.entries = cache.entries.set(
      bench::the_audio_id(),
      { {}, file_rate == rate ? audio : bench::ramp_sound(seconds, file_rate, peak) });

    // What the jobs report: how many files were done, the last error.
    std::uint64_t done = 0;
    std::string error;
    auto const report = [&](model::render_report r) {
        done += r.done ? 1 : 0;
        if (!r.error.empty())
            error = r.error;
    };
    auto const settings = output_settings((dir / "render.wav").string());

    auto const render = [&](model::arrangement const& what) {
        auto const start = clock_type::now();
        playback::render_file(
          model::render_job{ what, cache, {}, what.timeline, settings, util::random_engine{} },
          report,
          {});
        return std::chrono::duration<double>(clock_type::now() - start).count();
    };
    auto took = 0.0;
    auto took_bypassed = 0.0;
    for (auto _ : st) {
        took += render(a);
        st.PauseTiming();
        took_bypassed += render(without_chain);
        st.ResumeTiming();
    }
    took /= static_cast<double>(st.iterations());
    took_bypassed /= static_cast<double>(st.iterations());
    if (done != 2 * static_cast<std::uint64_t>(st.iterations()) || !error.empty())
        st.SkipWithError(("render failed: " + error).c_str());

    auto const direct = direct_seconds(audio, (dir / "direct.wav").string(), tracks);
    std::filesystem::remove_all(dir);
    st.counters["x_realtime"] = seconds / took;
    st.counters["x_direct"] = took / direct;
    st.counters["master_share"] = 1.0 - took_bypassed / took;
}

BENCHMARK(render_job)
  ->Apply(zan::bench::fastest_of_five)
  ->Iterations(1)
  ->Args({ 48000, 16 })
  ->Args({ 44100, 16 })
  ->Args({ 48000, 64 })
  ->Args({ 44100, 64 });

} // namespace
