#include "playback/arrangement_player.hpp"
#include "tests/playback/player_fixture.hpp"
#include "tests/support/rt_allocations.hpp"
#include "tests/support/sanitized.hpp"

#include <gtest/gtest.h>

namespace zan::playback {
namespace {

using test::player_model;
using test::track_id_of;
using zan::test::rt_allocations;

player_model edited(player_model m, int step)
{
    auto& p = m.params;
    switch (step) {
        case 5:
            m.arrangement.tracks = m.arrangement.tracks.update(track_id_of(1), [](model::track t) {
                t.gain *= 0.9f;
                t.name = t.name.str() + " again and again, long enough to live outside the string";
                t.audio_outputs = t.audio_outputs.size() == 2 ? model::channel_list{ 1, 1 }
                                                              : model::channel_list{ 0, 1 };
                return t;
            });
            break;
        case 8:
            p.mute = p.mute.insert(track_id_of(2));
            break;
        case 11:
            p.solo = p.solo.insert(track_id_of(1));
            break;
        case 14:
            p.mute = {};
            p.solo = {};
            break;
        case 17:
            p.premute = p.premute.insert(track_id_of(1));
            break;
        case 20:
            p.premute = {};
            break;
        case 23:
            m.cache.entries = m.cache.entries.erase(model::test::id<model::audio_file_id>(2));
            break;
        case 26:
            m.cache = test::cache_of({ { 1, test::ramp_audio(4 * test::rate, test::rate) },
                                       { 2, test::ramp_audio(4 * test::rate, test::rate) } });
            break;
        case 29:
            m.arrangement = test::with_track(m.arrangement, 3);
            break;
        case 32:
            m.arrangement = test::without_track(m.arrangement, 3);
            break;
    }
    return m;
}

TEST(player_realtime, track_changes_mute_solo_cache_changes_and_moves_allocate_nothing)
{
    ASSERT_TRUE(rt_allocations::counting);
    auto fx =
      test::player_fixture{ test::model_of(test::arrangement_with_tracks({ 1, 2 }), { 1, 2 }),
                            test::block_settings(),
                            zan::test::test_backend::mode::device_thread };
    fx.run(2);
    auto const before = rt_allocations::total();
    fx.player.play(false);
    // Every change comes once in each pass of forty blocks, the passes differ
    // only in where the playhead moves to: a sanitizer sees seven of the ten.
    for (int i = 0; i < zan::test::repeats(400, 280); ++i) {
        auto const step = i % 40;
        if (step == 2)
            fx.player.playhead.move(0.05 * (i / 40));
        else if (step == 35)
            fx.player.stop();
        else if (step == 37)
            fx.player.play(true);
        else if (step % 3 == 2)
            fx.change([step](player_model m) { return edited(std::move(m), step); });
        fx.cycle();
    }
    EXPECT_EQ(rt_allocations::total() - before, 0);
    // The device thread's requests reach the store when the machine lets them:
    // a slow one merges a pass's request with the next, so only their presence
    // is certain, not their number.
    EXPECT_GT(fx.count_of_rechoices(), 0u);
    EXPECT_GT(fx.player.meter(track_id_of(1))->first, 0.0f);
}

} // namespace
} // namespace zan::playback
