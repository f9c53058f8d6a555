/*
 * Checks a waveform item by the pixels it paints in a small real window. The fixture owns the
 * audio state, the cache with its held workers and manual event loop, the source reading that
 * audio, and the window. show() puts a fresh item on the source, and render() grabs a frame whose
 * pixels the tests compare. Jobs run and deliver their results only when a test drives the workers
 * and then the loop, so a frame before and after that step can differ.
 */
#include "qml/views/waveform.hpp"
#include "tests/model/app/session_fixture.hpp"
#include "tests/qml/support/hostile_walker.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <QColor>
#include <QImage>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

// One second at `rate` frames per second in both channels: `loud` for the
// first half, silence after.
audio::stereo_buffer loud_then_silent_audio(int rate, float loud)
{
    // An odd `rate` rounds the loud part down: 5 frames give 2 loud and 3 silent.
    std::vector<float> samples(static_cast<std::size_t>(rate), 0.0f);
    std::fill(samples.begin(), samples.begin() + rate / 2, loud);
    const persist::array<float> channel{ samples.begin(), samples.end() };
    // Both channels hold the same array, unlike the test further down that needs one job per
    // channel and so builds two.
    return { { channel, rate }, { channel, rate } };
}

// An item of 100 x 40 pixels showing loud_then_silent_audio at 100 Hz: one
// bin per pixel, the middle line at y = 20, the loud half's edges at y = 10
// and y = 31, so (25, 15) lies inside the shape and (75, 15) outside it.
class waveform_item : public testing::Test
{
  protected:
    waveform_item() { window.resize(100, 40); }

    // Replaces any item shown before, so a reference from an earlier call dangles. The new item
    // starts from its defaults, and its first frame is already drawn on return: what a later
    // render() shows differently comes from changes made since.
    Waveform& show(WaveformSource* shown)
    {
        owned = std::make_unique<Waveform>();
        owned->setParentItem(window.contentItem());
        owned->setSize({ 100, 40 });
        owned->setSource(shown);
        window.show();
        render();
        return *owned;
    }
    QImage render() { return window.grabWindow(); }

    // Declaration order matters here: members are destroyed in reverse, so the source goes before
    // its cache, and the cache before the workers and loop it was built on.
    flux::manual_event_loop loop;
    model::test::held_workers workers;
    waveform_cache cache{ workers, loop };
    flux::state<audio::stereo_buffer, flux::automatic_tag> shown_audio{
        loud_then_silent_audio(100, 0.5f)
    };
    std::unique_ptr<WaveformSource> source =
      std::make_unique<WaveformSource>(cache, flux::reader<audio::stereo_buffer>{ shown_audio });
    QQuickWindow window;
    // Visual parents do not own: the item goes before its window.
    std::unique_ptr<Waveform> owned;
};

// A QQuickWindow clears to white by default, so white means the item painted nothing at that
// pixel.
const QColor waveform_white{ Qt::white };
const QColor waveform_red{ 0xff, 0x00, 0x00 };

TEST_F(waveform_item, fills_the_sources_audio_in_red_across_the_item)
{
    show(source.get());
    const auto image = render();
    EXPECT_EQ(image.pixelColor(25, 15), waveform_red);
    EXPECT_EQ(image.pixelColor(25, 25), waveform_red);
    EXPECT_EQ(image.pixelColor(25, 5), waveform_white);
    EXPECT_EQ(image.pixelColor(25, 35), waveform_white);
    EXPECT_EQ(image.pixelColor(75, 15), waveform_white);
}

// Every write that changes what is drawn tells its new value and shows at
// the next frame, with nothing else asking for one.
TEST_F(waveform_item, each_write_tells_once_and_shows_at_the_next_frame)
{
    struct row
    {
        const char* what;
        std::function<void(Waveform&)> write;
        const char* signal;
        QVariant told;
        QPoint pixel;
        QColor shown;
    };
    // The pixels follow from the window of time shown. With a duration of 0.5 s, x = 75 stands for
    // 0.375 s, still in the loud half; with a start of 0.5 s, even x = 0 is past it.
    const std::vector<row> rows{
        { "outline leaves only the edge",
          [](Waveform& w) { w.setOutline(true); },
          SIGNAL(outlineChanged(bool)),
          true,
          { 25, 15 },
          waveform_white },
        { "a later start shows the silent half",
          [](Waveform& w) { w.setStartTimeS(0.5); },
          SIGNAL(startTimeSChanged(double)),
          0.5,
          { 25, 15 },
          waveform_white },
        { "a shorter window spreads the loud half",
          [](Waveform& w) { w.setDurationS(0.5); },
          SIGNAL(durationSChanged(double)),
          0.5,
          { 75, 15 },
          waveform_red },
        { "colour",
          [](Waveform& w) { w.setColor(QColor(Qt::blue)); },
          SIGNAL(colorChanged(QColor)),
          QVariant::fromValue(QColor(Qt::blue)),
          { 25, 15 },
          QColor(Qt::blue) },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // A new item for each row keeps one row's write from leaking into the next; the spy comes
        // after it, so setting the source is not counted.
        auto& item = show(source.get());
        QSignalSpy told{ &item, r.signal };
        r.write(item);
        // The same value again must stay silent, so the count below is one and not two.
        r.write(item);
        ASSERT_EQ(told.count(), 1);
        EXPECT_EQ(told.at(0).at(0), r.told);
        EXPECT_EQ(render().pixelColor(r.pixel), r.shown);
    }
}

TEST_F(waveform_item, an_outline_is_drawn_along_the_edge)
{
    auto& item = show(source.get());
    item.setOutline(true);
    const auto image = render();
    int marked = 0;
    // These rows bracket the upper edge at y = 10. Any pixel that isn't white counts, so a blended
    // edge passes too.
    for (int y = 5; y < 15; ++y)
        marked += image.pixelColor(25, y) != waveform_white;
    EXPECT_GT(marked, 0);
    EXPECT_EQ(image.pixelColor(25, 15), waveform_white);
}

TEST_F(waveform_item, repaints_when_the_data_changes_and_when_the_source_goes)
{
    show(source.get());
    shown_audio.set(loud_then_silent_audio(100, 0.0f));
    EXPECT_EQ(render().pixelColor(25, 15), waveform_white);
    shown_audio.set(loud_then_silent_audio(100, 0.5f));
    EXPECT_EQ(render().pixelColor(25, 15), waveform_red);
    // The item still shows this source when it is destroyed, and must then draw nothing instead of
    // reading it.
    source.reset();
    EXPECT_EQ(render().pixelColor(25, 15), waveform_white);
}

// At 1,600 Hz the item asks for bins of 16 samples, which a job computes;
// the preview reads every second sample, so peaks on odd samples appear only
// once the job's bins are stored.
TEST_F(waveform_item, shows_the_exact_bins_once_the_job_has_stored_them)
{
    // Loud samples sit only at odd indexes below 800. Pixel 25 covers samples 400 to 415: the
    // preview sees the zeros at 400, 402 and so on, the full bin finds 0.5.
    std::vector<float> samples(1600, 0.0f);
    for (std::size_t i = 1; i < 800; i += 2)
        samples[i] = 0.5f;
    // Two arrays: one job per channel.
    const persist::array<float> left{ samples.begin(), samples.end() };
    const persist::array<float> right{ samples.begin(), samples.end() };
    shown_audio.set({ { left, 1600 }, { right, 1600 } });
    show(source.get());
    EXPECT_EQ(render().pixelColor(25, 15), waveform_white);
    ASSERT_EQ(workers.held(), 2u);
    // Workers first, then the loop: the frame turns red only after both have run.
    while (workers.held() > 0)
        workers.run_one();
    loop.run();
    EXPECT_EQ(render().pixelColor(25, 15), waveform_red);

    // Another source's cache replaces the first one's.
    flux::manual_event_loop other_loop;
    model::test::held_workers other_workers;
    waveform_cache other_cache{ other_workers, other_loop };
    WaveformSource other{ other_cache, flux::reader<audio::stereo_buffer>{ shown_audio } };
    owned->setSource(&other);
    EXPECT_EQ(render().pixelColor(25, 15), waveform_white);
    while (other_workers.held() > 0)
        other_workers.run_one();
    other_loop.run();
    EXPECT_EQ(render().pixelColor(25, 15), waveform_red);
    // The item shows `other`, a local, so it goes while that source and its cache still exist.
    owned.reset();
}

TEST_F(waveform_item, qml_creates_it_with_its_defaults_and_binds_a_source)
{
    test::qml_engine qml;
    auto object = qml.create(QStringLiteral(R"(
        import Zan.Core 1.0
        Waveform {
            property WaveformSource audio
            source: audio
        }
    )"),
                             { { "audio", QVariant::fromValue(source.get()) } });
    ASSERT_TRUE(object) << qml.errors();
    EXPECT_EQ(object->property("source").value<QObject*>(), source.get());
    EXPECT_EQ(object->property("color").value<QColor>(), waveform_red);
    EXPECT_EQ(object->property("outline").toBool(), false);
    EXPECT_EQ(object->property("startTimeS").toDouble(), 0.0);
    EXPECT_EQ(object->property("durationS").toDouble(), -1.0);
    EXPECT_EQ(object->property("pixelAlign").toInt(), 2);
    EXPECT_EQ(object->property("pixelAlignText").toInt(), 1);
    // indexOfSignal gives -1 for a signal that doesn't exist.
    EXPECT_GE(object->metaObject()->indexOfSignal("renderChanged(bool)"), 0);
}

TEST_F(waveform_item, hostile_writes_leave_it_painting_without_errors)
{
    auto& item = show(source.get());
    zan::test::log_capture logs;
    const auto failures = test::walk_hostile(item, logs, {});
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
    // Messages from the walk itself are dropped; only the repaint below must be quiet. The walk
    // may have changed the source, so it is set again, and update() asks for a paint even if that
    // changed nothing.
    logs.clear();
    item.setSource(source.get());
    item.update();
    render();
    EXPECT_TRUE(logs.entries().empty()) << testing::PrintToString(logs.texts());
}

} // namespace
} // namespace zan::qml
