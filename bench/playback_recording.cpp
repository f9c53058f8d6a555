// Cost of the user side of one 256-frame chunk of a take (two input channels
// popped from their rings, four armed tracks on two input pairs, the regions
// published and the cache's buffers dispatched) against appending the same
// samples to two std::vectors. The block period at 48 kHz is 5.33 ms; the
// goal is a chunk under 2 % of it.
#include "audio/communicator.hpp"
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "lib/flux/event_loop.hpp"
#include "playback/recording_processor.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan;

// Times the recorder's user-side path against plain vector appends, both reporting through the
// same period counter. A setup object owns the recorder's state and plays both threads in turn: it
// fills the input rings, then hands the recorder a chunk covering those frames. The rings must be
// filled before each chunk, and long runs are cut into takes outside the timed part.
constexpr int rate = 48000;
constexpr std::int64_t block = 256;
// A take holds 4096 * 256 = 1,048,576 frames, about 21.8 s at 48 kHz, or 4 MiB of floats per
// channel.
constexpr int chunks_per_take = 4096;

model::track bench_track(std::uint64_t n, model::channel_list inputs)
{
    model::track t;
    t.id = model::track_id{ util::uuid{ { 1, n } } };
    t.name = "Track " + std::to_string(n);
    t.audio_inputs = std::move(inputs);
    return t;
}

// Must stay where it was built, because the recorder's context captures this to reach
// last_dispatch.
struct recorder_setup
{
    recorder_setup()
    {
        auto dir = std::filesystem::temp_directory_path() / "zan-bench-recording";
        std::filesystem::create_directories(dir);
        document_path.set((dir / "song.zancomposer").string());
        model::arrangement a;
        auto armed = persist::set<model::track_id>{};
        for (std::uint64_t n = 1; n <= 4; ++n) {
            // Odd tracks listen to inputs 0, 1 and even ones to 1, 0, so the four tracks share two
            // distinct pairs over the same two channels.
            auto const t =
              bench_track(n, n % 2 ? model::channel_list{ 0, 1 } : model::channel_list{ 1, 0 });
            a.tracks = a.tracks.insert(t);
            a.track_order = a.track_order.push_back(t.id);
            armed = armed.insert(t.id);
        }
        arrangement.set(a);
        armed_tracks.set(armed);

        state->arrangement = arrangement;
        state->armed_tracks = armed_tracks;
        state->document_path = document_path;
        state->recording_settings = latency;
        state->regions_cursor = regions;
        state->context =
          playback::recorder_context{ [this](auto action) { last_dispatch(action); }, loop };
        audio::settings s;
        s.sample_rate = rate;
        s.buffer_size = block;
        s.in_channels = 2;
        playback::prepare(state, s);
        samples.assign(block, 0.25f);
    }

    // Receives every action the recorder dispatches and only counts it; DoNotOptimize keeps the
    // action itself from being optimised away.
    template<typename A>
    void last_dispatch(A const& action)
    {
        benchmark::DoNotOptimize(&action);
        ++dispatches;
    }

    // Plays the real-time side: one block into every ring.
    void push_block()
    {
        for (auto& ring : state->rings)
            ring.samples.push(samples.data(), samples.size());
    }

    void chunk()
    {
        // The chunk spans the block just pushed. With captured at 256, it carries the time 256 /
        // 48000 = 5.33 ms and the end frame 512, while begin stays at the take's first frame.
        auto const c = playback::recorded_chunk{
            1, static_cast<double>(captured) / rate, 2, block, true, begin, captured + block
        };
        captured += block;
        playback::take_chunk(state, comm.user(), c);
    }

    // A fresh take's buffers, so memory stays bounded.
    void restart()
    {
        state->channel_samples.assign(2, {});
        state->silence = {};
        // captured runs on across takes, so the new take begins at the current frame. At the first
        // restart 4096 chunks are done, the untimed one included, and begin becomes 1,048,576.
        begin = captured;
        state->track_regions.clear();
    }

    flux::manual_event_loop loop;
    audio::communicator comm;
    flux::state<model::arrangement, flux::automatic_tag> arrangement;
    flux::state<persist::set<model::track_id>, flux::automatic_tag> armed_tracks;
    flux::state<std::string, flux::automatic_tag> document_path;
    flux::state<model::recording_settings, flux::automatic_tag> latency;
    flux::state<persist::array<model::recording_region>> regions;
    std::shared_ptr<playback::recording_processor_state> state =
      std::make_shared<playback::recording_processor_state>();
    std::vector<float> samples;
    std::int64_t captured = 0;
    std::int64_t begin = 0;
    std::int64_t dispatches = 0;
};

void period_counter(benchmark::State& st)
{
    // The rate flag gives period * iterations / time, and kInvert turns it over, leaving the time
    // of one iteration as a share of the period: 53.3 us per chunk reads as 0.01.
    st.counters["of_period"] = benchmark::Counter(static_cast<double>(block) / rate,
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

void recorder_chunk(benchmark::State& st)
{
    recorder_setup s;
    s.push_block();
    // Done before the loop so that this first-chunk work is not timed.
    s.chunk(); // names the pairs
    auto n = 0;
    for (auto _ : st) {
        if (++n % chunks_per_take == 0) {
            st.PauseTiming();
            s.restart();
            st.ResumeTiming();
        }
        // The ring push is timed together with the chunk.
        s.push_block();
        s.chunk();
    }
    benchmark::DoNotOptimize(s.dispatches);
    period_counter(st);
}

void vector_append(benchmark::State& st)
{
    std::vector<float> samples(block, 0.25f);
    std::vector<float> left;
    std::vector<float> right;
    auto n = 0;
    for (auto _ : st) {
        // Emptied at the same interval as the recorder's take, off the clock, so neither vector
        // grows past 1,048,576 samples.
        if (++n % chunks_per_take == 0) {
            st.PauseTiming();
            left = {};
            right = {};
            st.ResumeTiming();
        }
        left.insert(left.end(), samples.begin(), samples.end());
        right.insert(right.end(), samples.begin(), samples.end());
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    period_counter(st);
}

BENCHMARK(recorder_chunk)->Apply(zan::bench::fastest_of_five)->Unit(benchmark::kMicrosecond);
BENCHMARK(vector_append)->Apply(zan::bench::fastest_of_five)->Unit(benchmark::kMicrosecond);

} // namespace
