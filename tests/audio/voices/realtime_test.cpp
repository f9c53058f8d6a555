/*
 * Runs a buffer_player on an engine with a device-thread backend and checks that repeated plays
 * and stops leave the real-time allocation total unchanged. The total is read after start-up and
 * one block, so only the previews are measured.
 */
#include "audio/processors/buffer_player.hpp"

#include "audio/engine.hpp"
#include "lib/flux/state.hpp"
#include "tests/audio/voices/voice_fixture.hpp"
#include "tests/support/rt_allocations_counting.hpp"
#include "tests/support/test_backend.hpp"

#include <gtest/gtest.h>

using namespace zan::audio;
using zan::test::rt_allocations;

TEST(voices_realtime, previews_neither_allocate_nor_free_on_the_real_time_thread)
{
    // Without active counting the totals would match whatever happened, and the test would prove
    // nothing.
    ASSERT_TRUE(rt_allocations::counting);
    zan::flux::state<settings, zan::flux::automatic_tag> config{ zan::test::engine_settings(44100,
                                                                                            128) };
    auto backend = zan::test::test_backend{ zan::test::test_backend::mode::device_thread };
    backend.keep_rendered = false;
    auto eng = engine{ backend, config, engine::log_error };
    auto player = processors::buffer_player{ eng };
    eng.start();
    eng.step(128);

    auto before = rt_allocations::total();
    for (int round = 0; round < 12; ++round) {
        // Fresh buffers that only the preview holds, so a voice hands back the
        // last reference to the one it played before.
        auto rate = round % 2 ? 48000 : 44100;
        auto b = zan::test::counting(3000, rate);
        // Rounds 2, 5, 8 and 11 stop; the others play.
        if (round % 3 == 2)
            player.stop();
        else
            player.play(stereo_buffer{ b, b }, 10, 2900);
        // Four blocks are 512 frames, far less than a stretch lasts, so the next request
        // interrupts a sounding voice.
        for (int i = 0; i < 4; ++i)
            eng.step(128);
    }
    EXPECT_EQ(rt_allocations::total(), before);
    eng.stop();
}
