/*
 * Calls the platform object and the titlebar remover as QML would and checks what comes out:
 * delivered events, the cursor, the clipboard, the palette, window flags and size limits, signals
 * and log lines. Refused input is expected to leave the state alone and write one error, so the
 * log is compared as a whole list. The cursor, clipboard and palette belong to the application and
 * not to a test, so a change to them outlasts the test that made it.
 */
#include "lib/platform/cursor.hpp"
#include "qml/platform.hpp"
#include "qml/window_titlebar_remover.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/wait_limit.hpp"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

// Keeps the hover events it is sent.
class hover_sink : public QObject
{
  public:
    // The type is checked before the cast because QObject::event receives events of many kinds.
    // Positions are copied, as the event itself is gone after delivery, and the base class still
    // handles each event.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::HoverMove) {
            auto* h = static_cast<QHoverEvent*>(e);
            seen.push_back({ h->position(), h->oldPosF() });
        }
        return QObject::event(e);
    }
    // The new position first, then the old one.
    std::vector<std::pair<QPointF, QPointF>> seen;
};

using strings = std::vector<std::string>;

TEST(qml_platform, facts_and_modifiers_of_this_platform)
{
    Platform platform;
    EXPECT_FALSE(platform.isMac());
    // Qt moves the offscreen platform's cursor.
    EXPECT_TRUE(platform.hasSetCursor());
    EXPECT_EQ(platform.modHorizontalScrollWheel(), 33554432);
    EXPECT_EQ(platform.keyboardModifiers(), 0);
}

TEST(qml_platform, hover_events_reach_the_item_and_a_null_item_is_refused)
{
    zan::test::log_capture log;
    Platform platform;
    hover_sink sink;
    // Without a third argument the old position arrives as (0, 0).
    platform.sendHoverEvent(&sink, { 12.5, 7 });
    platform.sendHoverEvent(&sink, { 3, 4 }, { 1, 2 });
    platform.sendHoverEvent(nullptr, { 3, 4 });
    // Fatal, because the checks below index both events. It also shows that the call with null
    // delivered nothing.
    ASSERT_EQ(sink.seen.size(), 2u);
    EXPECT_EQ(sink.seen[0].first, QPointF(12.5, 7));
    EXPECT_EQ(sink.seen[0].second, QPointF(0, 0));
    EXPECT_EQ(sink.seen[1].first, QPointF(3, 4));
    EXPECT_EQ(sink.seen[1].second, QPointF(1, 2));
    // One line in total, so the two valid calls logged nothing.
    EXPECT_EQ(log.texts(), strings{ "error on sendHoverEvent: invalid item: null" });
}

TEST(qml_platform, the_cursor_moves_to_pixel_positions_only)
{
    zan::test::log_capture log;
    Platform platform;
    std::vector<QPoint> warps;
    // Declared after the list it writes to through a reference, so the watch goes away first.
    platform::cursor_watch watch{ [&](QPoint p) { warps.push_back(p); } };
    // Rounds to the nearest pixel and does not cut off: 300.6 becomes 301 and 200.2 becomes 200.
    platform.setCursorPos({ 300.6, 200.2 });
    EXPECT_EQ(QCursor::pos(), QPoint(301, 200));
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    auto const inf = std::numeric_limits<double>::infinity();
    // Besides NaN and infinity, finite values outside the range of int are refused: -3e9 is below
    // -2147483648. Converting such a value to int would be undefined in C++.
    for (QPointF p : { QPointF{ nan, 5 },
                       QPointF{ 5, nan },
                       QPointF{ inf, 0 },
                       QPointF{ 0, -inf },
                       QPointF{ 1e300, 0 },
                       QPointF{ 0, -3e9 } })
        platform.setCursorPos(p);
    // The position alone could hide a warp that was later undone; the list shows that a single one
    // was made.
    EXPECT_EQ(warps, std::vector<QPoint>{ QPoint(301, 200) });
    EXPECT_EQ(QCursor::pos(), QPoint(301, 200));
    EXPECT_EQ(log.texts(),
              (strings{ "error on setCursorPos: invalid pos: (nan, 5)",
                        "error on setCursorPos: invalid pos: (5, nan)",
                        "error on setCursorPos: invalid pos: (inf, 0)",
                        "error on setCursorPos: invalid pos: (0, -inf)",
                        "error on setCursorPos: invalid pos: (1e+300, 0)",
                        "error on setCursorPos: invalid pos: (0, -3000000000)" }));
}

TEST(qml_platform, clipboard_theme_and_permission_calls)
{
    zan::test::log_capture log;
    Platform platform;
    // Letters outside ASCII show that the text survives both ways out: as a QString on the
    // clipboard and as UTF-8 in the log.
    platform.copyToClipboard(QStringLiteral("pad \u00e9t\u00e9"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pad \u00e9t\u00e9"));
    EXPECT_EQ(log.texts(), strings{ "copied text to clipboard: pad \u00e9t\u00e9" });
    log.clear();
    // No system appearance or permission here: each says so at info.
    platform.useDarkTheme();
    platform.useLightTheme();
    platform.checkAppPermissions();
    // One entry for each of the three calls. The level matters too: a missing system feature is
    // information here, not an error.
    EXPECT_EQ(log.entries().size(), 3u);
    for (auto const& e : log.entries())
        EXPECT_EQ(e.level, spdlog::level::info) << e.text;
}

// The theme calls recolour the whole application: its palette, and with it
// the Quick Controls of a shown window, turn dark and back to light.
TEST(qml_platform, the_theme_calls_turn_the_application_palette_dark_and_light)
{
    Platform platform;
    // The engine is declared before the object created from it and so outlives it.
    QQmlEngine engine;
    QQmlComponent component{ &engine };
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        Window {
            width: 120; height: 80; visible: true
            Pane { anchors.fill: parent }
        })",
                      QUrl{});
    std::unique_ptr<QObject> object{ component.create() };
    // Null when the component failed to load or its root is no window; the component's own error
    // text then explains the failure.
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, zan::test::qt_wait_limit));

    struct row
    {
        char const* theme;
        void (Platform::*call)();
        bool dark;
    };
    // Light first: the default palette must be left for the dark one, and
    // the light call must really bring the style's palette back.
    for (auto const& [theme, call, dark] : { row{ "light", &Platform::useLightTheme, false },
                                             row{ "dark", &Platform::useDarkTheme, true },
                                             row{ "dark again", &Platform::useDarkTheme, true },
                                             row{ "light", &Platform::useLightTheme, false } }) {
        SCOPED_TRACE(theme);
        (platform.*call)();
        auto const palette = QGuiApplication::palette();
        for (auto role : { QPalette::Window, QPalette::Base, QPalette::Button }) {
            auto const l = palette.color(role).lightnessF();
            // The two checks together leave no middle ground: a lightness of 0.5 fails in either
            // theme, since it is neither below 0.3 nor above 0.7.
            EXPECT_EQ(l < 0.3, dark) << role << " " << l;
            EXPECT_EQ(l > 0.7, !dark) << role << " " << l;
        }
        // Text goes the opposite way to the grounds: light in the dark theme, dark in the light
        // one.
        for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText }) {
            auto const l = palette.color(role).lightnessF();
            EXPECT_EQ(l > 0.7, dark) << role << " " << l;
            EXPECT_EQ(l < 0.3, !dark) << role << " " << l;
        }
        // Text stays readable on the selection colour.
        EXPECT_GT(std::abs(palette.color(QPalette::Highlight).lightnessF() -
                           palette.color(QPalette::HighlightedText).lightnessF()),
                  0.3);
        // What the window shows: the pane's ground follows (each style
        // has its own shade of it) once the change has reached the items.
        QColor shown;
        EXPECT_TRUE(QTest::qWaitFor(
          [&] {
              // Grabs a new picture on each try, since the items may redraw later than the palette
              // changes. The pixel is the centre of the 120 by 80 window. The colour is kept
              // outside the lambda for the message and the check below.
              shown = window->grabWindow().pixelColor(60, 40);
              return (shown.lightnessF() < 0.3) == dark;
          },
          zan::test::qt_wait_limit))
          << "waited three minutes for the window to show the theme: "
          << shown.name().toStdString();
        // The wait for light ends as soon as the pixel is not dark, so a mid grey of 0.5 would
        // pass it; this check demands a light one.
        EXPECT_EQ(shown.lightnessF() > 0.7, !dark) << shown.name().toStdString();
    }
}

// A window the remover dresses, at a size of its own.
class qml_window_titlebar_remover : public testing::Test
{
  protected:
    // The size must be set before the remover styles the window, because fixed_size compares the
    // limits with these numbers.
    void SetUp() override { window.resize(320, 240); }

    bool fixed_size() const
    {
        // Fixed means that both limits equal the current size, so there is no room to resize
        // either way.
        return window.minimumSize() == QSize(320, 240) && window.maximumSize() == QSize(320, 240);
    }
    bool on_top() const { return window.flags().testFlag(Qt::WindowStaysOnTopHint); }

    // Declared before the remover, so the window still exists while the remover is destroyed.
    QWindow window;
    WindowTitlebarRemover remover;
};

TEST_F(qml_window_titlebar_remover, dialog_and_tool_windows_become_fixed_size)
{
    struct row
    {
        int flags;
        bool fixed;
    };
    // Qt's values for a plain window, a dialog and a tool window. 3 and 11 both contain the bit of
    // 1, so the type has to be compared as a whole and not tested bit by bit.
    for (auto [flags, fixed] : { row{ 1, false }, row{ 3, true }, row{ 11, true } }) {
        SCOPED_TRACE(flags);
        // A window of its own for each row, so size limits set by one row cannot reach the next.
        QWindow w;
        w.resize(320, 240);
        WindowTitlebarRemover r;
        // The flags come before the window here, so they must be kept and applied when the window
        // arrives. The next test uses the opposite order.
        r.setFlags(flags);
        r.setWindow(&w);
        EXPECT_EQ(w.minimumSize() == QSize(320, 240) && w.maximumSize() == QSize(320, 240), fixed);
    }
}

TEST_F(qml_window_titlebar_remover, the_stays_on_top_hint_follows_the_flags)
{
    remover.setWindow(&window);
    remover.setFlags(1 | 0x40000);
    EXPECT_TRUE(on_top());
    // Dropping the hint from the flags must also take it off the window, not merely stop adding
    // it.
    remover.setFlags(1);
    EXPECT_FALSE(on_top());
    EXPECT_FALSE(fixed_size());
}

TEST_F(qml_window_titlebar_remover, every_property_change_reapplies_the_whole_styling)
{
    remover.setFlags(3 | 0x40000);
    // Without a window there is nothing to dress.
    EXPECT_FALSE(on_top());
    remover.setWindow(&window);
    EXPECT_TRUE(on_top());
    EXPECT_TRUE(fixed_size());
    struct row
    {
        const char* what;
        void (*change)(WindowTitlebarRemover&);
    };
    // Each new value differs from the starting one (offsets of 5, not visible), so each call is a
    // real change. The lambdas capture nothing, which lets them convert to function pointers.
    for (auto const& r : {
           row{ "buttonOffsetX", [](WindowTitlebarRemover& t) { t.setButtonOffsetX(12); } },
           row{ "buttonOffsetY", [](WindowTitlebarRemover& t) { t.setButtonOffsetY(9); } },
           row{ "visible", [](WindowTitlebarRemover& t) { t.setVisible(true); } },
         }) {
        SCOPED_TRACE(r.what);
        // Takes the hint off behind the remover's back; it can return only if the change below
        // styles the window again.
        window.setFlag(Qt::WindowStaysOnTopHint, false);
        auto const geometry = window.geometry();
        r.change(remover);
        EXPECT_TRUE(on_top());
        EXPECT_TRUE(fixed_size());
        // Styling again must neither move nor resize the window.
        EXPECT_EQ(window.geometry(), geometry);
    }
    EXPECT_EQ(remover.buttonOffsetX(), 12);
    EXPECT_EQ(remover.buttonOffsetY(), 9);
}

TEST_F(qml_window_titlebar_remover, setters_signal_only_real_changes_and_a_gone_window_is_none)
{
    // One list for the five signals, so the order between them is checked as well as their values.
    std::vector<std::string> changes;
    QObject::connect(&remover, &WindowTitlebarRemover::flagsChanged, [&](int v) {
        changes.push_back("flags " + std::to_string(v));
    });
    QObject::connect(&remover, &WindowTitlebarRemover::visibleChanged, [&](bool v) {
        changes.push_back("visible " + std::to_string(v));
    });
    QObject::connect(&remover, &WindowTitlebarRemover::buttonOffsetXChanged, [&](int v) {
        changes.push_back("x " + std::to_string(v));
    });
    QObject::connect(&remover, &WindowTitlebarRemover::buttonOffsetYChanged, [&](int v) {
        changes.push_back("y " + std::to_string(v));
    });
    QObject::connect(&remover, &WindowTitlebarRemover::windowChanged, [&](QWindow* w) {
        changes.push_back(w ? "window" : "window null");
    });
    // These four calls set the values a new remover already has, and the expected list has no
    // entry for them.
    remover.setFlags(0);
    remover.setVisible(false);
    remover.setButtonOffsetX(5);
    remover.setButtonOffsetY(5);
    remover.setFlags(3);
    remover.setVisible(true);
    remover.setButtonOffsetX(12);
    remover.setButtonOffsetY(7);
    {
        // Lives just for this block. Setting it twice gives one "window" entry, and its
        // destruction makes the remover's window null without a signal.
        QWindow gone;
        remover.setWindow(&gone);
        remover.setWindow(&gone);
    }
    EXPECT_EQ(remover.window(), nullptr);
    // The window already counts as none, so this is no change and there is no "window null" entry.
    remover.setWindow(nullptr);
    // Flags can still change and signal without a window; 0x40000 appears as 262144 in the list.
    remover.setFlags(0x40000);
    EXPECT_EQ(changes,
              (strings{ "flags 3", "visible 1", "x 12", "y 7", "window", "flags 262144" }));
}

} // namespace
} // namespace zan::qml
