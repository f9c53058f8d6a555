/*
 * Shows a small painted item in a real window and checks when its paint method runs, which signals
 * its setters send and which pixels come out. The fixture renders one frame during set-up, so a
 * test starts with one paint already counted. From there a test writes a property or calls
 * update(), renders again and compares the running paint count, the signal spies and the grabbed
 * image. Asking for a repaint and painting are separate steps: the count moves only when a frame
 * is rendered.
 */
#include "qml/views/quick_item.hpp"
#include "tests/support/log_capture.hpp"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>

namespace zan::qml {
namespace {

// A painted view of the shape the real ones have: plain members, the shared
// setter rule, one guarded object property.
class probe_item : public paint::quick_item<probe_item>
{
    Q_OBJECT
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QObject* area READ area WRITE setArea NOTIFY areaChanged)

  public:
    double level() const { return level_; }
    void setLevel(double level) { set_property(level_, level, &probe_item::levelChanged); }
    QColor color() const { return color_; }
    void setColor(QColor color) { set_property(color_, color, &probe_item::colorChanged); }
    QObject* area() const { return area_; }
    void setArea(QObject* area) { set_property(area_, area, &probe_item::areaChanged); }

    // The count and both alignments are taken before the possible throw, so a frame that fails is
    // still counted.
    void paint(paint::painter& p)
    {
        ++paints;
        aligned = p.state().pixel_align;
        aligned_text = p.state().pixel_align_text;
        // The flag is cleared before the throw, so one request breaks exactly one frame and the
        // next can paint again.
        if (throw_next) {
            throw_next = false;
            throw std::runtime_error{ "the frame broke" };
        }
        p.set_fill_style(paint::color::from_qcolor(color_));
        p.fill_rect(0, 0, width(), height());
    }

    int paints = 0;
    bool throw_next = false;
    paint::pixel_align aligned = paint::pixel_align::none;
    paint::pixel_align aligned_text = paint::pixel_align::none;

  Q_SIGNALS:
    void levelChanged(double level);
    void colorChanged(QColor color);
    void areaChanged(QObject* area);

  private:
    double level_ = 0.0;
    QColor color_{ Qt::red };
    // QPointer turns null by itself when the object is destroyed; no setter runs then, so no
    // signal goes out.
    QPointer<QObject> area_;
};

class painted_item : public testing::Test
{
  protected:
    void SetUp() override
    {
        window.resize(64, 48);
        owned = std::make_unique<probe_item>();
        item = owned.get();
        item->setParentItem(window.contentItem());
        item->setSize({ 40, 30 });
        window.show();
        frame = render();
    }
    // Renders a frame at once, as the scene graph would.
    QImage render() { return window.grabWindow(); }

    QQuickWindow window;
    // Visual parents do not own: the items go before their window.
    std::unique_ptr<probe_item> owned;
    probe_item* item = nullptr;
    QImage frame;
};

// Two update() calls before one frame merge into a single paint, taking the count from 1 to 2; the
// last render leaves it there.
TEST_F(painted_item, paints_once_per_frame_however_often_a_repaint_is_asked)
{
    EXPECT_EQ(item->paints, 1);
    EXPECT_EQ(frame.pixelColor(10, 10), QColor(Qt::red));
    item->update();
    item->update();
    render();
    EXPECT_EQ(item->paints, 2);
    // Nothing asked: nothing painted.
    render();
    EXPECT_EQ(item->paints, 2);
}

// One side is zero in each of the first two steps, so neither width nor height alone is enough for
// a paint.
TEST_F(painted_item, is_first_painted_once_both_sides_are_positive)
{
    auto flat = std::make_unique<probe_item>();
    flat->setParentItem(window.contentItem());
    flat->setSize({ 0, 20 });
    render();
    EXPECT_EQ(flat->paints, 0);
    flat->setSize({ 20, 0 });
    render();
    EXPECT_EQ(flat->paints, 0);
    flat->setSize({ 20, 20 });
    render();
    EXPECT_EQ(flat->paints, 1);
}

TEST_F(painted_item, a_write_of_the_current_value_neither_tells_nor_repaints)
{
    QSignalSpy level{ item, &probe_item::levelChanged };
    QSignalSpy color{ item, &probe_item::colorChanged };
    // 0.0 and red are the members' initial values, so both writes change nothing.
    item->setLevel(0.0);
    item->setColor(QColor(Qt::red));
    render();
    EXPECT_EQ(level.count(), 0);
    EXPECT_EQ(color.count(), 0);
    EXPECT_EQ(item->paints, 1);

    item->setLevel(0.5);
    item->setColor(QColor(Qt::blue));
    EXPECT_EQ(level.takeFirst().at(0).toDouble(), 0.5);
    EXPECT_EQ(color.takeFirst().at(0).value<QColor>(), QColor(Qt::blue));
    const auto image = render();
    EXPECT_EQ(item->paints, 2);
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::blue));

    // A NaN is never equal to what is stored: every write of one tells.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // takeFirst() emptied the spy above, so the count of 2 covers just these two writes. They
    // share one frame, which is paint 3.
    item->setLevel(nan);
    item->setLevel(nan);
    ASSERT_EQ(level.count(), 2);
    EXPECT_TRUE(std::isnan(level.at(1).at(0).toDouble()));
    render();
    EXPECT_EQ(item->paints, 3);
}

// join() ends the write before the first render. The repaint request waits as a MetaCall event for
// the item, so that render paints nothing; delivering the event by hand lets the next one paint.
TEST_F(painted_item, a_repaint_asked_from_another_thread_arrives_on_the_items_thread)
{
    std::thread other{ [&] { item->setLevel(2.0); } };
    other.join();
    render();
    EXPECT_EQ(item->paints, 1) << "queued, not yet delivered";
    QCoreApplication::sendPostedEvents(item, QEvent::MetaCall);
    render();
    EXPECT_EQ(item->paints, 2);
}

TEST_F(painted_item, an_object_property_reads_null_once_the_object_is_gone)
{
    QSignalSpy changed{ item, &probe_item::areaChanged };
    auto area = std::make_unique<QObject>();
    item->setArea(area.get());
    item->setArea(area.get());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(item->area(), area.get());
    area.reset();
    EXPECT_EQ(item->area(), nullptr);
    // Null again is no change.
    item->setArea(nullptr);
    EXPECT_EQ(changed.count(), 1);
}

// The paints add up to 4: set-up, the new alignments, the frame that throws, and the recovery.
TEST_F(painted_item, paints_with_its_alignment_and_survives_a_frame_that_throws)
{
    item->setPixelAlign(paint::quick_item_base::PixelAlignFull);
    item->setPixelAlignText(paint::quick_item_base::PixelAlignHalf);
    render();
    EXPECT_EQ(item->aligned, paint::pixel_align::full);
    EXPECT_EQ(item->aligned_text, paint::pixel_align::half);

    // The capture has to exist before the failing frame is rendered, or its message would be
    // missed.
    zan::test::log_capture log;
    item->throw_next = true;
    item->update();
    render();
    EXPECT_TRUE(log.contains("error on paint: the frame broke"));
    item->update();
    const auto image = render();
    EXPECT_EQ(item->paints, 4);
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red));
}

} // namespace
} // namespace zan::qml

#include "quick_item_test.moc"
