/*
 * Checks a clipboard that keeps a list of copied items and the position of the current one, and
 * the text that describes an item's selection. Adding and selecting go through update, which
 * returns a new clipboard, so a test can branch several times from one value. Whether an item
 * counts as copied again rests on comparing items, and the items built here differ only in their
 * copy time.
 */
#include "model/editor/clipboard.hpp"

#include "tests/model/editor/editor_fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zan::model {
namespace {

using test::document;

// The number of seconds serves as the item's identity: equal numbers give equal items.
clipboard_item item_at(int seconds)
{
    clipboard_item item;
    item.copied_at = clipboard_time{ std::chrono::seconds{ seconds } };
    return item;
}

clipboard add(clipboard c, clipboard_item item)
{
    return update(std::move(c), add_to_clipboard_action{ std::move(item) });
}

TEST(clipboard, adding_appends_unless_the_last_or_current_item_is_copied_again)
{
    auto c = add({}, item_at(1));
    EXPECT_EQ(c.items.size(), 1u);
    EXPECT_EQ(c.position, 0u);

    c = add(add(c, item_at(2)), item_at(3));
    EXPECT_EQ(c.items.size(), 3u);
    EXPECT_EQ(c.position, 2u);

    // The last one again, while an older one is current: it becomes current.
    c = update(c, select_clipboard_action{ 0 });
    // Position 0 is current, but the item equals the last in the list, so only the position moves,
    // to 2.
    auto again_last = add(c, item_at(3));
    EXPECT_EQ(again_last.items.size(), 3u);
    EXPECT_EQ(again_last.position, 2u);

    // The current (older) one again changes nothing.
    EXPECT_EQ(add(c, item_at(1)), c);

    // Adding while an older item is current drops none of the later ones: the new item goes to the
    // end as the fourth.
    auto other = add(c, item_at(4));
    EXPECT_EQ(other.items.size(), 4u);
    EXPECT_EQ(other.position, 3u);
    EXPECT_EQ(current_clipboard_item(other), item_at(4));
}

TEST(clipboard, selecting_past_the_end_is_ignored)
{
    auto c = add(add({}, item_at(1)), item_at(2));
    // Two items have positions 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(update(c, select_clipboard_action{ 2 }), c);
    EXPECT_EQ(current_clipboard_item(update(c, select_clipboard_action{ 0 })), item_at(1));
    EXPECT_EQ(current_clipboard_item(clipboard{}), std::nullopt);
}

TEST(clipboard, items_differ_by_copy_time)
{
    EXPECT_NE(item_at(1), item_at(2));
    EXPECT_EQ(item_at(1), item_at(1));
}

TEST(clipboard, describe_names_the_selection)
{
    document d;
    d.set_timeline({ 1, 2 });
    clipboard_item item;
    // The item carries its own timeline, which gives the two positions in different items a
    // distance in seconds.
    item.timeline = d.timeline();
    auto text = [&](selection s) {
        item.selection = std::move(s);
        return describe(item);
    };
    // 1.5 s across the edge of the two items, at 2 beats per second.
    time_pos const start{ document::sec(1), 0, 7.0 };
    // Beat 2 of item 1 is 4 + 1 = 5 s and beat 7 of item 0 is 3.5 s, hence 1.5 s.
    time_pos const end{ document::sec(2), 1, 2.0 };
    EXPECT_EQ(text(cursor{}), "Empty selection");
    EXPECT_EQ(text(time_selection{ d.track_ids({ 1 }), start, end, start, 1 }),
              "1.50s time on 1 track");
    EXPECT_EQ(text(time_selection{ d.track_ids({ 1, 2, 3 }), start, end, start, 1 }),
              "1.50s time on 3 tracks");
    // With start and end swapped the length must still come out positive.
    EXPECT_EQ(text(time_selection{ d.track_ids({ 1, 2, 3 }), end, start, start, 1 }),
              "1.50s time on 3 tracks");

    pick_table picks;
    // The plural starts at two, so zero takes the singular as well.
    EXPECT_EQ(text(region_selection{ picks }), "0 region");
    for (std::uint64_t i = 0; i < 4; ++i) {
        timeline_pick p;
        // Each pick gets its own region id, so the table grows by one on every pass.
        p.region_id = test::id<region_id>(i + 1);
        picks = picks.insert(p);
        if (i == 0) {
            EXPECT_EQ(text(region_selection{ picks }), "1 region");
        }
    }
    EXPECT_EQ(text(region_selection{ picks }), "4 regions");
}

} // namespace
} // namespace zan::model
