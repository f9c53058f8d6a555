/*
 * Drives an arrangement player through play, pause, stop, record and seek, and checks its status,
 * position and rechoice counts. A test builds a fixture from a model, calls the player, advances
 * it with run or cycle, and then reads the player's values, since most effects show only after
 * such a step. The fixture's counts keep growing during a test, so later figures include earlier
 * calls. The last test goes through the surface adapter and expects it to reflect the same player.
 */
#include "playback/arrangement_player.hpp"
#include "playback/player_surface_adapter.hpp"
#include "tests/playback/player_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace zan::playback {
namespace {

using test::player_fixture;
using test::player_model;

player_model one_track(bool dynamic)
{
    auto m = test::model_of(test::arrangement_with_tracks({ 1 }), { 1 });
    m.params.dynamic = dynamic;
    return m;
}

// Goes over the whole list, which no test empties, so the result is a running total. In both tests
// that use it the total equals the number of play calls, whether or not a call led to a rechoice:
// two plays with one rechoice give 2.
std::size_t gestures(player_fixture const& fx)
{
    return static_cast<std::size_t>(
      std::count_if(fx.timeline_actions.begin(), fx.timeline_actions.end(), [](auto const& a) {
          return std::holds_alternative<model::update_timeline_state_gesture_action>(a);
      }));
}

TEST(transport, play_while_paused_resumes_without_a_rechoice)
{
    auto fx = player_fixture{ one_track(true) };
    fx.player.play(false);
    fx.run(4);
    EXPECT_EQ(fx.count_of_rechoices(), 1u);
    fx.player.pause();
    fx.run(2);
    auto const held = fx.player.playhead.position.get();
    EXPECT_GT(held, 0.0);

    // Asks for a reset in dynamic playback, either of which leads to a rechoice elsewhere in these
    // tests. The pause outranks both, so nothing may be pending even before the next step.
    fx.player.play(true);
    EXPECT_EQ(fx.player.pending_rechoices.get(), 0);
    fx.run(4);
    EXPECT_EQ(fx.count_of_rechoices(), 1u);
    EXPECT_EQ(gestures(fx), 2u);
    EXPECT_TRUE(fx.player.is_playing.get());
    // Resumed where it was, not from the start time.
    EXPECT_NEAR(fx.player.playhead.position.get(), held + 3 * test::block_time, 1e-9);
}

TEST(transport, play_without_reset_rechooses_only_in_dynamic_playback)
{
    auto fx = player_fixture{ one_track(false) };
    fx.player.play(false);
    fx.run(4);
    EXPECT_EQ(fx.count_of_rechoices(), 0u);
    EXPECT_TRUE(fx.player.is_playing.get());

    // The player is still playing, so the reset argument alone brings on the rechoice although the
    // model is not dynamic.
    fx.player.play(true);
    fx.run(4);
    EXPECT_EQ(fx.count_of_rechoices(), 1u);

    // Switches the same player to dynamic, so the counts carry on: the rechoice of the reset plus
    // this one make 2, and the three play calls make 3 gestures.
    fx.change([](player_model m) {
        m.params.dynamic = true;
        return m;
    });
    fx.player.play(false);
    fx.run(4);
    EXPECT_EQ(fx.count_of_rechoices(), 2u);
    EXPECT_EQ(gestures(fx), 3u);
}

TEST(transport, the_timeline_is_out_of_date_until_the_store_took_the_rechoice)
{
    auto fx = player_fixture{ one_track(true) };
    // Taken once and read again after each stage, so the value must follow the player and not keep
    // what it was when asked for.
    auto const up_to_date = fx.player.timeline_not_temporarily_out_of_date();
    EXPECT_TRUE(up_to_date.get());
    fx.player.play(false);
    // Read straight after the call, with no step between: the request itself makes the timeline
    // out of date.
    EXPECT_FALSE(up_to_date.get());
    EXPECT_EQ(fx.player.pending_rechoices.get(), 1);

    // Without store steps the request waits.
    for (int k = 0; k < 4; ++k) {
        // An engine commit and one audio buffer for each round, done by hand because fx.run would
        // let the store take the request as well.
        fx.eng.commit();
        fx.backend.run(fx.config->buffer_size);
    }
    EXPECT_FALSE(up_to_date.get());
    EXPECT_EQ(fx.count_of_rechoices(), 0u);

    fx.run(2);
    EXPECT_EQ(fx.count_of_rechoices(), 1u);
    EXPECT_TRUE(up_to_date.get());
    EXPECT_EQ(fx.player.pending_rechoices.get(), 0);
}

TEST(transport, record_starts_playback_only_when_asked_and_stop_ends_the_recording)
{
    auto fx = player_fixture{ one_track(false) };
    // Recording without playback: the flag comes on while the transport stays still, and
    // stop_recording takes it off again.
    fx.player.record(false);
    fx.cycle();
    EXPECT_TRUE(fx.player.is_recording.get());
    EXPECT_FALSE(fx.player.is_playing.get());
    fx.player.stop_recording();
    fx.cycle();
    EXPECT_FALSE(fx.player.is_recording.get());

    fx.player.record(true);
    fx.cycle();
    EXPECT_TRUE(fx.player.is_recording.get());
    EXPECT_TRUE(fx.player.is_playing.get());

    // Stopping the transport has to clear the recording flag too, without a call to
    // stop_recording.
    fx.player.stop();
    fx.cycle();
    EXPECT_FALSE(fx.player.is_recording.get());
    EXPECT_EQ(fx.player.playhead.status.get(), play_status::stopped);
}

// Operations called in one GUI turn, before any engine commit shows their
// effect: each decides on what was asked last, not on what was committed.
struct one_turn_case
{
    char const* name;
    bool playing_before;
    std::function<void(arrangement_player&)> calls;
    play_status status;
    bool recording;
    // True when the expected position counts from 0 and not from where the playhead was. Rows that
    // end stopped without having played leave it false, as nothing moved.
    bool restarted;
};

TEST(transport, operations_in_one_turn_follow_the_last_request)
{
    // Each row ends with the call that must win. "pause then play" carries on from the old
    // position, whereas "stop then play" starts over, so a stop followed by a play in the same
    // turn still has to lose the position.
    auto const cases = std::vector<one_turn_case>{
        { "record then stop",
          false,
          [](arrangement_player& p) {
              p.record(false);
              p.stop();
          },
          play_status::stopped,
          false,
          false },
        { "record and play then stop",
          false,
          [](arrangement_player& p) {
              p.record(true);
              p.stop();
          },
          play_status::stopped,
          false,
          false },
        { "pause then play",
          true,
          [](arrangement_player& p) {
              p.pause();
              p.play(false);
          },
          play_status::playing,
          false,
          false },
        { "stop then play",
          true,
          [](arrangement_player& p) {
              p.stop();
              p.play(false);
          },
          play_status::playing,
          false,
          true },
        { "stop then record and play",
          true,
          [](arrangement_player& p) {
              p.stop();
              p.record(true);
          },
          play_status::playing,
          true,
          true },
    };
    for (auto const& c : cases) {
        auto fx = player_fixture{ one_track(false) };
        if (c.playing_before)
            fx.player.play(false);
        fx.run(8);
        // A reference to the live state, read again after the calls; the old position is therefore
        // copied out first.
        auto const& rt = *fx.player.playhead.state();
        auto const before = rt.position;
        c.calls(fx.player);
        fx.cycle();
        EXPECT_EQ(fx.player.playhead.status.get(), c.status) << c.name;
        EXPECT_EQ(fx.player.is_recording.get(), c.recording) << c.name;
        // The one block since the calls ran from where the playhead was, or
        // from the start time.
        auto const expected = (c.restarted ? 0.0 : before) +
                              (c.status == play_status::playing ? test::block_time : 0.0);
        // Three outcomes: a stopped row stays at the earlier position, "pause then play" is one
        // block past it, and the two stop-then-start rows are one block past 0.
        EXPECT_NEAR(rt.position, expected, 1e-9) << c.name;
        // A later play does not record what the turn left off.
        if (!c.recording) {
            // A recording request that was only hidden by the stop would surface once playback
            // starts, so the flag is read again after three more steps.
            fx.player.play(false);
            fx.run(3);
            EXPECT_FALSE(fx.player.is_recording.get()) << c.name;
        }
    }
}

struct seek_case
{
    double position;
    double prev;
    double next;
};

class transport_seek : public ::testing::TestWithParam<seek_case>
{};

// Items from 0 s to 2 s, 2 s to 4 s and 4 s to 6 s.
TEST_P(transport_seek, prev_and_next_give_item_starts_around_the_position)
{
    auto const& c = GetParam();
    auto m = player_model{};
    m.timeline = test::timeline_with(
      { test::item_of(1, 0, 2), test::item_of(2, 2, 4), test::item_of(3, 4, 6) }, {});
    // Places the playhead through the start time. Nothing plays, so the position can be compared
    // exactly.
    m.params.start_time = c.position;
    auto fx = player_fixture{ m };
    fx.run(2);
    EXPECT_EQ(fx.player.playhead.position.get(), c.position);
    // The result is the start of the item before the current one, not of the current one: 3.5 lies
    // in the second item and gives 0, not 2. A position on a border belongs to the later item, so
    // 4.0 gives 2. In the first item the answer stays 0.
    EXPECT_EQ(fx.player.prev(), c.prev);
    // Within the last item there is no later start, and the end of that item is given: 4.0 and 5.0
    // both lead to 6.0.
    EXPECT_EQ(fx.player.next(), c.next);
}

INSTANTIATE_TEST_SUITE_P(positions,
                         transport_seek,
                         ::testing::Values(seek_case{ 0.0, 0.0, 2.0 },
                                           seek_case{ 1.0, 0.0, 2.0 },
                                           seek_case{ 2.0, 0.0, 4.0 },
                                           seek_case{ 3.5, 0.0, 4.0 },
                                           seek_case{ 4.0, 2.0, 6.0 },
                                           seek_case{ 5.0, 2.0, 6.0 }));

TEST(transport, prev_and_next_are_zero_without_items)
{
    auto m = player_model{};
    // A position other than 0, so that the zeros below cannot be the position handed back.
    m.params.start_time = 3.0;
    auto fx = player_fixture{ m };
    fx.run(2);
    EXPECT_EQ(fx.player.prev(), 0.0);
    EXPECT_EQ(fx.player.next(), 0.0);
}

} // namespace
} // namespace zan::playback

namespace zan::playback {
namespace {

TEST(player_surface_adapter, the_remote_control_drives_and_reads_the_player)
{
    auto m = test::player_model{};
    m.arrangement = test::arrangement_with_tracks({ 1 });
    // The first item lasts only 0.02 s, so the few blocks played below are enough to reach the
    // second, index 1.
    m.timeline = test::timeline_with({ test::item_of(1, 0, 0.02), test::item_of(2, 0.02, 2) }, {});
    auto fx = test::player_fixture{ m };
    auto surface = player_surface_adapter{ fx.player };
    auto const playing = surface.playing();
    auto const index = surface.item_index();
    EXPECT_EQ(surface.timeline_state()->items.size(), 2u);
    EXPECT_EQ(surface.arrangement()->tracks.size(), 1u);

    surface.play(false);
    fx.run(4);
    EXPECT_TRUE(playing.get());
    EXPECT_EQ(index.get(), 1u);
    // The playhead is in the last item, so next is its end at 2 s and prev is the start of the
    // first item.
    EXPECT_EQ(surface.next(), 2.0);
    EXPECT_EQ(surface.prev(), 0.0);

    surface.move(1.0);
    fx.run(2);
    // The move does not interrupt playback: two steps later the position is one block past the
    // target.
    EXPECT_NEAR(surface.position().get(), 1.0 + test::block_time, 1e-9);
    surface.pause();
    fx.cycle();
    EXPECT_FALSE(playing.get());
    // Pause left the position alone; stop takes it back to 0.
    surface.stop();
    fx.run(2);
    EXPECT_EQ(surface.position().get(), 0.0);
}

} // namespace
} // namespace zan::playback
