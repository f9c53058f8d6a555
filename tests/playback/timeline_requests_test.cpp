/*
 * Runs a timeline walker block by block and checks what it asks of the timeline's store: more
 * items when the end comes near (expansion), and a further pass of choices when a dynamic loop
 * wraps (re-choice). The walker plays on from what it holds, while a request leaves through a
 * commit and its answer serves a later block. Tests therefore run several cycles before they count
 * requests, and clear `answer` to keep one pending.
 */
#include "playback/timeline_processor.hpp"

#include "model/timeline/expansion.hpp"
#include "tests/playback/timeline_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zan::playback {
namespace {

using test::block_time;
using test::id;
using test::rate;
using test::regions;
using test::timeline_of;

model::playback_params expanding_from(double t)
{
    auto p = model::playback_params{};
    p.start_time = t;
    p.expand = true;
    return p;
}

// The loop ends at loop_start + loop_duration: (2.495, 0.995, 1.505) starts 0.005 s before a wrap
// at 2.5 s. Expansion is off, so re-choices are the requests to expect.
model::playback_params dynamic_loop(double start_time, double loop_start, double loop_duration)
{
    auto p = model::playback_params{};
    p.start_time = start_time;
    p.expand = false;
    p.dynamic = true;
    p.loop_enabled = true;
    p.loop_start_time = loop_start;
    p.loop_duration = loop_duration;
    return p;
}

TEST(timeline_requests, expansion_looks_ahead_a_second_or_two_calls_of_the_backend)
{
    struct ahead_case
    {
        double start_time;
        audio::frames_t run;
        // End times asked for, in order; empty when the items already reach far enough.
        std::vector<double> expected;
    };
    // The timeline ends at 2 s; 2 x 32768 frames at 48 kHz are 1.3653 s.
    ahead_case const cases[] = {
        { 1.0, 512, { 2.0 } }, { 1.25, 512, { 2.25 } },
        { 0.999, 512, {} },    { 0.64, 32768, { 0.64 + 65536.0 / rate } },
        { 0.64, 512, {} },
    };
    // The look-ahead is the longer of one second and two backend calls. From 0.64 s it reaches
    // 1.64 s with calls of 512 frames, but 2.0053 s with calls of 32768, past the end. Reaching
    // the end exactly, as from 1.0 s, already counts; 1.999 s does not.
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start_time << " s, " << c.run.value << " frames");
        auto fx = test::walker_fixture{ timeline_of({ 2.0 }), expanding_from(c.start_time) };
        fx.head.play();
        fx.eng.commit();
        fx.backend.run(c.run);
        fx.eng.commit();
        EXPECT_EQ(fx.expansions(), c.expected);
    }
}

TEST(timeline_requests, one_expansion_travels_at_a_time_until_a_second_passes_unanswered)
{
    auto const doc = test::walker_fixture::endless_document();
    auto fx = test::walker_fixture{ model::initial_timeline(util::random_engine{}, doc.a, {}),
                                    expanding_from(0.0) };
    fx.answer = false;
    fx.head.play();
    // The first request leaves in the block at engine time 1 block; it is
    // given up in the first block at least a second later.
    for (int i = 0; i < 94; ++i)
        fx.cycle();
    // A second is 93.75 blocks of 512 frames, so the retry falls 94 blocks after the first
    // request, in the block at engine time 95 blocks.
    EXPECT_EQ(fx.expansions().size(), 1u);
    fx.cycle();
    fx.cycle();
    EXPECT_EQ(fx.expansions().size(), 2u);

    // Answered, the timeline grows and the next request waits for its need.
    fx.answer = true;
    for (int i = 0; i < 3; ++i)
        fx.cycle();
    ASSERT_GT(fx.store->items.size(), 0u);
    EXPECT_GE(fx.store->items.back().end, fx.head.state()->position);
}

TEST(timeline_requests, expansion_waits_while_stopped_done_or_held_by_a_loop)
{
    struct hold_case
    {
        std::string name;
        model::playback_params params;
        bool play;
        bool done;
        std::size_t expected;
    };
    // The loop starts at 0, so its duration is also its end time.
    auto loop_to = [](double end) {
        auto p = expanding_from(1.5);
        p.loop_enabled = true;
        p.loop_start_time = 0.0;
        p.loop_duration = end;
        return p;
    };
    // From 1.5 s the look-ahead passes the end at 2 s, so a row expecting 0 has something else
    // holding the request back. With a loop, the items need only reach its end: 2.0 s covers
    // 1.9995 s but not 2.001 s, so even a millisecond's gap is asked for.
    hold_case const cases[] = {
        { "stopped", expanding_from(1.5), false, false, 0 },
        { "playing", expanding_from(1.5), true, false, 1 },
        { "done", expanding_from(1.5), true, true, 0 },
        { "expansion off",
          test::walker_fixture::no_expansion(expanding_from(1.5)),
          true,
          false,
          0 },
        { "timeline reaches the loop end", loop_to(1.9995), true, false, 0 },
        { "timeline short of the loop end", loop_to(2.5), true, false, 1 },
        { "timeline ending a millisecond before the loop end",
          loop_to(2.0 + 0.001),
          true,
          false,
          1 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = timeline_of({ 2.0 });
        t.done = c.done;
        auto fx = test::walker_fixture{ t, c.params };
        fx.answer = false;
        if (c.play)
            fx.head.play();
        for (int i = 0; i < 3; ++i)
            fx.cycle();
        EXPECT_EQ(fx.expansions().size(), c.expected);
    }
}

TEST(timeline_requests, a_timeline_that_becomes_done_is_no_longer_expanded)
{
    auto fx = test::walker_fixture{ timeline_of({ 2.0 }), expanding_from(1.5) };
    auto t = timeline_of({ 2.0 });
    t.done = true;
    // The walker was built on an unfinished timeline and has to take up the changed flag.
    fx.set(t);
    fx.head.play();
    for (int i = 0; i < 3; ++i)
        fx.cycle();
    EXPECT_TRUE(fx.expansions().empty());

    t.done = false;
    fx.set(t);
    fx.cycle();
    fx.cycle();
    EXPECT_EQ(fx.expansions().size(), 1u);
}

TEST(timeline_requests, a_far_move_expands_one_horizon_at_a_time_and_never_ends_the_timeline)
{
    for (auto const target : { 3600.0, 1e9 }) {
        SCOPED_TRACE(target);
        auto const doc = test::walker_fixture::endless_document();
        auto fx = test::walker_fixture{ model::initial_timeline(util::random_engine{}, doc.a, {}),
                                        expanding_from(0.0) };
        fx.head.play();
        for (int i = 0; i < 3; ++i)
            fx.cycle();
        auto const first_end = fx.store->items.back().end;
        ASSERT_LT(first_end, 10.0);
        fx.head.move(target);
        auto far_requests = 0;
        for (int i = 0; i < 12; ++i) {
            auto const asked = fx.expansions().size();
            // The walker sees the store's new items from the next block on.
            auto const end = fx.store->items.back().end;
            fx.cycle();
            for (auto k = asked; k < fx.expansions().size(); ++k) {
                // A request names the last item's end plus one horizon, not the playhead's
                // position, so its size does not depend on how far the move went.
                EXPECT_NEAR(fx.expansions()[k], end + expansion_horizon, 1e-9);
                ++far_requests;
            }
        }
        EXPECT_GE(far_requests, 5);
        EXPECT_FALSE(fx.store->done);
        // Thirteen horizons for twelve cycles leave slack for an item running past the requested
        // time, yet the bound fails if one request spans the whole way to the target.
        EXPECT_LT(fx.store->items.back().end, first_end + 13 * expansion_horizon);
    }
}

TEST(timeline_requests, paused_playback_still_expands)
{
    auto fx = test::walker_fixture{ timeline_of({ 2.0 }), expanding_from(0.5) };
    fx.head.play();
    fx.cycle();
    fx.head.pause();
    fx.cycle();
    EXPECT_TRUE(fx.expansions().empty());
    fx.head.move(1.5);
    fx.cycle();
    fx.cycle();
    // The paused playhead stays on 1.5 s, so the request is exactly one second later. From 0.5 s
    // the look-ahead had ended near 1.5 s, short of the items' end.
    EXPECT_EQ(fx.expansions(), (std::vector<double>{ 2.5 }));
}

TEST(timeline_requests, a_dynamic_wrap_plays_the_next_pass_and_rechooses_once)
{
    auto const initial = timeline_of({ 1.0, 2.0, 3.0 });
    auto fx = test::walker_fixture{ initial, dynamic_loop(2.495, 0.995, 1.505) };
    fx.head.play();
    // Of the 512 frames, 240 play 2.495 to 2.5 s, 240 play 0.995 to 1.0 s after the wrap, and the
    // last 32 begin item 1. Sets 100 to 102 are the current pass of items 0 to 2; 200 and 201 are
    // the next pass of items 0 and 1.
    auto const steps = fx.next_block();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].step, (playhead_step_t{ 0, 240, 2.495, 2.5, step_kind::started }));
    EXPECT_EQ(steps[0].choice.regions, regions(102));
    EXPECT_EQ(steps[1].step, (playhead_step_t{ 240, 240, 0.995, 1.0, step_kind::looped }));
    EXPECT_EQ(steps[1].choice.regions, regions(200));
    EXPECT_EQ(steps[2].step.kind, step_kind::looped);
    EXPECT_EQ(steps[2].index, 1u);
    EXPECT_EQ(steps[2].choice.regions, regions(201));
    EXPECT_EQ(fx.walker.state()->curr, initial.next);

    // The wrap crossed an item boundary, yet one re-choice went out, and the
    // store's current pass is what plays: no break follows.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fx.next_block()[0].step.kind, step_kind::continued);
    EXPECT_EQ(fx.rechoices(), 1u);
    EXPECT_EQ(fx.store->curr, initial.next);
    EXPECT_EQ(fx.walker.state()->curr, initial.next);
}

TEST(timeline_requests, without_dynamic_mode_a_wrap_keeps_the_choices_and_asks_nothing)
{
    auto const initial = timeline_of({ 1.0, 2.0, 3.0 });
    auto params = dynamic_loop(2.495, 0.995, 1.505);
    params.dynamic = false;
    auto fx = test::walker_fixture{ initial, params };
    fx.head.play();
    auto const steps = fx.next_block();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[1].step.kind, step_kind::looped);
    // The same wrap as in the dynamic case, but items 0 and 1 keep their current sets instead of
    // taking 200 and 201.
    EXPECT_EQ(steps[1].choice.regions, regions(100));
    EXPECT_EQ(steps[2].choice.regions, regions(101));
    fx.next_block();
    EXPECT_EQ(fx.rechoices(), 0u);
    EXPECT_EQ(fx.walker.state()->curr, initial.curr);
}

TEST(timeline_requests, wraps_before_the_answer_send_no_second_rechoice)
{
    // A loop of 240 frames wraps twice in every block.
    auto fx = test::walker_fixture{ timeline_of({ 1.0 }), dynamic_loop(0.5, 0.5, 0.005) };
    fx.answer = false;
    fx.head.play();
    for (int i = 0; i < 5; ++i)
        fx.cycle();
    EXPECT_EQ(fx.rechoices(), 1u);

    // A rechoose() meanwhile is answered with the pending re-choice.
    auto done = fx.walker.rechoose();
    fx.cycle();
    fx.cycle();
    EXPECT_EQ(fx.rechoices(), 1u);
    EXPECT_FALSE(done.ready());
    fx.answer = true;
    fx.cycle();
    EXPECT_TRUE(done.ready());
    // The store has moved on by one pass, although both a wrap and the caller asked for it.
    EXPECT_EQ(fx.store->curr, timeline_of({ 1.0 }).next);

    // Answered, the next wrap may ask again.
    fx.cycle();
    fx.cycle();
    EXPECT_EQ(fx.rechoices(), 2u);
}

TEST(timeline_requests, an_unanswered_rechoice_is_given_up_after_a_second)
{
    // A loop of 0.1 s wraps about every tenth block.
    auto fx = test::walker_fixture{ timeline_of({ 1.0 }), dynamic_loop(0.5, 0.5, 0.1) };
    fx.answer = false;
    fx.head.play();
    for (int i = 0; i < 90; ++i)
        fx.cycle();
    // The first wrap comes after 4800 frames, about 9.4 blocks. Ninety blocks are 0.96 s, less
    // than a second after it; 120 are 1.28 s, enough for the give-up near 1.1 s and a wrap after
    // it, but not for a second give-up.
    EXPECT_EQ(fx.rechoices(), 1u);
    for (int i = 0; i < 30; ++i)
        fx.cycle();
    EXPECT_EQ(fx.rechoices(), 2u);
}

TEST(timeline_requests, rechoose_plays_the_next_pass_at_once_without_a_break)
{
    auto const initial = timeline_of({ 10.0, 20.0 });
    // The loop ends at 15 s, far from the start at 5 s, so no wrap can cause the re-choice.
    auto fx = test::walker_fixture{ initial, dynamic_loop(5.0, 0.0, 15.0) };
    fx.head.play();
    fx.next_block();
    auto done = fx.walker.rechoose();
    auto steps = fx.next_block();
    EXPECT_EQ(steps[0].step.kind, step_kind::continued);
    // The walker takes the next pass in the block after the call, while the future still waits for
    // the store.
    EXPECT_EQ(steps[0].choice.regions, regions(200));
    EXPECT_FALSE(done.ready());

    // The request reaches the store at the next commit; the future resolves
    // with its step.
    fx.eng.commit();
    EXPECT_FALSE(done.ready());
    fx.store.step();
    EXPECT_TRUE(done.ready());
    EXPECT_EQ(fx.store->curr, initial.next);
    fx.backend.run(512);
    for (int i = 0; i < 2; ++i) {
        steps = fx.next_block();
        EXPECT_EQ(steps[0].step.kind, step_kind::continued);
        // Still 200: the store's answer matches what already plays and does not advance the walker
        // again.
        EXPECT_EQ(steps[0].choice.regions, regions(200));
    }
    EXPECT_EQ(fx.rechoices(), 1u);
}

} // namespace
} // namespace zan::playback
