// One frame of the section graph view against its bare drawing, both into a
// 1920 x 1080 image through QPainter, timed in the same run:
// direct_ratio (goal at most 1.5): a whole frame of 200 sections and 600
// transitions with their labels (the sort, the sweep and the row reload
// included) through our painter, against a bare pass that replays the same
// frame's calls, recorded once, straight on QPainter. frame_ratio: the same
// frame against a 16 ms frame.
#include "bench/support/fastest_of_five.hpp"
#include "bench/support/file_scope.hpp"
#include "lib/flux/reader.hpp"
#include "lib/paint/qpainter_painter.hpp"
#include "lib/paint/recording_painter.hpp"
#include "qml/graph/section_graph_object.hpp"
#include "qml/graph/section_graph_view.hpp"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QQuickItem>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace ZAN_BENCH_FILE {

using namespace zan;

// Builds one fixed scene of the section graph, paints it into a recording, then times two ways of
// drawing that frame: the view's own paint, and replay() of the recorded calls on a bare QPainter.
// graph_scene makes the sections, binds the view to constant sources, publishes positions through
// spread_layout and runs 20 frames before the recording is read. Time, cursor, key modifiers and
// refresh rate come from callbacks the scene sets, so they do not vary with the machine.
constexpr int view_sections = 200;

QGuiApplication& gui_app()
{
    static int argc = 1;
    static char name[] = "bench_qml_graph_view";
    static char* argv[] = { name, nullptr };
    // Qt reads the platform name while the application is constructed, so the variable is set
    // first. The object is never deleted, which keeps it out of static teardown.
    static auto* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication{ argc, argv };
    }();
    return *app;
}

// Publishes a fixed spread of the sections.
class spread_layout : public qml::SectionGraph
{
  public:
    void publish(model::layout_positions p)
    {
        Q_EMIT layoutUpdated(model::graph_layout{ std::move(p) });
    }

  protected:
    // Binding does nothing, so a change in the sources cannot move the nodes; positions change
    // only through publish().
    void bind() override {}
    void unbind() override {}
};

// The view with its animation stepped by the bench's clock.
class ticked_view : public qml::SectionGraphView
{
  public:
    using qml::SectionGraphView::SectionGraphView;
    using qml::SectionGraphView::step_animation;
};

// The view's clock callback holds this scene's address, so a scene must stay where it was built.
// The view is declared after root and layout and is therefore destroyed before them.
struct graph_scene
{
    graph_scene()
    {
        std::vector<model::section_id> ids;
        qml::section_table table;
        model::form form;
        model::layout_positions positions;
        for (int i = 0; i < view_sections; ++i) {
            model::section s;
            s.id = model::section_id{ util::uuid{ { static_cast<std::uint64_t>(i + 1), 7 } } };
            s.name = "section " + std::to_string(i);
            s.duration = 4.0;
            table = table.insert(s);
            ids.push_back(s.id);
            // A sunflower spread: every node apart from the others.
            const double r = 60.0 * std::sqrt(i + 0.5);
            // With the radius growing as the square root of i, each node gets the same area: node
            // 0 lies 42.4 units from the centre and node 199 about 847.5.
            const double a = i * 2.399963229728653;
            positions = positions.set(s.id, { r * std::cos(a), r * std::sin(a) });
            form.start_probabilities =
              form.start_probabilities.set(s.id, static_cast<float>(i % 101));
        }
        // Three links per section give 600 distinct transitions, wrapping at the end of the list:
        // section 190 with step 31 leads to section 21, with the value 10 + 5890 % 90 = 50. Values
        // stay within 10 to 99.
        for (int i = 0; i < view_sections; ++i)
            for (const int step : { 1, 7, 31 })
                form.transition_probabilities = form.transition_probabilities.set(
                  { ids[static_cast<std::size_t>(i)],
                    ids[static_cast<std::size_t>((i + step) % view_sections)] },
                  static_cast<float>(10 + (i * step) % 90));
        qml::section_graph_sources sources;
        sources.sections = flux::make_constant(table);
        sources.section_order = flux::make_constant(qml::section_order_t{ ids.begin(), ids.end() });
        sources.current_form_id = flux::make_constant(model::form_id{});
        sources.form = flux::make_constant(form);
        sources.playing = flux::make_constant(false);
        sources.playing_section = flux::make_constant(model::section_id{});
        sources.bpm = flux::make_constant(120.0);

        root.setSize({ 1920, 1080 });
        view = std::make_unique<ticked_view>(&root);
        view->setSize({ 1920, 1080 });
        view->setFontPath(
          QUrl::fromLocalFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
        view->set_clock([this] { return now; });
        view->set_refresh_rate_source([] { return 60.0; });
        // Far outside the 1920 x 1080 view, so that no node is drawn as hovered.
        view->set_cursor_source([] { return QPoint{ -100000, -100000 }; });
        view->set_modifiers_source([] { return Qt::KeyboardModifiers{}; });
        view->setGraphLayout(&layout);
        view->bind(sources);
        // Published after the view has its layout and sources, because a signal emitted before
        // anything is connected is lost.
        layout.publish(positions);
        // Labels faded in and settled, as on a screen at rest.
        for (int i = 0; i < 20; ++i)
            frame_into_recording();
    }
    // Moves the clock before stepping the animation, so that each step sees 16 ms pass; the
    // constructor's 20 frames cover 320 ms. The recording is emptied before each paint and ends up
    // holding the last frame alone.
    void frame_into_recording()
    {
        now += std::chrono::milliseconds{ 16 };
        view->step_animation();
        recording.clear();
        recording.reset();
        view->paint(recording);
    }

    std::chrono::nanoseconds now{ std::chrono::seconds{ 1 } };
    QQuickItem root;
    spread_layout layout;
    std::unique_ptr<ticked_view> view;
    paint::recording_painter recording;
};

// Multiplies the style's own alpha by the global one: 0.5 under a global 0.4 gives 0.2. The style
// must hold a plain colour, since std::get throws on another alternative.
QColor qcolor_of(const paint::style& s, double alpha)
{
    auto c = std::get<paint::color>(s).to_qcolor();
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

// The bare pass: the recorded calls, in device coordinates, straight on
// QPainter.
void replay(const std::vector<paint::recorded_call>& calls, QPainter& p, const QFont& font)
{
    // Kept across calls until the next begin_path, so a fill and a stroke that follow one another
    // draw the same outline.
    QPainterPath path;
    for (const auto& c : calls) {
        const auto& st = c.state;
        const double alpha = st.global_alpha;
        p.setRenderHint(QPainter::Antialiasing, st.antialias > 0.0);
        switch (c.operation) {
            case paint::operation::begin_path:
                path = QPainterPath{};
                break;
            case paint::operation::move_to:
                path.moveTo(c.points[0]);
                break;
            case paint::operation::line_to:
                path.lineTo(c.points[0]);
                break;
            case paint::operation::bezier_to:
                path.cubicTo(c.points[0], c.points[1], c.points[2]);
                break;
            case paint::operation::close_path:
                path.closeSubpath();
                break;
            case paint::operation::circle:
                path.addEllipse(c.rect);
                break;
            case paint::operation::fill:
                p.fillPath(path, qcolor_of(st.fill, alpha));
                break;
            case paint::operation::stroke:
                // The recorded points are already in device coordinates but the line width is not,
                // so it is scaled here: width 2 under an average scale of 1.5 gives a pen of 3.
                p.strokePath(path,
                             QPen{ qcolor_of(st.stroke, alpha),
                                   st.line_width * st.transform.average_scale() });
                break;
            case paint::operation::fill_rect:
                p.fillRect(c.rect, qcolor_of(st.fill, alpha));
                break;
            case paint::operation::stroke_rect:
                p.setPen(QPen{ qcolor_of(st.stroke, alpha), st.line_width });
                p.setBrush(Qt::NoBrush);
                p.drawRect(c.rect);
                break;
            case paint::operation::fill_text:
                p.setFont(font);
                p.setPen(qcolor_of(st.fill, alpha));
                p.drawText(c.points[0], c.text);
                break;
            case paint::operation::draw_image:
                break;
        }
    }
}

void BM_graph_view_frame(benchmark::State& st)
{
    gui_app();
    graph_scene scene;
    QImage image{ 1920, 1080, QImage::Format_ARGB32_Premultiplied };
    const auto calls = scene.recording.calls();
    QFont font{ QStringLiteral("DejaVu Sans") };
    font.setPixelSize(10);

    const double bare = bench::fastest_seconds(
      [&] {
          // Both passes clear the image and open a QPainter of their own, so these costs fall on
          // each side of the ratio.
          image.fill(Qt::black);
          QPainter p{ &image };
          replay(calls, p, font);
          return image.constBits();
      },
      5);
    bench::report_step(
      st,
      [&] {
          // Paints the scene 16 ms later on each call. step_animation is not called here, so the
          // time covers the clear and the paint.
          scene.now += std::chrono::milliseconds{ 16 };
          image.fill(Qt::black);
          QPainter p{ &image };
          paint::qpainter_painter painter{ p };
          scene.view->paint(painter);
          return image.constBits();
      },
      bare);
    st.counters["calls"] = static_cast<double>(calls.size());
}
BENCHMARK(BM_graph_view_frame)->Apply(bench::fastest_of_five);

} // namespace
