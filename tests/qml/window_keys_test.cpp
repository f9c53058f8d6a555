#include "model/document/document_io.hpp"
#include "model/editor/editor.hpp"
#include "qml/composer_app_object.hpp"
#include "qml/history_object.hpp"
#include "qml/player_app_object.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/qml/main_window_fixture.hpp"
#include "tests/qml/support/person.hpp"
#include "tests/support/wait_limit.hpp"

#include <QAbstractItemModel>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// The windows driven by the keyboard as a person does, their menus read as
// a person reads them, and the player at the end of what it drew.
namespace zan::qml {
namespace {

using namespace std::chrono_literals;

// The window, shown and active, so that its shortcuts take the keys.
QQuickWindow* active_window(QObject* object)
{
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window)
        return nullptr;
    window->show();
    window->requestActivate();
    return QTest::qWaitForWindowActive(window, zan::test::qt_wait_limit) ? window : nullptr;
}

int row_count(QObject* list)
{
    auto* model = qobject_cast<QAbstractItemModel*>(list);
    return model ? model->rowCount() : -1;
}

class qml_window_keys : public qml_main_window
{
  protected:
    // The window of this interface file, shown and active, kept while the
    // test runs.
    QQuickWindow* open(QString const& file, QString const& root)
    {
        object = load(file, root);
        return object ? active_window(object.get()) : nullptr;
    }

    std::unique_ptr<QObject> object;
};

// Both keys that redo, and Save as, without a desktop that binds the
// standard ones; each menu item names the keys of its action.
TEST_F(qml_window_keys, redo_and_save_as_keys_work_and_menus_show_every_shortcut)
{
    auto* window = open(QStringLiteral("/Zan/Composer/Main.qml"), QStringLiteral("ComposerApp"));
    ASSERT_NE(window, nullptr);
    auto* app = object->findChild<ComposerApp*>(QStringLiteral("composerApp"));
    ASSERT_TRUE(app && app->started());
    auto* tracks = app->arrangement()->property("tracks").value<QObject*>();
    auto* history = app->property("history").value<QObject*>();
    ASSERT_TRUE(tracks && history);

    struct redo_key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    test::person me{ window };
    // A menu makes its items when it first opens; the keys of its actions,
    // a submenu's too, work before.
    auto* edit_menu = object->findChild<QObject*>(QStringLiteral("editMenu"));
    auto* group = object->findChild<QObject*>(QStringLiteral("group"));
    ASSERT_TRUE(edit_menu && group);
    ASSERT_EQ(edit_menu->property("count").toInt(), 0);
    QSignalSpy grouped{ group, SIGNAL(triggered(QObject*)) };
    QTest::keyClick(window, Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(test::run_qt_until([&] { return grouped.count() == 1; })) << "Ctrl+G did not group";

    auto const before = row_count(tracks);
    me.click(me.wait_for([&] { return me.shown_named(QStringLiteral("addTrackButton")); },
                         "the add-track button"));
    ASSERT_TRUE(test::run_qt_until([&] { return row_count(tracks) == before + 1; }));
    for (auto const& [key, modifiers] :
         { redo_key{ Qt::Key_Y, Qt::ControlModifier },
           redo_key{ Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier } }) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        me.key(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(test::run_qt_until([&] { return row_count(tracks) == before; }))
          << "Ctrl+Z did not undo";
        me.key(key, modifiers);
        EXPECT_TRUE(test::run_qt_until([&] { return row_count(tracks) == before + 1; }))
          << "the key did not redo the added track";
    }

    // The dialog is made as it first opens.
    QObject* save_as = nullptr;
    me.key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(test::run_qt_until([&] {
        save_as = object->findChild<QObject*>(QStringLiteral("saveAsDialog"));
        return save_as && save_as->property("visible").toBool();
    }))
      << "Ctrl+Shift+S did not open Save as";
    EXPECT_TRUE(me.click_button(QStringLiteral("Cancel")));
    EXPECT_TRUE(test::run_qt_until([&] { return !save_as->property("visible").toBool(); }));

    // Menus open as a person opens them: the menu bar's title, then the
    // entries down to the one read; Escape closes them again.
    auto const menus = object->findChildren<QObject*>(QRegularExpression{ "Menu$" });
    auto const none_open = [&] {
        return std::none_of(
          menus.begin(), menus.end(), [](QObject* m) { return m->property("visible").toBool(); });
    };
    auto const shortcut_text = [&](std::vector<QString> const& path) -> QString {
        for (std::size_t i = 0; i + 1 < path.size(); ++i)
            if (!me.click_button(path[i]))
                return QStringLiteral("(menu not opened)");
        auto* item =
          me.wait_for([&] { return me.shown_button(path.back()); }, path.back().toStdString());
        auto* label =
          item ? item->findChild<QQuickItem*>(QStringLiteral("menuItemShortcut")) : nullptr;
        auto const shown =
          label && label->isVisible() ? label->property("text").toString() : QString{};
        for (int i = 0; i < 4 && !none_open(); ++i) {
            me.key(Qt::Key_Escape);
            me.frames(1);
        }
        EXPECT_TRUE(test::run_qt_until(none_open)) << "Escape left a menu open: " << [&] {
            std::string open;
            for (auto* m : menus)
                if (m->property("visible").toBool())
                    open += m->objectName().toStdString() + " ";
            return open;
        }();
        return item ? shown : QStringLiteral("(no item)");
    };
    struct listed
    {
        std::vector<QString> path;
        char const* keys;
    };
    for (auto const& [path, keys] :
         std::vector<listed>{ { { "File", "Save as…" }, "Ctrl+Shift+S" },
                              { { "File", "Save" }, "Ctrl+S" },
                              { { "Edit", "Redo" }, "Ctrl+Shift+Z" },
                              { { "Edit", "Undo" }, "Ctrl+Z" },
                              { { "File", "Quit" }, "Ctrl+Q" },
                              { { "Edit", "Duplicate" }, "Ctrl+D" },
                              { { "Edit", "Grid finer" }, "Ctrl+]" },
                              { { "Edit", "Select", "Extend next" }, "Shift+Right" },
                              { { "Edit", "Regions", "Group" }, "Ctrl+G" },
                              { { "File", "Save and collect audio…" }, "" } })
        EXPECT_EQ(shortcut_text(path).toStdString(), keys) << path.back().toStdString();
    me.keep_picture_on_failure(QDir::currentPath());
    EXPECT_TRUE(warnings().empty()) << ::testing::PrintToString(warnings());
}

class qml_window_keys_jack : public qml_window_keys
{
  protected:
    // The window and its stream go before their server: a JACK client that
    // closes its stream on a server already gone crashes inside libjack.
    ~qml_window_keys_jack() override { object.reset(); }

    // The composer's window, active, once its stream runs; null if not.
    ComposerApp* open_composer()
    {
        EXPECT_TRUE(server.ready()) << server.problem();
        window = open(QStringLiteral("/Zan/Composer/Main.qml"), QStringLiteral("ComposerApp"));
        auto* app =
          window ? object->findChild<ComposerApp*>(QStringLiteral("composerApp")) : nullptr;
        if (!app || !app->started() ||
            !test::run_qt_until([&] { return app->audio_engine()->running(); }))
            return nullptr;
        return app;
    }

    zan::test::jack_server server;
    QQuickWindow* window = nullptr;
};

TEST_F(qml_window_keys_jack, space_plays_and_stops_unless_a_text_field_has_the_focus)
{
    auto* app = open_composer();
    ASSERT_NE(app, nullptr);
    auto* player = app->arrangement()->player();
    auto const playing = [&] { return player->property("playing").toBool(); };
    ASSERT_FALSE(playing());

    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(test::run_qt_until(playing)) << "Space did not play";
    // The stream has played, so that the playhead has somewhere to come back from.
    EXPECT_TRUE(test::run_qt_until([&] { return player->property("playheadS").toDouble() > 0.0; }));
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(test::run_qt_until([&] { return !playing(); })) << "Space did not stop";
    // Stop puts the playhead back at the start, after the stream ends.
    EXPECT_TRUE(test::run_qt_until([&] { return player->property("playheadS").toDouble() == 0.0; }))
      << "the playhead stayed at " << player->property("playheadS").toDouble();

    // Typed into a field, Space is a space.
    test::person me{ window };
    auto* field =
      me.wait_for([&] { return me.shown_named(QStringLiteral("artistName")); }, "the artist field");
    ASSERT_NE(field, nullptr);
    me.click(field);
    ASSERT_TRUE(test::run_qt_until([&] { return field->hasActiveFocus(); }));
    me.key(Qt::Key_End);
    auto const text = field->property("text").toString();
    auto const head = player->property("playheadS").toDouble();
    me.key(Qt::Key_Space);
    EXPECT_TRUE(
      test::run_qt_until([&] { return field->property("text").toString() == text + " "; }))
      << field->property("text").toString().toStdString();
    // The space is typed in the frame the key came in; a stream that had
    // started would have moved the playhead within a few more.
    EXPECT_TRUE(me.frames(10));
    EXPECT_FALSE(playing()) << "Space played while a field had the focus";
    EXPECT_EQ(player->property("playheadS").toDouble(), head);
    EXPECT_TRUE(warnings().empty()) << ::testing::PrintToString(warnings());
}

// The undo history's rows that read `text`.
int history_rows_reading(QAbstractItemModel const& history, QString const& text)
{
    int found = 0;
    for (int row = 0; row < history.rowCount(); ++row)
        found += history.index(row, 0).data(History::DescriptionRole).toString() == text;
    return found;
}

// A name typed and sent with Return leaves the keys to the window: Space
// plays, Ctrl+Z undoes the rename, and a click elsewhere sends nothing more.
// Escape puts the name back; the tempo field gives Ctrl+Z back as well.
TEST_F(qml_window_keys_jack, return_and_escape_in_a_field_give_the_keys_back_to_the_window)
{
    auto* app = open_composer();
    ASSERT_NE(app, nullptr);
    auto* player = app->arrangement()->player();
    auto* history = app->history();
    auto const playing = [&] { return player->property("playing").toBool(); };
    auto const first_name = [&] {
        auto const& a = app->store()->get();
        auto const arrangement = model::visible_arrangement(a);
        return arrangement.tracks.at(arrangement.track_order.at(0)).name;
    };
    auto const typing = [&] {
        auto* focus = window->activeFocusItem();
        return focus && (focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit"));
    };
    test::person me{ window };
    auto* name = me.wait_for([&] { return me.shown_named(QStringLiteral("trackName")); },
                             "the first track's name");
    ASSERT_NE(name, nullptr);
    auto const before = first_name();

    me.type_into(name, "Lead Synth");
    ASSERT_TRUE(test::run_qt_until([&] { return first_name() == "Lead Synth"; }));
    EXPECT_FALSE(typing()) << "the field kept the keys";
    QString const renamed = QStringLiteral("Change track name to: Lead Synth");
    me.key(Qt::Key_Space);
    EXPECT_TRUE(test::run_qt_until(playing)) << "Space did not play after Return";
    me.key(Qt::Key_Space);
    EXPECT_TRUE(test::run_qt_until([&] { return !playing(); }));
    EXPECT_EQ(name->property("text").toString().toStdString(), "Lead Synth");

    // A click on a lane: the field has nothing more to send.
    me.click(me.shown_named(QStringLiteral("timelineLaneArea")));
    EXPECT_TRUE(me.frames(4));
    EXPECT_EQ(history_rows_reading(*history, renamed), 1);
    me.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(test::run_qt_until([&] { return first_name() == before; }))
      << "Ctrl+Z did not undo the rename: " << first_name();

    // Escape puts the document's name back and sends nothing.
    auto const rows = history->rowCount();
    me.type_into(name, "Junk", false);
    me.key(Qt::Key_Escape);
    EXPECT_TRUE(test::run_qt_until([&] { return !typing(); })) << "Escape kept the keys";
    EXPECT_EQ(name->property("text").toString().toStdString(), before);
    EXPECT_TRUE(me.frames(4));
    EXPECT_EQ(history->rowCount(), rows);
    EXPECT_EQ(first_name(), before);

    // The tempo typed, then undone from the keyboard.
    auto* bpm =
      me.wait_for([&] { return me.shown_named(QStringLiteral("documentBpm")); }, "the tempo field");
    ASSERT_NE(bpm, nullptr);
    auto* arrangement = app->arrangement();
    auto const tempo = arrangement->property("bpm").toDouble();
    me.type_into(bpm, "93");
    ASSERT_TRUE(
      test::run_qt_until([&] { return arrangement->property("bpm").toDouble() == 93.0; }));
    EXPECT_FALSE(typing());
    me.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(
      test::run_qt_until([&] { return arrangement->property("bpm").toDouble() == tempo; }))
      << "Ctrl+Z after Return in the tempo field left " << arrangement->property("bpm").toDouble();

    // A number typed into a spin box's field, then Space.
    auto* start =
      me.wait_for([&] { return me.shown_named(QStringLiteral("startTime")); }, "the start time");
    ASSERT_NE(start, nullptr);
    me.type_into(start, "1.5");
    EXPECT_TRUE(test::run_qt_until([&] { return !typing(); })) << "the spin box kept the keys";
    me.key(Qt::Key_Space);
    EXPECT_TRUE(test::run_qt_until(playing)) << "Space did not play after Return in a spin box";
    me.key(Qt::Key_Space);
    EXPECT_TRUE(test::run_qt_until([&] { return !playing(); }));
    me.keep_picture_on_failure(QDir::currentPath());
    EXPECT_TRUE(warnings().empty()) << ::testing::PrintToString(warnings());
}

// One section of 4 beats at 120 bpm that the form starts with and leaves
// for the end: every drawn sequence is 2 s long.
std::filesystem::path write_two_second_piece(std::filesystem::path const& folder)
{
    model::document_t d;
    auto& a = d.arrangement;
    a.bpm = 120.0;
    model::section s;
    s.id = model::section_id{ util::uuid{ { 0x82, 1 } } };
    s.name = "only part";
    s.duration = 4.0;
    a.sections = a.sections.insert(s);
    a.section_order = a.section_order.push_back(s.id);
    a.timeline = a.timeline.push_back(s.id);
    model::form f;
    f.id = model::form_id{ util::uuid{ { 0x82, 0xf0 } } };
    f.start_probabilities = f.start_probabilities.set(s.id, 1.0f);
    a.forms = a.forms.insert(f);
    a.form_order = a.form_order.push_back(f.id);
    a.current_form = f.id;
    d.editor = model::reset_editor(model::editor{}, a);
    auto const path = folder / "two_seconds.zancomposer";
    std::filesystem::create_directories(folder);
    model::save_document(path.string(), std::move(d), {}, model::document_location_none{});
    return path;
}

TEST_F(qml_window_keys_jack, the_player_says_when_the_piece_has_ended_and_plays_a_new_version)
{
    ASSERT_TRUE(server.ready()) << server.problem();
    auto* window = open(QStringLiteral("/Zan/Player/Main.qml"), QStringLiteral("PlayerApp"));
    ASSERT_NE(window, nullptr);
    auto* app = object->findChild<PlayerApp*>(QStringLiteral("playerApp"));
    ASSERT_NE(app, nullptr);
    QSignalSpy loaded{ app, &PlayerApp::documentLoaded };
    app->load(QUrl::fromLocalFile(
      QString::fromStdString(write_two_second_piece(xdg.root / "songs").string())));
    ASSERT_TRUE(test::run_qt_until([&] { return loaded.count() == 1; }));
    auto* player = app->arrangement()->property("player").value<QObject*>();
    auto* banner = object->findChild<QQuickItem*>(QStringLiteral("endedBanner"));
    ASSERT_TRUE(player && banner);
    EXPECT_FALSE(banner->isVisible());

    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(test::run_qt_until([&] { return player->property("playing").toBool(); }));
    EXPECT_FALSE(banner->isVisible()) << "ended while it plays";
    ASSERT_TRUE(test::run_qt_until([&] { return banner->isVisible(); }))
      << "no end shown; playhead " << player->property("playheadS").toDouble() << " of "
      << app->durationS();
    EXPECT_EQ(app->durationS(), 2.0);
    EXPECT_GE(player->property("playheadS").toDouble(), 2.0);

    // A new version plays from the start.
    auto* again = object->findChild<QQuickItem*>(QStringLiteral("playNewVersionButton"));
    ASSERT_TRUE(again && again->isVisible());
    QTest::mouseClick(
      window,
      Qt::LeftButton,
      Qt::NoModifier,
      again->mapToScene(QPointF{ again->width() / 2, again->height() / 2 }).toPoint());
    EXPECT_TRUE(test::run_qt_until(
      [&] { return !banner->isVisible() && player->property("playing").toBool(); }))
      << "playhead " << player->property("playheadS").toDouble();
    EXPECT_LT(player->property("playheadS").toDouble(), 2.0);
    test::person me{ window };
    me.click(
      me.wait_for([&] { return me.shown_named(QStringLiteral("stopButton")); }, "the stop button"));
    EXPECT_TRUE(test::run_qt_until([&] { return !player->property("playing").toBool(); }));
    EXPECT_TRUE(warnings().empty()) << ::testing::PrintToString(warnings());
}

} // namespace
} // namespace zan::qml
