/*
 * Drives a playhead block by block through a test engine and checks the stretches it hands to its
 * followers: frame offset, frame count, start and end time, and the kind of step. The tests change
 * the params or call the playhead's controls on the user side, run a block, and compare what the
 * followers recorded with the expected steps. The audio side keeps its own position, which reaches
 * the user side at the engine's commit. Loops, non-finite input and a lost device are covered as
 * well.
 */
#include "playback/playhead_processor.hpp"

#include "tests/model/timeline/timeline_fixture.hpp"
#include "tests/playback/playback_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zan::playback {
namespace {

using test::block;
using test::block_time;
using test::rate;
using steps = std::vector<playhead_step_t>;

constexpr auto nan = std::numeric_limits<double>::quiet_NaN();

model::playback_params start_at(double t)
{
    auto p = model::playback_params{};
    p.start_time = t;
    return p;
}

model::playback_params looped(double start_time, double loop_start, double loop_duration)
{
    auto p = start_at(start_time);
    p.loop_enabled = true;
    p.loop_start_time = loop_start;
    p.loop_duration = loop_duration;
    return p;
}

// One playhead with a follower registered before it and one after it.
struct playhead_fixture : test::engine_fixture
{
    explicit playhead_fixture(model::playback_params p = {})
      : params{ std::move(p) }
    {
        // The playhead is built after this follower, so its state can be handed over only here,
        // once all members exist.
        before.state()->playhead = head.state();
        start();
    }

    steps next_block()
    {
        run_block();
        EXPECT_EQ(before.last(), after.last()) << "followers disagree";
        return after.last();
    }

    // Where the next block will start, on the audio side; head.position can lag behind it until a
    // commit.
    double rt_position() const { return head.state()->position; }

    flux::state<model::playback_params, flux::automatic_tag> params;
    // Registered ahead of the playhead, which it is given before the start.
    test::playhead_follower before{ eng };
    // Members are built in the order they are declared, and that is also the order of
    // registration, so moving these lines changes what the fixture tests.
    playhead_processor head{ eng, params };
    test::playhead_follower after{ eng, head };
};

TEST(playhead, stopped_or_paused_blocks_are_idle_and_keep_the_position)
{
    auto fx = playhead_fixture{ start_at(1.5) };
    EXPECT_EQ(fx.next_block(), (steps{ { 0, block, 1.5, 1.5, step_kind::idle } }));
    EXPECT_EQ(fx.next_block(), (steps{ { 0, block, 1.5, 1.5, step_kind::idle } }));

    fx.head.play();
    fx.next_block();
    fx.head.pause();
    auto const p = 1.5 + block_time;
    EXPECT_EQ(fx.next_block(), (steps{ { 0, block, p, p, step_kind::idle } }));
    EXPECT_EQ(fx.next_block(), (steps{ { 0, block, p, p, step_kind::idle } }));
    EXPECT_EQ(fx.rt_position(), p);
}

TEST(playhead, play_starts_at_the_start_time_and_resume_where_it_paused)
{
    auto fx = playhead_fixture{ start_at(2.0) };
    fx.head.play();
    EXPECT_EQ(fx.next_block(), (steps{ { 0, block, 2.0, 2.0 + block_time, step_kind::started } }));
    auto const p1 = 2.0 + block_time;
    // Added up one block at a time, because the comparison of times is exact and a sum of doubles
    // can depend on how it is added.
    auto const p = p1 + block_time;
    EXPECT_EQ(fx.next_block(), (steps{ { 0, block, p1, p, step_kind::continued } }));
    fx.head.pause();
    fx.next_block();
    fx.next_block();
    fx.head.resume();
    EXPECT_EQ(fx.next_block(), (steps{ { 0, block, p, p + block_time, step_kind::started } }));

    // Play from anywhere goes back to the start time.
    fx.head.play();
    EXPECT_EQ(fx.next_block(), (steps{ { 0, block, 2.0, 2.0 + block_time, step_kind::jumped } }));
    fx.head.stop();
    EXPECT_EQ(fx.next_block(), (steps{ { 0, block, 2.0, 2.0, step_kind::idle } }));
}

TEST(playhead, a_move_or_a_new_start_time_jumps_while_playing)
{
    auto fx = playhead_fixture{ start_at(0.0) };
    fx.head.play();
    fx.next_block();
    fx.head.move(7.25);
    EXPECT_EQ(fx.next_block(), (steps{ { 0, block, 7.25, 7.25 + block_time, step_kind::jumped } }));
    EXPECT_EQ(fx.next_block()[0].kind, step_kind::continued);

    fx.params.set(start_at(3.5));
    EXPECT_EQ(fx.next_block(), (steps{ { 0, block, 3.5, 3.5 + block_time, step_kind::jumped } }));

    // Before the start is the start.
    for (double before : { -1.0, -1e300 }) {
        // Finite times below zero are taken as 0, unlike infinite ones, which leave the position
        // as it was.
        fx.head.move(before);
        EXPECT_EQ(fx.next_block(), (steps{ { 0, block, 0.0, block_time, step_kind::jumped } }));
    }

    // While stopped the position follows the start time.
    fx.head.stop();
    fx.next_block();
    fx.params.set(start_at(4.0));
    EXPECT_EQ(fx.next_block(), (steps{ { 0, block, 4.0, 4.0, step_kind::idle } }));
}

TEST(playhead, status_and_position_reach_the_user_side_at_commit)
{
    auto fx = playhead_fixture{ start_at(1.0) };
    auto seen = std::vector<std::string>{};
    fx.head.status.watch([&] { seen.push_back("status"); });
    fx.head.position.watch([&] { seen.push_back("position"); });
    fx.head.play();
    // Both wait for the engine's commit, where the status is taken in first.
    EXPECT_EQ(fx.head.status.get(), play_status::stopped);
    fx.next_block();
    EXPECT_EQ(fx.head.status.get(), play_status::playing);
    EXPECT_EQ(fx.head.position.get(), 1.0);
    EXPECT_EQ(seen, (std::vector<std::string>{ "status" }));

    fx.eng.commit();
    EXPECT_EQ(fx.head.position.get(), 1.0 + block_time);
    // A commit with no new block before it brings nothing new, so the position watcher must not be
    // called a second time.
    fx.eng.commit();
    EXPECT_EQ(seen, (std::vector<std::string>{ "status", "position" }));
}

// One loop setting with the steps expected from the last block run and the audio-side position
// after it.
struct loop_case
{
    std::string name;
    model::playback_params params;
    steps expected;
    double next_position;
};

TEST(playhead, a_block_crossing_the_loop_end_wraps_to_the_loop_start)
{
    // At 48000 frames per second a block is 512 frames. In the first case the loop ends at 1.0 +
    // 2.0 = 3.0, which is 0.01 s or 480 frames from 2.99, and the other 32 frames play from 1.0.
    // In the second, 0.004 s is 192 frames, so the block splits into 192, 192 and 128. A start at
    // or past the end gives no empty first step: the whole block is reported as looped. A start
    // before the loop plays on towards it without a jump.
    auto const r = static_cast<double>(rate);
    loop_case const cases[] = {
        { "wrap inside the block",
          looped(2.99, 1.0, 2.0),
          { { 0, 480, 2.99, 3.0, step_kind::started },
            { 480, 32, 1.0, 1.0 + 32 / r, step_kind::looped } },
          1.0 + 32 / r },
        { "loop shorter than the block",
          looped(0.0, 0.0, 0.004),
          { { 0, 192, 0.0, 0.004, step_kind::started },
            { 192, 192, 0.0, 0.004, step_kind::looped },
            { 384, 128, 0.0, 128 / r, step_kind::looped } },
          128 / r },
        { "at the loop end",
          looped(3.0, 1.0, 2.0),
          { { 0, block, 1.0, 1.0 + block_time, step_kind::looped } },
          1.0 + block_time },
        { "past the loop end",
          looped(9.0, 1.0, 2.0),
          { { 0, block, 1.0, 1.0 + block_time, step_kind::looped } },
          1.0 + block_time },
        { "before the loop start",
          looped(0.5, 1.0, 2.0),
          { { 0, block, 0.5, 0.5 + block_time, step_kind::started } },
          0.5 + block_time },
        { "a start time that is not a number is not taken",
          looped(nan, 1.0, 2.0),
          { { 0, block, 0.0, block_time, step_kind::started } },
          block_time },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto fx = playhead_fixture{ c.params };
        fx.head.play();
        EXPECT_EQ(fx.next_block(), c.expected);
        EXPECT_EQ(fx.rt_position(), c.next_position);
    }
}

TEST(playhead, a_loop_that_cannot_advance_gives_no_stretch_and_keeps_the_position)
{
    // 1.9 / rate is just under two frames. 5e-5 s is 2.4 frames, long enough by itself, but near
    // 1e12 neighbouring doubles are about 1.2e-4 apart, so start plus duration rounds back to the
    // start and the pass would have no length.
    loop_case const cases[] = {
        { "shorter than two frames", looped(1.0, 1.0, 1.9 / rate), {}, 1.0 },
        { "pass lost in rounding", looped(1e12, 1e12, 5e-5), {}, 1e12 },
        { "start not a number", looped(1.0, nan, 2.0), {}, 1.0 },
        { "duration not a number", looped(1.0, 0.5, nan), {}, 1.0 },
        { "infinite duration", looped(1.0, 0.5, std::numeric_limits<double>::infinity()), {}, 1.0 },
        { "infinite start", looped(1.0, -std::numeric_limits<double>::infinity(), 2.0), {}, 1.0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto fx = playhead_fixture{ c.params };
        fx.head.play();
        // A pass of no length could wrap without end inside one block, so it matters that these
        // blocks return at all. The second one shows that the position is kept from block to
        // block.
        model::test::finishes([&] {
            fx.run_block();
            fx.run_block();
            return 0;
        });
        EXPECT_EQ(fx.after.last(), c.expected);
        EXPECT_EQ(fx.rt_position(), c.next_position);
        auto called = false;
        auto const ctx = audio::context{ audio::communicator::rt_context{}, rate, 2, block };
        EXPECT_FALSE(step(*fx.head.state(), ctx, [&](playhead_step_t) { return called = true; }));
        EXPECT_FALSE(called);
    }
}

TEST(playhead, non_finite_moves_start_times_and_loop_starts_are_ignored)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    struct hostile_case
    {
        std::string name;
        std::function<void(playhead_fixture&)> input;
        steps expected; // the block after the input, played from 1.0 + one block
    };
    auto const p = 1.0 + block_time;
    auto const on = steps{ { 0, block, p, p + block_time, step_kind::continued } };
    auto const set = [](model::playback_params params) {
        return [params](playhead_fixture& fx) { fx.params.set(params); };
    };
    auto const moved = [](double t) { return [t](playhead_fixture& fx) { fx.head.move(t); }; };
    // The cases with a bad loop start keep start_time at 1.0, so only the loop changes. With the
    // loop from 4.0 to 5.0 the position, about 1.01, lies outside and moves to 4.0 although the
    // start time is refused.
    hostile_case const cases[] = {
        { "move to NaN", moved(nan), on },
        { "move to +inf", moved(inf), on },
        { "move to -inf", moved(-inf), on },
        { "start time NaN", set(start_at(nan)), on },
        { "start time +inf", set(start_at(inf)), on },
        // The loop cannot play, so nothing sounds, but the position stays.
        { "loop start -inf", set(looped(1.0, -inf, 2.0)), {} },
        { "loop start NaN", set(looped(1.0, nan, 2.0)), {} },
        // A start time that cannot be taken leaves the loop rule in force.
        { "start time NaN with a loop",
          set(looped(nan, 4.0, 1.0)),
          { { 0, block, 4.0, 4.0 + block_time, step_kind::jumped } } },
        { "play from a NaN start time",
          [](playhead_fixture& fx) {
              // Play has no usable start time to go back to, so the position is kept and the step
              // is continued, not jumped.
              fx.params.set(start_at(nan));
              fx.head.play();
          },
          { { 0, block, p, p + block_time, step_kind::continued } } },
        { "stop at a NaN start time",
          [](playhead_fixture& fx) {
              fx.params.set(start_at(nan));
              fx.head.stop();
          },
          { { 0, block, p, p, step_kind::idle } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto fx = playhead_fixture{ start_at(1.0) };
        fx.head.play();
        fx.next_block();
        c.input(fx);
        EXPECT_EQ(fx.next_block(), c.expected);
        EXPECT_TRUE(std::isfinite(fx.rt_position()));
        fx.eng.commit();
        EXPECT_TRUE(std::isfinite(fx.head.position.get()));
    }
    // Nor does a playhead made with a NaN start time take it.
    auto fx = playhead_fixture{ start_at(nan) };
    EXPECT_EQ(fx.next_block(), (steps{ { 0, block, 0.0, 0.0, step_kind::idle } }));
}

TEST(playhead, step_returns_the_or_of_the_callbacks)
{
    auto fx = playhead_fixture{ looped(0.0, 0.0, 0.004) };
    fx.head.play();
    fx.run_block();
    auto const ctx = audio::context{ audio::communicator::rt_context{}, rate, 2, block };
    auto n = 0;
    // From 128/48000 s: 64, 192, 192 and 64 frames; only the second answers true.
    EXPECT_TRUE(step(*fx.head.state(), ctx, [&](playhead_step_t) { return ++n == 2; }));
    // All four calls happen: a true answer does not end the walk, and the false ones after it do
    // not undo it.
    EXPECT_EQ(n, 4);
    EXPECT_FALSE(step(*fx.head.state(), ctx, [](playhead_step_t) { return false; }));
}

TEST(playhead, enabling_a_loop_moves_only_a_position_outside_it)
{
    auto fx = playhead_fixture{ start_at(2.0) };
    fx.head.play();
    fx.next_block();
    // The start time stays 2.0, so it is the loop that moves the position, which is just past 2.0
    // and so before 5.0. A loop that is already set when playback starts leaves such a position
    // alone, as the case "before the loop start" shows.
    fx.params.set(looped(2.0, 5.0, 2.0));
    EXPECT_EQ(fx.next_block(), (steps{ { 0, block, 5.0, 5.0 + block_time, step_kind::jumped } }));

    // Exactly at the loop end the position stays and wraps in the block.
    fx.params.set(start_at(2.0));
    fx.head.move(3.0);
    // No block runs between these changes. The step kind tells the two outcomes apart: looped
    // means that the position stayed at 3.0 and wrapped, jumped would mean that it was moved.
    fx.params.set(looped(2.0, 1.0, 2.0));
    EXPECT_EQ(fx.next_block(), (steps{ { 0, block, 1.0, 1.0 + block_time, step_kind::looped } }));
}

TEST(playhead, a_new_start_time_wins_over_a_loop_changed_with_it)
{
    auto fx = playhead_fixture{ start_at(0.0) };
    fx.head.play();
    fx.next_block();
    // The position 0.5 lies before the loop, so the loop rule alone would move it to 1.0.
    fx.params.set(looped(0.5, 1.0, 2.0));
    EXPECT_EQ(fx.next_block(), (steps{ { 0, block, 0.5, 0.5 + block_time, step_kind::jumped } }));
}

TEST(playhead, every_follower_gets_the_same_stretches_whatever_its_place)
{
    // This loop is 1440 frames long and first wraps in the third block. The move at i = 3 and the
    // loop of 240 frames from i = 5 on add a jump and several wraps in one block, where followers
    // could come to differ.
    auto fx = playhead_fixture{ looped(0.0, 0.0, 0.03) };
    fx.head.play();
    for (int i = 0; i < 8; ++i) {
        if (i == 3)
            fx.head.move(0.02);
        if (i == 5)
            fx.params.set(looped(0.0, 0.01, 0.005));
        fx.next_block();
    }
    EXPECT_EQ(fx.before.state()->blocks, fx.after.state()->blocks);
}

// A started engine whose stream is gone moves no playhead: play and resume
// say why (once per ask) instead of claiming to play, and a stream lost while
// playing leaves the playhead paused where it stood.
TEST(playhead, without_a_stream_nothing_claims_to_play_and_play_says_why)
{
    std::vector<std::pair<audio::error_type, std::string>> told;
    flux::state<audio::settings, flux::automatic_tag> config{ test::block_settings() };
    zan::test::test_backend backend;
    audio::engine eng{ backend, config, [&](audio::error_type type, std::string const& text) {
                          told.emplace_back(type, text);
                      } };
    flux::state<model::playback_params, flux::automatic_tag> params;
    playhead_processor head{ eng, params };

    // Before the engine starts (an offline render) play is taken as asked.
    head.play();
    // Read with latest, not get, because no commit has run yet to bring the status over.
    EXPECT_EQ(head.status.latest(), play_status::playing);
    eng.start();
    backend.run(block);
    eng.commit();
    backend.run(block);
    ASSERT_GT(head.position.get(), 0.0);

    backend.lose_device();
    eng.commit();
    EXPECT_EQ(head.status.get(), play_status::paused);
    // Read after the commit that takes in the loss, as the position changes on this side only at a
    // commit.
    auto const held = head.position.get();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(
      told[0],
      (std::pair{ audio::error_type::system, std::string{ "audio device stopped unexpectedly" } }));

    // Each ask adds one report to the one from the loss, which makes three, and the commit after
    // it must not turn the ask into playing.
    for (auto const ask : { &playhead_processor::play, &playhead_processor::resume }) {
        (head.*ask)();
        eng.commit();
        EXPECT_EQ(head.status.get(), play_status::paused);
        EXPECT_EQ(
          told.back(),
          (std::pair{ audio::error_type::config,
                      std::string{
                        "The audio device stopped, so nothing can play until it opens again." } }));
    }
    EXPECT_EQ(told.size(), 3u);
    EXPECT_EQ(head.position.get(), held);
    head.stop();
    eng.commit();
    EXPECT_EQ(head.status.get(), play_status::stopped);
}

} // namespace
} // namespace zan::playback
