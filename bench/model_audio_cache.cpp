// Loading an arrangement's audio files through the audio cache, against
// decoding the same files with bare load_file calls in the same run.
// Counter:
//   x_load_file  fastest round divided by the fastest round of the bare calls
//                on the benchmark thread: for the cache's chained loads (one
//                pool thread, the store stepped here) and, as the floor under
//                them, for the same calls handed to the pool one at a time.
//                The two sides alternate round by round, so a burst of load
//                from other processes cannot fall on one side only. The
//                pool thread allocates from its own malloc arena, which may
//                keep memory the benchmark thread's arena gives back, so a
//                figure below 1 is possible: MALLOC_ARENA_MAX=1 evens that.
#include "audio/audio_file.hpp"
#include "bench/support/file_scope.hpp"
#include "lib/flux/store.hpp"
#include "model/app/audio_cache.hpp"
#include "model/arrangement/overloaded.hpp"
#include "util/thread_pool_workers.hpp"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan;
using clock_type = std::chrono::steady_clock;

constexpr int files = 64;
constexpr int rate = 44100;

struct sync_action
{
    persist::map<model::audio_file_id, model::audio_file_path> audio_files;
};
using action = std::variant<model::audio_cache_action, model::messenger_action, sync_action>;

struct app
{
    model::audio_cache cache;
    model::messenger messages;
    bool operator==(const app&) const = default;
};

using app_effect = flux::effect<action, flux::ref<util::workers>>;

std::pair<app, app_effect> update(app a, action act)
{
    return std::visit(
      model::overloaded{ [&](model::audio_cache_action& x) -> std::pair<app, app_effect> {
                            auto [cache, effect] = model::update(std::move(a.cache), std::move(x));
                            a.cache = std::move(cache);
                            return { std::move(a), std::move(effect) };
                        },
                         [&](model::messenger_action& x) -> std::pair<app, app_effect> {
                             auto [messages, effect] = model::update(std::move(a.messages), x);
                             a.messages = std::move(messages);
                             return { std::move(a), std::move(effect) };
                         },
                         [&](sync_action& x) -> std::pair<app, app_effect> {
                             auto [cache, effect] =
                               model::update_audio_cache(std::move(a.cache), x.audio_files);
                             a.cache = std::move(cache);
                             return { std::move(a), std::move(effect) };
                         } },
      act);
}

// 64 two-second stereo WAV files in a temporary folder, made once.
class fixture_files
{
  public:
    fixture_files()
    {
        folder_ = std::filesystem::temp_directory_path() /
                  ("zan-bench-audio-cache-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_);
        std::vector<float> left(2 * rate), right(2 * rate);
        for (std::size_t f = 0; f < left.size(); ++f) {
            left[f] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440.0 * f / rate));
            right[f] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 660.0 * f / rate));
        }
        audio::stereo_buffer tone{ { persist::array<float>(left.begin(), left.end()), rate },
                                   { persist::array<float>(right.begin(), right.end()), rate } };
        audio::settings format;
        format.device = ".wav";
        format.sample_rate = rate;
        auto bytes = audio::save_file_content(tone, format);
        for (int i = 0; i < files; ++i) {
            auto path = (folder_ / ("take" + std::to_string(i) + ".wav")).string();
            std::ofstream{ path, std::ios::binary } << bytes;
            paths_.push_back(path);
            table_ = table_.set(model::audio_file_id{ util::uuid{ { 0, std::uint64_t(i + 1) } } },
                                model::local_file_path{ path });
        }
    }
    ~fixture_files()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::vector<std::string>& paths() const { return paths_; }
    const persist::map<model::audio_file_id, model::audio_file_path>& table() const
    {
        return table_;
    }

  private:
    std::filesystem::path folder_;
    std::vector<std::string> paths_;
    persist::map<model::audio_file_id, model::audio_file_path> table_;
};

const fixture_files& fixture()
{
    static const fixture_files f;
    return f;
}

// Keeps every decoded file, as the cache does: memory handed back at once
// would be reused by the next decode and spare it the page faults.
void bare_loads()
{
    std::vector<audio::stereo_buffer> kept;
    kept.reserve(files);
    for (auto& path : fixture().paths())
        kept.push_back(audio::load_file(path));
    benchmark::DoNotOptimize(kept.data());
}

double seconds_of(const std::function<void()>& round)
{
    auto start = clock_type::now();
    round();
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Times `measured` against the bare loads, one round of each per iteration;
// the iteration's time is that of `measured`.
void against_bare_loads(benchmark::State& st, const std::function<void()>& measured)
{
    auto fastest = std::numeric_limits<double>::infinity();
    auto fastest_bare = std::numeric_limits<double>::infinity();
    for (auto _ : st) {
        auto t = seconds_of(measured);
        fastest = std::min(fastest, t);
        fastest_bare = std::min(fastest_bare, seconds_of(bare_loads));
        st.SetIterationTime(t);
    }
    st.counters["x_load_file"] = fastest / fastest_bare;
}

void load_through_cache(util::thread_pool_workers& pool)
{
    flux::manual_event_loop loop;
    flux::store<action, app, flux::ref<util::workers>> store{ app{}, update, loop, pool };
    auto done = store.dispatch(sync_action{ fixture().table() });
    while (!done.ready()) {
        loop.run();
        store.step();
        // Leaves the core to the pool thread on a busy machine.
        std::this_thread::yield();
    }
    if (!model::audio_cache_loaded(store.get().cache))
        throw std::runtime_error{ "the benchmark's files did not load" };
}

void bare_load_file(benchmark::State& st)
{
    for (auto _ : st)
        bare_loads();
}

void update_audio_cache_chain(benchmark::State& st)
{
    // One line per file would measure the terminal, not the cache.
    auto level = spdlog::get_level();
    spdlog::set_level(spdlog::level::warn);
    util::thread_pool_workers pool{ 1 };
    against_bare_loads(st, [&] { load_through_cache(pool); });
    spdlog::set_level(level);
}

// The floor under the chain: the same 64 bare loads, each run on the pool
// thread and waited for by the benchmark thread before the next is posted.
void pool_round_trips(benchmark::State& st)
{
    util::thread_pool_workers pool{ 1 };
    against_bare_loads(st, [&] {
        std::vector<audio::stereo_buffer> kept;
        kept.reserve(files);
        for (auto& path : fixture().paths()) {
            std::atomic<bool> finished{ false };
            pool.post([&] {
                kept.push_back(audio::load_file(path));
                finished = true;
            });
            while (!finished)
                std::this_thread::yield();
        }
    });
}

// Five rounds of each side: the counters take the fastest.
BENCHMARK(pool_round_trips)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(bare_load_file)->Unit(benchmark::kMillisecond);
BENCHMARK(update_audio_cache_chain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
