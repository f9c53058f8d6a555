/*
 * Plays a user's drags on an InfiniteMouse item in a shown window and compares, as text, what the
 * item signals and where it puts the cursor. A test moves the pointer and presses through the
 * fixture, which runs the event loop at each step so that the item has reacted before the next
 * one. Signals gather in seen and cursor moves in warps, in order; take() and take_warps() hand
 * them over and empty them, so an expectation covers only what came since. The override cursor
 * belongs to the whole program, so it is cleared after a test.
 */
#include "lib/platform/cursor.hpp"
#include "qml/infinite_mouse.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/support/wait_limit.hpp"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

std::string point_text(QPointF p)
{
    return fmt::format("{},{}", p.x(), p.y());
}

// An infinite mouse filling a shown window at (0, 0, 800, 600). The user is
// played through the display's cursor (moving it sends the window its move,
// as a real pointer does) and window-system presses and releases; every
// cursor move the item asks for is recorded.
class qml_infinite_mouse : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Without a frame the offscreen platform puts the window's content
        // exactly at the geometry asked for.
        window.setFlags(Qt::Window | Qt::FramelessWindowHint);
        window.setGeometry(0, 0, 800, 600);
        mouse = new InfiniteMouse{ window.contentItem() };
        mouse->setSize({ 800, 600 });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, zan::test::qt_wait_limit));
        // Parks the pointer at a known place before the recorders are connected, so this move
        // leaves nothing in seen.
        point_at({ 700, 500 });
        QObject::connect(mouse, &InfiniteMouse::pressed, [this](QPointF p, int) {
            seen.push_back("pressed " + point_text(p));
        });
        QObject::connect(mouse, &InfiniteMouse::moved, [this](QPointF p, QPointF d, int) {
            seen.push_back("moved " + point_text(p) + " by " + point_text(d));
        });
        QObject::connect(mouse, &InfiniteMouse::released, [this](QPointF p, int) {
            seen.push_back("released " + point_text(p));
        });
        QObject::connect(mouse, &InfiniteMouse::pressedChanged, [this](bool p) {
            seen.push_back(p ? "pressed true" : "pressed false");
        });
        // The watch is live from construction on, so whatever it caught during set-up is dropped
        // here.
        warps.clear();
    }

    void TearDown() override
    {
        // Override cursors form a stack shared by the whole program. A test that fails halfway
        // could leave entries on it, so they are popped until none is left for the next test to
        // trip over.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    void point_at(QPoint global)
    {
        QCursor::setPos(global);
        // Delivers the move, and also the move that follows when the item answers by putting the
        // cursor elsewhere. Both are in seen when this returns.
        QCoreApplication::processEvents();
    }
    void button(QEvent::Type type, QPointF global)
    {
        // The buttons held after the event: the left one is down after a press, none after a
        // release. The button that changed is passed separately.
        auto const buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        qt_handleMouseEvent(&window,
                            global - window.position(),
                            global,
                            buttons,
                            Qt::LeftButton,
                            type,
                            Qt::NoModifier,
                            ++timestamp);
        QCoreApplication::processEvents();
    }
    void press(QPointF global)
    {
        // The pointer goes to the whole pixel nearest the press, while the press event itself
        // keeps its fraction: (100.5, 200.4) moves the cursor to (101, 200). The records are
        // cleared after the move, so they start with the press.
        point_at(global.toPoint());
        seen.clear();
        warps.clear();
        button(QEvent::MouseButtonPress, global);
    }
    // Releases wherever the cursor is now, which after a move by the item is not where the test
    // last pointed.
    void release() { button(QEvent::MouseButtonRelease, QCursor::pos()); }

    std::vector<std::string> take()
    {
        auto out = std::move(seen);
        // A moved-from vector holds unspecified contents; clearing it makes the next record start
        // empty.
        seen.clear();
        return out;
    }
    std::vector<std::string> take_warps()
    {
        std::vector<std::string> out;
        for (auto p : warps)
            out.push_back(point_text(p));
        warps.clear();
        return out;
    }

    using strings = std::vector<std::string>;

    QQuickWindow window;
    InfiniteMouse* mouse = nullptr;
    std::vector<std::string> seen;
    std::vector<QPoint> warps;
    // Declared after warps, so the vector exists before the callback can fill it and is destroyed
    // after the watch.
    platform::cursor_watch watch{ [this](QPoint p) { warps.push_back(p); } };
    int timestamp = 1000;
};

TEST_F(qml_infinite_mouse, outside_infinite_mode_the_cursor_stays_and_moves_report_no_delta)
{
    // The pointer travels by (5, 3), yet the delta stays 0,0: only infinite mode reports one. The
    // pressed property turns true before the pressed signal and false after the released signal.
    mouse->setInfinite(false);
    press({ 100, 200 });
    point_at({ 105, 203 });
    release();
    EXPECT_EQ(take(),
              (strings{ "pressed true",
                        "pressed 100,200",
                        "moved 105,203 by 0,0",
                        "released 105,203",
                        "pressed false" }));
    EXPECT_EQ(take_warps(), strings{});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(qml_infinite_mouse, a_drag_holds_the_hidden_cursor_at_the_rounded_press_point)
{
    press({ 100.5, 200.4 });
    // 100.5 rounds up to 101 and 200.4 down to 200. Deltas are then counted from this whole-pixel
    // anchor and not from the fractional press point, so a move to (105, 203) gives 4,3.
    EXPECT_EQ(take_warps(), strings{ "101,200" });
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    point_at({ 105, 203 });
    point_at({ 99, 203 });
    // Each move puts the cursor back on the anchor; the platform reports
    // that as a move of its own, which moves nothing.
    EXPECT_EQ(take(),
              (strings{ "pressed true",
                        "pressed 100.5,200.4",
                        "moved 105,203 by 4,3",
                        "moved 101,200 by 0,0",
                        "moved 99,203 by -2,3",
                        "moved 101,200 by 0,0" }));
    // Four moves reached the item, two from the user and two from its own returns to the anchor,
    // and each one asks for the anchor again. For the latter two the cursor is already there, so
    // no further move follows and the exchange ends.
    EXPECT_EQ(take_warps(), (strings{ "101,200", "101,200", "101,200", "101,200" }));
    release();
    EXPECT_EQ(take(), (strings{ "released 101,200", "pressed false" }));
    EXPECT_EQ(take_warps(), strings{ "101,200" });
    EXPECT_EQ(QCursor::pos(), QPoint(101, 200));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(qml_infinite_mouse, a_press_at_the_origin_records_no_place_to_return_to)
{
    press({ 0, 0 });
    point_at({ 5, 5 });
    // Drops the moves asked for during the press and the drag, so that what is left can only come
    // from the release.
    take_warps();
    release();
    // A recorded point of (0, 0) counts as none, so the release asks for no cursor move. The blank
    // cursor is still taken away.
    EXPECT_EQ(take_warps(), strings{});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(qml_infinite_mouse, at_the_window_edge_the_cursor_wraps_to_the_middle)
{
    // Without leave to set the cursor the item does not hold it at the press point, so deltas run
    // from one position to the next. It still moves the cursor at the window's edge and on
    // release.
    mouse->setAllowSetCursor(false);
    press({ 700, 300 });
    EXPECT_EQ(take_warps(), strings{});
    // (799, 300) lies outside the window inset by 2 pixels, (2, 2, 796, 596).
    point_at({ 799, 300 });
    EXPECT_EQ(take_warps(), strings{ "400,300" });
    point_at({ 410, 305 });
    // The inset rectangle's edges are inside.
    point_at({ 798, 598 });
    point_at({ 2, 2 });
    // The wrap to (400, 300) reports no delta but becomes the new starting point: the move to
    // (410, 305) gives 10,5, not the way back from 799.
    EXPECT_EQ(take(),
              (strings{ "pressed true",
                        "pressed 700,300",
                        "moved 799,300 by 99,0",
                        "moved 400,300 by 0,0",
                        "moved 410,305 by 10,5",
                        "moved 798,598 by 388,293",
                        "moved 2,2 by -796,-596" }));
    EXPECT_EQ(take_warps(), strings{});
    // Just past the bottom edge, as 599 is more than 598; the next move is past the left edge, as
    // 1 is less than 2.
    point_at({ 300, 599 });
    EXPECT_EQ(take_warps(), strings{ "400,300" });
    point_at({ 1, 300 });
    EXPECT_EQ(take_warps(), strings{ "400,300" });
    EXPECT_EQ(take(),
              (strings{ "moved 300,599 by 298,597",
                        "moved 400,300 by 0,0",
                        "moved 1,300 by -399,0",
                        "moved 400,300 by 0,0" }));
    release();
    // The release returns to the press point, not to the middle where the last wrap left the
    // cursor.
    EXPECT_EQ(take_warps(), strings{ "700,300" });
    EXPECT_EQ(QCursor::pos(), QPoint(700, 300));
}

TEST_F(qml_infinite_mouse, turning_infinite_on_mid_drag_anchors_where_the_pointer_is)
{
    mouse->setInfinite(false);
    press({ 100, 200 });
    point_at({ 120, 210 });
    take();
    mouse->setInfinite(true);
    // The anchor is the pointer's place at the switch, (120, 210), and not the press point (100,
    // 200). The release below leaves the cursor there too.
    EXPECT_EQ(take_warps(), strings{ "120,210" });
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    point_at({ 125, 210 });
    EXPECT_EQ(take(), (strings{ "moved 125,210 by 5,0", "moved 120,210 by 0,0" }));
    release();
    EXPECT_EQ(QCursor::pos(), QPoint(120, 210));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Ending a drag removes only the blank cursor this item set, never a cursor
// the application or another item set before.
TEST_F(qml_infinite_mouse, a_click_leaves_the_cursor_the_application_had_set)
{
    // Infinite mode pushes a blank cursor over the busy one and must pop exactly that; the plain
    // mode pushes nothing and must pop nothing.
    for (bool infinite : { false, true }) {
        SCOPED_TRACE(infinite);
        mouse->setInfinite(infinite);
        QGuiApplication::setOverrideCursor(QCursor{ Qt::BusyCursor });
        press({ 100, 200 });
        point_at({ 110, 200 });
        release();
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QGuiApplication::restoreOverrideCursor();
        // With the test's own cursor popped the stack must be empty, so the item left no entry
        // underneath.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST_F(qml_infinite_mouse, a_drag_ends_without_release_when_the_grab_or_the_item_goes)
{
    press({ 100, 200 });
    point_at({ 110, 200 });
    take();
    take_warps();
    mouse->ungrabMouse();
    // Losing the grab clears the pressed state without a released signal, but the cursor still
    // returns to the press point and shows again.
    EXPECT_EQ(take(), strings{ "pressed false" });
    EXPECT_EQ(take_warps(), strings{ "100,200" });
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    press({ 300, 200 });
    point_at({ 310, 200 });
    take_warps();
    // Deleted in the middle of a drag, the item has to give the cursor back from its destructor. A
    // QObject leaves its parent when deleted, so the window does not delete it a second time.
    delete mouse;
    EXPECT_EQ(take_warps(), strings{ "300,200" });
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(qml_infinite_mouse, properties_signal_real_changes_and_prevent_stealing_keeps_the_grab)
{
    std::vector<std::string> changes;
    QObject::connect(mouse, &InfiniteMouse::preventStealingChanged, [&](bool v) {
        changes.push_back(fmt::format("preventStealing {}", v));
    });
    QObject::connect(mouse, &InfiniteMouse::infiniteChanged, [&](bool v) {
        changes.push_back(fmt::format("infinite {}", v));
    });
    QObject::connect(mouse, &InfiniteMouse::allowSetCursorChanged, [&](bool v) {
        changes.push_back(fmt::format("allowSetCursor {}", v));
    });
    mouse->setPreventStealing(true);
    mouse->setPreventStealing(true);
    mouse->setInfinite(true);
    mouse->setInfinite(false);
    mouse->setAllowSetCursor(true);
    mouse->setAllowSetCursor(false);
    // Infinite and allowSetCursor start out true and preventStealing false, so setting them to
    // that, or repeating a value, signals nothing: six calls give three changes.
    EXPECT_EQ(changes,
              (strings{ "preventStealing true", "infinite false", "allowSetCursor false" }));
    EXPECT_TRUE(mouse->keepMouseGrab());
    mouse->setPreventStealing(false);
    EXPECT_FALSE(mouse->keepMouseGrab());
}

} // namespace
} // namespace zan::qml
