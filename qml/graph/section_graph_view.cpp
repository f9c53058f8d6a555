/*
 * Holds what the section graph view knows between frames: where nodes, zoom and pan are, where
 * they are heading, and what lies under the pointer. A layout object publishes node positions,
 * on_layout stores them as targets, and a timer moves the shown values towards them until a tick
 * finds nothing left to move. Changes to the targets, the sections, the form or the sizes lead to
 * refresh_hit_state, which rebuilds the hit tables, then the hover, then asks for a frame. That
 * order matters: hit tests read both the tables and the transforms, so new transforms have to be
 * in place before the tables are rebuilt.
 */
#include "qml/graph/section_graph_view.hpp"

#include "lib/platform/cursor.hpp"
#include "qml/arrangement_object.hpp"
#include "qml/boundary.hpp"
#include "qml/editor_object.hpp"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace zan::qml {

namespace {

constexpr double view_min_scale = 0.1;
constexpr double view_max_scale = 6.0;
// Graph units of margin around a fitted layout, on each side.
constexpr double view_fit_margin = 100.0;

double clamp_view_scale(double s)
{
    // The negated comparison also catches a NaN, which comes out as 0.1; written as s <
    // view_min_scale it would pass through std::min unchanged. So 0.02 gives 0.1 and 9 gives 6,
    // and the divisions by the scale elsewhere have a positive divisor.
    if (!(s >= view_min_scale))
        return view_min_scale;
    return std::min(s, view_max_scale);
}

// Only differences between two readings matter here, and a steady clock doesn't jump when the
// system time is set.
std::chrono::nanoseconds steady_now()
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

bool edge_touches(const edge& e, const model::section_id& id)
{
    return e.from == id || e.to == id;
}

bool slider_target_touches(const SectionGraphView::slider_target& t, const model::section_id& id)
{
    // The variant holds either an edge or a section id, so once the edge is ruled out std::get can
    // ask for the id directly.
    if (const auto* e = std::get_if<edge>(&t))
        return edge_touches(*e, id);
    return std::get<model::section_id>(t) == id;
}

} // namespace

// The constant readers stand in until bind: empty tables, nil ids, false and zero. The watchers
// and the first on_sections call in the body therefore have something to read in a view without a
// model.
SectionGraphView::SectionGraphView(QQuickItem* parent)
  : paint::quick_item<SectionGraphView>{ parent }
  , sections{ flux::make_constant(section_table{}) }
  , section_order{ flux::make_constant(section_order_t{}) }
  , current_form_id{ flux::make_constant(model::form_id{}) }
  , form{ flux::make_constant(model::form{}) }
  , playing{ flux::make_constant(false) }
  , playing_section{ flux::make_constant(model::section_id{}) }
  , editor_section_selection{ flux::make_constant(section_id_set{}) }
  , bpm{ flux::make_constant(0.0) }
  , section_probabilities{ flux::make_constant(model::section_probabilities{}) }
  , section_texts{ *this }
  , clock_{ steady_now }
  , refresh_rate_{ [this]() -> std::optional<double> {
      // An item outside a window, or a window without a screen, yields no rate; the animation code
      // then works as if at 60 Hz.
      if (auto* w = window())
          if (auto* s = w->screen())
              return s->refreshRate();
      return std::nullopt;
  } }
  , cursor_{ [] { return platform::cursor_pos(); } }
  , modifiers_{ [] { return QGuiApplication::keyboardModifiers(); } }
{
    last_tick_time = clock_();
    // Qt's default coarse timer may be off by about 5 % of its interval, which would make the
    // steps of a glide uneven.
    animation_timer.setTimerType(Qt::PreciseTimer);
    connect(&animation_timer, &QTimer::timeout, this, [this] {
        guarded("animation", [&] { step_animation(); });
    });
    setAntialiasing(true);
    // A QQuickItem accepts neither mouse buttons nor hover events until told to, so the press and
    // hover handlers depend on these calls.
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setAcceptHoverEvents(true);

    // The loop's outline is cached in self_arc, so a change to one of its three shape values has
    // to recompute it before the tables use it.
    connect(this,
            &SectionGraphView::selfConnectionAngleChanged,
            this,
            &SectionGraphView::update_self_connection_arc);
    connect(this,
            &SectionGraphView::selfConnectionControlXChanged,
            this,
            &SectionGraphView::update_self_connection_arc);
    connect(this,
            &SectionGraphView::selfConnectionControlYChanged,
            this,
            &SectionGraphView::update_self_connection_arc);
    // setGraphLayout merely stores the object and emits; the connecting and restarting happen
    // here.
    connect(this, &SectionGraphView::graphLayoutChanged, this, [this](SectionGraph* g) {
        guarded("graphLayout", [&] { switch_graph(g); });
    });
    connect(this, &SectionGraphView::toolChanged, this, &SectionGraphView::on_tool_changed);
    // Queued: the rebuild never runs inside the property write.
    connect(
      this,
      &SectionGraphView::colorsChanged,
      this,
      [this] { recompute_colors(); },
      Qt::QueuedConnection);
    connect(this, &SectionGraphView::modelChanged, this, [this] {
        guarded("model", [&] { bind_model(); });
    });
    connect(this, &SectionGraphView::editorChanged, this, [this] {
        guarded("editor", [&] { bind_model_editor(); });
    });
    connect(this, &QQuickItem::visibleChanged, this, [this] {
        guarded("visible", [&] { on_visibility_changed(); });
    });
    // What places, sizes or colours the labels, edges and sliders.
    const auto refresh = [this] { guarded("tables", [&] { refresh_hit_state(); }); };
    connect(this, &SectionGraphView::fontPathChanged, this, refresh);
    // These signals have the same pointer-to-member type and fit in one list; fontPathChanged
    // carries a QUrl and is connected by itself above.
    for (const auto changed : { &SectionGraphView::fontPixelSizeChanged,
                                &SectionGraphView::circleSizeChanged,
                                &SectionGraphView::dynamicCircleSizeChanged })
        connect(this, changed, this, refresh);
    for (const auto changed : { &SectionGraphView::readonlyChanged,
                                &SectionGraphView::highlightComponentsChanged,
                                &SectionGraphView::highlightRecursiveComponentsChanged,
                                &SectionGraphView::highlightShortestPathChanged,
                                &SectionGraphView::highlightLongestPathChanged })
        connect(this, changed, this, refresh);

    sections.watch([this](const section_table& t) { on_sections(t); });
    // The watcher reports later tables; this call takes in the one present now and gives
    // last_sections_ its first value.
    on_sections(sections.get());
    section_order.watch([this] { refresh_hit_state(); });
    // These three ask for a repaint and leave the hit tables as they are.
    playing.watch([this] { update(); });
    playing_section.watch([this] { update(); });
    editor_section_selection.watch([this] { update(); });
    // A weight changed elsewhere (the matrix row) shows, and is hit, at its
    // commit.
    form.watch([this] { refresh_hit_state(); });
    // Attached once: each bind keeps it, so a form change restarts the
    // layout once however often the view was bound.
    current_form_id.watch([this] {
        // Raised before the restart: if init publishes a layout before it returns, on_layout must
        // already see the flag.
        fit_pending = true;
        reinit_graph_layout();
    });
}

SectionGraphView::~SectionGraphView()
{
    // Done here because QObject's own destructor cuts connections only after this class's members
    // are gone; a late layout signal would otherwise reach destroyed state. A graph that died
    // earlier reads as null through the QPointer.
    if (connected_graph)
        disconnect(connected_graph, nullptr, this, nullptr);
}

void SectionGraphView::bind(section_graph_sources sources)
{
    // All readers are checked before the first assignment, so a throw leaves the previous binding
    // whole. The editor's selection is not among them: it comes through bind_editor and survives a
    // change of model.
    if (!sources.sections.initialized() || !sources.section_order.initialized() ||
        !sources.current_form_id.initialized() || !sources.form.initialized() ||
        !sources.playing.initialized() || !sources.playing_section.initialized() ||
        !sources.bpm.initialized())
        throw std::invalid_argument{ "the sources lack a reader" };
    sections = sources.sections;
    section_order = sources.section_order;
    current_form_id = sources.current_form_id;
    form = sources.form;
    playing = sources.playing;
    playing_section = sources.playing_section;
    bpm = sources.bpm;
    // Derived from the form reader assigned just above, so it has to be set after it.
    section_probabilities = form.map([](const model::form& f) {
        return model::get_section_probabilities(f.transition_probabilities);
    });
    context = std::move(sources.context);

    fit_pending = true;
    reinit_graph_layout();

    sections.nudge();
    section_order.nudge();
    playing.nudge();
    playing_section.nudge();
    refresh_hit_state();
}

void SectionGraphView::bind_editor(flux::reader<section_id_set> selection)
{
    if (!selection.initialized())
        throw std::invalid_argument{ "the editor selection has no reader" };
    editor_section_selection = std::move(selection);
    editor_section_selection.nudge();
    update();
}

void SectionGraphView::set_clock(monotonic_clock clock)
{
    clock_ = std::move(clock);
    // Readings of two clocks can't be subtracted; without a fresh start the next tick would
    // compute its time step from the old clock's value.
    last_tick_time = clock_();
}

void SectionGraphView::setGraphLayout(SectionGraph* g)
{
    if (graph_layout_ == g)
        return;
    graph_layout_ = g;
    Q_EMIT graphLayoutChanged(g);
}

void SectionGraphView::switch_graph(SectionGraph* g)
{
    // The connected and the started object are tracked apart, since a graph attached while the
    // view is hidden is connected but not started.
    if (connected_graph)
        disconnect(connected_graph, nullptr, this, nullptr);
    // Disconnected alone, a force-directed object would tick on and every
    // replaced object would recompute its facts at each edit.
    if (started_graph && started_graph != g) {
        started_graph->stop();
        started_graph = nullptr;
    }
    connected_graph = g;
    if (g) {
        connect(g, &SectionGraph::layoutUpdated, this, [this](const model::graph_layout& layout) {
            guarded("layoutUpdated", [&] { on_layout(layout); });
        });
        // The paths colour the labels as well as the nodes.
        connect(g, &SectionGraph::shortestPathDurationChanged, this, [this] {
            guarded("shortestPath", [&] { refresh_hit_state(); });
        });
        connect(g, &SectionGraph::longestPathDurationChanged, this, [this] {
            guarded("longestPath", [&] { refresh_hit_state(); });
        });
    }
    // With a null graph the restart below does nothing and the flag stays up, so the next object
    // attached gets its fit.
    fit_pending = true;
    reinit_graph_layout();
}

bool SectionGraphView::isFullyVisible() const
{
    // An item without a parent counts as not visible, so no layout is started for it.
    return isVisible() && parentItem() && parentItem()->isVisible();
}

void SectionGraphView::reinit_graph_layout()
{
    // Returning here loses nothing: becoming visible or getting a layout object leads back to this
    // method, and fit_pending keeps its value until then.
    if (!isFullyVisible() || !graph_layout_)
        return;
    // Each restart begins with quick steps again; update_animations lets the speed decay from
    // here. The member is written directly, so convergenceSpeedChanged is not emitted.
    convergence_speed_ = 0.5;
    started_graph = graph_layout_;
    graph_layout_->init(sections, section_order, form, bpm);
}

void SectionGraphView::on_visibility_changed()
{
    if (isFullyVisible())
        reinit_graph_layout();
    else if (graph_layout_)
        graph_layout_->stop();
}

void SectionGraphView::on_layout(const model::graph_layout& layout)
{
    target_positions = layout.positions;
    if (animations_started) {
        // Built in a separate value so that both loops can go on reading the old positions. With A
        // and B shown and a new layout of B and C, A vanishes, C appears at its target, and B
        // keeps its place and glides from there.
        auto next = positions;
        for (const auto& [id, p] : positions)
            if (!target_positions.find(id))
                next = std::move(next).erase(id);
        for (const auto& [id, t] : target_positions)
            if (!positions.find(id))
                next = std::move(next).set(id, t);
        positions = std::move(next);
    } else {
        positions = target_positions;
    }
    // Measured on the targets rather than the gliding positions, so the fit aims at where the
    // layout will come to rest.
    const auto [lo, hi] = model::get_enclosing_rect(target_positions);
    layout_bounds = QRectF{ lo.x, lo.y, hi.x - lo.x, hi.y - lo.y };
    // An item without a size yet would give a scale of 0, clamped to 0.1; the fit is left pending
    // for a later layout instead.
    if (fit_pending && width() > 0.0 && height() > 0.0) {
        fit_in_rect(QRectF{ 0.0, 0.0, width(), height() }, layout_bounds);
        // A restarted layout object first publishes the empty layout, then
        // its positions: the fit waits for a layout with nodes.
        if (!target_positions.empty())
            fit_pending = false;
    }
    targets_changed();
}

// Moves scale, translation and nodes by a fraction k of the remaining way per tick, corrected for
// the refresh rate, while the label fades go by dt in seconds. On the first tick after a restart
// the speed is 0.45, so k is 0.45 at 60 Hz and 0.225 at 120 Hz.
bool SectionGraphView::update_animations(double dt)
{
    double r = 1.0;
    if (const auto rate = refresh_rate_ ? refresh_rate_() : std::nullopt)
        if (std::isfinite(*rate) && *rate > 0.0)
            r = 60.0 / *rate;
    // A NaN from a binding would make every node NaN for good.
    if (!std::isfinite(convergence_speed_))
        convergence_speed_ = 0.5;
    // The speed falls by a tenth per tick, 0.45, 0.405 and so on, and from 0.5 it reaches the
    // floor of 0.1 on the 16th tick.
    convergence_speed_ = std::max(convergence_speed_ * 0.9, 0.1);
    double k = convergence_speed_ * r;
    // The upper limit prevents overshooting on slow displays: at 24 Hz, 0.45 * 2.5 would be 1.125
    // and carry nodes past their targets.
    k = k < 0.001 ? 0.001 : std::min(k, 1.0);

    bool changed = false;
    if (std::abs(target_scale - scale) > 1e-5) {
        scale += (target_scale - scale) * k;
        // Nodes keep their size on screen, so their radius in graph units changes with the zoom: a
        // circle size of 10 is 5 units at scale 2. The loop has to follow.
        self_arc = self_connection_arc(circle_size_ / scale);
        changed = true;
    }
    const auto to_target = target_translation - translation;
    // Translation is in item pixels; a remaining offset of one pixel or less no longer counts as
    // movement.
    if (std::hypot(to_target.x(), to_target.y()) > 1.0) {
        translation += to_target * k;
        changed = true;
    }
    // The loop runs over a copy because its body moves out of positions and assigns it anew.
    const auto snapshot = positions;
    for (const auto& [id, p] : snapshot) {
        const auto* t = target_positions.find(id);
        if (!t)
            continue;
        const double dx = t->x - p.x;
        const double dy = t->y - p.y;
        // q is the squared distance, and the reductions below add up as a node closes in: at q = 4
        // the step is a quarter of k, at q = 1 it is k / 80.
        const double q = dx * dx + dy * dy;
        double f = k;
        if (q < 10.0)
            f *= 0.5;
        if (q < 5.0)
            f *= 0.5;
        if (q < 2.0)
            f /= 20.0;
        positions = std::move(positions).set(id, model::point_t{ p.x + f * dx, p.y + f * dy });
        // A node within about 1.7 graph units of its target doesn't keep the timer running, though
        // it still creeps closer while something else does.
        if (q > 3.0)
            changed = true;
    }
    // A full fade in takes 0.2 s and a full fade out 0.3 s, whatever the tick rate. A 16 ms tick
    // adds 0.08 or takes away about 0.053, and the limits stop both exactly at 1 and 0.
    for (auto& [id, state] : text_states) {
        if (state.fade == text_state::shown && state.visibility < 1.0) {
            state.visibility = std::min(state.visibility + dt / 0.2, 1.0);
            changed = true;
        } else if (state.fade == text_state::hidden && state.visibility > 0.0) {
            state.visibility = std::max(state.visibility - dt / 0.3, 0.0);
            changed = true;
        }
    }
    // A settled tick skips the rebuild and the frame, and its false result lets step_animation
    // stop the timer.
    if (changed)
        update_transforms();
    return changed;
}

void SectionGraphView::step_animation()
{
    const auto now = clock_();
    const double dt = static_cast<double>((now - last_tick_time).count()) / 1e9;
    last_tick_time = now;
    if (!animations_started) {
        // Up to here each target was shown at once; from now on they glide.
        animations_started = true;
        return;
    }
    if (!update_animations(dt))
        animation_timer.stop();
}

void SectionGraphView::start_animation()
{
    // A running timer keeps its last_tick_time; resetting it here would cut the time already
    // passed out of the next step.
    if (animation_timer.isActive())
        return;
    double rate = 60.0;
    if (const auto r = refresh_rate_ ? refresh_rate_() : std::nullopt)
        if (std::isfinite(*r) && *r >= 1.0)
            rate = *r;
    // The timer was idle until now. Without this the whole pause would count as one step and
    // finish the label fades at once.
    last_tick_time = clock_();
    // 60 Hz gives 17 ms and 144 Hz gives 7 ms. Rates above 2000 Hz round to 0, which would make
    // the timer fire on every pass of the event loop, hence the minimum of 1.
    animation_timer.start(std::max(1, static_cast<int>(std::lround(1000.0 / rate))));
}

void SectionGraphView::targets_changed()
{
    // The arc is computed last because it depends on the scale just assigned, and all three must
    // be set before the transforms and tables are rebuilt.
    if (!animations_started) {
        translation = target_translation;
        scale = target_scale;
        self_arc = self_connection_arc(circle_size_ / scale);
    }
    update_transforms();
    start_animation();
}

void SectionGraphView::update_transforms()
{
    // QTransform applies the last call first, so a graph point is scaled and then moved; the
    // inverse below undoes the move and then the scale. At scale 2 and translation 10, x = 5 maps
    // to 20, and (20 - 10) / 2 gives 5 again.
    graph_to_item = QTransform{}.translate(translation.x(), translation.y()).scale(scale, scale);
    item_to_graph =
      QTransform{}.scale(1.0 / scale, 1.0 / scale).translate(-translation.x(), -translation.y());
    refresh_hit_state();
}

void SectionGraphView::refresh_hit_state()
{
    // The tables come first because the hover below is hit-tested against them.
    rebuild_hit_tables();
    // The pointer's place is asked for anew instead of taken from the last event, since nodes can
    // glide under a pointer that rests.
    const auto c = mapFromGlobal(QPointF{ cursor_() });
    if (QRectF{ 0.0, 0.0, width(), height() }.contains(c))
        recompute_section_hover(c);
    else
        recompute_section_hover(std::nullopt);
    update();
}

SectionGraphView::paint_state SectionGraphView::frame_state() const
{
    paint_state ps;
    // At scale 2 one item pixel is 0.5 graph units.
    ps.pixel = 1.0 / scale;
    ps.modifiers = table_modifiers;
    const bool shift = ps.modifiers.testFlag(Qt::ShiftModifier);
    const bool control = ps.modifiers.testFlag(Qt::ControlModifier);
    // The two flags exclude each other: Shift together with Control sets only the second.
    ps.shift_only = shift && !control;
    ps.shift_control = shift && control;
    return ps;
}

void SectionGraphView::fit_in_rect(QRectF rect, QRectF bounds)
{
    // The margin also gives a single node, whose bounds have no size, an area of 200 by 200 to
    // divide by. Bounds of 300 by 100 at the origin become 500 by 300; in an item of 1000 by 900
    // the ratios are 2 and 3, the smaller wins, and the target translation is (200, 350). The
    // layout's centre (150, 50) then lands on (500, 450). Only targets are written, so the caller
    // has to follow with targets_changed.
    const double w = bounds.width() + 2.0 * view_fit_margin;
    const double h = bounds.height() + 2.0 * view_fit_margin;
    const double k = w > 0.0 && h > 0.0 ? std::min(rect.width() / w, rect.height() / h) : 1.0;
    target_scale = clamp_view_scale(k);
    // Centred with the scale the animation ends at, so the fitted layout
    // lands on the item's centre.
    target_translation = QPointF{
        rect.x() + rect.width() / 2.0 - target_scale * (bounds.x() - view_fit_margin + w / 2.0),
        rect.y() + rect.height() / 2.0 - target_scale * (bounds.y() - view_fit_margin + h / 2.0)
    };
}

void SectionGraphView::animate_scale(double s)
{
    // Only the target changes; the shown scale follows tick by tick, or at once before the first
    // tick.
    target_scale = clamp_view_scale(s);
    targets_changed();
}

void SectionGraphView::animate_translation(QPointF p)
{
    target_translation = p;
    targets_changed();
}

void SectionGraphView::set_scale(double s)
{
    const auto clamped = clamp_view_scale(s);
    // Scale and target are set together, so the timer finds no zoom left to animate.
    scale = clamped;
    target_scale = clamped;
    self_arc = self_connection_arc(circle_size_ / clamped);
    update();
}

void SectionGraphView::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry)
{
    guarded("geometryChange", [&] {
        // Keeps what was in the middle in the middle: widening the item from 800 to 1000 shifts
        // the content by 100. Shown and target translation move alike, so a glide in progress
        // keeps its remaining way.
        const auto d = new_geometry.center() - old_geometry.center();
        translation += d;
        target_translation += d;
        update_transforms();
    });
    paint::quick_item<SectionGraphView>::geometryChange(new_geometry, old_geometry);
}

void SectionGraphView::on_tool_changed(Tool)
{
    // Read before the clearing below, so that the signal goes out only if there was a selection to
    // lose.
    const bool had_sections = !selected_sections.empty();
    selected_edges.clear();
    selected_sections.clear();
    sliders.clear();
    grab.reset();
    pressed_section.reset();
    edited_section.reset();
    if (had_sections)
        Q_EMIT selectedSectionsChanged(0);
    refresh_hit_state();
}

void SectionGraphView::on_sections(const section_table& table)
{
    // The former table tells which sections are gone. Their leftovers are dropped before the
    // refresh, so the new hover and tables start without them.
    for (const auto& s : last_sections_)
        if (!table.find(s.id))
            handle_section_removal(s.id);
    last_sections_ = table;
    refresh_hit_state();
}

void SectionGraphView::update_self_connection_arc()
{
    guarded("selfConnection", [&] {
        self_arc = self_connection_arc(circle_size_ / scale);
        refresh_hit_state();
    });
}

// Drops the id from the selections, hover, grab and per-frame records, so that input arriving
// before the next rebuild can't act on a section that no longer exists. Its node position is not
// touched here; on_layout drops it with the next layout.
void SectionGraphView::handle_section_removal(const model::section_id& id)
{
    selected_sections.erase(id);
    // An empty optional compares unequal to any id, so no separate check is needed.
    for (auto* held : { &hovered_section, &edited_section, &pressed_section })
        if (*held == id)
            held->reset();
    if (hovered_edge && edge_touches(*hovered_edge, id))
        hovered_edge.reset();
    if (grab && slider_target_touches(grab->target, id))
        grab.reset();
    std::erase_if(sliders,
                  [&](const probability_slider& s) { return slider_target_touches(s.target, id); });
    std::erase_if(texts, [&](const text_to_draw& t) { return t.id == id; });
    text_states.erase(id);
    std::erase_if(drawn_edges, [&](const edge& e) { return edge_touches(e, id); });
    std::erase_if(selected_edges,
                  [&](const std::pair<edge, QPointF>& e) { return edge_touches(e.first, id); });
}

QString SectionGraphView::hoveredSectionUuid() const
{
    if (!hovered_section)
        return {};
    // A hovered section without a label in the current tables is reported as an empty string.
    const bool labelled = std::any_of(
      texts.begin(), texts.end(), [&](const text_to_draw& t) { return t.id == *hovered_section; });
    return labelled ? QString::fromStdString(hovered_section->to_string()) : QString{};
}

void SectionGraphView::recompute_section_hover(std::optional<QPointF> q)
{
    hover_position = q;
    if (!q) {
        hovered_section.reset();
        hovered_edge.reset();
        hovered_remove_button.reset();
    } else {
        // While a section is being edited it holds the hover wherever the pointer is in the item,
        // and edges don't react.
        hovered_edge = edited_section ? std::nullopt : edge_at_position(*q);
        hovered_section = edited_section ? edited_section : section_at_position(*q);
        hovered_remove_button.reset();
        const double f = font_pixel_size_;
        for (const auto& row : section_texts.rows()) {
            // The button is a square of one font size set into its row, in item coordinates: with
            // a font size of 10 it starts 2.5 right of and 5 below button_pos. The first row that
            // contains the pointer wins.
            const QRectF button{ row.button_pos.x() + f / 4.0, row.button_pos.y() + f / 2.0, f, f };
            if (button.contains(*q)) {
                hovered_remove_button = row.id;
                break;
            }
        }
    }
    // Emitted on every call, even if the hovered section is the same as before.
    Q_EMIT hoveredSectionUuidChanged(hoveredSectionUuid());
}

std::optional<model::section_id> SectionGraphView::section_at_position(QPointF q) const
{
    // Labels and nodes are compared in graph coordinates, so pixel sizes below are divided by the
    // scale. Labels are tried before nodes and win where the two overlap.
    const auto g = item_to_graph.map(q);
    const double s = scale;
    const double r = circle_size_ / s;
    for (const auto& label : texts) {
        // Node obstacles have a nil id and can't be hit, nor can labels faded to a quarter or
        // less.
        if (!(label.visibility > 0.25) || label.id.is_nil())
            continue;
        // Grows the label by 4 pixels to the left, above and below, and by 28 to the right.
        const QRectF grown{ label.rect.x() - 4.0 / s,
                            label.rect.y() - 4.0 / s,
                            label.rect.width() + 32.0 / s,
                            label.rect.height() + 8.0 / s };
        bool hit = grown.contains(g);
        if (!hit)
            if (const auto* p = positions.find(label.id)) {
                // A second hit area joins the node to its label: a band from the node's centre to
                // the grown label's centre, as wide as the node. The pointer can cross from one to
                // the other without losing the hover.
                const QPointF pp{ p->x, p->y };
                const auto c = grown.center();
                const double a = std::atan2(c.y() - pp.y(), c.x() - pp.x());
                // n is perpendicular to the line from node to label and one radius long, so A and
                // D are opposite sides of the band at the node and B lies at the label's end.
                const QPointF n{ r * std::cos(a + std::numbers::pi / 2.0),
                                 r * std::sin(a + std::numbers::pi / 2.0) };
                const auto A = pp + n;
                const auto B = c + n;
                const auto D = pp - n;
                const auto dot = [](QPointF u, QPointF v) { return u.x() * v.x() + u.y() * v.y(); };
                const double ab = dot(g - A, B - A);
                const double ad = dot(g - A, D - A);
                // The point is inside if its projections on both sides fall strictly between 0 and
                // the squared side length. If the two centres coincide, the band has no length and
                // nothing hits it.
                hit = 0.0 < ab && ab < dot(B - A, B - A) && 0.0 < ad && ad < dot(D - A, D - A);
            }
        if (hit) {
            // A label whose section has left the table ends the label search, but the node circles
            // below are still tried.
            if (sections->find(label.id))
                return label.id;
            break;
        }
    }
    // The rim counts as inside, and where circles overlap the first section in table order wins.
    for (const auto& section : *sections)
        if (const auto* p = positions.find(section.id))
            if (std::hypot(p->x - g.x(), p->y - g.y()) <= r)
                return section.id;
    return std::nullopt;
}

std::optional<edge> SectionGraphView::edge_at_position(QPointF p) const
{
    const float px = static_cast<float>(p.x());
    const float py = static_cast<float>(p.y());
    // Segments are mapped to item coordinates, so the reach of 3 pixels is the same at every zoom.
    // The first edge in drawing order wins, and one with fewer than two points can't be hit.
    for (const auto& e : drawn_edges)
        for (std::size_t i = 1; i < e.polyline.size(); ++i) {
            const auto a = graph_to_item.map(e.polyline[i - 1]);
            const auto b = graph_to_item.map(e.polyline[i]);
            const float ax = static_cast<float>(a.x());
            const float ay = static_cast<float>(a.y());
            const float dx = static_cast<float>(b.x()) - ax;
            const float dy = static_cast<float>(b.y()) - ay;
            const float len2 = dx * dx + dy * dy;
            float cx = ax;
            float cy = ay;
            // A segment shorter than about a third of a pixel is treated as its start point, which
            // also avoids dividing by zero.
            if (len2 > 0.1f) {
                // The clamp keeps the nearest point on the segment: for one from (0, 0) to (10, 0)
                // and a pointer at (12, 2), t is cut from 1.2 to 1, and the distance to (10, 0) is
                // about 2.8, a hit.
                const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0f, 1.0f);
                cx = ax + t * dx;
                cy = ay + t * dy;
            }
            if (std::hypot(px - cx, py - cy) <= 3.0f)
                return e;
        }
    return std::nullopt;
}

// The setters: an equal value changes nothing, a NaN always counts.

void SectionGraphView::setFontPath(QUrl v)
{
    set_property(font_path_, std::move(v), &SectionGraphView::fontPathChanged);
}
void SectionGraphView::setBoldFontPath(QUrl v)
{
    set_property(bold_font_path_, std::move(v), &SectionGraphView::boldFontPathChanged);
}
void SectionGraphView::setFontPixelSize(double v)
{
    set_property(font_pixel_size_, v, &SectionGraphView::fontPixelSizeChanged);
}
void SectionGraphView::setColors(QVariantMap v)
{
    // The palette follows later, through the queued connection made in the constructor.
    set_property(qml_colors_, std::move(v), &SectionGraphView::colorsChanged);
}
void SectionGraphView::setCirclePenWidth(double v)
{
    set_property(circle_pen_width_, v, &SectionGraphView::circlePenWidthChanged);
}
void SectionGraphView::setSelectedCirclePenWidth(double v)
{
    set_property(selected_circle_pen_width_, v, &SectionGraphView::selectedCirclePenWidthChanged);
}
void SectionGraphView::setLinePenWidth(double v)
{
    set_property(line_pen_width_, v, &SectionGraphView::linePenWidthChanged);
}
void SectionGraphView::setSelectedLinePenWidth(double v)
{
    set_property(selected_line_pen_width_, v, &SectionGraphView::selectedLinePenWidthChanged);
}
void SectionGraphView::setCircleSize(double v)
{
    set_property(circle_size_, v, &SectionGraphView::circleSizeChanged);
}
void SectionGraphView::setDynamicCircleSize(double v)
{
    set_property(dynamic_circle_size_, v, &SectionGraphView::dynamicCircleSizeChanged);
}
void SectionGraphView::setSelfConnectionAngle(double v)
{
    set_property(self_connection_angle, v, &SectionGraphView::selfConnectionAngleChanged);
}
void SectionGraphView::setSelfConnectionControlX(double v)
{
    set_property(self_connection_control_x, v, &SectionGraphView::selfConnectionControlXChanged);
}
void SectionGraphView::setSelfConnectionControlY(double v)
{
    set_property(self_connection_control_y, v, &SectionGraphView::selfConnectionControlYChanged);
}
void SectionGraphView::setConvergenceSpeed(double v)
{
    // Sets the current speed, not a lasting one: it decays with each animation step, and a layout
    // restart puts it back to 0.5.
    set_property(convergence_speed_, v, &SectionGraphView::convergenceSpeedChanged);
}
void SectionGraphView::setBeatPulse(double v)
{
    set_property(beatPulse_, v, &SectionGraphView::beatPulseChanged);
}
void SectionGraphView::setReadonly(bool v)
{
    set_property(readonly_, v, &SectionGraphView::readonlyChanged);
}
void SectionGraphView::setHighlightComponents(bool v)
{
    set_property(highlight_components_, v, &SectionGraphView::highlightComponentsChanged);
}
void SectionGraphView::setHighlightRecursiveComponents(bool v)
{
    set_property(
      highlight_recursive_components_, v, &SectionGraphView::highlightRecursiveComponentsChanged);
}
void SectionGraphView::setHighlightShortestPath(bool v)
{
    set_property(highlight_shortest_path_, v, &SectionGraphView::highlightShortestPathChanged);
}
void SectionGraphView::setTool(Tool v)
{
    // A real change of tool also clears selections, sliders and any press in progress, through
    // on_tool_changed; setting the same tool again leaves them alone.
    set_property(tool_, v, &SectionGraphView::toolChanged);
}
void SectionGraphView::setHighlightLongestPath(bool v)
{
    set_property(highlight_longest_path_, v, &SectionGraphView::highlightLongestPathChanged);
}

} // namespace zan::qml
