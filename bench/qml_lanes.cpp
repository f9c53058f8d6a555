// What the region painting of the track lanes costs: 32 tracks of 500
// one-second regions with waveforms (generated tones, peaks ready), both
// layers of every lane painted by the QPainter painter into a 1920 x 1536
// image, each figure against a baseline timed in the same run:
// frame_ratio (goal at most 1.5): the frame against a bare pass replaying the
// same frame's calls (recorded once) straight on QPainter into the same image;
// zoomed out (every region in view) and zoomed in (about 20 per track).
// outside_share: the part of the frame spent outside the painter (walk,
// flags, peak look-ups), timed with a painter that draws nothing.
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "bench/support/queued_workers.hpp"
#include "lib/flux/event_loop.hpp"
#include "lib/paint/qpainter_painter.hpp"
#include "lib/paint/recording_painter.hpp"
#include "model/editor/view_transform.hpp"
#include "qml/timeline/region_painter.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan;
using bench::queued_workers;

constexpr int lanes_tracks = 32;
constexpr int lanes_per_track = 500;
constexpr int lanes_frame_w = 1920;
constexpr int lanes_frame_h = 1536;
constexpr double lanes_row_h = static_cast<double>(lanes_frame_h) / lanes_tracks;
constexpr int lanes_tones = 8;
constexpr int lanes_rate = 48000;

audio::stereo_buffer lanes_tone(double hz)
{
    std::vector<float> samples(2 * lanes_rate);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / lanes_rate;
        samples[i] =
          static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * hz * t) * std::exp(-1.5 * t));
    }
    const persist::array<float> channel{ samples.begin(), samples.end() };
    return { { channel, lanes_rate }, { channel, lanes_rate } };
}

// Draws nothing: what remains is the walk, the flags and the peak look-ups.
class null_painter final : public paint::painter
{
  protected:
    void on_begin_path() override {}
    void on_move_to(QPointF) override {}
    void on_line_to(QPointF) override {}
    void on_bezier_to(QPointF, QPointF, QPointF) override {}
    void on_close_path() override {}
    void on_circle(QPointF, double, double) override {}
    void on_fill() override {}
    void on_stroke() override {}
    void on_fill_rect(const QRectF&) override {}
    void on_stroke_rect(const QRectF&) override {}
    void on_fill_text(const QString&, const placed_text&) override {}
    void on_draw_image(const paint::image&, const QRectF&) override {}
};

struct lanes_scene
{
    lanes_scene()
    {
        for (int k = 0; k < lanes_tones; ++k) {
            model::audio_file_id id{ util::uuid{ { 0xbe7cu, static_cast<std::uint64_t>(k + 1) } } };
            model::audio_cache_entry e;
            e.data = lanes_tone(110.0 * (k + 1));
            audio.entries = audio.entries.set(id, e);
            ids.push_back(id);
        }
        for (int t = 0; t < lanes_tracks; ++t) {
            std::vector<model::region> lane;
            for (int i = 0; i < lanes_per_track; ++i) {
                model::region r;
                r.id = model::region_id{ util::uuid{
                  { static_cast<std::uint64_t>(t + 1), static_cast<std::uint64_t>(i + 1) } } };
                r.audio_id = ids[static_cast<std::size_t>((t + i) % lanes_tones)];
                r.start_time = i; // seconds here: one region a second
                r.duration_raw = 1.0;
                r.buffer_start = 0.1 * ((t * 7 + i) % 10);
                r.probability = static_cast<float>(50 + (i % 51));
                r.fade_in_duration = 0.05;
                r.fade_out_duration = 0.1;
                lane.push_back(r);
            }
            tracks.push_back(std::move(lane));
        }
        f.width = lanes_frame_w;
        f.height = lanes_row_h;
        f.em = 16.0;
        f.font_pixel_size = 12.0;
        f.waveform = paint::color::from_rgba(90, 140, 220);
        f.highlight = paint::color::from_rgba(240, 240, 240);
        f.background = paint::color::from_rgba(40, 40, 48);
        f.selected = paint::color::from_rgba(70, 70, 90);
        f.time_selection = paint::color::from_rgba(200, 120, 40);
        f.audio = &audio;
        f.peaks = &peaks;
    }

    // Both layers of every lane, the selected layer above: every 50th region
    // is selected. Only regions overlapping the view are visited.
    void paint(paint::painter& p, double px, double offset)
    {
        model::view_state view;
        view.pixels_per_s = px;
        f.transform = model::view_transform{ view, model::view_port{ lanes_frame_w, lanes_row_h } };
        const double t0 = offset / px;
        const double t1 = (offset + lanes_frame_w) / px;
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            const auto& lane = tracks[t];
            p.save();
            p.translate(0.0, static_cast<double>(t) * lanes_row_h);
            for (bool layer : { false, true }) {
                auto it =
                  std::partition_point(lane.begin(), lane.end(), [&](const model::region& r) {
                      return r.start_time + r.duration_raw <= t0;
                  });
                for (; it != lane.end() && it->start_time < t1; ++it) {
                    const bool selected = (it - lane.begin()) % 50 == 0;
                    if (selected != layer)
                        continue;
                    qml::region_flags flags;
                    flags.selected = selected;
                    flags.chosen = true;
                    paint_region(p,
                                 f,
                                 *it,
                                 (it->start_time - t0) * px,
                                 (it->start_time + it->duration_raw - t0) * px,
                                 flags);
                }
            }
            p.restore();
        }
    }

    std::vector<model::audio_file_id> ids;
    model::audio_cache audio;
    std::vector<std::vector<model::region>> tracks;
    flux::manual_event_loop loop;
    queued_workers workers;
    qml::waveform_cache peaks{ workers, loop };
    qml::region_paint_frame f;
};

// The bare pass: the recorded calls straight on QPainter, in device
// coordinates, with their colour, opacity, clip and antialiasing.
void lanes_replay(QPainter& q, const std::vector<paint::recorded_call>& calls)
{
    for (const auto& c : calls) {
        q.setOpacity(c.state.global_alpha);
        q.setRenderHint(QPainter::Antialiasing, c.state.antialias > 0.0);
        if (c.state.clip)
            q.setClipRect(*c.state.clip);
        else
            q.setClipping(false);
        const auto* fill = std::get_if<paint::color>(&c.state.fill);
        const auto* stroke = std::get_if<paint::color>(&c.state.stroke);
        switch (c.operation) {
            case paint::operation::fill_rect:
                if (fill)
                    q.fillRect(c.rect, fill->to_qcolor());
                break;
            case paint::operation::stroke_rect:
                if (stroke) {
                    q.setPen(QPen{ stroke->to_qcolor(), c.state.line_width });
                    q.setBrush(Qt::NoBrush);
                    q.drawRect(c.rect);
                }
                break;
            case paint::operation::fill:
            case paint::operation::stroke: {
                if (c.points.empty())
                    break;
                QPainterPath path{ c.points.front() };
                for (std::size_t i = 1; i < c.points.size(); ++i)
                    path.lineTo(c.points[i]);
                if (c.operation == paint::operation::fill) {
                    path.closeSubpath();
                    if (fill)
                        q.fillPath(path, fill->to_qcolor());
                } else if (stroke) {
                    q.strokePath(path, QPen{ stroke->to_qcolor(), c.state.line_width });
                }
                break;
            }
            default:
                break;
        }
    }
}

void lanes_frame(benchmark::State& st)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_qml_lanes";
    static char* argv[] = { name, nullptr };
    static QGuiApplication app{ argc, argv };

    // 0: zoomed out, all 500 s in 1920 px; 1: zoomed in, 20 s in view.
    const bool zoomed_in = st.range(0) == 1;
    const double px = zoomed_in ? lanes_frame_w / 20.0 : lanes_frame_w / 500.0;
    const double offset = zoomed_in ? 200.0 * px : 0.0;
    auto scene = std::make_unique<lanes_scene>();
    QImage image{ lanes_frame_w, lanes_frame_h, QImage::Format_ARGB32_Premultiplied };

    const auto frame = [&] {
        image.fill(0);
        QPainter q{ &image };
        paint::qpainter_painter p{ q };
        scene->paint(p, px, offset);
        return image.constBits()[0];
    };
    // Peaks ready: the jobs a first frame starts are run and handed back.
    for (int i = 0; i < 3; ++i) {
        frame();
        scene->workers.run();
        scene->loop.run();
    }
    paint::recording_painter recorder;
    scene->paint(recorder, px, offset);
    const auto calls = recorder.calls();
    const auto bare = [&] {
        image.fill(0);
        QPainter q{ &image };
        lanes_replay(q, calls);
        return image.constBits()[0];
    };
    const auto outside = [&] {
        null_painter p;
        scene->paint(p, px, offset);
        return 0;
    };

    for (auto _ : st)
        benchmark::DoNotOptimize(frame());
    const double framed = bench::fastest_seconds(frame, 3);
    st.counters["frame_ratio"] = framed / bench::fastest_seconds(bare, 3);
    st.counters["outside_share"] = bench::fastest_seconds(outside, 3) / framed;
    st.counters["frame_ms"] = framed * 1e3;
    st.counters["calls"] = static_cast<double>(calls.size());
}
BENCHMARK(lanes_frame)->Arg(0)->Arg(1)->Apply(bench::fastest_of_five);

} // namespace
