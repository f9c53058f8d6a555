#include "tests/qml/main_window_fixture.hpp"
#include "tests/qml/scene_item.hpp"
#include "tests/qml/support/person.hpp"
#include "tests/qml/test_child.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QString>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

// The windows as a person sees them at the sizes they are used at, in both
// themes: every control lies inside the window and no text is cut short.
// The launcher's style (Fusion) is chosen before the first control is made,
// so each check runs in a child process of its own; the screenshots stay in
// the working folder.
namespace zan::qml {
namespace {

constexpr char const* layout_child_env = "ZAN_WINDOW_LAYOUT_CHILD";

// Runs the current test again in a child with the launcher's style.
void run_in_styled_child()
{
    auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(layout_child_env), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QUICK_CONTROLS_STYLE"), QStringLiteral("Fusion"));
    test::run_test_child(env,
                         QStringLiteral("%1.%2").arg(QString::fromLatin1(info->test_suite_name()),
                                                     QString::fromLatin1(info->name())),
                         std::chrono::minutes{ 10 });
}

QString describe(QQuickItem const* item)
{
    QString name = item->objectName();
    for (auto const* up = item->parentItem(); name.isEmpty() && up; up = up->parentItem())
        if (!up->objectName().isEmpty())
            name = QStringLiteral("in ") + up->objectName();
    auto const text = item->property("text").toString();
    return QString::fromLatin1(item->metaObject()->className()) + " " + name +
           (text.isEmpty() ? QString{} : " \"" + text + "\"");
}

// Texts of any length, shown whole elsewhere: the status row's last log
// line (the log panel).
QSet<QString> const elided_by_design{ QStringLiteral("lastLogLine") };
// Views that scroll their content by offsets of their own, not as a
// Flickable: the timeline's lanes and the track headers beside them.
QSet<QString> const scrolled_by_offsets{ QStringLiteral("timelineLanes"),
                                         QStringLiteral("trackHeaders") };

// What a person could not read or reach: a control, text or view of ours
// that a clip cuts, the window's edge or a container's, unless it is a
// scrolled view's content (scrolling brings it); and the texts elided.
// `shown` is what every clipping ancestor leaves visible, `fixed` what the
// ones that cannot scroll leave.
void find_layout_faults(QQuickItem const* item,
                        QRectF const& shown,
                        QRectF const& fixed,
                        QRectF const& window,
                        QSet<QQuickItem const*> const& bars,
                        std::vector<std::string>& faults)
{
    QRectF const everywhere{ -1e6, -1e6, 2e6, 2e6 };
    for (auto* child : item->childItems()) {
        if (!child->isVisible() || child->opacity() <= 0.0)
            continue;
        auto const rect = test::scene_rect(child);
        bool const sized = child->width() > 0.0 && child->height() > 0.0;
        bool const flickable =
          child->inherits("QQuickFlickable") || scrolled_by_offsets.contains(child->objectName());
        if (sized && !rect.intersected(shown).isEmpty()) {
            bool const text = child->inherits("QQuickText");
            bool const checked = text || flickable || child->inherits("QQuickControl") ||
                                 QByteArray{ child->metaObject()->className() }.startsWith("zan::");
            auto const bound = bars.contains(child) ? window : fixed;
            if (checked && !bound.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect))
                faults.push_back(describe(child).toStdString() + " is cut off at " +
                                 std::to_string(rect.left()) + ", " + std::to_string(rect.top()) +
                                 " .. " + std::to_string(rect.right()) + ", " +
                                 std::to_string(rect.bottom()));
            if (text && child->property("truncated").toBool() &&
                !elided_by_design.contains(child->objectName()))
                faults.push_back(describe(child).toStdString() + " is cut short");
        } else if (sized && child->clip()) {
            continue;
        }
        // The menu bar, header and footer lie outside the content's area.
        auto const next = flickable              ? everywhere
                          : bars.contains(child) ? window.intersected(rect)
                          : child->clip()        ? fixed.intersected(rect)
                                                 : fixed;
        find_layout_faults(
          child, child->clip() ? shown.intersected(rect) : shown, next, window, bars, faults);
    }
}

std::vector<std::string> layout_faults(QQuickWindow* window)
{
    std::vector<std::string> faults;
    QRectF const bounds{
        0.0, 0.0, static_cast<qreal>(window->width()), static_cast<qreal>(window->height())
    };
    // What lies between the bars is the content's.
    QSet<QQuickItem const*> bars;
    auto content = bounds;
    for (auto const* name : { "menuBar", "header", "footer" })
        if (auto const* bar = window->property(name).value<QQuickItem*>();
            bar && bar->isVisible()) {
            bars.insert(bar);
            auto const at = test::scene_rect(bar);
            if (at.center().y() < bounds.center().y())
                content.setTop(std::max(content.top(), at.bottom()));
            else
                content.setBottom(std::min(content.bottom(), at.top()));
        }
    find_layout_faults(window->contentItem(), bounds, content, bounds, bars, faults);
    return faults;
}

class qml_window_layout : public qml_main_window
{
  protected:
    // The window at this size and theme, laid out and drawn.
    void show(QQuickWindow* window, QSize size, char const* theme)
    {
        auto* root = window->findChild<QObject*>(root_name);
        ASSERT_NE(root, nullptr);
        auto* s = root->property("settings").value<QObject*>();
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(
          QMetaObject::invokeMethod(s, "changeTheme", Q_ARG(QString, QString::fromLatin1(theme))));
        bool const light = std::string{ theme } == "light";
        ASSERT_TRUE(test::run_qt_until([&] {
            return (QGuiApplication::palette().color(QPalette::Window).lightnessF() > 0.5) == light;
        }))
          << "the palette did not follow the theme " << theme;
        window->resize(size);
        ASSERT_TRUE(test::run_qt_until([&] { return window->size() == size; }));
        settle(window);
    }
    // Lets bindings, layouts and their animations run for `frames` frames
    // the window draws: a loaded machine takes longer for them, not fewer.
    void settle(QQuickWindow* window, int frames = 8)
    {
        EXPECT_TRUE(test::run_qt_until_drawn(window, frames))
          << "the window drew no " << frames << " frames";
    }

    void keep_screenshot(QQuickWindow* window, std::string const& name)
    {
        auto const path = QDir::current().absoluteFilePath(
          QString::fromStdString("window_layout_" + name + ".png"));
        EXPECT_TRUE(window->grabWindow().save(path)) << path.toStdString();
    }

    // The window of this interface file, kept while the test runs.
    QQuickWindow* open(QString const& file, QString const& root)
    {
        root_name = root;
        object = load(file,
                      root == QStringLiteral("composerApp") ? QStringLiteral("ComposerApp")
                                                            : QStringLiteral("PlayerApp"));
        return qobject_cast<QQuickWindow*>(object.get());
    }

    QString root_name;
    std::unique_ptr<QObject> object;
};

// Each track's header beside its lane: the same top and height, the header
// left of the lane, after any scroll.
std::vector<std::string> header_faults(QQuickWindow* window, int tracks)
{
    std::vector<std::string> faults;
    for (int i = 0; i < tracks; ++i) {
        auto const* header =
          test::scene_item(window->contentItem(), QStringLiteral("trackRow%1").arg(i));
        auto const* lane =
          test::scene_item(window->contentItem(), QStringLiteral("lanes%1").arg(i));
        if (!header || !lane) {
            faults.push_back("no header or lane for track " + std::to_string(i));
            continue;
        }
        auto const h = test::scene_rect(header);
        auto const l = test::scene_rect(lane);
        if (std::abs(h.top() - l.top()) > 0.5 || std::abs(h.height() - l.height()) > 0.5 ||
            h.right() > l.left() + 0.5)
            faults.push_back("track " + std::to_string(i) + ": header " + std::to_string(h.top()) +
                             " + " + std::to_string(h.height()) + " at x " +
                             std::to_string(h.right()) + ", lane " + std::to_string(l.top()) +
                             " + " + std::to_string(l.height()) + " at x " +
                             std::to_string(l.left()));
    }
    return faults;
}

struct layout_case
{
    QSize size;
    char const* theme;
};

TEST_F(qml_window_layout, the_composer_shows_every_panel_whole_at_1280_and_1600_in_both_themes)
{
    if (!std::getenv(layout_child_env)) {
        run_in_styled_child();
        return;
    }
    auto* window = open(QStringLiteral("/Zan/Composer/Main.qml"), QStringLiteral("composerApp"));
    ASSERT_NE(window, nullptr);
    auto* app = object->findChild<QObject*>(root_name);
    auto* arrangement = app->property("arrangement").value<QObject*>();
    auto* tracks = arrangement->property("tracks").value<QObject*>();
    auto* sections = arrangement->property("sections").value<QObject*>();
    // A document as a musician has one: six tracks, five sections.
    auto const rows = [](QObject* list) {
        return qobject_cast<QAbstractItemModel*>(list)->rowCount();
    };
    while (rows(tracks) < 6) {
        auto const before = rows(tracks);
        QMetaObject::invokeMethod(tracks, "add");
        ASSERT_TRUE(test::run_qt_until([&] { return rows(tracks) > before; }));
    }
    while (rows(sections) < 5) {
        auto const before = rows(sections);
        QMetaObject::invokeMethod(arrangement, "addSection", Q_ARG(bool, false));
        ASSERT_TRUE(test::run_qt_until([&] { return rows(sections) > before; }));
    }
    auto* tabs = object->findChild<QQuickItem*>(QStringLiteral("sideTabs"));
    ASSERT_NE(tabs, nullptr);
    test::person me{ window };
    // The side panels' tabs: those the row has no room for are listed
    // behind its last button, where a person finds them.
    std::vector<QString> tab_names;
    for (auto const& tab : tabs->property("tabs").toList())
        tab_names.push_back(tab.toMap().value(QStringLiteral("objectName")).toString());
    for (auto const& [size, theme] : { layout_case{ { 1280, 800 }, "dark" },
                                       layout_case{ { 1280, 800 }, "light" },
                                       layout_case{ { 1600, 1000 }, "dark" },
                                       layout_case{ { 1600, 1000 }, "light" } }) {
        auto const at =
          std::to_string(size.width()) + "x" + std::to_string(size.height()) + "_" + theme;
        show(window, size, theme);
        {
            SCOPED_TRACE(at + " headers");
            auto* lanes = test::scene_item(window->contentItem(), QStringLiteral("timelineLanes"));
            ASSERT_NE(lanes, nullptr);
            EXPECT_TRUE(header_faults(window, 6).empty())
              << ::testing::PrintToString(header_faults(window, 6));
            // A wheel turn over the lanes scrolls headers and lanes together.
            auto const centre =
              lanes->mapToScene(QPointF{ lanes->width() / 2, lanes->height() / 2 });
            auto const* first =
              test::scene_item(window->contentItem(), QStringLiteral("trackRow0"));
            ASSERT_NE(first, nullptr);
            // Back up when the rows are scrolled down (an added track is
            // kept in view), else down.
            auto const top = first->mapToScene(QPointF{}).y();
            bool const up = top < lanes->mapToScene(QPointF{}).y() - 0.5;
            QWheelEvent turn{ centre,
                              window->mapToGlobal(centre),
                              QPoint{},
                              QPoint{ 0, up ? 240 : -240 },
                              Qt::NoButton,
                              Qt::NoModifier,
                              Qt::NoScrollPhase,
                              false };
            QCoreApplication::sendEvent(window, &turn);
            EXPECT_TRUE(test::run_qt_until(
              [&] { return std::abs(first->mapToScene(QPointF{}).y() - top) > 1.0; }))
              << "the headers did not scroll " << (up ? "up" : "down");
            settle(window);
            EXPECT_TRUE(header_faults(window, 6).empty())
              << ::testing::PrintToString(header_faults(window, 6));
        }
        ASSERT_EQ(static_cast<int>(tab_names.size()), tabs->property("count").toInt());
        for (int tab = 0; tab < static_cast<int>(tab_names.size()); ++tab) {
            SCOPED_TRACE(at + " side tab " + std::to_string(tab));
            ASSERT_TRUE(me.tab(tab_names[tab]));
            ASSERT_TRUE(
              test::run_qt_until([&] { return tabs->property("currentIndex").toInt() == tab; }));
            // Long enough for the graph to fit itself on its first showing.
            settle(window, 40);
            auto const faults = layout_faults(window);
            EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
            keep_screenshot(window, "composer_" + at + "_tab" + std::to_string(tab));
        }
    }
    EXPECT_TRUE(warnings().empty()) << ::testing::PrintToString(warnings());
}

TEST_F(qml_window_layout, the_player_shows_every_control_whole_at_its_default_and_smallest_size)
{
    if (!std::getenv(layout_child_env)) {
        run_in_styled_child();
        return;
    }
    auto* window = open(QStringLiteral("/Zan/Player/Main.qml"), QStringLiteral("playerApp"));
    ASSERT_NE(window, nullptr);
    settle(window);
    auto const smallest = window->minimumSize();
    EXPECT_GT(smallest.width(), 0);
    EXPECT_LE(smallest.width(), 900) << "the default width is below the smallest";
    for (auto const& [size, theme] : { layout_case{ { 900, 600 }, "dark" },
                                       layout_case{ { 900, 600 }, "light" },
                                       layout_case{ smallest, "dark" },
                                       layout_case{ smallest, "light" } }) {
        auto const at =
          std::to_string(size.width()) + "x" + std::to_string(size.height()) + "_" + theme;
        SCOPED_TRACE(at);
        show(window, size, theme);
        auto const faults = layout_faults(window);
        EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
        // What the issue found off the edge is on the screen.
        for (auto const* name :
             { "masterGainFader", "masterPanningKnob", "masterLevel", "settingsButton" }) {
            auto* item = object->findChild<QQuickItem*>(QString::fromLatin1(name));
            ASSERT_NE(item, nullptr) << name;
            auto const rect = test::scene_rect(item);
            EXPECT_TRUE(item->isVisible() &&
                        QRectF(0, 0, size.width(), size.height()).contains(rect))
              << name << " at " << rect.right() << ", " << rect.bottom();
        }
        keep_screenshot(window, "player_" + at);
    }
    EXPECT_TRUE(warnings().empty()) << ::testing::PrintToString(warnings());
}

TEST_F(qml_window_layout,
       an_open_settings_dialog_and_a_selected_track_follow_a_theme_change_at_once)
{
    if (!std::getenv(layout_child_env)) {
        run_in_styled_child();
        return;
    }
    auto* window = open(QStringLiteral("/Zan/Composer/Main.qml"), QStringLiteral("composerApp"));
    ASSERT_NE(window, nullptr);
    show(window, { 1280, 800 }, "light");
    auto* app = object->findChild<QObject*>(root_name);
    auto* selection =
      app->property("editor").value<QObject*>()->property("selection").value<QObject*>();
    ASSERT_NE(selection, nullptr);
    QMetaObject::invokeMethod(selection, "selectTrack", Q_ARG(int, 0));
    test::person me{ window };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, zan::test::qt_wait_limit));
    ASSERT_TRUE(me.menu({ QStringLiteral("File"), QStringLiteral("Settings…") }));
    // The dialog is made as it first opens.
    QObject* dialog = nullptr;
    ASSERT_TRUE(test::run_qt_until([&] {
        dialog = object->findChild<QObject*>(QStringLiteral("settingsDialog"));
        return dialog && dialog->property("opened").toBool();
    }));
    auto* theme_box =
      me.wait_for([&] { return me.shown_named(QStringLiteral("theme")); }, "the theme box");
    auto* footer = dialog->property("footer").value<QQuickItem*>();
    ASSERT_NE(footer, nullptr);
    // The theme changed from the dialog itself, there and back.
    for (auto const* theme : { "dark", "light", "dark" }) {
        SCOPED_TRACE(theme);
        bool const dark = std::string{ theme } == "dark";
        ASSERT_TRUE(me.choose(theme_box, QString::fromLatin1(theme)));
        ASSERT_TRUE(test::run_qt_until([&] {
            return (QGuiApplication::palette().color(QPalette::Window).lightnessF() > 0.5) == !dark;
        }))
          << "the palette did not follow the theme " << theme;
        settle(window);
        auto const image = window->grabWindow();
        keep_screenshot(window, std::string{ "settings_" } + theme);
        std::vector<QQuickItem*> parts{ footer };
        for (auto const* name : { "outputDevice",
                                  "bufferSize",
                                  "resampling",
                                  "theme",
                                  "autoloadPath",
                                  "refreshDevices" })
            parts.push_back(object->findChild<QQuickItem*>(QString::fromLatin1(name)));
        for (auto* part : parts) {
            ASSERT_NE(part, nullptr);
            auto const ground = ground_lightness(image, test::scene_rect(part).toAlignedRect());
            EXPECT_TRUE(dark ? ground < 0.45 : ground > 0.55)
              << part->objectName().toStdString() << " " << describe(part).toStdString()
              << " lightness " << ground;
        }

        // A selected track's gain fader keeps its groove apart from the
        // row's highlight: along its middle, most pixels differ clearly from
        // the row's colour (read beside the row's edge).
        auto* row = test::scene_item(window->contentItem(), QStringLiteral("trackRow0"));
        ASSERT_NE(row, nullptr);
        auto* fader = test::scene_item(row, QStringLiteral("gainFader"));
        ASSERT_NE(fader, nullptr);
        auto const rect = test::scene_rect(row).toAlignedRect();
        auto const row_colour = image.pixelColor(rect.left() + 2, rect.top() + 2);
        auto const groove = test::scene_rect(fader).toAlignedRect();
        int apart = 0;
        for (int x = groove.left(); x <= groove.right(); ++x) {
            auto const c = image.pixelColor(x, groove.center().y());
            if (std::abs(c.red() - row_colour.red()) + std::abs(c.green() - row_colour.green()) +
                  std::abs(c.blue() - row_colour.blue()) >
                60)
                ++apart;
        }
        EXPECT_GT(apart, groove.width() * 3 / 4)
          << "the groove hides in the row's colour " << row_colour.name().toStdString();
    }
    EXPECT_TRUE(warnings().empty()) << ::testing::PrintToString(warnings());
}

} // namespace
} // namespace zan::qml
