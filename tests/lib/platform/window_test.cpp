/*
 * Calls the window helpers on plain QWindow objects that are never shown, then reads back size
 * limits, flags and geometry to see what changed and what stayed.
 */
#include "lib/platform/window.hpp"
#include "tests/support/log_capture.hpp"

#include <QWindow>

#include <gtest/gtest.h>

namespace zan::platform {
namespace {

TEST(platform_window, a_fixed_size_window_keeps_its_present_size)
{
    QWindow window;
    window.resize(320, 240);
    // A new window's limits differ, so equal limits further down can only come from the call.
    EXPECT_NE(window.minimumSize(), window.maximumSize());
    set_fixed_size(window);
    EXPECT_EQ(window.minimumSize(), QSize(320, 240));
    EXPECT_EQ(window.maximumSize(), QSize(320, 240));
}

TEST(platform_window, stays_on_top_follows_the_call_and_leaves_other_flags)
{
    QWindow window;
    window.setFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    set_stays_on_top(window, true);
    EXPECT_EQ(window.flags(), Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    // Repeating the call must leave the flag set; an implementation that toggled it would fail
    // here.
    set_stays_on_top(window, true);
    EXPECT_EQ(window.flags(), Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    set_stays_on_top(window, false);
    EXPECT_EQ(window.flags(), Qt::Dialog | Qt::WindowCloseButtonHint);
}

TEST(platform_window, title_bar_styling_changes_nothing_and_says_so_once)
{
    test::log_capture log;
    QWindow window;
    window.setGeometry(10, 20, 300, 200);
    window.setFlags(Qt::Window);
    // Six calls, three to each function, must leave a single log line, so the two functions share
    // one notice.
    for (int i = 0; i < 3; ++i) {
        hide_title_bar(window);
        move_window_buttons(window, { 12, 5 });
    }
    EXPECT_EQ(window.geometry(), QRect(10, 20, 300, 200));
    EXPECT_EQ(window.flags(), Qt::Window);
    EXPECT_EQ(log.count("title-bar and window-button styling are not available on this platform"),
              1u);
}

} // namespace
} // namespace zan::platform
