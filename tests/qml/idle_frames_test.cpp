#include "qml/composer_app_object.hpp"
#include "tests/qml/bare_command_line.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/qml/test_child.hpp"
#include "tests/support/xvfb_display.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

// Each window in a real X window, rendered as the launcher sets it up, left
// alone: once it has drawn what start-up changed it draws nothing more,
// while an action arriving still reaches its store. The X platform can only
// be chosen before the application object exists, so the test runs itself
// again as a child on the display it started.
namespace zan::qml {
namespace {

constexpr char const* idle_window_child_env = "ZAN_IDLE_WINDOW";

// The loop's tick while the window should draw nothing: at least one frame
// of a 60 Hz display.
constexpr std::chrono::milliseconds idle_tick{ 20 };

QString const idle_interface_dir = QStringLiteral(ZAN_TEST_DATA "/../../resources/qml");

// Runs the event loop until a timer of `tick` has fired `ticks` times. A
// timer that could not fire in time fires once, not once for each tick it
// missed, so the count shows that the loop ran through the span, tick by
// tick, where a plain wait shows only that the clock moved (a starved
// process draws nothing however long it waits).
bool run_ticks(int ticks, std::chrono::milliseconds tick)
{
    QTimer timer;
    timer.setInterval(tick);
    int fired = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    timer.start();
    return test::run_qt_until([&] { return fired >= ticks; });
}

// Frames the window renders, counted as they end.
class frame_count
{
  public:
    explicit frame_count(QQuickWindow* window)
    {
        QObject::connect(
          window,
          &QQuickWindow::afterRendering,
          window,
          [this] { ++frames_; },
          Qt::DirectConnection);
    }
    int get() const { return frames_; }

    // Runs the event loop until no frame came for `ticks` of 20 ms; false
    // when the window is still drawing after `bound`, with `last` the frames
    // of the last quiet span.
    bool settle(int ticks, std::chrono::milliseconds bound, int& last)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            auto const before = frames_.load();
            if (!run_ticks(ticks, idle_tick))
                return false;
            last = frames_ - before;
            if (last == 0)
                return true;
            if (clock.elapsed() > bound.count())
                return false;
        }
    }

  private:
    std::atomic<int> frames_{ 0 };
};

// The child's part: the window named by `which` ("Composer" or "Player").
void stay_idle_in_the_real_window(std::string const& which)
{
    using namespace std::chrono_literals;
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    test::xdg_scratch xdg;
    test::write_root_settings(xdg);
    test::bare_command_line const bare_arguments;

    test::qml_engine engine;
    engine.engine.addImportPath(idle_interface_dir);
    QQmlComponent component{ &engine.engine,
                             QUrl::fromLocalFile(idle_interface_dir + "/Zan/" +
                                                 QString::fromStdString(which) + "/Main.qml") };
    ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
    std::unique_ptr<QObject> object{ component.create() };
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_NE(window, nullptr);
    frame_count frames{ window };
    // Deadlines here are guards against a hang, generous for a loaded machine.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    ASSERT_TRUE(test::run_qt_until([&] { return frames.get() > 0; })) << "no first frame";

    int last = 0;
    ASSERT_TRUE(frames.settle(50, 120s, last))
      << "the window still draws after two minutes: " << last << " frames in its last second";
    auto const before = frames.get();
    ASSERT_TRUE(run_ticks(250, idle_tick)) << "the event loop never ran 5 s of ticks";
    EXPECT_EQ(frames.get() - before, 0) << "frames drawn over 5 s with nothing happening";

    // A change of size is drawn, then done with: nothing goes on animating
    // what no one sees (the lists' unseen highlights once followed each new
    // width at 400 px a second, some thirty frames for this change).
    auto const before_resize = frames.get();
    window->setWidth(window->width() + 200);
    ASSERT_TRUE(frames.settle(10, 120s, last))
      << "the window still draws two minutes after a resize: " << last
      << " frames in its last 200 ms";
    EXPECT_LE(frames.get() - before_resize, 6) << "frames drawn for one change of width";

    // An action dispatched while nothing renders is reduced all the same,
    // and what it changes settles again.
    auto* root = object->findChild<QQuickItem*>(which == "Composer" ? QStringLiteral("composerApp")
                                                                    : QStringLiteral("playerApp"));
    ASSERT_NE(root, nullptr);
    auto* messenger = root->property("messenger").value<QObject*>();
    ASSERT_NE(messenger, nullptr);
    auto const messages = messenger->property("count").toInt();
    QMetaObject::invokeMethod(messenger, "error", Q_ARG(QString, QStringLiteral("idle check")));
    EXPECT_TRUE(
      test::run_qt_until([&] { return messenger->property("count").toInt() == messages + 1; }))
      << "the store did not reduce the message";
    EXPECT_TRUE(frames.settle(50, 120s, last))
      << "the window still draws two minutes after the message: " << last
      << " frames in its last second";
}

// Starts the child on a display of its own, drawing as the application does
// on a machine with a graphics device: OpenGL, the render loop on the GUI
// thread.
void run_idle_child(char const* which, char const* backend = "rhi")
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    zan::test::xvfb_display display;
    ASSERT_TRUE(display.ready()) << "Xvfb did not start on any free display";

    auto env = test::x_window_environment(display.name());
    env.insert(QStringLiteral("QSG_RENDER_LOOP"), QStringLiteral("basic"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QString::fromLatin1(backend));
    env.insert(QString::fromLatin1(idle_window_child_env), QString::fromLatin1(which));
    test::run_test_child(env, QStringLiteral("qml_idle_window.*"), std::chrono::minutes{ 10 });
}

TEST(qml_idle_window, the_composer_draws_nothing_while_nothing_happens)
{
    if (auto const* which = std::getenv(idle_window_child_env)) {
        if (std::string{ which } == "Composer")
            stay_idle_in_the_real_window(which);
        return;
    }
    run_idle_child("Composer");
}

// As the application draws where OpenGL could only draw on the processor.
TEST(qml_idle_window,
     the_composer_drawn_by_qt_quick_s_software_adaptation_draws_nothing_while_nothing_happens)
{
    if (auto const* which = std::getenv(idle_window_child_env)) {
        if (std::string{ which } == "Composer software")
            stay_idle_in_the_real_window("Composer");
        return;
    }
    run_idle_child("Composer software", "software");
}

TEST(qml_idle_window, the_player_draws_nothing_while_nothing_happens)
{
    if (auto const* which = std::getenv(idle_window_child_env)) {
        if (std::string{ which } == "Player")
            stay_idle_in_the_real_window(which);
        return;
    }
    run_idle_child("Player");
}

} // namespace
} // namespace zan::qml
