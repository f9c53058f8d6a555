#include "model/app/session_files.hpp"
#include "model/app/settings.hpp"
#include "model/document/document.hpp"
#include "model/document/document_io.hpp"
#include "model/editor/editor.hpp"
#include "qml/composer_app_object.hpp"
#include "qml/log_object.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/qml/main_window_fixture.hpp"
#include "tests/qml/scene_item.hpp"
#include "tests/qml/support/person.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/qml/window_cases.hpp"
#include "tests/support/xvfb_display.hpp"
#include "util/log.hpp"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// How much of the composer's window the lanes get at the sizes people use,
// measured on the picture of a real window on an X server of its own; the
// bars above them wrap only where their groups do not fit; and the restore
// question, asked at start, drawn in the dark theme whole. The child runs
// every case against one window.
namespace zan::qml {
namespace {

using namespace std::chrono_literals;

constexpr char const* room_window_env = "ZAN_ROOM_WINDOW_ARTEFACTS";
// The side panel's width the settings hold at start.
constexpr int room_panel_width = 300;
QString const room_window_interface = QStringLiteral(ZAN_TEST_DATA "/../../resources/qml");

// Eight empty tracks, more than any window shows, at 120 bpm: one section of
// 16 beats, 200 px per second (a beat is 100 px).
model::document_t room_window_document()
{
    model::document_t d;
    auto& a = d.arrangement;
    a.bpm = 120.0;
    for (std::uint64_t n = 1; n <= 8; ++n) {
        auto const id = model::track_id{ util::uuid{ { 0xc0, n } } };
        a.tracks = a.tracks.insert(model::track{ .id = id, .name = "track " + std::to_string(n) });
        a.track_order = a.track_order.push_back(id);
    }
    model::section s;
    s.id = model::section_id{ util::uuid{ { 0xc1, 1 } } };
    s.name = "part";
    s.duration = 8.0;
    a.sections = a.sections.insert(s);
    a.section_order = a.section_order.push_back(s.id);
    a.timeline = a.timeline.push_back(s.id);
    model::form f;
    f.id = model::form_id{ util::uuid{ { 0xc2, 1 } } };
    f.start_probabilities = f.start_probabilities.set(s.id, 1.0f);
    a.forms = a.forms.insert(f);
    a.form_order = a.form_order.push_back(f.id);
    a.current_form = f.id;
    d.editor = model::reset_editor(model::editor{}, a);
    d.editor.view.pixels_per_s = 200.0;
    return d;
}

// How many rows the pixel at (x, y) spans in its column, in its colour.
int vertical_run(QImage const& image, int x, int y)
{
    auto const colour = image.pixel(x, y);
    int top = y;
    while (top > 0 && image.pixel(x, top - 1) == colour)
        --top;
    int bottom = y;
    while (bottom + 1 < image.height() && image.pixel(x, bottom + 1) == colour)
        ++bottom;
    return bottom - top + 1;
}

// The height of the lanes as the picture shows them: the beat lines are
// painted across every lane, top to bottom, and nowhere else at their
// length. Along the row `y` (inside the lanes) each pixel unlike the row's
// commonest colour may be a line; the length of its vertical run of the
// same colour through `y` is measured, and the median over the lines is the
// lanes' height (bar lines, which the beat header extends, are the
// minority).
int painted_lane_height(QImage const& image, int y)
{
    std::map<QRgb, int> counts;
    for (int x = 0; x < image.width(); ++x)
        ++counts[image.pixel(x, y)];
    auto const ground =
      std::max_element(counts.begin(), counts.end(), [](auto const& a, auto const& b) {
          return a.second < b.second;
      })->first;
    std::vector<int> runs;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) == ground)
            continue;
        // Text and control edges are short; a beat line spans many rows.
        if (auto const run = vertical_run(image, x, y); run >= 100)
            runs.push_back(run);
    }
    if (runs.empty())
        return 0;
    std::nth_element(runs.begin(), runs.begin() + static_cast<long>(runs.size() / 2), runs.end());
    return runs[runs.size() / 2];
}

// The width of the lanes as the picture shows them, along the row `y`
// through the point `x` inside them: the run of the lanes' ground colour
// and of the beat lines across it (a column or two wide, long), up to the
// headers at the left and the scroll bar at the right.
int painted_lane_width(QImage const& image, int x, int y)
{
    std::map<QRgb, int> counts;
    for (int at = std::max(0, x - 60); at < std::min(image.width(), x + 60); ++at)
        ++counts[image.pixel(at, y)];
    auto const ground =
      std::max_element(counts.begin(), counts.end(), [](auto const& a, auto const& b) {
          return a.second < b.second;
      })->first;
    // A beat line: tall and thin, the lanes' ground within three columns.
    auto const in_lanes = [&](int at) {
        if (image.pixel(at, y) == ground)
            return true;
        if (vertical_run(image, at, y) < 100)
            return false;
        for (int side : { -1, 1 }) {
            int n = 1;
            while (n <= 3 && at + side * n >= 0 && at + side * n < image.width() &&
                   image.pixel(at + side * n, y) != ground)
                ++n;
            if (n > 3)
                return false;
        }
        return true;
    };
    int left = x;
    while (left > 0 && in_lanes(left - 1))
        --left;
    int right = x;
    while (right + 1 < image.width() && in_lanes(right + 1))
        ++right;
    return right - left + 1;
}

// The texts of the open menus' entries that their entry cuts off or that
// run into another text of the entry: its name into its keys.
std::vector<std::string> cut_menu_entries(QQuickItem* root)
{
    std::vector<std::string> out;
    std::vector<QQuickItem*> all{ root };
    for (std::size_t i = 0; i < all.size(); ++i)
        for (auto* c : all[i]->childItems()) {
            all.push_back(c);
            if (!c->inherits("QQuickMenuItem") || !c->isVisible() || c->opacity() <= 0.0)
                continue;
            std::vector<QQuickItem*> texts;
            std::vector<QQuickItem*> inside{ c };
            for (std::size_t j = 0; j < inside.size(); ++j)
                for (auto* t : inside[j]->childItems()) {
                    inside.push_back(t);
                    if (t->inherits("QQuickText") && t->isVisible() &&
                        !t->property("text").toString().isEmpty())
                        texts.push_back(t);
                }
            auto const entry = test::scene_rect(c);
            for (auto* t : texts) {
                auto const name = t->property("text").toString().toStdString();
                auto const at = test::scene_rect(t);
                // What the text needs against what it is given.
                auto const needed = t->implicitWidth();
                if (needed > t->width() + 0.5 || at.left() + needed > entry.right() + 0.5)
                    out.push_back("\"" + name + "\" needs " + std::to_string(needed) + " px, has " +
                                  std::to_string(t->width()));
                for (auto* other : texts)
                    if (other != t && test::scene_rect(other).left() >= at.left() &&
                        test::scene_rect(other).left() < at.left() + needed - 0.5)
                        out.push_back("\"" + name + "\" runs into \"" +
                                      other->property("text").toString().toStdString() + "\"");
            }
        }
    return out;
}

// Where a flow of groups starts a new line although the group would have
// fitted at the end of the line before: a needless wrap.
std::vector<std::string> needless_wraps(QQuickItem* flow)
{
    std::vector<std::string> out;
    auto const spacing = flow->property("spacing").toReal();
    QQuickItem const* before = nullptr;
    for (auto const* child : flow->childItems()) {
        if (!child->isVisible() || child->width() <= 0.0)
            continue;
        if (before && child->y() > before->y() + 0.5 &&
            before->x() + before->width() + spacing + child->width() <= flow->width() + 0.5)
            out.push_back(flow->objectName().toStdString() + ": " +
                          child->objectName().toStdString() + " (" +
                          std::to_string(child->width()) + " px) wraps with " +
                          std::to_string(flow->width() - before->x() - before->width() - spacing) +
                          " px free on the line before");
        before = child;
    }
    return out;
}

struct room_window_shared
{
    // A device, so that the playhead moves; the window goes before it.
    zan::test::jack_server jack;
    test::xdg_scratch xdg;
    test::qml_engine engine;
    std::unique_ptr<QObject> object;
    QQuickWindow* window = nullptr;
    ComposerApp* app = nullptr;
    bool document_open = false;
};

class room_window : public ::testing::Test
{
  public:
    static void SetUpTestSuite()
    {
        if (!std::getenv(room_window_env))
            return;
        ComposerApp::set_command_line([] { return QStringList{ QStringLiteral("zan") }; });
        shared = new room_window_shared;
        if (!shared->jack.ready())
            return;
        // The side panel as a person left it in an earlier run.
        model::settings settings;
        settings.ui.side_panel_width = room_panel_width;
        test::write_root_settings(shared->xdg, settings);
        // A run that ended without closing, with work its file lacks: the
        // start asks whether to restore it.
        auto const id = std::string{ "00000007-0000-4000-8000-000000000000" };
        model::document_t work;
        work.arrangement.meta.track_title = "unsaved work";
        model::write_session_files(
          shared->xdg.data() / "sessions" / (id + ".zansession"), work, { id, "", {}, {}, {} });
        shared->window =
          test::show_composer_window(shared->engine.engine, room_window_interface, shared->object);
        if (shared->window)
            shared->app = shared->object->findChild<ComposerApp*>(QStringLiteral("composerApp"));
    }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
        ComposerApp::set_command_line({});
    }

    void SetUp() override
    {
        if (!std::getenv(room_window_env))
            GTEST_SKIP() << "runs in the child of qml_room_window";
        ASSERT_TRUE(shared && shared->jack.ready()) << (shared ? shared->jack.problem() : "");
        ASSERT_TRUE(shared->window && shared->app && shared->app->started())
          << "the composer window did not open";
        window = shared->window;
        app = shared->app;
    }
    void TearDown() override
    {
        if (HasFailure() && window)
            keep(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    QQuickItem* item(char const* name) const
    {
        if (auto* found = shared->object->findChild<QQuickItem*>(QString::fromLatin1(name)))
            return found;
        return test::scene_item(window->contentItem(), QString::fromLatin1(name));
    }
    // The tip showing a text starting with `text`, as the window draws it.
    QQuickItem* shown_tip(QString const& text) const
    {
        std::vector<QQuickItem*> all{ window->contentItem() };
        for (std::size_t i = 0; i < all.size(); ++i)
            for (auto* c : all[i]->childItems()) {
                all.push_back(c);
                if (c->isVisible() && c->property("text").toString().startsWith(text) &&
                    c->parentItem() && c->parentItem()->inherits("QQuickPopupItem"))
                    return c->parentItem();
            }
        return nullptr;
    }
    QObject* dialog(char const* name) const
    {
        return shared->object->findChild<QObject*>(QString::fromLatin1(name));
    }
    void keep(std::string const& name) const
    {
        auto const png = QDir{ QString::fromLocal8Bit(std::getenv(room_window_env)) }.filePath(
          QString::fromStdString(name) + QStringLiteral(".png"));
        window->grabWindow().save(png);
    }
    // Lets the layouts run at the new size, then until two frames show them.
    void resize(QSize size)
    {
        window->resize(size);
        ASSERT_TRUE(test::run_qt_until([&] { return window->size() == size; }));
        // Frames enough for the layouts and their animations at the new size.
        ASSERT_TRUE(test::run_qt_until_drawn(window, 8));
    }
    void set_theme(char const* theme)
    {
        auto* settings = app->property("settings").value<QObject*>();
        ASSERT_TRUE(QMetaObject::invokeMethod(
          settings, "changeTheme", Q_ARG(QString, QString::fromLatin1(theme))));
        ASSERT_TRUE(
          test::run_qt_until([&] { return settings->property("theme").toString() == theme; }));
        ASSERT_TRUE(test::run_qt_until_drawn(window));
    }
    // The question, asked once start-up has read the sessions in the
    // background, open.
    QObject* asked()
    {
        EXPECT_TRUE(test::run_qt_until([&] { return app->restoreOffered(); })) << "nothing offered";
        // Made as the offer comes.
        auto* question = dialog("restoreQuestion");
        EXPECT_TRUE(question &&
                    test::run_qt_until([&] { return question->property("opened").toBool(); }));
        return question;
    }
    // The question answered "Not now", and the eight-track document open.
    void open_document()
    {
        ASSERT_TRUE(test::run_qt_until([&] { return app->restoreOffered(); })) << "nothing offered";
        if (auto* question = dialog("restoreQuestion");
            question && question->property("visible").toBool()) {
            test::person me{ window };
            me.click(me.wait_for([&] { return me.shown_named(QStringLiteral("notNowButton")); },
                                 "Not now"));
            ASSERT_TRUE(
              test::run_qt_until([&] { return !question->property("visible").toBool(); }));
        }
        if (shared->document_open)
            return;
        auto const path = shared->xdg.root / "room.zancomposer";
        model::save_document(
          path.string(), room_window_document(), {}, model::document_location_none{});
        QSignalSpy loaded{ app, &ComposerApp::documentLoaded };
        QMetaObject::invokeMethod(
          app, "load", Q_ARG(QUrl, QUrl::fromLocalFile(QString::fromStdString(path.string()))));
        ASSERT_TRUE(test::run_qt_until([&] {
            return loaded.count() >= 1 &&
                   model::visible_arrangement(app->store()->get()).tracks.size() == 8;
        }))
          << "the document did not open";
        shared->document_open = true;
    }

    static room_window_shared* shared;
    QQuickWindow* window = nullptr;
    ComposerApp* app = nullptr;
};

room_window_shared* room_window::shared = nullptr;

// The start turns the palette dark after the window's parts are made: the
// tooltip made with them showed light until it took the window's palette.
TEST_F(room_window, tips_and_the_restore_question_are_drawn_in_the_dark_theme_at_start)
{
    auto* question = asked();
    ASSERT_NE(question, nullptr);
    ASSERT_EQ(app->property("settings").value<QObject*>()->property("theme").toString(),
              QStringLiteral("dark"));
    QTest::mouseClick(window,
                      Qt::LeftButton,
                      Qt::NoModifier,
                      test::scene_rect(item("notNowButton")).center().toPoint());
    ASSERT_TRUE(test::run_qt_until([&] { return !question->property("visible").toBool(); }));
    // The first tip shown, the pointer resting on the playhead's field.
    auto* field = item("playheadField");
    ASSERT_NE(field, nullptr);
    QTest::mouseMove(window, test::scene_rect(field).center().toPoint());
    ASSERT_TRUE(test::run_qt_until(
      [&] { return shown_tip(QStringLiteral("Playhead, seconds")) != nullptr; }));
    ASSERT_TRUE(test::run_qt_until_drawn(window));
    auto const tip_ground = ground_lightness(
      window->grabWindow(),
      test::scene_rect(shown_tip(QStringLiteral("Playhead, seconds"))).toAlignedRect());
    EXPECT_TRUE(tip_ground >= 0.0 && tip_ground < 0.4) << "the tip is drawn light: " << tip_ground;
    keep("tip_dark");
    QTest::mouseMove(window, QPoint{ window->width() - 5, 5 });

    QMetaObject::invokeMethod(question, "open");
    ASSERT_TRUE(test::run_qt_until([&] { return question->property("opened").toBool(); }));
    ASSERT_TRUE(test::run_qt_until_drawn(window));
    auto const image = window->grabWindow();
    keep("restore_question_dark");
    std::vector<std::pair<std::string, QQuickItem*>> parts{
        { "the button strip", question->property("footer").value<QQuickItem*>() },
        { "the dialog", question->property("background").value<QQuickItem*>() },
    };
    for (auto const* name : { "restoreButton0", "discardButton0", "notNowButton" })
        parts.emplace_back(name, item(name));
    for (auto const& [name, part] : parts) {
        ASSERT_NE(part, nullptr) << name;
        auto const ground = ground_lightness(image, test::scene_rect(part).toAlignedRect());
        EXPECT_TRUE(ground >= 0.0 && ground < 0.4) << name << " is drawn light: " << ground;
    }
    QTest::mouseClick(window,
                      Qt::LeftButton,
                      Qt::NoModifier,
                      test::scene_rect(item("notNowButton")).center().toPoint());
    EXPECT_TRUE(test::run_qt_until([&] { return !question->property("visible").toBool(); }));
}

TEST_F(room_window,
       at_1024_by_700_the_lanes_get_half_the_window_and_the_bars_wrap_only_where_needed)
{
    open_document();
    struct row
    {
        QSize size;
        char const* theme;
    };
    for (auto const& [size, theme] : { row{ { 1024, 700 }, "dark" },
                                       row{ { 1024, 700 }, "light" },
                                       row{ { 1280, 800 }, "dark" },
                                       row{ { 1600, 1000 }, "dark" } }) {
        auto const at =
          std::to_string(size.width()) + "x" + std::to_string(size.height()) + "_" + theme;
        SCOPED_TRACE(at);
        set_theme(theme);
        resize(size);
        // The pointer away from the lanes, over the menu bar.
        QTest::mouseMove(window, QPoint{ size.width() - 5, 5 });
        ASSERT_TRUE(test::run_qt_until_drawn(window));
        auto const image = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        keep("room_" + at);
        // Three quarters down: inside the lanes at every size.
        auto const height = painted_lane_height(image, size.height() * 3 / 4);
        EXPECT_GE(height * 2, size.height())
          << "the lanes show " << height << " px of " << size.height();
        auto const lanes = test::scene_rect(item("timelineLanes"));
        auto const width =
          painted_lane_width(image, static_cast<int>(lanes.center().x()), size.height() * 3 / 4);
        EXPECT_GE(width * 2, size.width())
          << "the lanes show " << width << " px of " << size.width();
        // The panel keeps the width it had at the last run where that
        // leaves the lanes their half.
        auto const panel = test::scene_rect(item("sidePanel"));
        if (size.width() >= 1280)
            EXPECT_NEAR(panel.width(), room_panel_width, 1.0);
        else
            EXPECT_LT(panel.width(), room_panel_width);
        // The side tabs in one row, all within the panel.
        auto* tabs = item("sideTabs");
        ASSERT_NE(tabs, nullptr);
        auto const row = test::scene_rect(tabs);
        std::vector<QQuickItem*> under{ tabs };
        for (std::size_t i = 0; i < under.size(); ++i) {
            auto* tab = under[i];
            for (auto* c : tab->childItems())
                under.push_back(c);
            if (!tab->inherits("QQuickTabButton") || !tab->isVisible())
                continue;
            auto const at = test::scene_rect(tab);
            EXPECT_TRUE(std::abs(at.top() - row.top()) < 0.5 && at.right() <= panel.right() + 0.5)
              << tab->objectName().toStdString() << " at " << at.left() << ", " << at.top()
              << " off the row at " << row.top() << " or past the panel's edge " << panel.right();
        }
        // The selection's summary on the status row's line, not on one of
        // its own.
        auto const summary = test::scene_rect(item("selectionSummary"));
        auto const status = test::scene_rect(item("lastLogLine"));
        EXPECT_TRUE(summary.top() < status.bottom() && status.top() < summary.bottom() &&
                    summary.right() <= size.width() + 0.5)
          << "the summary at " << summary.left() << ", " << summary.top()
          << " is off the status row at " << status.top();
        for (auto const* name : { "topBarGroups", "editorBar" }) {
            auto* flow = item(name);
            ASSERT_NE(flow, nullptr) << name;
            auto const wraps = needless_wraps(flow);
            EXPECT_TRUE(wraps.empty()) << ::testing::PrintToString(wraps);
        }
        // The document's fields in one row; beside the transport where there
        // is room, behind a button where they would take a row of their own.
        auto const play = test::scene_rect(item("playButton"));
        bool const wide = size.width() >= 1600;
        for (auto const* name :
             { "documentBpm", "documentBeats", "documentUnit", "artistName", "trackTitle" }) {
            auto* field = item(name);
            ASSERT_NE(field, nullptr) << name;
            if (size.width() < 1280) {
                EXPECT_FALSE(field->isVisible()) << name << " takes room from the lanes";
                continue;
            }
            ASSERT_TRUE(field->isVisible()) << name;
            auto const rect = test::scene_rect(field);
            if (wide)
                EXPECT_NEAR(rect.center().y(), play.center().y(), 2.0)
                  << name << " is not beside the transport";
            else
                EXPECT_NEAR(
                  rect.center().y(), test::scene_rect(item("documentBpm")).center().y(), 2.0)
                  << name;
        }
        if (size.width() < 1280) {
            // The button shows them, in one row inside the window.
            auto* button = item("documentButton");
            ASSERT_TRUE(button && button->isVisible());
            QTest::mouseClick(
              window, Qt::LeftButton, Qt::NoModifier, test::scene_rect(button).center().toPoint());
            auto* title = item("trackTitle");
            ASSERT_TRUE(test::run_qt_until([&] { return title->isVisible(); }))
              << "the button showed no fields";
            ASSERT_TRUE(test::run_qt_until_drawn(window));
            keep("room_" + at + "_document");
            auto const bpm = test::scene_rect(item("documentBpm"));
            auto const last = test::scene_rect(title);
            EXPECT_NEAR(bpm.center().y(), last.center().y(), 2.0);
            EXPECT_TRUE(QRectF(0, 0, size.width(), size.height()).contains(bpm.united(last)))
              << bpm.left() << " .. " << last.right();
            // A click beside it closes it, and reaches nothing below.
            QTest::mouseClick(window,
                              Qt::LeftButton,
                              Qt::NoModifier,
                              QPoint{ size.width() - 5, size.height() / 2 });
            EXPECT_TRUE(test::run_qt_until([&] { return !title->isVisible(); }));
        }
    }
}

// The playhead's field shows where the playhead is, however it moved, and a
// time typed into it moves the playhead there, snapped to the grid.
TEST_F(room_window, the_playhead_field_shows_the_playhead_and_moves_it_to_a_typed_time)
{
    open_document();
    resize({ 1280, 800 });
    auto* field = item("playheadField");
    auto* player =
      app->property("arrangement").value<QObject*>()->property("player").value<QObject*>();
    ASSERT_TRUE(field && player);
    auto const shown = [&] { return field->property("displayText").toString(); };
    auto const playhead = [&] { return player->property("playheadS").toDouble(); };
    // Next moves to the next section's start (the end of the only one).
    QTest::mouseClick(window,
                      Qt::LeftButton,
                      Qt::NoModifier,
                      test::scene_rect(item("nextButton")).center().toPoint());
    ASSERT_TRUE(test::run_qt_until([&] { return playhead() > 0.0; }))
      << "Next did not move the playhead";
    EXPECT_TRUE(test::run_qt_until([&] { return shown() == QString::number(playhead(), 'f', 2); }))
      << shown().toStdString() << " for a playhead at " << playhead();

    // Typed: 3.1 s snaps to the quarter-note grid at 120 bpm, 3.0 s.
    auto const at = test::scene_rect(field);
    QTest::mouseClick(
      window,
      Qt::LeftButton,
      Qt::NoModifier,
      QPoint{ static_cast<int>(at.left() + at.width() * 0.4), static_cast<int>(at.center().y()) });
    ASSERT_TRUE(test::run_qt_until([&] { return field->hasActiveFocus(); }));
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (char c : std::string{ "3.1" })
        QTest::keyClick(window, c);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(test::run_qt_until([&] { return std::abs(playhead() - 3.0) < 1e-9; }))
      << "the playhead is at " << playhead();
    EXPECT_TRUE(test::run_qt_until([&] { return shown() == QStringLiteral("3.00"); }))
      << shown().toStdString();
}

// The document's fields behind their button close on Escape as any popup
// does: right after the click that opened them, and while a field of theirs
// is being typed into, whose typing Escape cancels.
TEST_F(room_window, escape_closes_the_document_fields_opened_by_their_button)
{
    open_document();
    resize({ 1024, 700 });
    auto* button = item("documentButton");
    auto* popup = dialog("documentPopup");
    auto* title = item("trackTitle");
    ASSERT_TRUE(button && popup && title);
    ASSERT_TRUE(button->isVisible()) << "the fields are not behind their button at 1024x700";
    for (bool const typing : { false, true }) {
        SCOPED_TRACE(typing ? "typing into the title" : "right after opening");
        QTest::mouseClick(
          window, Qt::LeftButton, Qt::NoModifier, test::scene_rect(button).center().toPoint());
        ASSERT_TRUE(test::run_qt_until([&] { return popup->property("opened").toBool(); }))
          << "the button opened nothing";
        auto const before = title->property("text").toString();
        if (typing) {
            QTest::mouseClick(
              window, Qt::LeftButton, Qt::NoModifier, test::scene_rect(title).center().toPoint());
            ASSERT_TRUE(test::run_qt_until([&] { return title->hasActiveFocus(); }));
            QTest::keyClick(window, Qt::Key_End);
            QTest::keyClick(window, Qt::Key_X);
            ASSERT_TRUE(test::run_qt_until(
              [&] { return title->property("text").toString() == before + "x"; }));
        }
        ASSERT_TRUE(test::run_qt_until_drawn(window));
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_TRUE(test::run_qt_until([&] { return !popup->property("visible").toBool(); }))
          << "Escape left the fields open";
        ASSERT_TRUE(test::run_qt_until_drawn(window));
        keep(std::string{ "document_after_escape_" } + (typing ? "typing" : "opened"));
        EXPECT_EQ(title->property("text").toString().toStdString(), before.toStdString());
        if (popup->property("visible").toBool()) {
            QMetaObject::invokeMethod(popup, "close");
            ASSERT_TRUE(test::run_qt_until([&] { return !popup->property("visible").toBool(); }));
        }
    }
    // With nothing open, Escape still cancels the selection: a click in the
    // lanes puts the cursor on a track.
    auto const selected = [&] {
        return model::visible_editor(app->store()->get()).selection != model::empty_selection();
    };
    auto* lanes = item("timelineLanes");
    ASSERT_NE(lanes, nullptr);
    auto const in_lanes = test::scene_rect(lanes);
    QTest::mouseClick(window,
                      Qt::LeftButton,
                      Qt::NoModifier,
                      (in_lanes.topLeft() + QPointF{ 150.0, 20.0 }).toPoint());
    ASSERT_TRUE(test::run_qt_until(selected)) << "the click in the lanes selected nothing";
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(test::run_qt_until([&] { return !selected(); })) << "Escape kept the selection";
}

// Tracks chosen one below the other with the keys, past the lanes' bottom,
// are painted inside the lanes as the view scrolls to them, at the
// interface's own size and zoomed to 200 % in the settings; at the last
// track the lanes end with its row.
TEST_F(room_window, tracks_chosen_below_the_lanes_are_painted_inside_them_at_100_and_200_percent)
{
    open_document();
    resize({ 1600, 1000 });
    test::person me{ window };
    auto* settings = app->property("settings").value<QObject*>();
    auto* editor = app->property("editor").value<QObject*>();
    auto* lanes = item("timelineLanes");
    auto* headers = item("trackHeaders");
    ASSERT_TRUE(settings && editor && lanes && headers);
    // The zoom the other cases expect, whatever happens here.
    struct zoom_back
    {
        QObject* settings;
        ~zoom_back() { QMetaObject::invokeMethod(settings, "changeZoom", Q_ARG(float, 1.0f)); }
    } const back{ settings };
    auto const number = [&](char const* name) { return editor->property(name).toDouble(); };
    // The one track the selection holds, by its place; -1 for none or more.
    auto const selected = [&] {
        auto const s = model::visible_editor(app->store()->get()).selection;
        auto const* c = std::get_if<model::cursor>(&s);
        if (!c || c->tracks.size() != 1)
            return -1;
        auto const order = model::visible_arrangement(app->store()->get()).track_order;
        for (std::size_t i = 0; i < order.size(); ++i)
            if (c->tracks.count(order[i]))
                return static_cast<int>(i);
        return -1;
    };
    // The view scrolled where the store put it, and drawn so.
    auto const settled = [&] {
        return test::run_qt_until([&] {
                   return number("animatedOffsetY") == number("offsetY") &&
                          number("animatedOffsetX") == number("offsetX");
               }) &&
               test::run_qt_until_drawn(window);
    };
    for (int const percent : { 100, 200 }) {
        auto const at = std::to_string(percent) + "_percent";
        SCOPED_TRACE(at);
        // Chosen in the settings dialog.
        auto const steps =
          (percent - static_cast<int>(std::lround(settings->property("zoom").toFloat() * 100.0f))) /
          10;
        if (steps != 0) {
            ASSERT_TRUE(me.menu({ QStringLiteral("File"), QStringLiteral("Settings…") }));
            ASSERT_TRUE(me.spin(
              me.wait_for([&] { return me.shown_named(QStringLiteral("zoom")); }, "the zoom box"),
              steps));
            ASSERT_TRUE(me.click_button(QStringLiteral("Close")));
            auto* settings_dialog = dialog("settingsDialog");
            ASSERT_TRUE(
              test::run_qt_until([&] { return !settings_dialog->property("visible").toBool(); }));
        }
        EXPECT_TRUE(test::run_qt_until([&] { return number("viewEm") == 16.0 * percent / 100.0; }))
          << "the lanes' em is " << number("viewEm");
        // A click near the top of the lanes puts the cursor on the track
        // there; Up goes on to the first.
        QTest::mouseClick(window,
                          Qt::LeftButton,
                          Qt::NoModifier,
                          (test::scene_rect(lanes).topLeft() + QPointF{ 150.0, 10.0 }).toPoint());
        ASSERT_TRUE(test::run_qt_until([&] { return selected() >= 0; }))
          << "the click selected no track";
        for (int i = 0; i < 8 && selected() > 0; ++i) {
            auto const before = selected();
            me.key(Qt::Key_Up);
            ASSERT_TRUE(test::run_qt_until([&] { return selected() == before - 1; }));
        }
        ASSERT_EQ(selected(), 0);
        for (int k = 1; k < 8; ++k) {
            SCOPED_TRACE("track " + std::to_string(k));
            me.key(Qt::Key_Down);
            ASSERT_TRUE(test::run_qt_until([&] { return selected() == k; }))
              << "Down left the selection on track " << selected();
            ASSERT_TRUE(settled());
            auto const image = window->grabWindow().convertToFormat(QImage::Format_RGB32);
            auto const in = test::scene_rect(lanes);
            auto* lane = item(("lanes" + std::to_string(k)).c_str());
            auto* header = item(("trackRow" + std::to_string(k)).c_str());
            ASSERT_TRUE(lane && header);
            auto const row = test::scene_rect(lane);
            EXPECT_TRUE(row.top() >= in.top() - 0.5 && row.bottom() <= in.bottom() + 0.5)
              << "the row is placed at " << row.top() << " .. " << row.bottom()
              << ", the lanes show " << in.top() << " .. " << in.bottom();
            // The picture: the selected track's header, painted in the
            // highlight beside its lane, is within the lanes' height.
            auto const highlight = header->property("color").value<QColor>();
            auto const x = static_cast<int>(test::scene_rect(headers).left()) + 2;
            int first = -1;
            int last = -1;
            for (int y = 0; y < image.height(); ++y)
                if (zan::test::near_colour(image.pixel(x, y), highlight, 8)) {
                    first = first < 0 ? y : first;
                    last = y;
                }
            EXPECT_TRUE(first >= in.top() - 1 && last <= in.bottom() + 1 &&
                        last - first + 1 >= row.height() - 4)
              << "the highlighted header is painted at " << first << " .. " << last
              << " for a row of " << row.height() << " px in " << in.top() << " .. " << in.bottom();
            if (HasFailure())
                keep("rows_" + at + "_track_" + std::to_string(k));
        }
        // Scrolled to the last track the lanes end with its row, not below.
        EXPECT_NEAR(
          test::scene_rect(item("lanes7")).bottom(), test::scene_rect(lanes).bottom(), 1.0);
    }
}

// The side panel's edge, as a person finds it at 1024x700: lit under the
// pointer, dragged narrower (the lanes widen by as much, and the width is
// written for the next start), folded to a strip and shown again.
TEST_F(room_window, the_side_panel_edge_drags_folds_and_its_width_is_kept)
{
    open_document();
    resize({ 1024, 700 });
    auto* handle = item("sidePanelHandle");
    auto* panel = item("sidePanel");
    ASSERT_TRUE(handle && panel);
    auto const lanes_at = [&] {
        auto const image = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        auto const lanes = test::scene_rect(item("timelineLanes"));
        return painted_lane_width(image, static_cast<int>(lanes.center().x()), 700 * 3 / 4);
    };
    auto const grip = test::scene_rect(handle).center().toPoint();
    // The edge's bar away from the grip's dots, before and under the pointer.
    auto const bar = grip + QPoint{ 0, 60 };
    QTest::mouseMove(window, QPoint{ 1019, 5 });
    ASSERT_TRUE(test::run_qt_until_drawn(window));
    auto const unlit = window->grabWindow().pixel(bar);
    QTest::mouseMove(window, bar);
    EXPECT_TRUE(test::run_qt_until([&] {
        test::run_qt_until_drawn(window, 1);
        return window->grabWindow().pixel(bar) != unlit;
    }))
      << "the edge does not light under the pointer";
    keep("panel_edge_hovered");

    auto const panel_before = panel->width();
    auto const lanes_before = lanes_at();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, grip);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(window, grip + QPoint{ 5 * step, 0 });
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, grip + QPoint{ 20, 0 });
    ASSERT_TRUE(test::run_qt_until_drawn(window, 4));
    keep("panel_dragged");
    EXPECT_NEAR(panel->width(), panel_before - 20.0, 1.5);
    EXPECT_NEAR(lanes_at(), lanes_before + 20, 2) << "from " << lanes_before;
    auto const kept = static_cast<int>(std::lround(panel->width()));
    auto* settings = app->property("settings").value<QObject*>();
    EXPECT_TRUE(
      test::run_qt_until([&] { return settings->property("sidePanelWidth").toInt() == kept; }));
    auto const file =
      model::settings_file_path({ shared->xdg.config().string(), shared->xdg.data().string() });
    EXPECT_TRUE(test::run_qt_until([&] {
        try {
            return model::load_json<model::settings>(file).ui.side_panel_width == kept;
        } catch (std::exception const&) {
            return false;
        }
    }))
      << "the dragged width " << kept << " is not in " << file;

    test::person me{ window };
    me.click(me.wait_for([&] { return me.shown_named(QStringLiteral("foldSidePanel")); }, "fold"));
    ASSERT_TRUE(test::run_qt_until([&] { return panel->width() < 40.0; }))
      << "the panel is " << panel->width() << " px folded";
    ASSERT_TRUE(test::run_qt_until_drawn(window, 4));
    keep("panel_folded");
    EXPECT_GE(lanes_at(), lanes_before + 20 + kept - 40);
    me.click(
      me.wait_for([&] { return me.shown_named(QStringLiteral("unfoldSidePanel")); }, "unfold"));
    EXPECT_TRUE(test::run_qt_until([&] { return std::abs(panel->width() - kept) < 1.0; }))
      << "the panel came back " << panel->width() << " px wide";
}

// Every entry of every menu, its keys included, whole at the smallest size
// the window is made for, as each menu opens from the menu bar.
TEST_F(room_window, no_menu_entry_is_cut_off_at_1024_by_700)
{
    open_document();
    resize({ 1024, 700 });
    test::person me{ window };
    auto const menus_open = [&] {
        std::vector<QQuickItem*> all{ window->contentItem() };
        for (std::size_t i = 0; i < all.size(); ++i)
            for (auto* c : all[i]->childItems()) {
                all.push_back(c);
                if (c->inherits("QQuickMenuItem") && c->isVisible())
                    return true;
            }
        return false;
    };
    auto const close_menus = [&] {
        for (int i = 0; i < 3 && menus_open(); ++i) {
            me.key(Qt::Key_Escape);
            me.frames(2);
        }
    };
    // Each menu bar title, then its submenus from the menu open before. A
    // title keeps the keys once its menu closed: the first click on a title
    // then only takes them back, and a person clicks again.
    for (auto const* entry :
         { "File", "Recent files", "Edit", "Select", "Regions", "Sections and tracks" }) {
        SCOPED_TRACE(entry);
        bool const title =
          std::string_view{ entry } == "File" || std::string_view{ entry } == "Edit";
        if (title)
            close_menus();
        ASSERT_TRUE(me.click_button(QString::fromUtf8(entry)));
        ASSERT_TRUE(me.frames(4));
        if (title && !menus_open()) {
            ASSERT_TRUE(me.click_button(QString::fromUtf8(entry)));
            ASSERT_TRUE(me.frames(4));
        }
        keep(std::string{ "menu_" } + entry);
        auto const cut = cut_menu_entries(window->contentItem());
        EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
    }
    close_menus();
    EXPECT_TRUE(test::run_qt_until([&] { return !menus_open(); })) << "the menus stayed open";
}

// The status row's tip tells the newest line in a sentence: no time stamp,
// no folders; the Log keeps the line whole.
TEST_F(room_window, the_status_rows_tip_reads_as_a_sentence)
{
    open_document();
    resize({ 1280, 800 });
    auto const folder = shared->xdg.root.string();
    logging::warn("could not read '{}/loops/bass.wav': gone", folder);
    auto* line = item("lastLogLine");
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(test::run_qt_until(
      [&] { return line->property("text").toString().contains(QStringLiteral("bass.wav")); }));
    QTest::mouseMove(window, test::scene_rect(line).topLeft().toPoint() + QPoint{ 20, 5 });
    QQuickItem* tip = nullptr;
    ASSERT_TRUE(test::run_qt_until(
      [&] { return (tip = shown_tip(QStringLiteral("Could not read 'bass.wav'"))) != nullptr; }))
      << "no tip shows the line";
    ASSERT_TRUE(test::run_qt_until_drawn(window));
    keep("status_tip");
    QString text;
    for (auto* c : tip->childItems())
        if (c->property("text").toString().startsWith(QStringLiteral("Could not read")))
            text = c->property("text").toString();
    EXPECT_TRUE(
      text.startsWith(QStringLiteral("Could not read 'bass.wav': gone.\nA warning at ")) &&
      text.endsWith(QStringLiteral("; the Log has the whole line.")) && !text.contains(u'[') &&
      !text.contains(QString::fromStdString(folder)))
      << text.toStdString();
    EXPECT_TRUE(app->log()->content().contains(QString::fromStdString(folder + "/loops/bass.wav")))
      << "the Log lost the whole line";
    QTest::mouseMove(window, QPoint{ window->width() - 5, 5 });
}

// Two recent files of one name, in two folders: the menu tells them apart
// by their folders.
TEST_F(room_window, recent_files_of_one_name_show_their_folders)
{
    open_document();
    resize({ 1024, 700 });
    std::vector<std::filesystem::path> files;
    for (auto const* folder : { "first", "second" }) {
        auto const path = shared->xdg.root / folder / "song.zancomposer";
        std::filesystem::create_directories(path.parent_path());
        model::save_document(
          path.string(), room_window_document(), {}, model::document_location_none{});
        QSignalSpy loaded{ app, &ComposerApp::documentLoaded };
        QMetaObject::invokeMethod(
          app, "load", Q_ARG(QUrl, QUrl::fromLocalFile(QString::fromStdString(path.string()))));
        ASSERT_TRUE(test::run_qt_until([&] { return loaded.count() >= 1; })) << path;
    }
    test::person me{ window };
    ASSERT_TRUE(me.menu({ QStringLiteral("File"), QStringLiteral("Recent files") }));
    ASSERT_TRUE(me.frames(4));
    keep("recent_files");
    std::vector<std::string> shown;
    std::vector<QQuickItem*> all{ window->contentItem() };
    for (std::size_t i = 0; i < all.size(); ++i)
        for (auto* c : all[i]->childItems()) {
            all.push_back(c);
            if (c->objectName() == QStringLiteral("recentFileFolder") && c->isVisible() &&
                c->parentItem()->parentItem()->property("text").toString() ==
                  QStringLiteral("song.zancomposer"))
                shown.push_back(c->property("text").toString().toStdString());
        }
    std::sort(shown.begin(), shown.end());
    ASSERT_EQ(shown.size(), 2u) << ::testing::PrintToString(shown);
    EXPECT_TRUE(shown[0].ends_with("/first") && shown[1].ends_with("/second"))
      << ::testing::PrintToString(shown);
    auto const cut = cut_menu_entries(window->contentItem());
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
    for (int i = 0; i < 2; ++i)
        me.key(Qt::Key_Escape);
}

TEST(qml_room_window, every_room_case_holds_in_a_real_window)
{
    test::run_window_cases(room_window_env,
                           QStringLiteral("room_window"),
                           QStringLiteral("room_window.*"),
                           std::chrono::minutes{ 10 });
}

} // namespace
} // namespace zan::qml
