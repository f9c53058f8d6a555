#include "qml/fps_monitor.hpp"
#include "tests/support/log_capture.hpp"

#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdint>

namespace zan::qml {
namespace {

// A monitor on a clock the test moves, with the window's frames announced
// by the test.
class qml_fps_monitor : public testing::Test
{
  protected:
    void SetUp() override
    {
        monitor.set_clock([this] { return now; });
    }

    void frames(QQuickWindow& w, int count, std::int64_t apart = 16)
    {
        for (int i = 0; i < count; ++i) {
            now += apart;
            Q_EMIT w.afterRendering();
        }
    }

    std::int64_t now = 5000;
    QQuickWindow window;
    QQuickWindow other;
    FPSMonitor monitor;
};

TEST_F(qml_fps_monitor, a_period_ends_with_the_frame_that_completes_it)
{
    QSignalSpy changed{ &monitor, &FPSMonitor::fpsChanged };
    frames(window, 5);
    monitor.setParentItem(window.contentItem());
    frames(window, 62);
    EXPECT_EQ(changed.count(), 0);
    frames(window, 1);
    // 63 frames in 1008 ms.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(monitor.fps(), 62.5);
    // The next period counts afresh; the same rate is no change.
    frames(window, 63);
    EXPECT_EQ(changed.count(), 1);
    monitor.setRefreshPeriod(100);
    frames(window, 4, 20);
    EXPECT_EQ(changed.count(), 1);
    frames(window, 1, 20);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_DOUBLE_EQ(monitor.fps(), 50.0);
}

TEST_F(qml_fps_monitor, another_window_restarts_the_count_and_no_window_stops_it)
{
    monitor.setParentItem(window.contentItem());
    frames(window, 30);
    monitor.setParentItem(other.contentItem());
    // The old window's frames no longer count; the clock started at the move.
    frames(window, 200);
    EXPECT_EQ(monitor.fps(), 0.0);
    // Its first frame comes after a pause longer than a period: it starts
    // the count.
    frames(other, 1);
    EXPECT_EQ(monitor.fps(), 0.0);
    frames(other, 63);
    EXPECT_DOUBLE_EQ(monitor.fps(), 62.5);
    monitor.setParentItem(nullptr);
    now += 1000;
    frames(other, 10);
    EXPECT_DOUBLE_EQ(monitor.fps(), 62.5);
}

TEST_F(qml_fps_monitor, a_window_that_pauses_keeps_the_last_figure_and_counts_afresh_after_it)
{
    QSignalSpy changed{ &monitor, &FPSMonitor::fpsChanged };
    monitor.setParentItem(window.contentItem());
    frames(window, 63);
    EXPECT_DOUBLE_EQ(monitor.fps(), 62.5);
    ASSERT_EQ(changed.count(), 1);
    // Idle for 5 s, then one frame: no new figure, which would only repaint
    // the window to tell it had stopped.
    frames(window, 1, 5000);
    EXPECT_DOUBLE_EQ(monitor.fps(), 62.5);
    EXPECT_EQ(changed.count(), 1);
    // The count started at that frame: 32 frames in 1024 ms.
    frames(window, 31, 32);
    EXPECT_EQ(changed.count(), 1);
    frames(window, 1, 32);
    EXPECT_DOUBLE_EQ(monitor.fps(), 31.25);
    // Frames exactly one period apart are no pause: each ends a period.
    frames(window, 1, 1000);
    EXPECT_DOUBLE_EQ(monitor.fps(), 1.0);
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(qml_fps_monitor, a_period_that_is_not_positive_or_too_long_is_refused)
{
    zan::test::log_capture log;
    QSignalSpy changed{ &monitor, &FPSMonitor::refreshPeriodChanged };
    for (long long period : { 0LL, -16LL, 1LL << 40 })
        monitor.setRefreshPeriod(period);
    EXPECT_EQ(monitor.refreshPeriod(), 1000);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{ "error on setRefreshPeriod: invalid refreshPeriod: 0",
                                         "error on setRefreshPeriod: invalid refreshPeriod: -16",
                                         "error on setRefreshPeriod: invalid refreshPeriod: "
                                         "1099511627776" }));
    monitor.setRefreshPeriod(1000);
    EXPECT_EQ(changed.count(), 0);
    monitor.setRefreshPeriod(1);
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
} // namespace zan::qml
