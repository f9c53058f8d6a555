/*
 * Runs an EventMonitor inside a live QML scene and checks which mouse events it reports and which
 * item it watches. The fixture loads the scene, hangs it in a shown window and looks up the
 * monitor and both areas by object name. Each test then sends synthetic mouse input to the window
 * and compares two records: signal spies on the monitor, and the press counters the areas keep in
 * QML.
 */
#include "qml/event_monitor.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/support/wait_limit.hpp"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace zan::qml {
namespace {

// Two mouse areas side by side in a shown window, a monitor declared inside
// the left one.
class qml_event_monitor : public testing::Test
{
  protected:
    void SetUp() override
    {
        root = qml.create(QStringLiteral(R"(
            import QtQuick 2.15
            import Zan.Core 1.0
            Item {
                width: 200; height: 100
                property int leftPresses: 0
                property int rightPresses: 0
                MouseArea {
                    objectName: "left"
                    width: 100; height: 100
                    onPressed: leftPresses++
                    EventMonitor { objectName: "monitor" }
                }
                MouseArea {
                    objectName: "right"
                    x: 100; width: 100; height: 100
                    onPressed: rightPresses++
                }
            }
        )"));
        ASSERT_TRUE(root) << qml.errors();
        item = qobject_cast<QQuickItem*>(root.get());
        // Only the visual parent is set here, which puts the scene in the window so that it gets
        // its input; `root` still owns the item.
        item->setParentItem(window.contentItem());
        window.setFlags(Qt::Window | Qt::FramelessWindowHint);
        window.setGeometry(0, 0, 200, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, zan::test::qt_wait_limit));
        monitor = root->findChild<EventMonitor*>("monitor");
        left = root->findChild<QQuickItem*>("left");
        right = root->findChild<QQuickItem*>("right");
        ASSERT_TRUE(monitor && left && right);
    }

    // A misspelt property name reads as 0, since an invalid QVariant converts to that.
    int presses(const char* side) { return root->property(side).toInt(); }

    // Members are destroyed in reverse order: the scene goes first, then its engine, then the
    // window it was shown in.
    QQuickWindow window;
    test::qml_engine qml;
    std::unique_ptr<QObject> root;
    QQuickItem* item = nullptr;
    EventMonitor* monitor = nullptr;
    QQuickItem* left = nullptr;
    QQuickItem* right = nullptr;
};

TEST_F(qml_event_monitor, reports_the_areas_mouse_events_and_leaves_them_to_it)
{
    // The QML sets no target, so the monitor has taken its parent.
    EXPECT_EQ(monitor->target(), left);
    QSignalSpy press{ monitor, &EventMonitor::mousePress };
    QSignalSpy release{ monitor, &EventMonitor::mouseRelease };
    QSignalSpy move{ monitor, &EventMonitor::mouseMove };
    QSignalSpy double_click{ monitor, &EventMonitor::mouseDoubleClick };

    QTest::mousePress(&window, Qt::LeftButton, {}, { 50, 50 });
    QTest::mouseMove(&window, { 60, 50 });
    QTest::mouseRelease(&window, Qt::LeftButton, {}, { 60, 50 });
    EXPECT_EQ(press.count(), 1);
    EXPECT_EQ(move.count(), 1);
    EXPECT_EQ(release.count(), 1);
    EXPECT_EQ(presses("leftPresses"), 1);

    QTest::mouseDClick(&window, Qt::LeftButton, {}, { 50, 50 });
    EXPECT_EQ(double_click.count(), 1);
    // A double click carries two presses, so 1 from before plus 2 makes 3.
    EXPECT_EQ(presses("leftPresses"), 3);
    EXPECT_EQ(press.count(), 3);
}

TEST_F(qml_event_monitor, a_new_target_moves_the_filter_and_a_gone_one_reads_null)
{
    QSignalSpy changed{ monitor, &EventMonitor::targetChanged };
    QSignalSpy press{ monitor, &EventMonitor::mousePress };
    monitor->setTarget(right);
    // Setting the same target again must not signal, hence one change below.
    monitor->setTarget(right);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QObject*>(), right);

    QTest::mouseClick(&window, Qt::LeftButton, {}, { 50, 50 });
    EXPECT_EQ(press.count(), 0);
    // The left area still gets its click though the monitor no longer watches it.
    EXPECT_EQ(presses("leftPresses"), 1);
    QTest::mouseClick(&window, Qt::LeftButton, {}, { 150, 50 });
    EXPECT_EQ(press.count(), 1);
    EXPECT_EQ(presses("rightPresses"), 1);

    // A deleted QObject leaves its parent's child list, so `root` will not delete it again;
    // `right` dangles from here on.
    delete right;
    EXPECT_EQ(monitor->target(), nullptr);
    // A gone target counts as none: setting none changes nothing, and the
    // parent is taken again when the monitor moves.
    monitor->setTarget(nullptr);
    // Still the one change from `setTarget(right)`: the deletion did not signal either.
    EXPECT_EQ(changed.count(), 1);
    monitor->setParentItem(item);
    EXPECT_EQ(monitor->target(), item);
}

} // namespace
} // namespace zan::qml
