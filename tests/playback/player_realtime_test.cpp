#include "playback/arrangement_player.hpp"
#include "tests/playback/player_fixture.hpp"
#include "tests/support/held_async_thread.hpp"
#include "tests/support/rt_allocations.hpp"
#include "tests/support/sanitized.hpp"
#include "tests/support/wait_limit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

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

// What the device thread did in one kind of phase, over every round.
struct phase_count
{
    char const* name;
    std::int64_t allocations = 0;
    std::int64_t frees = 0;
    std::int64_t locks = 0;
};

template<typename Phase>
void count(phase_count& c, Phase&& phase)
{
    auto const allocations = rt_allocations::allocations.load();
    auto const frees = rt_allocations::frees.load();
    auto const locks = rt_allocations::locks.load();
    phase();
    c.allocations += rt_allocations::allocations.load() - allocations;
    c.frees += rt_allocations::frees.load() - frees;
    c.locks += rt_allocations::locks.load() - locks;
}

player_model with_track_3(player_model m)
{
    m.arrangement = test::with_track(m.arrangement, 3);
    return m;
}

player_model without_track_3(player_model m)
{
    m.arrangement = test::without_track(m.arrangement, 3);
    return m;
}

// Audio at 44.1 kHz on a 48 kHz device: the tracks play the converted cache.
// A fresh draw, a track that comes and goes while it sounds: what the device
// thread lets go (the replaced lists, the removed track's states, the
// re-choice's promise) must reach another thread to be freed, also when the
// async thread does not get to run for a while. The phases repeat, as what
// goes wrong depends on when the async thread runs.
TEST(player_realtime, tracks_coming_and_going_under_a_fresh_draw_of_converted_audio_free_nothing)
{
    ASSERT_TRUE(rt_allocations::counting);
    constexpr int file_rate = 44100;
    for (bool const held_up : { false, true }) {
        SCOPED_TRACE(held_up ? "async thread held up" : "async thread running");
        auto initial =
          without_track_3(test::model_of(test::arrangement_with_tracks({ 1, 2, 3 }), {}));
        initial.cache = test::cache_of({ { 1, test::ramp_audio(4 * file_rate, file_rate) },
                                         { 2, test::ramp_audio(4 * file_rate, file_rate) },
                                         { 3, test::ramp_audio(4 * file_rate, file_rate) } });
        auto fx = test::player_fixture{ std::move(initial),
                                        test::block_settings(),
                                        zan::test::test_backend::mode::device_thread };
        // Converted once the engine runs at its rate.
        fx.run(1);
        fx.player.converted.wait();
        fx.run(2);
        std::optional<zan::test::held_async_thread> held;
        if (held_up)
            held.emplace(fx.eng);

        auto added = phase_count{ "play with a fresh draw, then a track added" };
        auto removed = phase_count{ "a sounding track removed" };
        auto stopped = phase_count{ "stopped" };
        auto loudest_added = 0.0f;
        for (int round = 0; round < 100; ++round) {
            count(added, [&] {
                fx.player.play(true);
                fx.run(2);
                fx.change(with_track_3);
                fx.run(4);
            });
            loudest_added = std::max(loudest_added, fx.player.meter(track_id_of(3))->first);
            count(removed, [&] {
                fx.change(without_track_3);
                fx.run(4);
            });
            count(stopped, [&] {
                fx.player.stop();
                fx.run(2);
            });
        }
        held.reset();

        for (auto const& c : { added, removed, stopped })
            EXPECT_EQ(c.allocations + c.frees + c.locks, 0)
              << c.name << ": " << c.allocations << " allocations, " << c.frees << " frees, "
              << c.locks << " locks";
        EXPECT_GT(loudest_added, 0.0f) << "the added track sounded";
        // Every fresh draw reached the store and came back.
        auto const deadline = std::chrono::steady_clock::now() + zan::test::wait_limit;
        auto const answered = fx.player.timeline_not_temporarily_out_of_date();
        while (!answered.get() && std::chrono::steady_clock::now() < deadline)
            fx.cycle();
        EXPECT_TRUE(answered.get()) << "a fresh draw went unanswered";
    }
}

} // namespace
} // namespace zan::playback
