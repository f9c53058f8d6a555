/*
 * Checks what a graph view draws by reading back the calls its painter recorded, with one test
 * that renders into an image instead. SetUp gives a known palette, waits for the colours and puts
 * three sections on a circle; each test then sets weights, playback, pointer or gesture state,
 * calls frame() and reads that frame's calls. Nodes, rings, arrowheads and pens are recognised by
 * size, point count, alpha or place in the call order, so a change in how the view draws them must
 * be matched here.
 */
#include "lib/paint/qpainter_painter.hpp"
#include "tests/qml/section_graph_view_fixture.hpp"
#include "tests/support/wait_limit.hpp"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

using paint::operation;
using paint::recorded_call;

// std::get throws if the style holds something other than a plain colour, which fails the test.
paint::color color_of(const paint::style& s)
{
    return std::get<paint::color>(s);
}

bool near_point(QPointF a, QPointF b, double tolerance = 1e-6)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y()) <= tolerance;
}

class section_graph_paint : public test::graph_view_store
{
  protected:
    // Three sections on the circle, colours known and rebuilt.
    void SetUp() override
    {
        view->setColors(QVariantMap{ { "graph",
                                       QVariantMap{ { "bg", QColor(10, 10, 10) },
                                                    { "fg", QColor(200, 100, 40) },
                                                    { "highlight", QColor(0, 0, 255) },
                                                    { "selected", QColor(40, 200, 100) },
                                                    { "shortest", QColor(255, 0, 0) },
                                                    { "longest", QColor(0, 255, 0) } } } });
        // The tests compare exact colours, so no frame may be drawn before the rebuild is done. A
        // failure here also keeps the test body from running.
        ASSERT_TRUE(
          QTest::qWaitFor([&] { return view->color_rebuilds() == 1; }, zan::test::qt_wait_limit))
          << "waited three minutes for the colours to be built";
        open(3);
        s = ids();
        bind_circle();
    }
    // The circle calls of nodes (radius circleSize, 10 px) or of rings.
    std::vector<recorded_call> circles(bool rings) const
    {
        // A node is 20 px wide, twice its radius of 10, and a circle of another width counts as a
        // ring. The playing ring is 27.2 to 47.2 px wide in these tests, so the two do not mix.
        std::vector<recorded_call> out;
        for (const auto& c : painter.calls_of(operation::circle))
            if ((std::abs(c.rect.width() - 20.0) > 1e-6) == rings)
                out.push_back(c);
        return out;
    }
    // The fill right after the node circle at `centre`.
    const recorded_call* node_fill(QPointF centre) const
    {
        // The fill is two calls after the circle, and the call between them is skipped. The loop
        // stops early enough for i + 2 to stay in range. Without a match the result is null, which
        // callers check; otherwise it points into the recorded calls and is read before the next
        // frame.
        const auto& calls = painter.calls();
        for (std::size_t i = 0; i + 2 < calls.size(); ++i)
            if (calls[i].operation == operation::circle &&
                std::abs(calls[i].rect.width() - 20.0) < 1e-6 &&
                near_point(calls[i].points[0], centre))
                return &calls[i + 2];
        return nullptr;
    }
    std::vector<QString> texts_drawn() const
    {
        std::vector<QString> out;
        for (const auto& c : painter.calls_of(operation::fill_text))
            out.push_back(c.text);
        return out;
    }
    // Arrowheads: filled paths of four points.
    std::vector<recorded_call> heads() const
    {
        std::vector<recorded_call> out;
        for (const auto& c : painter.calls_of(operation::fill))
            if (c.points.size() == 4)
                out.push_back(c);
        return out;
    }
    QPoint global_of(QPointF item_point) const { return view->mapToGlobal(item_point).toPoint(); }

    std::vector<model::section_id> s;
};

TEST_F(section_graph_paint, nodes_stand_at_their_fitted_places_filled_by_their_start_weight)
{
    set_start(s[0], 100.0f);
    frame();
    const auto nodes = circles(false);
    ASSERT_EQ(nodes.size(), 3u);
    for (const auto& id : s)
        EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [&](const recorded_call& c) {
            return near_point(c.points[0], item_point(id));
        }));
    const auto* full = node_fill(item_point(s[0]));
    const auto* empty = node_fill(item_point(s[1]));
    ASSERT_TRUE(full && empty);
    EXPECT_EQ(color_of(full->state.fill).to_qcolor(), QColor(200, 100, 40));
    EXPECT_EQ(color_of(empty->state.fill).a, 0.0f) << "start weight 0 leaves the node unfilled";

    // 0.3 s is longer than the 0.2 s fade-in, so labels are drawn here and their absence after
    // setReadonly means something.
    frame(0.3);
    EXPECT_FALSE(texts_drawn().empty());
    view->setReadonly(true);
    frame();
    EXPECT_EQ(circles(false).size(), 3u) << "nodes stay";
    EXPECT_TRUE(texts_drawn().empty());
    EXPECT_TRUE(view->frame_texts().empty()) << "no labels and no obstacles";
    EXPECT_EQ(view->sectionTexts()->rowCount(), 0);
}

TEST_F(section_graph_paint, a_light_transition_is_a_clear_line_with_an_opaque_head_and_the_end_none)
{
    // The weight lies below 1, where the line's alpha truncates to 0 while the head stays opaque.
    // The second transition leads to the empty id, which is the end of the form, and must not
    // become an edge.
    set_weight(s[0], s[1], 0.5f);
    set_weight(s[1], model::section_id{}, 100.0f);
    frame();
    ASSERT_EQ(view->frame_edges().size(), 1u) << "no transition to the end";
    const auto line = std::get<QLineF>(view->frame_edges()[0].geometry);
    const auto hs = heads();
    ASSERT_EQ(hs.size(), 1u);
    const auto& head = hs[0];
    EXPECT_EQ(color_of(head.state.fill).a, 1.0f);
    EXPECT_EQ(color_of(head.state.stroke).a, 0.0f) << "weight 0.5 truncates to a clear line";
    // frame_edges is in graph coordinates and the recorded points are in item pixels, so the
    // line's end is mapped before comparing.
    const auto tip = view->graph_to_item_transform().map(line.p2());
    EXPECT_TRUE(near_point(head.points[0], tip));
    const auto back = view->graph_to_item_transform().map(line.p1()) - tip;
    const double back_angle = std::atan2(back.y(), back.x());
    for (const auto& side : { head.points[1], head.points[2] }) {
        const auto d = side - tip;
        EXPECT_NEAR(std::hypot(d.x(), d.y()), 5.0, 1e-9) << "5 px sides";
        // remainder brings the difference into -pi to pi, as two atan2 angles can be a whole turn
        // apart: 3.0 and -3.0 differ by 6.0, which becomes -0.283. The sign only tells the two
        // sides of the head apart and is dropped.
        const double off =
          std::remainder(std::atan2(d.y(), d.x()) - back_angle, 2.0 * std::numbers::pi);
        EXPECT_NEAR(std::abs(off), 0.5, 1e-9) << "half-angle 0.5";
    }
}

// The ring sits at 10 + 3.6 = 13.6 px when the pulse is 0 or 1, and 10 px further out at 0.5,
// where it is also darkest. Pulses of 2 and -1 give the same as the ends of the range.
TEST_F(section_graph_paint, the_playing_ring_pulses_with_the_beat)
{
    struct pulse_case
    {
        double pulse;
        double radius; // pixels
        double factor;
    };
    // Node radius 10 px, ring pen 3 px: 1.2 * 3 beyond the (pulsed) node.
    const std::vector<pulse_case> cases{
        { 0.0, 13.6, 0.99 }, { 1.0, 13.6, 0.99 },  { 0.5, 23.6, 0.25 },
        { 2.0, 13.6, 0.99 }, { -1.0, 13.6, 0.99 },
    };
    playing.set(true);
    playing_section.set(s[0]);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pulse);
        view->setBeatPulse(c.pulse);
        frame();
        const auto rings = circles(true);
        ASSERT_EQ(rings.size(), 1u);
        EXPECT_TRUE(near_point(rings[0].points[0], item_point(s[0])));
        EXPECT_NEAR(rings[0].rect.width() / 2.0, c.radius, 1e-9);
        const auto strokes = painter.calls_of(operation::stroke);
        // The ring's stroke is picked by its alpha of 0.86; another stroke drawn earlier with an
        // alpha between 0.8 and 0.9 would be taken for it.
        const auto ring = std::find_if(strokes.begin(), strokes.end(), [](const recorded_call& k) {
            return color_of(k.state.stroke).a > 0.8f && color_of(k.state.stroke).a < 0.9f;
        });
        ASSERT_NE(ring, strokes.end());
        // The factor darkens the foreground colour: 0.99 turns 200, 100, 40 into 198, 99, 40, and
        // 0.25 turns it into 50, 25, 10.
        auto expected = QColor(static_cast<int>(std::round(200 * c.factor)),
                               static_cast<int>(std::round(100 * c.factor)),
                               static_cast<int>(std::round(40 * c.factor)));
        expected.setAlphaF(0.86f);
        EXPECT_EQ(color_of(ring->state.stroke).to_qcolor(), expected);
    }
}

// One selected transition has one slider and one selected section has two. A press, a rubber band
// or a link drag hides the section's two and leaves the transition's, while Shift, with or without
// Control, hides all three.
TEST_F(section_graph_paint, sliders_show_by_gesture_and_modifiers)
{
    using it = SectionGraphView::interaction_type;
    struct slider_case
    {
        std::string what;
        Qt::KeyboardModifiers mods;
        it interaction;
        bool pressed;
        int transitions, sections;
    };
    const std::vector<slider_case> cases{
        { "plain", {}, it::none, false, 1, 2 },
        { "pressed section", {}, it::section_press, true, 1, 0 },
        { "rubber band", {}, it::area_selection, false, 1, 0 },
        { "link drag", {}, it::link_drag, false, 1, 0 },
        { "shift", Qt::ShiftModifier, it::none, false, 0, 0 },
        { "shift control", Qt::ShiftModifier | Qt::ControlModifier, it::none, false, 0, 0 },
    };
    set_weight(s[0], s[1], 40.0f);
    view->selected_sections = { s[0] };
    view->selected_edges.push_back({ edge{ s[0], s[1], 0.0f, {}, {} }, QPointF{ 0, 0 } });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        modifiers = c.mods;
        // Gesture and pressed section are both set in every case, since the view is shared and an
        // earlier case would otherwise carry over.
        view->interaction = c.interaction;
        view->pressed_section = c.pressed ? std::optional{ s[0] } : std::nullopt;
        frame();
        int transitions = 0;
        int sections = 0;
        for (const auto& sl : view->frame_sliders())
            ++(sl.type == SectionGraphView::probability_type::transition ? transitions : sections);
        EXPECT_EQ(transitions, c.transitions);
        EXPECT_EQ(sections, c.sections);
    }
}

TEST_F(section_graph_paint, a_slider_shows_its_weight_as_a_bar_and_a_number)
{
    struct weight_case
    {
        float weight;
        double bar; // pixels of 56; negative: none
        std::vector<QString> texts;
    };
    // The bar is the weight's share of 56 px in whole pixels: 42.7 gives 23.9, drawn as 24, and
    // the number drops the fraction to 42. A weight of 0.5 still gets a bar of 1 px and the number
    // 1, so it does not look like 0, which has no bar. At 0 and 100 no number is drawn. Each text
    // is recorded twice, and the number follows S because only the start weight is set.
    const std::vector<weight_case> cases{
        { 100.0f, 56.0, { "S", "S", "E", "E" } },
        { 0.0f, -1.0, { "S", "S", "E", "E" } },
        { 0.5f, 1.0, { "S", "S", "1", "1", "E", "E" } },
        { 42.7f, 24.0, { "S", "S", "42", "42", "E", "E" } },
    };
    view->selected_sections = { s[0] };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weight);
        set_start(s[0], c.weight);
        frame();
        std::vector<QString> slider_texts;
        for (const auto& t : texts_drawn())
            if (!t.startsWith(QStringLiteral("section")))
                slider_texts.push_back(t);
        EXPECT_EQ(slider_texts, c.texts);
        std::vector<double> bars;
        // Bars are told from other filled rectangles by their width of 16 px.
        for (const auto& r : painter.calls_of(operation::fill_rect))
            if (std::abs(r.rect.width() - 16.0) < 1e-9)
                bars.push_back(r.rect.height());
        if (c.bar < 0.0)
            EXPECT_TRUE(bars.empty());
        else
            EXPECT_EQ(bars, std::vector<double>{ c.bar });
    }
}

TEST_F(section_graph_paint, modifiers_hide_the_hover_they_name)
{
    set_weight(s[0], s[1], 100.0f);
    frame();
    const auto on_node = global_of(item_point(s[2]));
    const auto on_edge = global_of((item_point(s[0]) + item_point(s[1])) / 2.0);
    struct hover_case
    {
        std::string what;
        QPoint at;
        Qt::KeyboardModifiers mods;
        double node_pen; // pixels
        bool edge_hover;
    };
    // A hovered node has a 3 px pen instead of 1 px, and a hovered transition a 2 px stroke. Shift
    // with Control takes away the node's hover, and Shift alone the transition's.
    const std::vector<hover_case> cases{
        { "node", on_node, {}, 3.0, false },
        { "node, shift control", on_node, Qt::ShiftModifier | Qt::ControlModifier, 1.0, false },
        { "transition", on_edge, {}, 1.0, true },
        { "transition, shift", on_edge, Qt::ShiftModifier, 1.0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cursor = c.at;
        modifiers = c.mods;
        frame();
        frame();
        const auto* fill = node_fill(item_point(s[2]));
        ASSERT_TRUE(fill);
        // Line widths are recorded in graph units, so the view scale turns them into pixels.
        EXPECT_NEAR(fill->state.line_width * view->view_scale(), c.node_pen, 1e-9);
        bool wide = false;
        for (const auto& k : painter.calls_of(operation::stroke))
            wide = wide || std::abs(k.state.line_width * view->view_scale() - 2.0) < 1e-9;
        EXPECT_EQ(wide, c.edge_hover);
    }
}

// The shortest path runs from the first section over the second to the end, so the selected third
// section lies off it. The drag is set up by hand, and the preview is found as the two-point
// stroke that ends at last_position.
TEST_F(section_graph_paint, a_link_drag_from_off_the_shortest_path_takes_its_colour)
{
    set_start(s[0], 100.0f);
    set_weight(s[0], s[1], 100.0f);
    set_weight(s[1], model::section_id{}, 100.0f);
    view->setHighlightShortestPath(true);
    view->selected_sections = { s[2] };
    view->drag_started = true;
    view->last_position = QPointF{ 10, 10 };
    frame();
    const auto strokes = painter.calls_of(operation::stroke);
    const auto preview = std::find_if(strokes.begin(), strokes.end(), [&](const recorded_call& k) {
        return k.points.size() == 2 && near_point(k.points[1], { 10, 10 });
    });
    ASSERT_NE(preview, strokes.end());
    EXPECT_EQ(color_of(preview->state.stroke), view->palette_colors().selected_shortest);
    EXPECT_NE(view->palette_colors().selected_shortest, view->palette_colors().fg);
}

TEST_F(section_graph_paint, an_offscreen_frame_shows_the_node_and_its_ring)
{
    set_start(s[0], 100.0f);
    playing.set(true);
    playing_section.set(s[0]);
    frame();
    QImage image{ 400, 300, QImage::Format_ARGB32_Premultiplied };
    image.fill(Qt::white);
    {
        // The scope ends the QPainter before the image's pixels are read.
        QPainter qp{ &image };
        paint::qpainter_painter p{ qp };
        view->paint(p);
    }
    const auto centre = item_point(s[0]);
    EXPECT_EQ(image.pixelColor(centre.toPoint()), QColor(200, 100, 40));
    // The ring's colour at 0.86 over white, on its circle 13.6 px out.
    const auto ring = image.pixelColor(QPoint(static_cast<int>(std::round(centre.x() + 13.6)),
                                              static_cast<int>(std::round(centre.y()))));
    // Red comes to 0.86 * 198 + 0.14 * 255 = 206, where 198 is 200 * 0.99, the ring's colour at
    // pulse 0, and 255 the white ground. The tolerance of 12 leaves room for smoothing at the
    // ring's edges.
    EXPECT_NEAR(ring.red(), 0.86 * 198 + 0.14 * 255, 12);
    EXPECT_NEAR(ring.green(), 0.86 * 99 + 0.14 * 255, 12);
    EXPECT_NEAR(ring.blue(), 0.86 * 40 + 0.14 * 255, 12);
}

} // namespace
} // namespace zan::qml
