/*
 * Builds the edges, labels and sliders of the section graph and paints them. rebuild_hit_tables
 * turns the form, the section table and the node positions into member tables, and paint, which is
 * const, reads those tables with the current form and positions to draw a frame. An edge or slider
 * that changed therefore shows its new shape after the next rebuild. Nodes and edges live in graph
 * coordinates, with on-screen sizes multiplied by the frame's pixel; sliders, remove buttons and
 * the selection rectangle use item coordinates and are drawn with the transform reset. Node and
 * edge colours come from one pair of lookups that apply the highlight options.
 */
#include "qml/graph/section_graph_view.hpp"
#include "qml/views/painted_name.hpp"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zan::qml {

namespace {

// The colour at the opacity a weight stands for; fully transparent black
// for a weight whose integer part is 0.
paint::color weight_alpha(paint::color c, double w)
{
    // The fraction is dropped before the test, so a weight of 0.9 is as invisible as 0, and a NaN
    // or an infinity counts as 0.
    const double t = std::isfinite(w) ? std::trunc(w) : 0.0;
    if (t == 0.0)
        return paint::color{ 0.0f, 0.0f, 0.0f, 0.0f };
    // Visible weights start well above zero opacity so that small ones can still be seen: 1 gives
    // 0.307, 50 gives 0.65 and 100 gives 1.0.
    c.set_alpha_f(static_cast<float>(t * 0.7 / 100.0 + 0.3));
    return c;
}

// The direction from one point to the other with length 1, or the zero vector when the points
// coincide, which avoids a division by zero and leaves the caller's offset without effect.
QPointF unit_towards(QPointF from, QPointF to)
{
    const auto d = to - from;
    const double len = std::hypot(d.x(), d.y());
    return len > 0.0 ? d / len : QPointF{};
}

// Nearest integer, halves away from zero.
double nearest_pixel(double v)
{
    return std::round(v);
}

// The start weight as a whole percentage from 0 to 100, rounded down: 99.9 gives 99. A section
// with no entry, or with a non-finite one, counts as 0.
int start_percent(const model::form& f, const model::section_id& s)
{
    const auto* w = f.start_probabilities.find(s);
    if (!w || !std::isfinite(*w))
        return 0;
    return std::clamp(static_cast<int>(std::trunc(*w)), 0, 100);
}

// The weight of the transition from a to b as the form holds it, or 0 when there is no entry. A
// nil b asks for the weight of ending after a, as slider_value does.
float weight_of(const model::form& f, const model::section_id& a, const model::section_id& b)
{
    const auto* w = f.transition_probabilities.find({ a, b });
    return w ? *w : 0.0f;
}

// Scales a channel from the unit range to 0..255 and drops the fraction, so 0.5 becomes 127 and
// not 128.
int truncated_unit(float v)
{
    return static_cast<int>(std::trunc(v * 255.0f));
}

// A font for one frame, made on the thread that paints: faces belong to the
// thread that loads them.
paint::font view_font(const QUrl& file, double pixel_size)
{
    paint::font f;
    if (const auto path = file.toLocalFile(); !path.isEmpty())
        f.set_filename(path);
    f.set_pixel_size(pixel_size);
    return f;
}

} // namespace

// Refills the edges, labels and sliders from scratch. Without a graph layout it returns before
// clearing, so the old tables stay; paint draws nothing in that state either.
void SectionGraphView::rebuild_hit_tables()
{
    if (!graph_layout_)
        return;
    // The modifiers are kept beside the tables as a record of the keys they were built under.
    table_modifiers = modifiers_ ? modifiers_() : Qt::KeyboardModifiers{};
    const auto ps = frame_state();
    drawn_edges.clear();
    texts.clear();
    sliders.clear();
    // The hovered and selected edges are copies that outlive the cleared table. Their weight is
    // set to 0 first and build_edges overwrites those it meets again, so an edge that has gone
    // stays at 0: paint_edge_hover skips it and paint_edge_selection draws it fully transparent.
    if (hovered_edge)
        hovered_edge->probability = 0.0f;
    for (auto& [e, anchor] : selected_edges)
        e.probability = 0.0f;

    // This member font serves the labels queued here, while paint makes its own through view_font.
    // An empty path leaves the file name as it was.
    if (const auto path = font_path_.toLocalFile(); !path.isEmpty())
        font.set_filename(path);
    // The size is in graph units, because the labels are placed next to node positions and get
    // scaled with them.
    font.set_pixel_size(font_pixel_size_ * ps.pixel);

    const auto& f = form.get();
    std::vector<selected_section_view> selected_views;
    for (const auto& section : sections.get()) {
        const auto& s = section.id;
        // A section with no position gets neither label nor edges. paint_sections skips the same
        // sections, which keeps its walk over the edges in step.
        const auto* pos = positions.find(s);
        if (!pos)
            continue;
        const QPointF P{ pos->x, pos->y };
        if (!readonly_) {
            const bool hovered = shows_hover(s, ps);
            const bool selected = selected_sections.count(s) > 0;
            // The section being pressed is left out, so its start and end sliders are absent while
            // the press lasts, even though it stays selected.
            if (selected && !(pressed_section && *pressed_section == s))
                selected_views.push_back({ s, graph_to_item.map(P) });
            // No label shows more than the view's width of its name.
            queue_label(font,
                        s,
                        painted_part(section.name, painted_chars(width())),
                        P,
                        hovered,
                        selected,
                        get_section_color(palette.main_set, s),
                        get_section_color(palette.selected_set, s),
                        start_percent(f, s),
                        ps.pixel);
        }
        // Outside the readonly test on purpose of the drawing: a readonly view has no labels from
        // this loop but still shows its edges.
        build_edges(s, P, ps.pixel);
    }
    settle_labels();
    // The Remove tool and the shift combinations leave the slider table empty, so there is nothing
    // for paint_sliders to draw.
    if (tool_ != Remove && !ps.shift_only && !ps.shift_control)
        build_sliders(selected_views);
}

// Appends the drawable edges of one section to drawn_edges and refreshes the hovered and selected
// copies of them. P is the section's centre in graph coordinates. The calls must follow the order
// of the section table, because paint_sections consumes the edges in that order.
void SectionGraphView::build_edges(const model::section_id& s, QPointF P, double pixel)
{
    const auto& table = sections.get();
    const auto* outgoing = section_probabilities.get().find(s);
    if (!outgoing)
        return;
    const double r = circle_size_ * pixel;
    for (const auto& [t, w] : *outgoing) {
        // The negated comparison drops NaN along with zero and negative weights. A nil target is
        // the end of the form and has no node to point at; its weight is shown by the end slider
        // instead.
        if (!(w > 0.0f) || t.is_nil() || !table.find(t))
            continue;
        const auto* target = positions.find(t);
        if (!target)
            continue;
        const QPointF Q{ target->x, target->y };
        edge e{ s, t, w, {}, {} };
        if (t != s) {
            // Both ends stop two pixels outside the circles so that the arrow head is not covered.
            // With P at (0, 0), Q at (100, 0), r of 10 and pixel of 1, the line runs from (12, 0)
            // to (88, 0).
            const auto from = P + (r + 2.0 * pixel) * unit_towards(P, Q);
            const auto to = Q + (r + 2.0 * pixel) * unit_towards(Q, P);
            e.geometry = QLineF{ from, to };
            e.polyline = { from, to };
        } else {
            // A loop to the same section starts and ends just inside the circle. The two angles
            // mirror each other about the vertical axis: with alpha of 0.25 the ends lie at
            // (0.71R, -0.71R) and (-0.71R, -0.71R), above the centre since y points down. The
            // control points are mirrored in the same way.
            const double R = 0.95 * r;
            const double alpha = self_connection_angle;
            const QPointF k{ self_connection_control_x * pixel, self_connection_control_y * pixel };
            const double pi = std::numbers::pi;
            const QPointF from = P + R * QPointF{ std::cos(-pi * alpha), std::sin(-pi * alpha) };
            const QPointF to =
              P + R * QPointF{ std::cos(-pi * (1.0 - alpha)), std::sin(-pi * (1.0 - alpha)) };
            const QPointF c1{ from.x() + k.x(), from.y() - k.y() };
            const QPointF c2{ to.x() - k.x(), to.y() - k.y() };
            QRectF bounds;
            // With no dynamic circle size the prepared arc is reused; its points are relative to
            // the node's centre and are moved by P. The curve drawn still comes from the control
            // points above, so this formula and the one in self_connection_arc must agree, or the
            // arrow head would leave the curve.
            if (std::abs(dynamic_circle_size_) <= 0.01) {
                e.polyline.reserve(self_arc.points.size());
                for (const auto& q : self_arc.points)
                    e.polyline.push_back(q + P);
                bounds = self_arc.bounds.translated(P);
            } else {
                QPainterPath curve{ from };
                curve.cubicTo(c1, c2, to);
                // Ten samples from 0 to 9/9 take in both ends of the curve; the last two give
                // draw_edge the direction of the arrow head.
                for (int i = 0; i < 10; ++i)
                    e.polyline.push_back(curve.pointAtPercent(i / 9.0));
                bounds = curve.boundingRect();
            }
            e.geometry = bezier_edge_geometry{ from, c1, c2, to, bounds };
        }
        // The copies are refreshed before the push_back below, which moves the contents out of e.
        if (hovered_edge && hovered_edge->from == s && hovered_edge->to == t)
            *hovered_edge = e;
        for (auto& [selected_edge, anchor] : selected_edges)
            if (selected_edge.from == s && selected_edge.to == t) {
                // The edge is replaced but its anchor is kept, so the slider stays where it was
                // put.
                selected_edge = e;
                break;
            }
        drawn_edges.push_back(std::move(e));
    }
}

// Fills the slider table in item coordinates: one slider for each selected edge whose two sections
// still exist, then a start and an end slider for each selected view. An edge whose weight fell to
// 0 keeps its slider, as the weight is not tested here.
void SectionGraphView::build_sliders(const std::vector<selected_section_view>& selected_views)
{
    const auto& table = sections.get();
    for (const auto& [e, anchor] : selected_edges)
        if (table.find(e.from) && table.find(e.to))
            sliders.push_back({ probability_type::transition,
                                e,
                                probability_widget_rect(graph_to_item.map(anchor)) });
    // During an area selection or a link drag the sections' sliders are left out, while those of
    // the selected edges stay.
    if (interaction == interaction_type::area_selection ||
        interaction == interaction_type::link_drag)
        return;
    const double f = font_pixel_size_;
    for (const auto& v : selected_views) {
        // The offsets put the pair to the right of the circle with a gap of 2 between them. For a
        // section at x 100 with a circle size of 12 and f of 10, x0 is 124; the start slider is
        // centred on 134 and covers 124 to 144, the end slider is centred on 156 and covers 146 to
        // 166.
        const double x0 = v.position.x() + 2.0 + circle_size_ + 10.0;
        sliders.push_back(
          { probability_type::start, v.id, probability_widget_rect({ x0 + f, v.position.y() }) });
        sliders.push_back({ probability_type::end,
                            v.id,
                            probability_widget_rect({ x0 + 3.0 * f + 2.0, v.position.y() }) });
    }
}

// Shared by the labels and the circles so that both agree on what is hovered. A hovered section
// alone is not enough: without a pointer position, in a readonly view or under shift_control
// nothing shows as hovered.
bool SectionGraphView::shows_hover(const model::section_id& s, const paint_state& ps) const
{
    return !ps.shift_control && hover_position && !readonly_ && hovered_section &&
           *hovered_section == s;
}

// A box two font sizes wide and six high around the centre, its corner rounded to whole pixels.
// With f of 10 and a centre of (134.3, 50.6) the corner is (124, 21) and the size 20 by 60.
QRectF SectionGraphView::probability_widget_rect(QPointF centre) const
{
    const double f = font_pixel_size_;
    const double w = 2.0 * f;
    const double h = 6.0 * f;
    const QPointF tl{ nearest_pixel(centre.x() - w / 2.0), nearest_pixel(centre.y() - h / 2.0) };
    return { tl, QSizeF{ w, h } };
}

// Draws one frame from back to front, so that a selected edge covers a hovered one and the sliders
// or remove buttons come last.
void SectionGraphView::paint(paint::painter& p) const
{
    if (!isVisible() || !graph_layout_)
        return;
    const auto ps = frame_state();
    const auto label_font = view_font(font_path_, font_pixel_size_ * ps.pixel);
    p.set_font(label_font);
    p.set_pixel_align(paint::pixel_align::none);
    p.set_antialias(1.0);
    // Translating before scaling makes a graph point g land on translation + scale * g; the other
    // order would scale the translation too.
    p.translate(translation.x(), translation.y());
    p.scale(scale);
    p.set_line_width(ps.pixel);

    paint_sections(p, ps);
    if (!ps.shift_only)
        paint_edge_hover(p, ps);
    paint_edge_selection(p, ps);
    paint_text(p, label_font);
    paint_edge_drag(p, ps);
    paint_selection_rectangle(p);
    if (tool_ == Remove)
        paint_remove_buttons(p);
    else
        paint_sliders(p);
}

// Draws each positioned section as an optional ring, then its circle, then its outgoing edges, all
// in the order of the section table.
void SectionGraphView::paint_sections(paint::painter& p, const paint_state& ps) const
{
    const double pixel = ps.pixel;
    const double r = circle_size_ * pixel;
    // Out-of-range pulses ring like the nearest end of the beat.
    const double b = std::isfinite(beatPulse_) ? std::clamp(beatPulse_, 0.0, 1.0) : 0.0;
    // A triangle wave over the beat: 0 at both ends and 1 in the middle, so 0.25 gives 0.5 and 0.9
    // gives 0.2.
    const double pulse = 2.0 * std::min(b, 1.0 - b);

    const auto& f = form.get();
    const auto& table = sections.get();
    const bool is_playing = playing.get();
    const auto& playing_id = playing_section.get();
    const auto& editor_selection = editor_section_selection.get();

    // The edges were built node by node in this order: each node's follow it.
    auto next_edge = drawn_edges.begin();
    for (const auto& section : table) {
        const auto& s = section.id;
        const auto* pos = positions.find(s);
        if (!pos)
            continue;
        const QPointF P{ pos->x, pos->y };
        const bool hovered = shows_hover(s, ps);
        const bool selected = selected_sections.count(s) > 0;
        const auto main = get_section_color(palette.main_set, s);
        const auto sel = get_section_color(palette.selected_set, s);
        const int start = start_percent(f, s);

        const bool playing_here = is_playing && playing_id == s;
        if (playing_here || editor_selection.count(s)) {
            p.begin_path();
            p.set_line_width(selected_circle_pen_width_ * pixel);
            auto ring = main;
            double rho = r;
            if (playing_here) {
                // The ring darkens as it grows: at pulse 0 the channels keep 99 percent and the
                // radius is r, at pulse 1 they keep 25 percent and the radius is 2r. A ring that
                // is there for the editor selection alone keeps the main colour and the plain
                // radius.
                const double darken = 1.0 - std::max(75.0 * pulse, 1.0) / 100.0;
                auto channel = [&](float v) {
                    return static_cast<int>(std::round(std::round(v * 255.0f) * darken));
                };
                ring =
                  paint::color::from_rgba(channel(main.r), channel(main.g), channel(main.b), 255);
                rho = (1.0 + pulse) * r;
            }
            ring.set_alpha_f(0.86f);
            p.set_stroke_style(ring);
            p.circle(P.x(), P.y(), rho + 1.2 * selected_circle_pen_width_ * pixel);
            p.stroke();
        }

        p.begin_path();
        if (selected) {
            p.set_line_width(selected_circle_pen_width_ * pixel);
            p.set_stroke_style(sel);
            p.set_fill_style(sel);
        } else if (hovered) {
            const auto hv = get_section_color(palette.hover_set, s);
            p.set_line_width(selected_circle_pen_width_ * pixel);
            p.set_stroke_style(hv);
            // The fill shows the start percentage, so a section that is not selected and has a
            // start of 0 is a bare outline. A selected one is filled solid whatever its start.
            p.set_fill_style(weight_alpha(hv, start));
        } else {
            p.set_line_width(circle_pen_width_ * pixel);
            p.set_stroke_style(main);
            p.set_fill_style(weight_alpha(main, start));
        }
        p.circle(P.x(), P.y(), r);
        p.stroke();
        p.fill();

        // The iterator moves past an edge at the section it starts from and nowhere else. The
        // sections must come in the same order as in rebuild_hit_tables, or it would stop at an
        // edge whose section has gone by and the rest would not be drawn.
        for (; next_edge != drawn_edges.end() && next_edge->from == s; ++next_edge) {
            const auto c = get_edge_color(palette.main_set, s, next_edge->to);
            p.set_line_width(line_pen_width_ * pixel);
            // The line fades with the weight, while the fill used for the arrow head keeps the
            // full colour.
            p.set_stroke_style(weight_alpha(c, next_edge->probability));
            p.set_fill_style(c);
            p.begin_path();
            draw_edge(p, *next_edge, pixel);
        }
    }
}

// Strokes a straight or curved edge and adds its head. The caller must have begun a path and set
// the width, stroke and fill, since the line is added to the current path.
void SectionGraphView::draw_edge(paint::painter& p, const edge& e, double pixel) const
{
    if (const auto* line = std::get_if<QLineF>(&e.geometry)) {
        p.move_to(line->p1());
        p.line_to(line->p2());
        p.stroke();
        draw_arrow(p, *line, pixel);
        return;
    }
    const auto& b = std::get<bezier_edge_geometry>(e.geometry);
    p.move_to(b.start);
    p.bezier_to(
      b.control1.x(), b.control1.y(), b.control2.x(), b.control2.y(), b.end.x(), b.end.y());
    p.stroke();
    // The head of a curve follows its last sampled segment, an approximation of the tangent at the
    // end. With fewer than two points there is no direction and no head.
    if (e.polyline.size() >= 2)
        draw_arrow(p, QLineF{ e.polyline[e.polyline.size() - 2], e.polyline.back() }, pixel);
}

// Draws a filled triangle with its tip on the line's end and two sides of 5 * size, each turned
// 0.5 radians from the line. For a line to the right ending at (88, 0) with size 1 the back
// corners are near (83.6, 2.4) and (83.6, -2.4).
void SectionGraphView::draw_arrow(paint::painter& p, QLineF line, double size) const
{
    const double theta = std::atan2(line.dy(), line.dx());
    const auto tip = line.p2();
    const double len = 5.0 * size;
    const QPointF p1 = tip - len * QPointF{ std::cos(theta - 0.5), std::sin(theta - 0.5) };
    const QPointF p2 = tip - len * QPointF{ std::cos(theta + 0.5), std::sin(theta + 0.5) };
    p.begin_path();
    p.move_to(tip);
    p.line_to(p1);
    p.line_to(p2);
    p.line_to(tip);
    p.stroke();
    p.fill();
}

void SectionGraphView::paint_edge_hover(paint::painter& p, const paint_state& ps) const
{
    if (readonly_ || !hovered_edge || !(hovered_edge->probability > 0.0f))
        return;
    p.begin_path();
    const auto c = get_edge_color(palette.hover_set, hovered_edge->from, hovered_edge->to);
    p.set_line_width(selected_line_pen_width_ * ps.pixel);
    p.set_stroke_style(c);
    p.set_fill_style(c);
    draw_edge(p, *hovered_edge, ps.pixel);
}

void SectionGraphView::paint_edge_selection(paint::painter& p, const paint_state& ps) const
{
    for (const auto& [e, anchor] : selected_edges) {
        p.begin_path();
        const auto c =
          weight_alpha(get_edge_color(palette.selected_set, e.from, e.to), e.probability);
        // Unlike the hovered edge, a selected one fades with its weight, head included.
        p.set_line_width(selected_line_pen_width_ * ps.pixel);
        p.set_stroke_style(c);
        p.set_fill_style(c);
        draw_edge(p, e, ps.pixel);
    }
}

// While a link is being dragged, draws a line from each selected section to the pointer. The
// pointer is mapped to graph coordinates first because the view transform is still in force.
void SectionGraphView::paint_edge_drag(paint::painter& p, const paint_state& ps) const
{
    if (!last_position || !drag_started)
        return;
    const double pixel = ps.pixel;
    const double r = circle_size_ * pixel;
    const auto m = item_to_graph.map(*last_position);
    for (const auto& s : selected_sections) {
        const auto* pos = positions.find(s);
        if (!pos)
            continue;
        const QPointF P{ pos->x, pos->y };
        const auto c = get_edge_color(palette.hover_set, s, model::section_id{});
        p.set_line_width(selected_line_pen_width_ * pixel);
        p.set_stroke_style(c);
        p.set_fill_style(c);
        p.begin_path();
        p.move_to(P);
        p.line_to(m);
        p.stroke();
        // The head stays clear of the circle at one end and of the pointer at the other; these two
        // points serve both directions.
        const auto near_section = P + (r + 2.0 * pixel) * unit_towards(P, m);
        const auto near_pointer = m + (2.0 * pixel + 1.0) * unit_towards(m, P);
        // With Alt the release links towards the section: the head says so.
        if (ps.modifiers.testFlag(Qt::AltModifier))
            draw_arrow(p, QLineF{ near_pointer, near_section }, pixel);
        else
            draw_arrow(p, QLineF{ near_section, near_pointer }, pixel);
    }
}

void SectionGraphView::paint_selection_rectangle(paint::painter& p) const
{
    if (interaction != interaction_type::area_selection || !press_position || !last_position)
        return;
    // A drag up or to the left would give a negative size: from (50, 40) to (10, 60), normalizing
    // yields the corner (10, 40) and the size 40 by 20.
    const auto rect = QRectF{ *press_position, *last_position }.normalized();
    p.reset_transform();
    p.set_antialias(0.0);
    p.set_line_width(1.0);
    p.set_stroke_style(palette.rubber_band);
    p.set_fill_style(palette.rubber_band_fill);
    p.fill_rect(rect);
    p.stroke_rect(rect);
}

void SectionGraphView::paint_remove_buttons(paint::painter& p) const
{
    // The button positions are in item coordinates, so the icons keep their size at any zoom.
    p.reset_transform();
    const double f = font_pixel_size_;
    for (const auto& row : section_texts.rows()) {
        const auto& img = hovered_remove_button && *hovered_remove_button == row.id
                            ? icons.remove_selected
                            : icons.remove;
        p.draw_image(img,
                     QRectF{ row.button_pos.x() + f / 4.0, row.button_pos.y() + f / 2.0, f, f });
    }
}

void SectionGraphView::paint_sliders(paint::painter& p) const
{
    if (sliders.empty())
        return;
    // Not multiplied by pixel as in paint, because the transform is reset on the next line and the
    // sliders are laid out in item pixels.
    p.set_font(view_font(bold_font_path_, font_pixel_size_));
    p.reset_transform();
    for (const auto& s : sliders)
        draw_probability_widget(p, s.type, slider_value(s), s.rect, hover_position);
}

// Reads the weight from the form at paint time and not from the edge copy in the slider. The
// target must hold an edge for a transition and a section id for the other types, as build_sliders
// sets it; std::get throws otherwise.
float SectionGraphView::slider_value(const probability_slider& s) const
{
    const auto& f = form.get();
    switch (s.type) {
        case probability_type::transition: {
            const auto& e = std::get<edge>(s.target);
            return weight_of(f, e.from, e.to);
        }
        case probability_type::start: {
            const auto* w = f.start_probabilities.find(std::get<model::section_id>(s.target));
            return w ? *w : 0.0f;
        }
        case probability_type::end:
            return weight_of(f, std::get<model::section_id>(s.target), model::section_id{});
    }
    return 0.0f;
}

void SectionGraphView::draw_probability_widget(paint::painter& p,
                                               probability_type type,
                                               float value,
                                               QRectF rect,
                                               std::optional<QPointF> hover) const
{
    const double w = rect.width();
    const double h = rect.height();
    const auto tl = rect.topLeft();
    const bool hot = hover && rect.contains(*hover);
    const auto& frame = hot ? palette.fg : palette.selected;

    p.set_pixel_align(paint::pixel_align::full);
    p.set_pixel_align_text(paint::pixel_align::full);
    // The widget is drawn in its own coordinates. The opposite translation at the end restores the
    // transform for the next slider in the loop.
    p.translate(tl.x(), tl.y());
    p.set_fill_style(frame);
    p.fill_rect(0.0, 0.0, w, h);
    p.set_fill_style(palette.bg);
    p.fill_rect(1.0, 1.0, w - 2.0, h - 2.0);

    // Positive values below 1 are raised to 1, so a tiny weight still shows a number and is told
    // apart from 0.
    const double v =
      !(value > 0.0f) ? static_cast<double>(value) : std::max(static_cast<double>(value), 1.0);
    // The bar fills the inside height from the bottom: with h of 60 and v of 25 it is 14 high, top
    // is 42, and it covers y 44 to 58.
    const double bar = nearest_pixel(v * 0.01 * (h - 4.0));
    const double top = nearest_pixel((1.0 - v * 0.01) * (h - 4.0));
    if (v > 0.0) {
        p.set_fill_style(frame);
        p.fill_rect(2.0, top + 2.0, w - 4.0, bar);
    }

    // Draws the text twice, in the frame colour clipped to the part above the bar and in the
    // background colour clipped to the bar, so it stays legible where the bar's edge crosses it.
    auto two_tone = [&](const QString& text, QPointF at) {
        p.set_text_align(paint::text_align::center);
        p.set_text_baseline(paint::text_baseline::middle);
        p.set_clip_rect(2.0, 2.0, w, top);
        p.set_fill_style(frame);
        p.fill_text(text, at);
        p.set_clip_rect(2.0, top + 2.0, w, bar);
        p.set_fill_style(palette.bg);
        p.fill_text(text, at);
        p.reset_clipping();
    };
    if (type != probability_type::transition)
        two_tone(type == probability_type::start ? QStringLiteral("S") : QStringLiteral("E"),
                 { w / 2.0, w / 2.0 + 2.0 });
    // The number is left out at 0 and from 100 up, where the empty or full bar says enough. 37.8
    // is shown as 37.
    if (v > 0.0 && v < 100.0)
        two_tone(QString::number(static_cast<long long>(std::trunc(v))),
                 { w / 2.0, h + 2.0 - w / 2.0 });

    p.translate(-tl.x(), -tl.y());
}

// Highlights apply in a fixed order: shortest path, longest path, components, then recursive
// components. With both component options on, the recursive one has no effect on sections.
paint::color SectionGraphView::get_section_color(const color_set& set,
                                                 const model::section_id& s) const
{
    if (!highlight_components_ && !highlight_recursive_components_ && !highlight_shortest_path_ &&
        !highlight_longest_path_)
        return set.base;
    const auto* g = graph_layout_.data();
    if (!g)
        return set.base;
    if (highlight_shortest_path_ && g->shortest_path().find(s))
        return set.shortest;
    if (highlight_longest_path_ && g->longest_path().find(s))
        return set.longest;
    if (highlight_components_)
        return get_section_component_color(set, g->section_component(s), g->components());
    if (highlight_recursive_components_)
        return get_section_component_color(
          set, g->section_recursive_component(s), g->strong_components());
    return set.base;
}

paint::color SectionGraphView::get_edge_color(const color_set& set,
                                              const model::section_id& a,
                                              const model::section_id& b) const
{
    if (!highlight_components_ && !highlight_recursive_components_ && !highlight_shortest_path_ &&
        !highlight_longest_path_)
        return set.base;
    const auto* g = graph_layout_.data();
    if (!g)
        return set.base;
    // An edge belongs to a path when b is the section right after a, so two path sections joined
    // by a shortcut do not light up. A section without a successor yields the nil id, which
    // build_edges keeps out of the drawn edges.
    auto next_on = [&](const section_next_map& path) {
        const auto* next = path.find(a);
        return next ? *next : model::section_id{};
    };
    if (highlight_shortest_path_ && next_on(g->shortest_path()) == b)
        return set.shortest;
    if (highlight_longest_path_ && next_on(g->longest_path()) == b)
        return set.longest;
    if (highlight_components_)
        return get_section_component_color(set, g->section_component(a), g->components());
    if (highlight_recursive_components_) {
        const int ca = g->section_recursive_component(a);
        const int cb = g->section_recursive_component(b);
        // An edge is coloured when both ends are in the same cycle group; one that leaves a group
        // or touches a section off any cycle falls through to the base colour.
        if (ca != -1 && cb != -1 && ca == cb)
            return get_section_component_color(set, ca, g->strong_components());
    }
    return set.base;
}

// Takes the group's colour from the set when the index is within both group lists. Beyond them it
// derives one by turning the base hue in count equal steps, and a negative index gives the base
// colour.
paint::color SectionGraphView::get_section_component_color(const color_set& set,
                                                           int index,
                                                           int count) const
{
    if (index < 0)
        return set.base;
    if (static_cast<std::size_t>(index) < palette.groups.size() &&
        static_cast<std::size_t>(index) < set.groups.size())
        return set.groups[static_cast<std::size_t>(index)];
    const auto base = set.base.to_qcolor();
    const double H = base.hslHueF() * 360.0;
    const double n = count > 0 ? count : 1;
    // With a base hue of 200, index 3 and count 6, the sum is 380, which wraps to 21 and becomes
    // about 0.058 of the circle.
    const auto hue = static_cast<float>(std::fmod(H + index * 360.0 / n, 359.0) / 359.0);
    const auto rgb = paint::hsla(hue,
                                 static_cast<float>(10.0 * base.hslSaturationF()),
                                 static_cast<float>(0.75 * base.lightnessF()),
                                 255);
    return paint::color::from_rgba(
      truncated_unit(rgb.r), truncated_unit(rgb.g), truncated_unit(rgb.b), 255);
}

// Samples the loop of a section to itself around the origin, for build_edges to move to a node.
// The radius is in graph units and the control offsets are divided by the scale, so an arc holds
// for the scale it was made at: at scale 2 an offset of 20 pixels is 10 units.
SectionGraphView::self_arc_t SectionGraphView::self_connection_arc(double radius) const
{
    const double pixel = 1.0 / scale;
    const double R = 0.95 * radius;
    const double alpha = self_connection_angle;
    const double pi = std::numbers::pi;
    const QPointF k{ self_connection_control_x * pixel, self_connection_control_y * pixel };
    const QPointF from{ R * std::cos(-pi * alpha), R * std::sin(-pi * alpha) };
    const QPointF to{ R * std::cos(-pi * (1.0 - alpha)), R * std::sin(-pi * (1.0 - alpha)) };
    QPainterPath curve{ from };
    curve.cubicTo(
      QPointF{ from.x() + k.x(), from.y() - k.y() }, QPointF{ to.x() - k.x(), to.y() - k.y() }, to);
    self_arc_t arc;
    arc.points.reserve(10);
    for (int i = 0; i < 10; ++i)
        arc.points.push_back(curve.pointAtPercent(i / 9.0));
    arc.bounds = curve.boundingRect();
    return arc;
}

} // namespace zan::qml
