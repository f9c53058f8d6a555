// Cost of 64 followers (the track processors) walking one 256-frame block of a
// 1,000-item timeline, continuing and after a jump, against 64 calls of the
// same callback over a precomputed list of the block's stretches. The block
// period at 48 kHz is 5.33 ms; the goal is a walk under 0.5 % of it.
#include "bench/support/file_scope.hpp"
#include "playback/playhead_processor.hpp"
#include "playback/timeline_processor.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan;

constexpr int followers = 64;
constexpr int rate = 48000;
constexpr audio::frames_t block = 256;
constexpr std::size_t item_count = 1000;

struct setup
{
    explicit setup(bool jumped)
    {
        head->status = playback::play_status::playing;
        head->last_status = playback::play_status::playing;
        head->position = 500.3;
        head->last_position = jumped ? 0.0 : head->position;
        head->params.loop_enabled = false;

        auto items = model::timeline_items{};
        auto choices = model::timeline_choices{};
        for (std::size_t k = 0; k < item_count; ++k) {
            auto item = model::timeline_item{};
            item.start = static_cast<double>(k);
            item.end = static_cast<double>(k + 1);
            item.duration = 2.0;
            items = items.push_back(item);
            choices = choices.push_back(model::timeline_choice{});
        }
        walker = std::make_shared<playback::timeline_processor_state>(
          flux::context<model::timeline_state_action>{}, head, items, choices, choices, false);
        walker->index = 500;
    }

    std::shared_ptr<playback::playhead_processor_state> head =
      std::make_shared<playback::playhead_processor_state>();
    std::shared_ptr<playback::timeline_processor_state> walker;
    audio::context ctx{ audio::communicator::rt_context{}, rate, 2, block };
};

// What a follower does with a stretch, kept trivial so the walk is measured.
struct follower
{
    std::int64_t frames = 0;
    bool operator()(playback::timeline_step_t const& t)
    {
        frames += t.playhead_step.frames + static_cast<std::int64_t>(t.index);
        return false;
    }
};

void walk(benchmark::State& st)
{
    auto s = setup{ st.range(0) != 0 };
    follower f;
    auto callback = [&f](playback::timeline_step_t t) { return f(t); };
    for (auto _ : st) {
        for (int i = 0; i < followers; ++i)
            playback::step(*s.walker, s.ctx, callback);
        benchmark::DoNotOptimize(f.frames);
    }
    // CPU time of the 64 walks over the block period.
    st.counters["of_period"] = benchmark::Counter(static_cast<double>(block.value) / rate,
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

void precomputed(benchmark::State& st)
{
    auto s = setup{ st.range(0) != 0 };
    auto steps = std::vector<playback::timeline_step_t>{};
    playback::step(*s.walker, s.ctx, [&](playback::timeline_step_t t) {
        steps.push_back(t);
        return false;
    });
    follower f;
    auto callback = [&f](playback::timeline_step_t t) { return f(t); };
    util::function_ref<bool(playback::timeline_step_t)> ref = callback;
    for (auto _ : st) {
        for (int i = 0; i < followers; ++i)
            for (auto const& t : steps)
                ref(t);
        benchmark::DoNotOptimize(f.frames);
    }
}

// Argument: 0 continued, 1 after a jump.
BENCHMARK(walk)->Arg(0)->Arg(1);
BENCHMARK(precomputed)->Arg(0)->Arg(1);

} // namespace
