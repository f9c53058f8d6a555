/*
 * Feeds hostile input to a handful of small QML helper objects and checks that each leaves its
 * surroundings as they were. A table names every helper with a way to make it and, where it could
 * disturb something outside itself, a function that describes that state as text, such as the
 * cursor position or the window flags. The walker gets the object, the log and that function, and
 * returns its failures as a list that must be empty.
 */
#include "qml/core_util.hpp"
#include "qml/event_monitor.hpp"
#include "qml/fps_monitor.hpp"
#include "qml/infinite_mouse.hpp"
#include "qml/platform.hpp"
#include "qml/window_titlebar_remover.hpp"
#include "tests/qml/support/hostile_walker.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickWindow>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace zan::qml {
namespace {

TEST(qml_helpers, hostile_input_leaves_nothing_behind)
{
    QQuickWindow window;
    window.resize(300, 200);
    struct row
    {
        const char* name;
        std::function<std::unique_ptr<QObject>()> make;
        std::function<std::string(QObject&)> state;
        std::set<std::string> skip = {};
    };
    auto const cursor = [](QObject&) {
        auto const p = QCursor::pos();
        return fmt::format("cursor {},{}", p.x(), p.y());
    };
    // Sets only the visual parent, which does not own the item in Qt, so the returned pointer
    // stays the sole owner. The window is declared before the items and outlives them.
    auto const in_window = [&window]<typename T>(T* item) {
        item->setParentItem(window.contentItem());
        return std::unique_ptr<QObject>{ item };
    };
    for (auto const& r : {
           // The walker makes no colours; an invalid one is in the colour test.
           row{ "CoreUtil", [] { return std::make_unique<CoreUtil>(); }, {}, { "colorName" } },
           row{ "Platform", [] { return std::make_unique<Platform>(); }, cursor },
           row{ "WindowTitlebarRemover",
                [] { return std::make_unique<WindowTitlebarRemover>(); },
                [&window](QObject&) {
                    return fmt::format("flags {}", static_cast<int>(window.flags()));
                } },
           row{ "EventMonitor", [&] { return in_window(new EventMonitor); }, {} },
           row{ "FPSMonitor",
                [&] { return in_window(new FPSMonitor); },
                [](QObject& o) {
                    return fmt::format("period {}", static_cast<FPSMonitor&>(o).refreshPeriod());
                } },
           row{ "InfiniteMouse", [&] { return in_window(new InfiniteMouse); }, cursor },
         }) {
        SCOPED_TRACE(r.name);
        zan::test::log_capture logs;
        auto object = r.make();
        test::hostile_walk how;
        how.skip = r.skip;
        // Rows without a state function leave the walker's unset too; wrapping an empty
        // std::function would throw once called.
        if (r.state)
            how.state = [&] { return r.state(*object); };
        auto const failures = test::walk_hostile(*object, logs, how);
        EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
    }
    // Checked after the loop, when every helper is destroyed, so an override cursor that outlived
    // its helper shows up here.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace zan::qml
