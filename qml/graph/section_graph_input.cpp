/*
 * Turns pointer, wheel and key events on the graph view into selections, view movement and actions
 * that edit the form. A press sets interaction, pointer_moved acts on it, and the release applies
 * the last step and clears the press state. The press, move, release and key handlers rebuild the
 * hit tables that later position lookups rely on. Weight changes go through dispatch_weight and
 * deletions through dispatch_deletion, which filter out input that must not reach the document.
 */
#include "qml/boundary.hpp"
#include "qml/graph/section_graph_view.hpp"
#include "qml/lenses_object.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zan::qml {

namespace {

constexpr float graph_link_weight = 100.0f;

// A rectangle holds a point inside or on its edges; one without area holds
// nothing.
bool graph_rect_holds(const QRectF& r, QPointF p)
{
    return r.width() > 0.0 && r.height() > 0.0 && p.x() >= r.left() && p.x() <= r.right() &&
           p.y() >= r.top() && p.y() <= r.bottom();
}

QRectF graph_remove_button(const SectionTexts::text_data& row, double f)
{
    // The button is a square of side f, set in from button_pos by a quarter of f across and half
    // of f down. With f = 12 and button_pos (100, 50) it spans x 103 to 115 and y 56 to 68.
    return { row.button_pos.x() + f / 4.0, row.button_pos.y() + f / 2.0, f, f };
}

// Slider values stay within [0, 100].
float graph_slider_clamp(float v)
{
    // Comparisons with NaN are false, so a NaN passes through here unchanged; dispatch_weight is
    // the step that drops it.
    v = std::min(v, 100.0f);
    return v < 0.0f ? 0.0f : v;
}

bool graph_segment_crosses(const QLineF& segment, const QRectF& r)
{
    // Tests the four sides alone, so a segment lying wholly inside r does not count. The area
    // selection covers that case by testing the polyline's points as well.
    const QLineF sides[] = { { r.topLeft(), r.topRight() },
                             { r.topRight(), r.bottomRight() },
                             { r.bottomRight(), r.bottomLeft() },
                             { r.bottomLeft(), r.topLeft() } };
    return std::any_of(std::begin(sides), std::end(sides), [&](const QLineF& side) {
        return segment.intersects(side, nullptr) == QLineF::BoundedIntersection;
    });
}

QString graph_uuid_text(const model::section_id& id)
{
    return QString::fromStdString(id.to_string());
}

} // namespace

std::optional<SectionGraphView::probability_widget_grab>
SectionGraphView::probability_widget_at_position(QPointF p) const
{
    // The slider's top edge means 100 and the value falls to 0 over six font sizes. With a font
    // size of 10, a press 15 pixels below the top gives (1 - 15 / 60) * 100 = 75; presses beyond
    // the travel clamp to 0.
    const double travel = 6.0 * font_pixel_size_;
    if (!(travel > 0.0))
        return std::nullopt;
    for (const auto& s : sliders)
        if (graph_rect_holds(s.rect, p)) {
            const double pointer = (1.0 - (p.y() - s.rect.top()) / travel) * 100.0;
            return probability_widget_grab{ s.type,
                                            s.target,
                                            get_probability(form.get(), s.type, s.target),
                                            graph_slider_clamp(static_cast<float>(pointer)) };
        }
    return std::nullopt;
}

// Reads a weight from the form passed in, which may be a snapshot. The type decides what target
// must hold: an edge for a transition, a section id for a start or an end. std::get throws on a
// mismatch. An absent or non-finite weight reads as 0.
float SectionGraphView::get_probability(const model::form& f,
                                        probability_type type,
                                        const slider_target& target) const
{
    const float* w = nullptr;
    switch (type) {
        case probability_type::transition: {
            const auto& e = std::get<edge>(target);
            w = f.transition_probabilities.find({ e.from, e.to });
            break;
        }
        case probability_type::start:
            w = f.start_probabilities.find(std::get<model::section_id>(target));
            break;
        case probability_type::end:
            // The weight for ending after a section is stored among the transitions, with a
            // default section_id as destination.
            w = f.transition_probabilities.find(
              { std::get<model::section_id>(target), model::section_id{} });
            break;
    }
    return w && std::isfinite(*w) ? *w : 0.0f;
}

void SectionGraphView::dispatch_weight(model::form_action a)
{
    const auto id = current_form_id.get();
    if (id.is_nil())
        return;
    // The requires test is settled at compile time per alternative: actions with a probability
    // member get the finite check, the others pass.
    const bool finite = std::visit(
      [](const auto& x) {
          if constexpr (requires { x.probability; })
              return std::isfinite(x.probability);
          else
              return true;
      },
      a);
    if (!finite)
        return;
    context.dispatch(model::specific_form_action{ id, std::move(a) });
}

void SectionGraphView::dispatch_deletion(const model::section_id& id)
{
    // Callers loop over copied selections, so an id may have left the table by the time its turn
    // comes.
    if (sections->find(id))
        context.dispatch(model::delete_section_action{ id });
}

// Moves every slider of one type by the same delta and clamps each result on its own. With delta
// 30, weights of 40 and 80 become 70 and 100, so their distance shrinks once one reaches a limit.
void SectionGraphView::change_all_sections_probability(probability_type type, float delta)
{
    if (!std::isfinite(delta))
        return;
    // Both are copies: weights come from the form as it was before the loop, and a change to the
    // slider table during a dispatch cannot disturb the iteration.
    const auto f = form.get();
    const auto current = sliders;
    for (const auto& s : current) {
        if (s.type != type)
            continue;
        const float v = graph_slider_clamp(get_probability(f, type, s.target) + delta);
        switch (type) {
            case probability_type::transition: {
                const auto& e = std::get<edge>(s.target);
                dispatch_weight(model::change_section_probability_action{ e.from, e.to, v });
                break;
            }
            case probability_type::start:
                dispatch_weight(model::change_section_start_probability_action{
                  std::get<model::section_id>(s.target), v });
                break;
            case probability_type::end:
                dispatch_weight(model::change_section_probability_action{
                  std::get<model::section_id>(s.target), model::section_id{}, v });
                break;
        }
    }
}

// Links the sources to target, or target to the sources when forward is false. A non-zero weight
// is kept; an absent entry and a stored 0 both count as no link.
void SectionGraphView::link_sections(const std::set<model::section_id>& sources,
                                     const model::section_id& target,
                                     bool forward)
{
    const auto f = form.get();
    for (const auto& s : sources) {
        const auto from = forward ? s : target;
        const auto to = forward ? target : s;
        const auto* w = f.transition_probabilities.find({ from, to });
        if (!w || *w == 0.0f)
            dispatch_weight(
              model::change_section_probability_action{ from, to, graph_link_weight });
    }
}

// Runs at the press and again on each move, rebuilding the selection from nothing, so items drop
// out when the band shrinks. With Control held it picks edges instead of sections.
void SectionGraphView::handle_area_selection(QPointF from, QPointF to, Qt::KeyboardModifiers mods)
{
    if (cursor().shape() != Qt::CrossCursor) {
        unsetCursor();
        setCursor(Qt::CrossCursor);
    }
    interaction = interaction_type::area_selection;
    selected_sections.clear();
    selected_edges.clear();
    // The corners may come in either order, hence normalized(). At the press both are the same
    // point, so the band has no area and the selection stays empty.
    const auto band = item_to_graph.mapRect(QRectF{ from, to }.normalized());
    if (!(band.width() > 0.0 && band.height() > 0.0))
        return;
    if (!mods.testFlag(Qt::ControlModifier)) {
        for (const auto& [id, p] : positions)
            if (graph_rect_holds(band, QPointF{ p.x, p.y }))
                selected_sections.insert(id);
        return;
    }
    for (const auto& e : drawn_edges) {
        if (e.polyline.empty())
            continue;
        const bool inside = std::any_of(e.polyline.begin(), e.polyline.end(), [&](QPointF q) {
            return graph_rect_holds(band, q);
        });
        // A straight edge can pass through the band with both ends outside it, so two-point
        // polylines are also tested against the sides.
        const bool crossing =
          e.polyline.size() == 2 && graph_segment_crosses({ e.polyline[0], e.polyline[1] }, band);
        if (inside || crossing)
            selected_edges.emplace_back(e, e.polyline.front());
    }
}

void SectionGraphView::handle_edge_selection(const edge& e, QPointF anchor)
{
    selected_edges.assign(1, { e, anchor });
    selected_sections.clear();
    Q_EMIT selectedSectionsChanged(0);
}

// Decides what a press starts, in this precedence: slider, section, edge, then panning. A
// read-only view goes straight to panning.
void SectionGraphView::edit_tool_mouse_press(QMouseEvent* event)
{
    const auto p = event->position();
    const auto s = section_at_position(p);
    // A press on a section that is already selected keeps the selection, because a drag from it
    // links the whole group on release.
    const bool on_selected = s && selected_sections.count(*s) > 0;
    if (readonly_) {
        interaction = interaction_type::pan;
        selected_sections.clear();
        selected_edges.clear();
    } else {
        const auto g = probability_widget_at_position(p);
        // A start or end slider keeps the selection wherever it is pressed; a transition slider
        // does so only over a selected section.
        if (!on_selected && !(g && g->type != probability_type::transition))
            selected_sections.clear();
        if (g) {
            interaction = interaction_type::slider_drag;
            grab = g;
            // The grabbed slider jumps to the pointer at once and the others of its type shift by
            // the same amount: a press at 70 on a slider that reads 40 adds 30 to each.
            change_all_sections_probability(g->type,
                                            g->pointer_probability - g->probability_at_press);
        } else if (s) {
            interaction = interaction_type::section_press;
            pressed_section = s;
            if (!on_selected) {
                selected_sections = { *s };
                selected_edges.clear();
                Q_EMIT selectedSectionsChanged(selectedSections());
            }
            if (event->modifiers().testFlag(Qt::ControlModifier))
                Q_EMIT sectionSelectionRequested(graph_uuid_text(*s));
        } else if (const auto e = edge_at_position(p)) {
            interaction = interaction_type::edge_press;
            handle_edge_selection(*e, item_to_graph.map(p));
        } else {
            interaction = interaction_type::pan;
            selected_sections.clear();
            selected_edges.clear();
        }
    }
    Q_EMIT selectedSectionsChanged(selectedSections());
}

void SectionGraphView::remove_tool_mouse_press(QMouseEvent* event)
{
    if (readonly_) {
        interaction = interaction_type::pan;
        return;
    }
    const auto p = event->position();
    bool on_button = false;
    for (const auto& row : section_texts.rows())
        if (graph_rect_holds(graph_remove_button(row, font_pixel_size_), p)) {
            selected_sections.insert(row.id);
            on_button = true;
        }
    if (on_button) {
        // A button deletes the sections already selected together with its own. The loop runs over
        // a copy so that a change to selected_sections during a dispatch cannot invalidate it.
        const auto doomed = selected_sections;
        for (const auto& id : doomed)
            dispatch_deletion(id);
        selected_sections.clear();
        interaction = interaction_type::none;
    } else if (const auto s = section_at_position(p)) {
        dispatch_deletion(*s);
        interaction = interaction_type::none;
    } else if (const auto e = edge_at_position(p)) {
        dispatch_weight(model::change_section_probability_action{ e->from, e->to, 0.0f });
        interaction = interaction_type::none;
    } else {
        interaction = interaction_type::pan;
    }
}

void SectionGraphView::hoverEnterEvent(QHoverEvent* event)
{
    hoverMoveEvent(event);
}

void SectionGraphView::hoverMoveEvent(QHoverEvent* event)
{
    guarded("hoverMoveEvent", [&] { pointer_at(event->position()); });
    event->accept();
    update();
}

void SectionGraphView::hoverLeaveEvent(QHoverEvent* event)
{
    guarded("hoverLeaveEvent", [&] {
        unsetCursor();
        pointer_at(std::nullopt);
    });
    event->accept();
    update();
}

void SectionGraphView::pointer_at(std::optional<QPointF> p)
{
    recompute_section_hover(p);
    // The hovered label rises above the others.
    rebuild_hit_tables();
}

void SectionGraphView::mousePressEvent(QMouseEvent* event)
{
    guarded("mousePressEvent", [&] {
        forceActiveFocus(Qt::MouseFocusReason);
        const auto p = event->position();
        if (event->button() != Qt::LeftButton) {
            interaction = interaction_type::none;
            if (event->button() == Qt::RightButton && event->modifiers().testFlag(Qt::AltModifier))
                Q_EMIT tweakMenuRequested(p);
            return;
        }
        grab.reset();
        pressed_section.reset();
        hover_position = p;
        press_position = p;
        last_position = p;
        drag_started = false;
        // Shift is tested before the tool, so area selection works with whichever tool is active
        // and in a read-only view.
        if (event->modifiers().testFlag(Qt::ShiftModifier))
            handle_area_selection(p, p, event->modifiers());
        else if (tool_ == Remove)
            remove_tool_mouse_press(event);
        else
            edit_tool_mouse_press(event);
    });
    // The early return above leaves only its lambda, so hover and hit tables are refreshed here
    // for the other buttons too.
    guarded("mousePressEvent", [&] { pointer_at(event->position()); });
    event->accept();
    update();
}

void SectionGraphView::pointer_moved(QMouseEvent* event)
{
    const auto p = event->position();
    hover_position = p;
    switch (interaction) {
        case interaction_type::pan:
            if (last_position) {
                translation += p - *last_position;
                target_translation = translation;
                update_transforms();
            }
            break;
        case interaction_type::section_press:
            if (!readonly_ && press_position) {
                // The drag begins once the horizontal and vertical distances together reach the
                // platform's start distance: with 10, a move of 6 across and 4 down is enough.
                const auto d = p - *press_position;
                const int distance = QGuiApplication::styleHints()->startDragDistance();
                drag_started = drag_started ||
                               std::abs(d.x()) + std::abs(d.y()) >= static_cast<double>(distance);
                if (drag_started)
                    interaction = interaction_type::link_drag;
            }
            break;
        case interaction_type::area_selection:
            if (press_position)
                handle_area_selection(*press_position, p, event->modifiers());
            break;
        case interaction_type::slider_drag:
            if (!readonly_ && press_position && grab) {
                // A travel of no pixels (a tiny font) would divide by zero.
                double travel = 6.0 * font_pixel_size_ - 4.0;
                if (!(travel >= 1.0))
                    travel = 1.0;
                // Measured from the press point, not the last event, so rounding does not build
                // up. With a font size of 10 the travel is 56 pixels; a press at 30 dragged up by
                // 28 gives 28 / 56 * 100 + 30 = 80.
                const double v =
                  (press_position->y() - p.y()) / travel * 100.0 + grab->pointer_probability;
                const float target = graph_slider_clamp(static_cast<float>(v));
                // The delta is taken against the form's present weight, so a step that was already
                // applied is not added again.
                change_all_sections_probability(
                  grab->type, target - get_probability(form.get(), grab->type, grab->target));
            }
            break;
        default:
            break;
    }
    last_position = p;
}

void SectionGraphView::mouseMoveEvent(QMouseEvent* event)
{
    guarded("mouseMoveEvent", [&] {
        pointer_moved(event);
        pointer_at(event->position());
    });
    event->accept();
    update();
}

void SectionGraphView::mouseReleaseEvent(QMouseEvent* event)
{
    guarded("mouseReleaseEvent", [&] {
        // The release position counts as a last move. This needs the press position and the grab,
        // which is why they are reset after this block.
        pointer_moved(event);
        if (interaction == interaction_type::area_selection) {
            interaction = interaction_type::none;
            unsetCursor();
        } else if (interaction == interaction_type::link_drag && !readonly_) {
            // Links run from the selected sections to the one under the pointer; Alt reverses
            // them. A release over empty space links nothing.
            if (const auto t = section_at_position(event->position()))
                link_sections(selected_sections, *t, !event->modifiers().testFlag(Qt::AltModifier));
            if (selected_sections.size() >= 2)
                interaction = interaction_type::multi_select;
        }
    });
    press_position.reset();
    last_position.reset();
    grab.reset();
    pressed_section.reset();
    drag_started = false;
    guarded("mouseReleaseEvent", [&] { pointer_at(event->position()); });
    event->accept();
    update();
}

void SectionGraphView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends the double click after a first press and release, so interaction still tells what
    // that press hit. A press on empty space leaves pan here and fits the view; one on a section,
    // edge or slider does not.
    if (interaction == interaction_type::none || interaction == interaction_type::pan)
        fitInBoundingRect();
    event->accept();
}

void SectionGraphView::wheelEvent(QWheelEvent* event)
{
    guarded("wheelEvent", [&] {
        const double old_scale = scale;
        set_scale(old_scale + event->angleDelta().y() / 480.0);
        const auto p = event->position();
        // Keeps the graph point under the pointer in place. A wheel delta of 120 asks for 0.25
        // more scale: going from 1.0 to 1.25 with the pointer at 100 and the translation at 20
        // gives 100 - 1.25 * 80 = 0. The ratio uses scale as set_scale left it.
        translation = p - (scale / old_scale) * (p - translation);
        target_translation = translation;
        update_transforms();
    });
    event->accept();
}

void SectionGraphView::keyPressEvent(QKeyEvent* event)
{
    paint::quick_item<SectionGraphView>::keyPressEvent(event);
    guarded("keyPressEvent", [&] {
        const int key = event->key();
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            // A read-only view never changes the document.
            if (!readonly_) {
                // Edges go first, while their sections still exist. Both loops run over copies in
                // case a dispatch changes the selection.
                const auto edges = selected_edges;
                for (const auto& [e, anchor] : edges)
                    dispatch_weight(model::change_section_probability_action{ e.from, e.to, 0.0f });
                const auto doomed = selected_sections;
                for (const auto& id : doomed)
                    dispatch_deletion(id);
                selected_edges.clear();
            }
            event->accept();
        } else if (key == Qt::Key_Shift) {
            unsetCursor();
            setCursor(Qt::CrossCursor);
            event->accept();
        } else {
            event->ignore();
        }
        // Modifiers hide sliders and hover; Delete empties the selection.
        rebuild_hit_tables();
    });
    update();
}

bool SectionGraphView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            // Accepting the override makes Qt deliver the key to this item as an ordinary key
            // press instead of firing a shortcut bound to it.
            event->accept();
            return true;
        }
    }
    return paint::quick_item<SectionGraphView>::event(event);
}

void SectionGraphView::keyReleaseEvent(QKeyEvent* event)
{
    paint::quick_item<SectionGraphView>::keyReleaseEvent(event);
    if (event->key() == Qt::Key_Shift) {
        unsetCursor();
        event->accept();
    } else {
        event->ignore();
    }
    guarded("keyReleaseEvent", [&] { rebuild_hit_tables(); });
    update();
}

// Links each ordered pair of different selected sections, so three sections give six links.
// Existing non-zero weights are kept.
void SectionGraphView::connectSelection()
{
    guarded("connectSelection", [&] {
        if (readonly_)
            return;
        const auto f = form.get();
        for (const auto& a : selected_sections)
            for (const auto& b : selected_sections) {
                if (a == b)
                    continue;
                const auto* w = f.transition_probabilities.find({ b, a });
                if (!w || *w == 0.0f)
                    dispatch_weight(
                      model::change_section_probability_action{ b, a, graph_link_weight });
            }
    });
}

// Sets both directions between different selected sections to 0 whatever the old weight was; a
// section's link to itself is left alone.
void SectionGraphView::disconnectSelection()
{
    guarded("disconnectSelection", [&] {
        if (readonly_)
            return;
        for (const auto& a : selected_sections)
            for (const auto& b : selected_sections)
                if (a != b)
                    dispatch_weight(model::change_section_probability_action{ b, a, 0.0f });
    });
}

void SectionGraphView::editSectionName(bool editing)
{
    edited_section = editing ? hovered_section : std::nullopt;
    guarded("editSectionName", [&] { refresh_hit_state(); });
}

void SectionGraphView::renameSection(QString sectionId, QString txt)
{
    guarded("renameSection", [&] {
        const auto id = id_from_text<model::section_id>(sectionId);
        // Leaving here also keeps edited_section as it was; it is reset only after a rename has
        // been dispatched.
        if (readonly_ || !sections->find(id))
            return;
        context.dispatch(model::arrangement_action{ model::section_edit{
          id, model::section_action{ model::change_section_name_action{ txt.toStdString() } } } });
        edited_section.reset();
    });
}

void SectionGraphView::removeSection(QString sectionId)
{
    guarded("removeSection", [&] {
        const auto id = id_from_text<model::section_id>(sectionId);
        if (!readonly_)
            dispatch_deletion(id);
    });
}

void SectionGraphView::fitInBoundingRect()
{
    guarded("fitInBoundingRect", [&] {
        fit_in_rect(QRectF{ 0.0, 0.0, width(), height() }, layout_bounds);
        targets_changed();
    });
}

} // namespace zan::qml
