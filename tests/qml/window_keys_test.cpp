#include "qml/composer_app.hpp"
#include "qml/player_app.hpp"
#include "model/document/document_io.hpp"
#include "model/editor/editor.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/qml/main_window_fixture.hpp"
#include "tests/support/wait_limit.hpp"

#include <QAbstractItemModel>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <functional>
#include <filesystem>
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
    QMetaObject::invokeMethod(tracks, "add");
    ASSERT_TRUE(test::run_qt_until([&] { return row_count(tracks) == before + 1; }));
    for (auto const& [key, modifiers] :
         { redo_key{ Qt::Key_Y, Qt::ControlModifier }, redo_key{ Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier } }) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        QMetaObject::invokeMethod(history, "undo");
        ASSERT_TRUE(test::run_qt_until([&] { return row_count(tracks) == before; }));
        QTest::keyClick(window, key, modifiers);
        EXPECT_TRUE(test::run_qt_until([&] { return row_count(tracks) == before + 1; }))
          << "the key did not redo the added track";
    }

    auto* save_as = object->findChild<QObject*>(QStringLiteral("saveAsDialog"));
    ASSERT_NE(save_as, nullptr);
    EXPECT_FALSE(save_as->property("visible").toBool());
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(test::run_qt_until([&] { return save_as->property("visible").toBool(); }))
      << "Ctrl+Shift+S did not open Save as";
    QMetaObject::invokeMethod(save_as, "reject");
    test::run_qt_until([&] { return !save_as->property("visible").toBool(); });

    // Menus open as a person opens them: a submenu through its item in the
    // menu above it.
    auto const menus = object->findChildren<QObject*>(QRegularExpression{ "Menu$" });
    auto const item_at = [](QObject* menu, int i) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        return item;
    };
    std::function<bool(QObject*)> open_menu = [&](QObject* menu) {
        for (auto* above : menus)
            for (int i = 0; i < above->property("count").toInt(); ++i)
                if (auto* item = item_at(above, i); item && item->property("subMenu").value<QObject*>() == menu) {
                    if (!open_menu(above))
                        return false;
                    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                                      item->mapToScene(QPointF{ item->width() / 2, item->height() / 2 }).toPoint());
                    return test::run_qt_until([&] { return menu->property("opened").toBool(); });
                }
        QMetaObject::invokeMethod(menu, "open");
        return test::run_qt_until([&] { return menu->property("opened").toBool(); });
    };
    // Each menu opened once, as a person reading them does: a menu makes its
    // items then.
    for (auto* menu : menus) {
        ASSERT_TRUE(open_menu(menu)) << menu->objectName().toStdString();
        for (auto* m : menus)
            QMetaObject::invokeMethod(m, "close");
    }
    // What each item's shortcut label shows, found by its action's name.
    auto const shortcut_text = [&](QString const& action) -> QString {
        for (auto* menu : menus) {
            for (int i = 0; i < menu->property("count").toInt(); ++i) {
                auto* item = item_at(menu, i);
                auto* a = item ? item->property("action").value<QObject*>() : nullptr;
                if (!a || a->objectName() != action)
                    continue;
                if (!open_menu(menu))
                    return QStringLiteral("(menu not opened)");
                auto* label = item->findChild<QQuickItem*>(QStringLiteral("menuItemShortcut"));
                auto const shown = label && label->isVisible() ? label->property("text").toString() : QString{};
                for (auto* m : menus)
                    QMetaObject::invokeMethod(m, "close");
                test::run_qt_until([&] {
                    return std::none_of(menus.begin(), menus.end(),
                                        [](QObject* m) { return m->property("visible").toBool(); });
                });
                return shown;
            }
        }
        return QStringLiteral("(no item)");
    };
    struct listed
    {
        char const* action;
        char const* keys;
    };
    for (auto const& [action, keys] : { listed{ "saveAsAction", "Ctrl+Shift+S" }, listed{ "saveAction", "Ctrl+S" },
                                        listed{ "redoAction", "Ctrl+Shift+Z" }, listed{ "undoAction", "Ctrl+Z" },
                                        listed{ "quitAction", "Ctrl+Q" }, listed{ "duplicateAction", "Ctrl+D" },
                                        listed{ "gridFinerAction", "Ctrl+]" }, listed{ "extendNext", "Shift+Right" },
                                        listed{ "group", "Ctrl+G" }, listed{ "collectAction", "" } })
        EXPECT_EQ(shortcut_text(QString::fromLatin1(action)).toStdString(), keys) << action;
    EXPECT_TRUE(warnings().empty()) << ::testing::PrintToString(warnings());
}

class qml_window_keys_jack : public qml_window_keys
{
  protected:
    // The window and its stream go before their server: a JACK client that
    // closes its stream on a server already gone crashes inside libjack.
    ~qml_window_keys_jack() override { object.reset(); }

    zan::test::jack_server server;
};

TEST_F(qml_window_keys_jack, space_plays_and_stops_unless_a_text_field_has_the_focus)
{
    ASSERT_TRUE(server.ready()) << server.problem();
    auto* window = open(QStringLiteral("/Zan/Composer/Main.qml"), QStringLiteral("ComposerApp"));
    ASSERT_NE(window, nullptr);
    auto* app = object->findChild<ComposerApp*>(QStringLiteral("composerApp"));
    ASSERT_TRUE(app && app->started());
    ASSERT_TRUE(test::run_qt_until([&] { return app->audio_engine()->running(); }));
    auto* player = app->arrangement()->player();
    auto const playing = [&] { return player->property("playing").toBool(); };
    ASSERT_FALSE(playing());

    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(test::run_qt_until(playing)) << "Space did not play";
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(test::run_qt_until([&] { return !playing(); })) << "Space did not stop";

    // Typed into a field, Space is a space.
    auto* field = object->findChild<QQuickItem*>(QStringLiteral("artistName"));
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    ASSERT_TRUE(test::run_qt_until([&] { return field->hasActiveFocus(); }));
    auto const text = field->property("text").toString();
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(test::run_qt_until([&] { return field->property("text").toString() == text + " "; }))
      << field->property("text").toString().toStdString();
    test::run_qt_until([] { return false; }, 300ms);
    EXPECT_FALSE(playing()) << "Space played while a field had the focus";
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
    app->load(QUrl::fromLocalFile(QString::fromStdString(write_two_second_piece(xdg.root / "songs").string())));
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
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      again->mapToScene(QPointF{ again->width() / 2, again->height() / 2 }).toPoint());
    EXPECT_TRUE(test::run_qt_until(
      [&] { return !banner->isVisible() && player->property("playing").toBool(); }))
      << "playhead " << player->property("playheadS").toDouble();
    EXPECT_LT(player->property("playheadS").toDouble(), 2.0);
    QMetaObject::invokeMethod(player, "stop");
    test::run_qt_until([&] { return !player->property("playing").toBool(); });
    EXPECT_TRUE(warnings().empty()) << ::testing::PrintToString(warnings());
}

} // namespace
} // namespace zan::qml
