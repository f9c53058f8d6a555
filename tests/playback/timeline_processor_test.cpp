/*
 * Checks how the timeline walker lays the playhead's stretches over timeline items: it cuts them
 * at item ends, attaches the item, its current choice and an index, and marks a jump when what is
 * under the playhead changes. The fixture's next_block commits the engine, steps the store and
 * runs one block, then returns what the follower behind the walker recorded. The walker's own
 * index is read only after a further commit, since next_block commits before its block runs. Edits
 * go in through set, which replaces the whole timeline state ahead of the next block.
 */
#include "playback/timeline_processor.hpp"

#include "tests/playback/timeline_fixture.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zan::playback {
namespace {

using test::block;
using test::block_time;
using test::id;
using test::rate;
using test::regions;
using test::timeline_of;

// Expansion is off unless asked for, because the fixture's document goes on for ever and could add
// sections to the hand-built items.
model::playback_params playing_from(double t, bool expand = false)
{
    auto p = model::playback_params{};
    p.start_time = t;
    p.expand = expand;
    return p;
}

// The timeline with its first item re-timed: an edit under a playhead in it.
model::timeline_state with_first_item_at_90_bpm(std::vector<double> const& ends)
{
    auto t = timeline_of(ends);
    t.items = t.items.update(0, [](auto item) {
        // Items default to 120 bpm, so 90 makes this one unequal while its start and end, and with
        // them the index under any position, stay the same.
        item.bpm = 90.0;
        return item;
    });
    return t;
}

// The timeline with a third item, ending at 30 s, appended with empty choices.
model::timeline_state with_third_item(model::timeline_state t)
{
    // Expects a timeline that ends at 20 s, where the borrowed item starts. Items and both lists
    // of choices grow together to keep one choice per item; the ids are left as they were.
    t.items = t.items.push_back(timeline_of({ 10.0, 20.0, 30.0 }).items[2]);
    t.curr = t.curr.push_back(model::timeline_choice{});
    t.next = t.next.push_back(model::timeline_choice{});
    return t;
}

// 960 frames at 48 kHz are 20 ms, so a block from 9.99 s reaches the item end after 480 frames and
// ends at 10.01 s. Both halves carry the kind started: crossing into the next item is not a jump.
TEST(timeline_walker, a_stretch_over_an_item_end_is_cut_there_with_the_playhead_kind)
{
    auto fx = test::walker_fixture{ timeline_of({ 10.0, 20.0 }),
                                    playing_from(9.99),
                                    test::block_settings(rate, 960) };
    fx.head.play();
    auto const steps = fx.next_block();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].step, (playhead_step_t{ 0, 480, 9.99, 10.0, step_kind::started }));
    EXPECT_EQ(steps[0].index, 0u);
    EXPECT_EQ(steps[0].item.end, 10.0);
    EXPECT_EQ(steps[0].choice.regions, regions(100));
    EXPECT_EQ(steps[1].step,
              (playhead_step_t{ 480, 480, 10.0, 9.99 + 960.0 / rate, step_kind::started }));
    EXPECT_EQ(steps[1].index, 1u);
    EXPECT_EQ(steps[1].item.end, 20.0);
    EXPECT_EQ(steps[1].choice.regions, regions(101));

    fx.eng.commit();
    EXPECT_EQ(fx.walker.index.get(), 1u);
}

// 1e-5 s is 0.48 of a frame, which would round to none. The stretch gets one frame instead, and
// the next item still starts at exactly 10.0 s with the rest of the block.
TEST(timeline_walker, an_item_end_under_half_a_frame_away_still_gets_one_frame)
{
    auto fx = test::walker_fixture{ timeline_of({ 10.0, 20.0 }), playing_from(10.0 - 1e-5) };
    fx.head.play();
    auto const steps = fx.next_block();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].step, (playhead_step_t{ 0, 1, 10.0 - 1e-5, 10.0, step_kind::started }));
    EXPECT_EQ(steps[1].step.offset, 1);
    EXPECT_EQ(steps[1].step.frames, block - 1);
    EXPECT_EQ(steps[1].step.start, 10.0);
    EXPECT_EQ(steps[1].index, 1u);
}

// The default item ends at 0 s, yet the stretch from 3 s is neither cut nor dropped.
TEST(timeline_walker, without_items_the_default_item_plays)
{
    auto fx = test::walker_fixture{ timeline_of({}), playing_from(3.0) };
    fx.head.play();
    auto const steps = fx.next_block();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].step,
              (playhead_step_t{ 0, block, 3.0, 3.0 + block_time, step_kind::started }));
    EXPECT_EQ(steps[0].index, 0u);
    EXPECT_EQ(steps[0].item.section_id, model::section_id{});
    EXPECT_EQ(steps[0].item.start, 0.0);
    EXPECT_EQ(steps[0].item.end, 0.0);
    EXPECT_EQ(steps[0].item.bpm, 120.0);
    EXPECT_EQ(steps[0].item.signature, model::signature{});
    EXPECT_EQ(steps[0].choice, model::timeline_choice{});
}

// The index equals the item count here, one more than the last valid subscript, so it must not be
// used to look up the item: index 2 comes with the item and choice of subscript 1.
TEST(timeline_walker, past_the_end_the_last_item_plays_at_the_item_count)
{
    auto fx = test::walker_fixture{ timeline_of({ 10.0, 20.0 }), playing_from(25.0) };
    fx.head.play();
    auto const steps = fx.next_block();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].index, 2u);
    EXPECT_EQ(steps[0].item.end, 20.0);
    EXPECT_EQ(steps[0].choice.regions, regions(101));
    fx.eng.commit();
    EXPECT_EQ(fx.walker.index.get(), 2u);
}

TEST(timeline_walker, idle_blocks_play_item_zero_and_search_the_index_from_the_position)
{
    auto fx = test::walker_fixture{ timeline_of({ 10.0, 20.0, 30.0 }), playing_from(15.0) };
    auto const steps = fx.next_block();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].step, (playhead_step_t{ 0, block, 15.0, 15.0, step_kind::idle }));
    EXPECT_EQ(steps[0].index, 0u);
    EXPECT_EQ(steps[0].item.end, 10.0);
    fx.eng.commit();
    // The published index and the one in the step differ while idle: the step says 0, the search
    // from 15 s finds item 1.
    EXPECT_EQ(fx.walker.index.get(), 1u);

    struct search_case
    {
        double start_time;
        bool done;
        std::size_t index;
    };
    // Past the end of a finished timeline the search begins at the last item.
    search_case const cases[] = { { 5.0, false, 0 }, { 29.0, false, 2 }, { 35.0, false, 2 },
                                  { 35.0, true, 2 }, { 0.0, true, 0 },   { 20.0, false, 2 } };
    // The playhead is never started, so a new start time moves the idle position. At 20 s the item
    // that begins there wins over the one that ends there, and at 35 s the index is the last item,
    // not the count as when playing.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.start_time);
        auto t = timeline_of({ 10.0, 20.0, 30.0 });
        t.done = c.done;
        fx.set(t);
        fx.params.set(playing_from(c.start_time));
        fx.next_block();
        fx.next_block();
        fx.eng.commit();
        EXPECT_EQ(fx.walker.index.get(), c.index);
    }

    // Seeks back and forth over a long timeline land on the item under the position.
    auto ends = std::vector<double>{};
    for (int k = 1; k <= 100; ++k)
        ends.push_back(10.0 * k);
    fx.set(timeline_of(ends));
    // Item k covers 10k up to but not including 10(k + 1), so 639.5 gives 63 and 640 gives 64. The
    // fixture is kept between seeks, so each search follows one that ended elsewhere, up to 99
    // items away.
    for (auto [position, index] : { std::pair{ 995.0, 99u },
                                    std::pair{ 0.5, 0u },
                                    std::pair{ 640.0, 64u },
                                    std::pair{ 639.5, 63u },
                                    std::pair{ 10.0, 1u } }) {
        SCOPED_TRACE(position);
        fx.params.set(playing_from(position));
        fx.next_block();
        fx.next_block();
        fx.eng.commit();
        EXPECT_EQ(fx.walker.index.get(), index);
    }
}

TEST(timeline_walker, the_search_after_an_idle_block_steps_back_out_of_a_gap)
{
    // Items [0, 10), [10, 20) and, after a gap, [25, 30).
    auto t = timeline_of({ 10.0, 20.0, 30.0 });
    // Only the start moves; the item still ends at 30 s. At 22 s it is therefore the first item
    // whose end lies ahead, and a search by ends alone would name it before it has begun.
    t.items = t.items.update(2, [](auto item) {
        item.start = 25.0;
        return item;
    });
    auto fx = test::walker_fixture{ t, playing_from(0.0) };
    // In the gap the index is the item that started last before the position.
    for (auto [position, index] : { std::pair{ 22.0, 1u },
                                    std::pair{ 24.9, 1u },
                                    std::pair{ 25.0, 2u },
                                    std::pair{ 5.0, 0u } }) {
        SCOPED_TRACE(position);
        fx.params.set(playing_from(position));
        fx.next_block();
        fx.next_block();
        fx.eng.commit();
        EXPECT_EQ(fx.walker.index.get(), index);
    }
}

TEST(timeline_walker, a_change_of_the_item_under_the_playhead_jumps)
{
    auto fx = test::walker_fixture{ timeline_of({ 10.0, 20.0 }), playing_from(5.0) };
    fx.head.play();
    // Two blocks get the started kind out of the way, so a later kind can only come from an edit.
    fx.next_block();
    fx.next_block();

    auto edited = with_first_item_at_90_bpm({ 10.0, 20.0 });
    fx.set(edited);
    auto steps = fx.next_block();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].step.kind, step_kind::jumped);
    EXPECT_EQ(steps[0].item.bpm, 90.0);
    EXPECT_EQ(fx.next_block()[0].step.kind, step_kind::continued);

    // Appending after the item under the playhead is no break.
    auto appended = with_third_item(edited);
    // The list of current choices gets longer here too, so a change of its length alone must not
    // count as a break.
    fx.set(appended);
    EXPECT_EQ(fx.next_block()[0].step.kind, step_kind::continued);

    // Choices re-sent equal but rebuilt are no break either.
    auto resent = appended;
    // Building the list anew from its elements gives equal contents in a separate container, so
    // the choices have to be compared by value.
    resent.curr = model::timeline_choices{ appended.curr.begin(), appended.curr.end() };
    fx.set(resent);
    EXPECT_EQ(fx.next_block()[0].step.kind, step_kind::continued);

    // Other current choices are.
    auto rechosen = resent;
    rechosen.curr =
      rechosen.curr.set(0, model::timeline_choice{ rechosen.items[0].section_id, regions(7) });
    fx.set(rechosen);
    steps = fx.next_block();
    EXPECT_EQ(steps[0].step.kind, step_kind::jumped);
    EXPECT_EQ(steps[0].choice.regions, regions(7));
    EXPECT_EQ(fx.next_block()[0].step.kind, step_kind::continued);
}

TEST(timeline_walker, a_change_at_exactly_zero_seconds_is_no_jump)
{
    auto fx = test::walker_fixture{ timeline_of({ 10.0 }), playing_from(0.0) };
    // The idle block plays the unedited item first, which makes the edit a real change. Play and
    // edit then reach the same block, which reports started; the block after it shows that no jump
    // arrives late.
    fx.next_block();
    fx.head.play();
    auto edited = with_first_item_at_90_bpm({ 10.0 });
    fx.set(edited);
    EXPECT_EQ(fx.next_block()[0].step.kind, step_kind::started);
    EXPECT_EQ(fx.next_block()[0].step.kind, step_kind::continued);
}

TEST(timeline_walker, appending_while_past_the_old_end_jumps)
{
    auto fx = test::walker_fixture{ timeline_of({ 10.0 }), playing_from(12.0) };
    fx.head.play();
    fx.next_block();
    fx.next_block();
    // At 12 s the index is 1 before and after: first as the count of a one-item timeline, then as
    // the subscript of the new item. Only the item differs, from [0, 10) to [10, 20), so comparing
    // indices would miss this jump.
    fx.set(timeline_of({ 10.0, 20.0 }));
    auto const steps = fx.next_block();
    EXPECT_EQ(steps[0].step.kind, step_kind::jumped);
    EXPECT_EQ(steps[0].index, 1u);
}

TEST(timeline_walker, an_edit_then_an_append_before_one_block_still_jumps)
{
    auto fx = test::walker_fixture{ timeline_of({ 10.0, 20.0 }), playing_from(5.0) };
    fx.head.play();
    fx.next_block();
    fx.next_block();
    auto edited = with_first_item_at_90_bpm({ 10.0, 20.0 });
    fx.set(edited);
    auto appended = with_third_item(edited);
    // Set against the state just before it, this append is harmless. The jump is due because the
    // last block played the item at its old tempo, so the earlier edit must not be forgotten when
    // a second state arrives before the next block.
    fx.set(appended);
    EXPECT_EQ(fx.next_block()[0].step.kind, step_kind::jumped);
}

} // namespace
} // namespace zan::playback
