#include "model/app/composer_app.hpp"
#include "qml/composer_app_object.hpp"
#include "qml/log_object.hpp"
#include "tests/audio/rtaudio/jack_server.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/qml/bare_command_line.hpp"
#include "tests/qml/scene_item.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/qml/test_child.hpp"
#include "tests/support/xvfb_display.hpp"

#include <QAbstractItemModel>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

// The composer in a real X window: a test process on Xvfb's screen plays a
// one-tone document, and what the X server shows is what the window drew.
// The X platform can only be chosen before the application object exists,
// so the test runs itself again as a child on the display it started.
namespace zan::qml {
namespace {

constexpr char const* real_window_child_env = "ZAN_REAL_WINDOW_PNG";

QString const real_window_interface_dir = QStringLiteral(ZAN_TEST_DATA "/../../resources/qml");

// The child's part: on the X display it was given, the composer window plays
// a tone and its grabs are compared.
void play_in_the_real_window(std::string const& png)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    zan::test::jack_server server;
    ASSERT_TRUE(server.ready()) << server.problem();
    test::xdg_scratch xdg;
    test::write_root_settings(xdg);
    test::bare_command_line const bare_arguments;

    auto const tone = (xdg.root / "tone.wav").string();
    zan::test::write_sound(
      tone, zan::test::tone(48000 * 20, 2, 48000), 2, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    test::qml_engine engine;
    engine.engine.addImportPath(real_window_interface_dir);
    QQmlComponent component{
        &engine.engine, QUrl::fromLocalFile(real_window_interface_dir + "/Zan/Composer/Main.qml")
    };
    ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
    std::unique_ptr<QObject> object{ component.create() };
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_NE(window, nullptr);
    window->setPosition(0, 0);
    // Deadlines here are guards against a hang, generous for a loaded machine.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    // Drawn by OpenGL (Mesa), as on a desktop, not the software renderer.
    EXPECT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);

    auto* app = object->findChild<ComposerApp*>(QStringLiteral("composerApp"));
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(app->started());
    auto const log = [app] {
        return app->log() ? app->log()->content().toStdString() : std::string{};
    };
    auto* arrangement = app->property("arrangement").value<QObject*>();
    auto* tracks =
      qobject_cast<QAbstractItemModel*>(arrangement->property("tracks").value<QObject*>());
    auto* files =
      qobject_cast<QAbstractItemModel*>(arrangement->property("audioFiles").value<QObject*>());
    auto* player = arrangement->property("player").value<QObject*>();
    ASSERT_TRUE(tracks && files && player);

    // The document: one track, the tone on it from the start.
    if (tracks->rowCount() == 0)
        QMetaObject::invokeMethod(tracks, "add");
    QMetaObject::invokeMethod(
      files, "add", Q_ARG(QUrl, QUrl::fromLocalFile(QString::fromStdString(tone))));
    // Regions take their length from the file's audio in the store: the log
    // line of the load comes from the worker before the store has it, and a
    // region asked for before then is not added.
    ASSERT_TRUE(test::run_qt_until([&] {
        auto const& state = app->store()->get();
        return tracks->rowCount() > 0 && files->rowCount() > 0 &&
               !state.audio_cache.entries.empty() && model::audio_cache_loaded(state.audio_cache) &&
               !model::visible_editor(state).timeline.items.empty();
    }))
      << log();
    QVariant row;
    QMetaObject::invokeMethod(files, "objectAt", Q_RETURN_ARG(QVariant, row), Q_ARG(int, 0));
    auto const audio_id = row.value<QObject*>()->property("id").toString();
    QString gesture;
    QMetaObject::invokeMethod(
      app->property("history").value<QObject*>(), "makeGesture", Q_RETURN_ARG(QString, gesture));
    QMetaObject::invokeMethod(arrangement,
                              "addRegionsGesture",
                              Q_ARG(QString, gesture),
                              Q_ARG(QStringList, QStringList{ audio_id }),
                              Q_ARG(int, 0),
                              Q_ARG(double, 0.0));

    ASSERT_TRUE(test::run_qt_until([&] {
        auto const a = model::visible_arrangement(app->store()->get());
        for (auto const& section : a.sections)
            for (auto const& [track, lane] : section.regions)
                if (!lane.empty())
                    return true;
        return false;
    }))
      << "the tone's region is not in the document\n"
      << log();

    // Play through a click, as a musician would.
    auto* play = object->findChild<QQuickItem*>(QStringLiteral("playButton"));
    auto* meter = object->findChild<QQuickItem*>(QStringLiteral("masterLevel"));
    ASSERT_TRUE(play && meter);
    QTest::mouseClick(
      window, Qt::LeftButton, Qt::NoModifier, test::scene_rect(play).toAlignedRect().center());
    ASSERT_TRUE(test::run_qt_until([&] { return player->property("playheadS").toDouble() > 0.5; }))
      << "playhead " << player->property("playheadS").toDouble() << "\n"
      << log();
    // The meter follows the sound: wait for its bar rather than a fixed time.
    auto* level = meter->findChild<QQuickItem*>(QStringLiteral("meterLevel"));
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(test::run_qt_until([&] { return level->height() >= 2; }, std::chrono::minutes{ 2 }))
      << "meter " << meter->property("level").toDouble() << " audio " << audio_id.toStdString()
      << "\n"
      << log();

    auto const own = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    // The screen shows a frame drawn after that grab once two more frames
    // have been swapped; a loaded machine may take long for them.
    int swapped = 0;
    auto const counting =
      QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++swapped; });
    EXPECT_TRUE(test::run_qt_until(
      [&] {
          if (swapped < 2)
              window->update();
          return swapped >= 2;
      },
      std::chrono::minutes{ 2 }))
      << "the window swapped " << swapped << " frames";
    QObject::disconnect(counting);
    auto const screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
      QImage::Format_RGB32);
    auto const shown = screen.copy(QRect{ window->position(), window->size() });
    ASSERT_FALSE(own.isNull());
    ASSERT_EQ(own.size(), shown.size());
    // What moves between the two grabs (playhead, meters, time readouts)
    // stays within a few per cent of the window.
    EXPECT_LT(zan::test::differing_share(own, shown, 24), 0.05);
    EXPECT_TRUE(screen.save(QString::fromStdString(png)));

    // Fusion shades the button from its colour: most of its face keeps the hue.
    auto const button = test::scene_rect(play).toAlignedRect().adjusted(3, 3, -3, -3);
    EXPECT_GT(zan::test::pixels_of_hue(shown, button, QColor{ "#2fa84f" }),
              button.width() * button.height() / 2)
      << "the play button does not show its playing colour";
    auto const bar = test::scene_rect(meter).toAlignedRect();
    EXPECT_GT(zan::test::pixels_of_hue(shown, bar, QColor{ "#30c050" }) +
                zan::test::pixels_of_hue(shown, bar, QColor{ "#e03030" }),
              0)
      << "the master meter shows no lit pixels";
    auto* stop = object->findChild<QQuickItem*>(QStringLiteral("stopButton"));
    ASSERT_NE(stop, nullptr);
    QTest::mouseClick(
      window, Qt::LeftButton, Qt::NoModifier, test::scene_rect(stop).toAlignedRect().center());
    EXPECT_TRUE(test::run_qt_until([&] { return !player->property("playing").toBool(); }));
}

TEST(qml_real_window, the_composer_plays_a_tone_and_the_x_server_shows_what_it_drew)
{
    if (auto const* png = std::getenv(real_window_child_env)) {
        play_in_the_real_window(png);
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    zan::test::xvfb_display display;
    ASSERT_TRUE(display.ready()) << "Xvfb did not start on any free display";

    auto const png = QDir::current().absoluteFilePath(QStringLiteral("real_window.png"));
    QFile::remove(png);
    auto env = test::x_window_environment(display.name());
    env.insert(QString::fromLatin1(real_window_child_env), png);
    auto const output =
      test::run_test_child(env, QStringLiteral("qml_real_window.*"), std::chrono::minutes{ 5 });
    EXPECT_TRUE(QFileInfo::exists(png)) << output;
}

} // namespace
} // namespace zan::qml
