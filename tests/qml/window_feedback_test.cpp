#include "model/app/settings.hpp"
#include "model/document/document_io.hpp"
#include "model/editor/editor.hpp"
#include "qml/composer_app_object.hpp"
#include "qml/player_app_object.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/qml/bare_command_line.hpp"
#include "tests/qml/scene_item.hpp"
#include "tests/qml/support/person.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/qml/window_cases.hpp"

#include <QDir>
#include <QHostAddress>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the windows tell a person at the moment it matters, on an X server of
// their own: Space after a combo box and a spin box were used, a Play that
// finds no audio device, a file refused, a remote-control port already
// taken, and the player's length and title after Regenerate. Each is done as a person does
// it, with pointer events at the painted controls and keys; the pictures are
// kept in the artefact folder. The X platform can only be chosen before the
// application object exists, so each parent test starts this program again
// as a child on the display it started, one window per child.
namespace zan::qml {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char const* feedback_env = "ZAN_FEEDBACK_WINDOW_ARTEFACTS";
QString const feedback_interface = QStringLiteral(ZAN_TEST_DATA "/../../resources/qml");
// How long a control may take to show or follow, however loaded the
// machine: only a fault takes that long.
constexpr auto feedback_shows = std::chrono::seconds{ 40 };

class feedback_window : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!std::getenv(feedback_env))
            GTEST_SKIP() << "runs in a child of qml_feedback_window";
        test::write_root_settings(xdg);
    }
    void TearDown() override
    {
        if (window)
            keep_picture(::testing::Test::HasFailure() ? "failed" : "end");
        object.reset();
    }

    bool show(QString const& main)
    {
        window = test::show_main_window(engine.engine, feedback_interface, main, object);
        return window != nullptr;
    }

    // The window's picture in the artefact folder, named after the case.
    void keep_picture(std::string const& moment)
    {
        std::string name =
          std::string{ ::testing::UnitTest::GetInstance()->current_test_info()->name() } + "_" +
          moment;
        for (auto& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        window->grabWindow().save(
          QDir{ QString::fromLocal8Bit(std::getenv(feedback_env)) }.filePath(
            QString::fromStdString(name) + ".png"));
    }

    QQuickItem* item(char const* name) const
    {
        return test::scene_item(window->contentItem(), QString::fromLatin1(name));
    }
    // The item of that name once it shows and keeps its place (past any
    // opening transition).
    QQuickItem* shown(std::function<QQuickItem*()> const& find, std::string const& what) const
    {
        QQuickItem* found = nullptr;
        QPointF at;
        int still = 0;
        EXPECT_TRUE(test::run_qt_until(
          [&] {
              found = find();
              if (!found || !found->isVisible() || found->width() <= 0)
                  return false;
              auto const now = test::scene_rect(found).center();
              still = now == at ? still + 1 : 0;
              at = now;
              return still >= 3;
          },
          feedback_shows))
          << what << " never showed";
        return found;
    }
    QQuickItem* shown(char const* name) const
    {
        return shown([&] { return item(name); }, name);
    }

    void click_at(QPointF at)
    {
        QTest::mouseMove(window, at.toPoint());
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    }
    void click(QQuickItem* target)
    {
        ASSERT_NE(target, nullptr);
        click_at(test::scene_rect(target).center());
    }
    void key(Qt::Key k) { QTest::keyClick(window, k); }
    // Two frames drawn: whatever a key or click would open has shown.
    void settle() { test::run_qt_until_drawn(window, 2); }

    // The notice, once it shows a text containing `part`, lying over the
    // top of the window's contents, under the bars.
    void expect_notice(QString const& part, char const* moment)
    {
        auto* notice = shown("notice");
        ASSERT_NE(notice, nullptr);
        auto* text = item("noticeText");
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(test::run_qt_until(
          [&] { return text->property("text").toString().contains(part); }, feedback_shows))
          << text->property("text").toString().toStdString();
        settle();
        keep_picture(moment);
        auto const at = test::scene_rect(notice).toAlignedRect();
        EXPECT_TRUE((QRect{ QPoint{}, window->size() }.contains(at)));
        EXPECT_LT(at.top(), window->height() / 3) << "the notice is not where the person looks";
        // Painted in its colour, not hidden behind another item.
        auto const picture = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        auto const ground = at.adjusted(2, 2, -2, -2);
        EXPECT_GT(zan::test::pixels_of_hue(picture, ground, QColor{ "#6e1f1f" }),
                  ground.width() * ground.height() / 4);
    }
    void close_notice()
    {
        click(shown("noticeCloseButton"));
        EXPECT_TRUE(test::run_qt_until([&] { return !item("notice")->isVisible(); }));
    }

    test::xdg_scratch xdg;
    test::bare_command_line bare;
    test::qml_engine engine;
    std::unique_ptr<QObject> object;
    QQuickWindow* window = nullptr;
};

// --- with a device

class feedback_window_with_device : public feedback_window
{
  protected:
    void SetUp() override
    {
        feedback_window::SetUp();
        if (IsSkipped())
            return;
        server.emplace();
        ASSERT_TRUE(server->ready()) << server->problem();
    }
    void TearDown() override
    {
        // The window and its stream go before their server.
        feedback_window::TearDown();
    }

    std::optional<zan::test::jack_server> server;
};

TEST_F(feedback_window_with_device,
       space_plays_and_stops_after_a_combo_box_and_a_spin_box_were_used)
{
    ASSERT_TRUE(show(QStringLiteral("/Zan/Composer/Main.qml")));
    auto* app = object->findChild<ComposerApp*>(QStringLiteral("composerApp"));
    ASSERT_TRUE(app && app->started());
    ASSERT_TRUE(test::run_qt_until([&] { return app->audio_engine()->running(); }));
    auto* player = app->arrangement()->player();
    auto const playing = [&] { return player->property("playing").toBool(); };
    auto* editor = app->property("editor").value<QObject*>();

    // A follow mode chosen from the combo's list.
    auto* follow = shown("followMode");
    auto* popup = follow->property("popup").value<QObject*>();
    ASSERT_NE(popup, nullptr);
    click(follow);
    auto* entry = shown(
      [&] {
          auto* list = popup->property("contentItem").value<QQuickItem*>();
          auto* view = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
          if (!view)
              return static_cast<QQuickItem*>(nullptr);
          for (auto* child : view->childItems())
              if (child->property("text").toString() == QStringLiteral("head"))
                  return child;
          return static_cast<QQuickItem*>(nullptr);
      },
      "the entry \"head\"");
    click(entry);
    ASSERT_TRUE(test::run_qt_until(
      [&] { return editor->property("follow").toString() == QStringLiteral("head"); }));
    ASSERT_TRUE(test::run_qt_until([&] { return !popup->property("visible").toBool(); }));

    struct row
    {
        char const* after;
        std::function<void()> use;
    };
    auto* loop = shown("loopDuration");
    auto const loop_value = [&] { return loop->property("value").toInt(); };
    int loop_before = 0;
    for (auto const& r : std::initializer_list<row>{
           { "the combo box", [] {} },
           { "the spin box's up arrow", [&] {
                auto* up = loop->property("up").value<QObject*>();
                auto* arrow = up ? up->property("indicator").value<QQuickItem*>() : nullptr;
                ASSERT_NE(arrow, nullptr);
                loop_before = loop_value();
                click(arrow);
                ASSERT_TRUE(test::run_qt_until([&] { return loop_value() == loop_before + 1; }));
                loop_before = loop_value();
            } } }) {
        SCOPED_TRACE(r.after);
        r.use();
        auto* focus = window->activeFocusItem();
        auto const focus_text = focus ? focus->property("text") : QVariant{};
        key(Qt::Key_Space);
        EXPECT_TRUE(test::run_qt_until(playing)) << "Space did not play";
        settle();
        EXPECT_FALSE(popup->property("visible").toBool()) << "Space opened the combo box";
        if (std::string{ r.after } == "the combo box")
            keep_picture("playing_after_the_combo_box");
        key(Qt::Key_Space);
        EXPECT_TRUE(test::run_qt_until([&] { return !playing(); })) << "Space did not stop";
        settle();
        EXPECT_FALSE(popup->property("visible").toBool()) << "Space opened the combo box";
        EXPECT_EQ(editor->property("follow").toString(), QStringLiteral("head"));
        if (loop_before != 0) {
            EXPECT_EQ(loop_value(), loop_before) << "Space changed the spin box";
        }
        if (focus) {
            EXPECT_EQ(focus->property("text"), focus_text)
              << "Space was typed into " << focus->metaObject()->className();
        }
    }

    // Clicked and typed into a text field, Space is a space.
    auto* artist = shown("artistName");
    click(artist);
    ASSERT_TRUE(test::run_qt_until([&] { return artist->hasActiveFocus(); }));
    key(Qt::Key_End);
    auto const text = artist->property("text").toString();
    key(Qt::Key_Space);
    EXPECT_TRUE(
      test::run_qt_until([&] { return artist->property("text").toString() == text + " "; }))
      << artist->property("text").toString().toStdString();
    settle();
    EXPECT_FALSE(playing()) << "Space played while a text field was typed into";
}

// Sections "one" and "two" of 4 beats at 120 bpm: the form starts with one,
// goes on to two and ends, so every drawn sequence lasts 4 s.
fs::path write_four_second_piece(fs::path const& folder, char const* title, char const* artist)
{
    model::document_t d;
    auto& a = d.arrangement;
    a.bpm = 120.0;
    a.meta = { .artist_name = artist, .track_title = title };
    model::section_id ids[2];
    int n = 0;
    for (auto const* name : { "one", "two" }) {
        model::section s;
        s.id = model::section_id{ util::uuid{ { 0x83, static_cast<unsigned char>(n + 1) } } };
        s.name = name;
        s.duration = 4.0;
        ids[n++] = s.id;
        a.sections = a.sections.insert(s);
        a.section_order = a.section_order.push_back(s.id);
    }
    model::form f;
    f.id = model::form_id{ util::uuid{ { 0x83, 0xf0 } } };
    f.start_probabilities = f.start_probabilities.set(ids[0], 1.0f);
    f.transition_probabilities = f.transition_probabilities.set({ ids[0], ids[1] }, 1.0f);
    a.forms = a.forms.insert(f);
    a.form_order = a.form_order.push_back(f.id);
    a.current_form = f.id;
    a.timeline = a.timeline.push_back(ids[0]);
    d.editor = model::reset_editor(model::editor{}, a);
    auto const path = folder / "four_seconds.zancomposer";
    fs::create_directories(folder);
    model::save_document(path.string(), std::move(d), {}, model::document_location_none{});
    return path;
}

TEST_F(feedback_window_with_device,
       after_regenerate_the_player_shows_the_length_it_plays_and_the_title_it_holds)
{
    ASSERT_TRUE(show(QStringLiteral("/Zan/Player/Main.qml")));
    auto* app = object->findChild<PlayerApp*>(QStringLiteral("playerApp"));
    ASSERT_NE(app, nullptr);
    QSignalSpy loaded{ app, &PlayerApp::documentLoaded };
    app->load(QUrl::fromLocalFile(QString::fromStdString(
      write_four_second_piece(xdg.root / "songs", "Night walk", "Ada").string())));
    ASSERT_TRUE(test::run_qt_until([&] { return loaded.count() == 1; }));
    auto* player = app->arrangement()->property("player").value<QObject*>();
    auto* timeline = app->arrangement()->property("timeline").value<QObject*>();
    ASSERT_TRUE(player && timeline);
    auto* length = shown("durationLabel");
    auto* title = shown("titleLabel");
    auto const shown_length = [&] { return length->property("text").toString().toStdString(); };
    EXPECT_EQ(title->property("text").toString().toStdString(), "Night walk — Ada");

    click(shown("regenerateButton"));
    // The new draw shows its whole length: one then two, 4 s.
    EXPECT_TRUE(test::run_qt_until(
      [&] { return shown_length() == "Length 4.0 s" && timeline->property("count").toInt() == 2; }))
      << shown_length() << ", sections " << timeline->property("count").toInt();
    settle();
    keep_picture("after_regenerate");

    // And plays that long: its end comes at 4 s, with nothing drawn on.
    auto* banner = item("endedBanner");
    ASSERT_NE(banner, nullptr);
    key(Qt::Key_Space);
    ASSERT_TRUE(test::run_qt_until([&] { return player->property("playing").toBool(); }));
    ASSERT_TRUE(test::run_qt_until([&] { return banner->isVisible(); }))
      << "playhead " << player->property("playheadS").toDouble() << ", " << shown_length();
    EXPECT_EQ(shown_length(), "Length 4.0 s");
    EXPECT_EQ(timeline->property("count").toInt(), 2);
    EXPECT_GE(player->property("playheadS").toDouble(), 4.0);
    key(Qt::Key_Space);
    test::run_qt_until([&] { return !player->property("playing").toBool(); });

    // A document that names nobody is called by its file's name.
    loaded.clear();
    app->load(QUrl::fromLocalFile(QString::fromStdString(
      write_four_second_piece(xdg.root / "plain", "Untitled", "Unknown").string())));
    ASSERT_TRUE(test::run_qt_until([&] { return loaded.count() == 1; }));
    EXPECT_TRUE(test::run_qt_until(
      [&] { return title->property("text").toString() == QStringLiteral("four_seconds"); }))
      << title->property("text").toString().toStdString();
}

// --- without a device

class feedback_window_without_device : public feedback_window
{
  protected:
    void SetUp() override
    {
        zan::test::use_no_jack_server();
        feedback_window::SetUp();
    }
};

TEST_F(feedback_window_without_device,
       play_with_no_device_and_a_refused_file_say_so_at_once_where_the_person_looks)
{
    ASSERT_TRUE(show(QStringLiteral("/Zan/Composer/Main.qml")));
    auto* app = object->findChild<ComposerApp*>(QStringLiteral("composerApp"));
    ASSERT_TRUE(app && app->started());
    auto* player = app->arrangement()->player();
    auto* messenger = app->property("messenger").value<QObject*>();
    // The start told that no device opened.
    ASSERT_TRUE(test::run_qt_until([&] { return messenger->property("errors").toInt() > 0; }));
    if (item("notice")->isVisible())
        close_notice();

    click(shown("playButton"));
    expect_notice(QStringLiteral("no audio device"), "play_refused");
    EXPECT_FALSE(player->property("playing").toBool());

    // The Messages tab counts what it holds; the status row tells in short.
    auto const count = messenger->property("count").toInt();
    EXPECT_GT(count, 0);
    auto* tab = item("messagesTab");
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->property("text").toString().endsWith(QStringLiteral("(%1)").arg(count)))
      << tab->property("text").toString().toStdString();
    auto const status = item("lastLogLine")->property("text").toString().toStdString();
    EXPECT_FALSE(status.empty());
    for (auto const* raw : { "[20", "[info]", "[warning]", "[error]", "/" })
        EXPECT_EQ(status.find(raw), std::string::npos) << status;
    close_notice();

    // A file chosen to open that is no document is refused at once.
    auto const broken = xdg.root / "broken.zancomposer";
    std::ofstream{ broken } << "not a document";
    test::person me{ window };
    me.key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(me.pick_file(xdg.root.string(), QStringLiteral("broken.zancomposer")));
    expect_notice(QStringLiteral("Could not load document"), "open_refused");
    // The tabs are made anew as their texts change.
    auto const tab_text = [&] { return item("messagesTab")->property("text").toString(); };
    EXPECT_TRUE(test::run_qt_until(
      [&] { return tab_text().endsWith(QStringLiteral("(%1)").arg(count + 1)); }))
      << tab_text().toStdString();
}

TEST_F(feedback_window_with_device, a_taken_remote_control_port_is_told_as_the_player_opens)
{
    // Another program holds the port the settings name.
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress));
    model::settings settings;
    settings.osc.recv_port = holder.localPort();
    model::save_json(model::settings_file_path({ xdg.config().string(), xdg.data().string() }),
                     settings);

    ASSERT_TRUE(show(QStringLiteral("/Zan/Player/Main.qml")));
    expect_notice(QStringLiteral("Remote control is off"), "port_taken");
    auto* app = object->findChild<PlayerApp*>(QStringLiteral("playerApp"));
    ASSERT_NE(app, nullptr);
    auto* tab = item("messagesTab");
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->property("text").toString().endsWith(
      QStringLiteral("(%1)").arg(app->messenger()->count())))
      << tab->property("text").toString().toStdString();
}

// The parents: an X server, a child on it for each window's cases, its verdict.
TEST(qml_feedback_window, each_failure_and_key_holds_in_a_real_window)
{
    test::run_window_cases(feedback_env,
                           QStringLiteral("feedback_window"),
                           QStringLiteral("feedback_window_with_device.*"),
                           std::chrono::minutes{ 10 });
}

TEST(qml_feedback_window, each_failure_without_a_device_shows_in_a_real_window)
{
    test::run_window_cases(feedback_env,
                           QStringLiteral("feedback_window_without_device"),
                           QStringLiteral("feedback_window_without_device.*"),
                           std::chrono::minutes{ 10 });
}

} // namespace
} // namespace zan::qml
