/*
 * Checks on a shown window that a call given to after_first_frame waits for a frame, runs once and
 * is dropped when its context dies first. Both tests count frames by the window's frameSwapped
 * signal and run the event loop until a count changes or a limit passes.
 */
#include "launcher/first_frame.hpp"
#include "tests/launcher/launcher_application.hpp"
#include "tests/support/wait_limit.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace zan::launcher {
namespace {

// Runs the event loop until `done` holds or the wait limit passed.
template<typename Done>
bool launcher_loop_until(Done done)
{
    QDeadlineTimer const until{ test::qt_wait_limit };
    while (!done() && !until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // Asks once more, so that a condition met in the last round counts even if the limit has
    // passed.
    return done();
}

TEST(launcher_first_frame, the_call_waits_for_the_first_frame_and_runs_once)
{
    zantor_application();
    QQuickWindow window;
    window.resize(120, 80);
    QObject context;
    auto calls = 0;
    auto frames = 0;
    // Queued because the signal may come from the render thread; the counter then changes only in
    // this thread's event loop.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &context, [&] { ++frames; }, Qt::QueuedConnection);
    after_first_frame(window, context, [&] { ++calls; });

    // A window not yet shown has drawn nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);

    window.show();
    ASSERT_TRUE(launcher_loop_until([&] { return calls > 0; }));
    EXPECT_GE(frames, 1);
    // Later frames call nothing again.
    auto const seen = frames;
    // Nothing in the window changes by itself, so a further frame has to be requested.
    window.update();
    ASSERT_TRUE(launcher_loop_until([&] { return frames > seen; }));
    EXPECT_EQ(calls, 1);
}

TEST(launcher_first_frame, nothing_runs_once_the_context_is_gone)
{
    zantor_application();
    QQuickWindow window;
    window.resize(120, 80);
    auto context = std::make_unique<QObject>();
    auto calls = 0;
    auto frames = 0;
    // The window receives here, because a connection bound to the context would end with it.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; }, Qt::QueuedConnection);
    after_first_frame(window, *context, [&] { ++calls; });
    context.reset();
    window.show();
    ASSERT_TRUE(launcher_loop_until([&] { return frames > 0; }));
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace zan::launcher
