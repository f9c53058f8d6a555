/*
 * Paints waveforms into a recording painter and checks the recorded path points, the order of
 * strokes and fills, and what the cache holds. The fixture ties the cache to workers whose jobs
 * stay held and to a hand-driven loop, so nothing runs in the background until finish_jobs drains
 * both. Most tests pick one frame per pixel, which makes bin i land at x = i and lets the expected
 * heights be worked out by hand. The painter keeps its recording across paints, so tests that
 * paint repeatedly clear it before reading a new result.
 */
#include "lib/paint/recording_painter.hpp"
#include "qml/views/paint_waveform.hpp"
#include "tests/model/app/session_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

using paint::operation;

audio::stereo_buffer stereo(std::vector<float> left, std::vector<float> right, int rate)
{
    return { { { left.begin(), left.end() }, rate }, { { right.begin(), right.end() }, rate } };
}

audio::stereo_buffer constant(std::size_t frames, float left, float right, int rate)
{
    return stereo(std::vector<float>(frames, left), std::vector<float>(frames, right), rate);
}

class waveform_drawing : public testing::Test
{
  protected:
    // The points of the path as the stroke or the fill received it.
    std::vector<QPointF> path_of(operation op) const
    {
        // The last call of that kind wins, so after several paints this is the newest path. With
        // no such call it is empty, which the size checks in the tests then report.
        const auto calls = painter.calls_of(op);
        return calls.empty() ? std::vector<QPointF>{} : calls.back().points;
    }
    std::vector<operation> drawing_steps() const
    {
        // Keeps the order of painting but drops the path-building calls between, such as move_to
        // and line_to.
        std::vector<operation> steps;
        for (const auto& c : painter.calls())
            if (c.operation == operation::stroke || c.operation == operation::fill)
                steps.push_back(c.operation);
        return steps;
    }
    void finish_jobs()
    {
        // Asks again after each job, so a job queued by another one is run too. The loop comes
        // last, to handle whatever the jobs posted to it before the test looks at the cache.
        while (workers.held() > 0)
            workers.run_one();
        loop.run();
    }

    // The loop and the workers must stand before the cache, which is built from them: members are
    // destroyed in reverse order, so both outlive it.
    flux::manual_event_loop loop;
    model::test::held_workers workers;
    waveform_cache cache{ workers, loop };
    paint::recording_painter painter;
};

// A fill closed at both ends. With n bins its path has 1 + n + 1 + n + 1 points, the count the
// tests rely on when they index into it.
paint_waveform_params clipped()
{
    paint_waveform_params p;
    p.clip_start = true;
    p.clip_end = true;
    p.fill = true;
    p.stroke = false;
    return p;
}

TEST_F(waveform_drawing, draws_nothing_and_asks_nothing_of_a_window_without_frames_or_area)
{
    // One second of sound: a length of 0.5 / 44100 s covers half a frame, and a start of 5 s lies
    // beyond the end. A length of -1 means up to the end of the buffer.
    const auto buf = constant(44100, 0.5f, 0.5f, 44100);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct row
    {
        const char* what;
        audio::stereo_buffer buffer;
        QSizeF size;
        double start_s;
        double length_s;
    };
    const std::vector<row> rows{
        { "half a frame long", buf, { 100, 50 }, 0.0, 0.5 / 44100 },
        { "starting at the very end", buf, { 100, 50 }, 5.0, -1.0 },
        { "zero width", buf, { 0, 50 }, 0.0, -1.0 },
        { "zero height", buf, { 100, 0 }, 0.0, -1.0 },
        { "a width that is not a number", buf, { nan, 50 }, 0.0, -1.0 },
        { "a start that is not a number", buf, { 100, 50 }, nan, -1.0 },
        { "a length that is not a number", buf, { 100, 50 }, 0.0, nan },
        { "an empty buffer", constant(0, 0.0f, 0.0f, 44100), { 100, 50 }, 0.0, -1.0 },
        { "no sample rate", constant(100, 0.5f, 0.5f, 0), { 100, 50 }, 0.0, -1.0 },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto params = clipped();
        params.start_s = r.start_s;
        params.length_s = r.length_s;
        paint_waveform(painter, cache, r.buffer, r.size, params);
        // The whole recording must be empty, not just free of strokes and fills, so the refusal
        // has to come before any painter call. The next two checks ask the same for the cache
        // entry and the job.
        EXPECT_TRUE(painter.calls().empty());
        EXPECT_EQ(cache.entry_count(), 0u);
        EXPECT_EQ(workers.held(), 0u);
    }
}

TEST_F(waveform_drawing, the_bin_size_is_the_power_of_two_above_the_samples_per_pixel)
{
    // The bin is the samples per pixel rounded up to a power of two: 44100 / 100 = 441 gives 512
    // and 44100 / 14700 = 3 gives 4, while 44100 / 22050 = 2 is a power already and stays 2.
    const auto buf = constant(44100, 0.5f, 0.25f, 44100);
    struct row
    {
        double width;
        std::uint64_t bin;
    };
    // 441, 3, 2 and 1 samples per pixel.
    for (const auto& r : { row{ 100, 512 }, row{ 14700, 4 }, row{ 22050, 2 } }) {
        SCOPED_TRACE(r.width);
        // A new cache for each row, so that the count of two below is this row's left and right
        // channel and nothing left from a wider bin.
        waveform_cache fresh{ workers, loop };
        paint_waveform(painter, fresh, buf, { r.width, 50 }, clipped());
        finish_jobs();
        EXPECT_TRUE(fresh.get_if_ready(buf.left, r.bin));
        EXPECT_TRUE(fresh.get_if_ready(buf.right, r.bin));
        EXPECT_EQ(fresh.entry_count(), 2u);
    }

    // One sample per pixel: the samples themselves, one point each.
    painter.clear();
    // Uses the fixture's own cache, which the rows above never touched, so a count of zero shows
    // that this paint made no entry.
    paint_waveform(painter, cache, buf, { 44100, 50 }, clipped());
    EXPECT_EQ(cache.entry_count(), 0u);
    EXPECT_EQ(workers.held(), 0u);
    // The upper edge, its end at the right edge, the lower edge, the close
    // at the left edge, and the start.
    EXPECT_EQ(path_of(operation::fill).size(), 1u + 44100u + 1u + 44100u + 1u);
}

TEST_F(waveform_drawing, a_window_to_the_end_spans_from_its_start_across_the_whole_width)
{
    // 10 s at 100 Hz; from 2 s on, 800 frames in 800 px: a bin per pixel.
    std::vector<float> left(1000);
    // A ramp, so the height of a point tells which sample it came from: sample 200 is 0.2 and
    // sample 999 is 0.999.
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = static_cast<float>(i) / 1000.0f;
    const auto buf = stereo(left, left, 100);
    auto params = clipped();
    params.start_s = 2.0;
    params.length_s = -1.0;
    paint_waveform(painter, cache, buf, { 800, 100 }, params);

    const auto path = path_of(operation::fill);
    // Index 0 is the start, 1 to 800 the upper edge, 801 the right end, 802 to 1601 the lower edge
    // and 1602 the close.
    ASSERT_EQ(path.size(), 1u + 800u + 1u + 800u + 1u);
    EXPECT_EQ(path.front(), QPointF(0, 50));
    // Sample 200 at x 0, sample 999 at x 799, then the right edge.
    EXPECT_EQ(path[1].x(), 0.0);
    // The middle line is at 100 / 2 = 50 and a peak of 1 would stand 50 px high, so 0.2 gives y =
    // 40. The tolerance is for samples stored as float.
    EXPECT_NEAR(path[1].y(), 50 - 0.2 * 50, 1e-4);
    EXPECT_DOUBLE_EQ(path[800].x(), 799.0);
    EXPECT_NEAR(path[800].y(), 50 - 0.999 * 50, 1e-4);
    EXPECT_EQ(path[801], QPointF(800, 50));
    // The lower edge comes back from the right.
    EXPECT_DOUBLE_EQ(path[802].x(), 799.0);
    EXPECT_EQ(path.back(), QPointF(0, 50));
}

TEST_F(waveform_drawing, outline_strokes_only_and_a_filled_shape_is_stroked_then_filled)
{
    // 400 frames in 400 px need no bins from the cache, so the shape is drawn at once without
    // finish_jobs.
    const auto buf = constant(400, 0.5f, 0.5f, 100);
    const auto colour = paint::color::from_rgba(255, 0, 0);
    struct row
    {
        bool outline;
        std::vector<operation> steps;
    };
    for (const auto& r : { row{ true, { operation::stroke } },
                           row{ false, { operation::stroke, operation::fill } } }) {
        SCOPED_TRACE(r.outline);
        painter.clear();
        auto params = clipped();
        params.stroke = true;
        params.stroke_color = colour;
        params.fill = !r.outline;
        params.fill_color = colour;
        paint_waveform(painter, cache, buf, { 400, 40 }, params);
        // The order matters as well as the set: for the filled shape the stroke must come before
        // the fill.
        EXPECT_EQ(drawing_steps(), r.steps);
        for (const auto& c : painter.calls()) {
            if (c.operation == operation::stroke) {
                // The state is the one recorded with this call. std::get throws if the stroke
                // holds something other than a plain colour, which also fails the test.
                EXPECT_EQ(std::get<paint::color>(c.state.stroke), colour);
                EXPECT_EQ(c.state.antialias, 1.0);
            }
            if (c.operation == operation::fill) {
                EXPECT_EQ(std::get<paint::color>(c.state.fill), colour);
                EXPECT_EQ(c.state.antialias, 0.5);
            }
        }
    }
}

TEST_F(waveform_drawing, an_unclipped_start_leaves_the_left_end_open)
{
    // 4 s at 100 Hz, the window from 1 s to 3 s in 200 px: bin 1, x0 = 100.
    const auto buf = constant(400, 0.5f, 0.5f, 100);
    struct row
    {
        bool clip_start;
        std::vector<QPointF> moves;
        QPointF first_upper;
        QPointF last_lower;
    };
    // Height 20 puts the middle line at 10, and a peak of 0.5 stands 0.5 * 10 = 5 px high: the
    // upper edge is at 10 - 5 = 5, the lower at 10 + 5 + 1 = 16. Bin i is at x = i - 100, so bin
    // 99 is at -1.
    const std::vector<row> rows{
        // From the buffer's beginning, one bin before the window on.
        { false, { { -100, 10 }, { -100, 10 } }, { -1, 5 }, { -1, 16 } },
        // Closed along x = 0.
        { true, { { 0, 10 } }, { 0, 5 }, { 0, 10 } },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.clip_start);
        painter.clear();
        paint_waveform_params params;
        params.start_s = 1.0;
        params.length_s = 2.0;
        params.clip_start = r.clip_start;
        params.stroke = true;
        params.fill = false;
        paint_waveform(painter, cache, buf, { 200, 20 }, params);
        std::vector<QPointF> moves;
        for (const auto& c : painter.calls_of(operation::move_to))
            moves.push_back(c.points[0]);
        EXPECT_EQ(moves, r.moves);
        const auto lines = painter.calls_of(operation::line_to);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().points[0], r.first_upper);
        // Unclipped, the last line stops on the lower edge at y 16, with no line back to the
        // middle, so no vertical stroke shows at the left. Clipped, it ends at (0, 10) and closes
        // the shape.
        EXPECT_EQ(lines.back().points[0], r.last_lower);
        // The stroke's path ends where the close leaves it.
        EXPECT_EQ(painter.calls().back().operation, operation::stroke);
    }
}

TEST_F(waveform_drawing, full_scale_reaches_the_edges_and_silence_is_one_pixel_high)
{
    struct row
    {
        const char* what;
        float peak;
        double height;
        double upper;
        double lower;
    };
    // The middle line y0 is half the height rounded up, and the edges are y0 - peak * y0 and y0 +
    // peak * y0 + 1. Height 101 gives y0 = 51, so 0 and 103. A peak of -0.5 at height 100 gives 50
    // + 25 = 75 and 50 - 25 + 1 = 26: the edges change places.
    const std::vector<row> rows{
        { "full scale, even height", 1.0f, 100, 0, 101 },
        { "full scale, odd height", 1.0f, 101, 0, 103 },
        { "silence", 0.0f, 100, 50, 51 },
        { "a negative peak crosses the middle line", -0.5f, 100, 75, 26 },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        painter.clear();
        paint_waveform(
          painter, cache, constant(100, r.peak, r.peak, 100), { 100, r.height }, clipped());
        const auto path = path_of(operation::fill);
        ASSERT_EQ(path.size(), 1u + 100u + 1u + 100u + 1u);
        for (std::size_t i = 1; i <= 100; ++i)
            ASSERT_DOUBLE_EQ(path[i].y(), r.upper) << i;
        // Index 101 is the right end on the middle line, so the lower edge starts at 102.
        for (std::size_t i = 102; i <= 201; ++i)
            ASSERT_DOUBLE_EQ(path[i].y(), r.lower) << i;
    }
}

TEST_F(waveform_drawing, fades_gain_and_zoom_scale_the_peaks)
{
    // 12 s at 100 Hz of peaks 0.8 in 1200 px: bin i at x = i, 100 px a
    // second; y0 = 50, so an unscaled peak stands 40 px high.
    const auto buf = constant(1200, 0.8f, 0.8f, 100);
    struct row
    {
        const char* what;
        paint_waveform_params params;
        std::vector<std::pair<int, double>> heights; // bin, height above y0
    };
    // Each row starts from the closed fill and changes just the fields it is about, so the point
    // count stays the same for each of them.
    auto with = [](auto change) {
        auto p = clipped();
        change(p);
        return p;
    };
    // A fade scales linearly: bin 50 is 0.5 s into a fade-in of 1 s, so 40 * 0.5 = 20. Before a
    // fade-in the peaks stay whole, after a fade-out they are zero. Gain and zoom multiply: 0.8 *
    // 0.5 * 2 * 50 = 40.
    const std::vector<row> rows{
        { "fade-in of 1 s from 0",
          with([](auto& p) { p.fade_in_length_s = 1.0; }),
          { { 0, 40 }, { 50, 20 }, { 75, 30 }, { 100, 40 }, { 600, 40 } } },
        { "fade-in of 1 s from 2 s: unscaled before it",
          with([](auto& p) {
              p.fade_in_length_s = 1.0;
              p.fade_in_start_s = 2.0;
          }),
          { { 100, 40 }, { 250, 20 }, { 300, 40 } } },
        { "fade-out of 1 s from 9 s",
          with([](auto& p) {
              p.fade_out_length_s = 1.0;
              p.fade_out_start_s = 9.0;
          }),
          { { 800, 40 }, { 900, 40 }, { 950, 20 }, { 1000, 0 }, { 1199, 0 } } },
        { "gain and zoom",
          with([](auto& p) {
              p.gain = 0.5;
              p.zoom = 2.0;
          }),
          { { 10, 40 } } },
        { "a zoom below 1 counts as 1", with([](auto& p) { p.zoom = 0.25; }), { { 10, 40 } } },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        painter.clear();
        paint_waveform(painter, cache, buf, { 1200, 100 }, r.params);
        const auto path = path_of(operation::fill);
        ASSERT_EQ(path.size(), 1u + 1200u + 1u + 1200u + 1u);
        for (const auto& [bin, height] : r.heights) {
            SCOPED_TRACE(bin);
            EXPECT_NEAR(path[1 + bin].y(), 50 - height, 1e-3);
            // The lower edge runs backwards: bin i is at 2401 - i.
            EXPECT_NEAR(path[2401 - bin].y(), 51 + height, 1e-3);
        }
    }
}

TEST_F(waveform_drawing, a_recording_is_drawn_from_the_recording_table_like_a_buffer)
{
    // 30 s at 100 Hz, with a different curve in each channel, so the two draws must treat left and
    // right alike to match.
    std::vector<float> left(3000), right(3000);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = static_cast<float>(std::sin(0.01 * i));
        right[i] = static_cast<float>(std::cos(0.02 * i)) * 0.5f;
    }
    const audio::recording_stereo_buffer recording{ { { left.begin(), left.end() }, 100 },
                                                    { { right.begin(), right.end() }, 100 } };
    const auto id = model::audio_file_id::from_string("00000003-0000-4000-8000-000000000000");
    auto params = clipped();
    params.start_s = 3.0;
    // The window covers frames 300 to 2299. 2000 / 300 is about 6.7 samples per pixel, which
    // rounds up to a bin of 8.
    params.length_s = 20.0;
    // 2000 frames in 300 px: bin 8, at once from the samples.
    paint_waveform(painter, cache, recording, { 300, 60 }, params, id);
    EXPECT_TRUE(cache.has_recordings());
    // The recording goes into a table of its own and does not count as an entry. The path is read
    // without running any job.
    EXPECT_EQ(cache.entry_count(), 0u);
    const auto from_recording = path_of(operation::fill);

    painter.clear();
    paint_waveform(painter, cache, stereo(left, right, 100), { 300, 60 }, params);
    EXPECT_EQ(from_recording, path_of(operation::fill));
    // Two empty paths would compare equal as well, so this makes sure something was drawn.
    EXPECT_FALSE(from_recording.empty());
}

} // namespace
} // namespace zan::qml
