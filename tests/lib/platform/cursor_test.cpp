/*
 * Checks on which Qt platforms the cursor may be moved, and that a move shows both in the
 * library's own reading and in Qt's. Watches last as long as their scope and nest: while an inner
 * one lives it alone sees the moves, and the outer one resumes after it.
 */
#include "lib/platform/cursor.hpp"

#include <QCursor>
#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace zan::platform {
namespace {

TEST(platform_cursor, every_platform_but_wayland_lets_the_cursor_move)
{
    struct row
    {
        const char* name;
        bool movable;
    };
    // The last two rows rule out an exact, case-sensitive comparison with "wayland".
    for (auto [name, movable] : { row{ "xcb", true },
                                  row{ "offscreen", true },
                                  row{ "windows", true },
                                  row{ "cocoa", true },
                                  row{ "wayland", false },
                                  row{ "wayland-egl", false },
                                  row{ "Wayland", false } }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(can_set_cursor(QString::fromLatin1(name)), movable);
    }
    // The tests run on the offscreen platform.
    EXPECT_TRUE(can_set_cursor());
}

TEST(platform_cursor, moves_reach_the_display_and_every_one_is_watched)
{
    // No watch exists yet, so this move appears in neither list. It also makes the move to 300,
    // 200 a real change.
    set_cursor_pos({ 10, 20 });
    std::vector<QPoint> outer_seen;
    std::vector<QPoint> inner_seen;
    {
        cursor_watch outer{ [&](QPoint p) { outer_seen.push_back(p); } };
        set_cursor_pos({ 300, 200 });
        EXPECT_EQ(cursor_pos(), QPoint(300, 200));
        EXPECT_EQ(QCursor::pos(), QPoint(300, 200));
        {
            cursor_watch inner{ [&](QPoint p) { inner_seen.push_back(p); } };
            // A move to where the cursor is changes nothing on the display,
            // and is still seen.
            set_cursor_pos({ 300, 200 });
            set_cursor_pos({ -5, 7 });
        }
        // The inner watch has ended, so this move goes to the outer one again.
        set_cursor_pos({ 1, 2 });
    }
    set_cursor_pos({ 3, 4 });
    EXPECT_EQ(outer_seen, (std::vector<QPoint>{ { 300, 200 }, { 1, 2 } }));
    EXPECT_EQ(inner_seen, (std::vector<QPoint>{ { 300, 200 }, { -5, 7 } }));
    EXPECT_EQ(cursor_pos(), QPoint(3, 4));
}

} // namespace
} // namespace zan::platform
