/*
 * Draws one row of weights as bars, lets the mouse edit them and follows the store. Sources come
 * from the model and editor properties or straight through bind and bind_editor; either way they
 * are stored first, then rebind and rebind_editor derive the readers for the row's section id. The
 * mouse handlers turn a pointer position into a column and a value and dispatch an action, keeping
 * no copy of the weight: the new height shows once the readers report it. Hit testing and painting
 * both rest on row_geometry and the scroll offset, so a change to the column layout has to reach
 * both.
 */
#include "qml/graph/probability_matrix_row.hpp"

#include "model/arrangement/arrangement_action.hpp"
#include "qml/arrangement_object.hpp"
#include "qml/boundary.hpp"
#include "qml/editor_object.hpp"
#include "qml/lenses_object.hpp"

#include <QHoverEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zan::qml {

namespace {

// Whole pixels, halves away from zero.
double row_nearest(double v)
{
    return std::round(v);
}

// Pointer positions are rounded like the geometry, so edge tests compare whole pixels with whole
// pixels: x = 7.6 counts as 8.
QPointF row_snapped(QPointF p)
{
    return { row_nearest(p.x()), row_nearest(p.y()) };
}

// Inside or on the edges; nothing without area.
bool row_rect_holds(const QRectF& r, QPointF p)
{
    return r.width() > 0.0 && r.height() > 0.0 && p.x() >= r.left() && p.x() <= r.right() &&
           p.y() >= r.top() && p.y() <= r.bottom();
}

// A pair that is absent from the map reads as 0, so an unset transition and one set to zero draw
// alike.
float row_weight(const ProbabilityMatrixRow::transition_map& t,
                 const model::section_id& from,
                 const model::section_id& to)
{
    const auto* w = t.find({ from, to });
    return w ? *w : 0.0f;
}

} // namespace

probability_row_sources probability_row_sources_of(const Arrangement& arrangement)
{
    probability_row_sources s;
    s.context = arrangement.current_form_context();
    s.section_order = arrangement.section_order();
    s.form = arrangement.current_form();
    s.playing_section = arrangement.playing_section_id();
    return s;
}

// Each reader starts on a constant, so painting and the getters can read it before any source is
// bound.
ProbabilityMatrixRow::ProbabilityMatrixRow(QQuickItem* parent)
  : paint::quick_item<ProbabilityMatrixRow>{ parent }
  , section_order_{ flux::make_constant(section_order_t{}) }
  , start_probability_{ flux::make_constant(0.0f) }
  , transitions_{ flux::make_constant(transition_map{}) }
  , playing_section_{ flux::make_constant(model::section_id{}) }
  , selected_sections_{ flux::make_constant(section_id_set{}) }
  , is_playing_{ flux::make_constant(false) }
  , is_selected_{ flux::make_constant(false) }
{
    setPixelAlign(PixelAlignFull);
    setPixelAlignText(PixelAlignFull);
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);

    connect(this, &ProbabilityMatrixRow::modelChanged, this, [this] {
        guarded("setModel", [&] {
            if (model_) {
                sources_ = probability_row_sources_of(*model_);
                rebind();
            }
        });
    });
    connect(this, &ProbabilityMatrixRow::editorChanged, this, [this] {
        guarded("setEditor", [&] {
            if (editor_) {
                editor_sections_ = editor_->selection()->selected_sections();
                rebind_editor();
            }
        });
    });
    connect(this, &ProbabilityMatrixRow::sectionIdChanged, this, [this] {
        guarded("setSectionId", [&] {
            // The id feeds both sets of derived readers, so both are made anew. If rebind throws
            // on a bad id, rebind_editor is skipped, but the row has by then been unbound,
            // selection included.
            rebind();
            rebind_editor();
        });
    });

    // The watches are set once, while rebind and unbind later assign other readers to these same
    // members. Repainting on a store change therefore relies on a watch staying with its member
    // across assignment.
    section_order_.watch([this] { update(); });
    start_probability_.watch([this] { update(); });
    transitions_.watch([this] { update(); });
    // Published for the interface; the row itself does not show them.
    is_playing_.watch([this](bool v) { Q_EMIT isPlayingChanged(v); });
    is_selected_.watch([this](bool v) { Q_EMIT isSelectedChanged(v); });
}

ProbabilityMatrixRow::~ProbabilityMatrixRow() = default;

void ProbabilityMatrixRow::bind(probability_row_sources sources)
{
    // Checked before anything is stored, so a refused call leaves the row on its former sources.
    if (!sources.section_order.initialized() || !sources.form.initialized() ||
        !sources.playing_section.initialized())
        throw std::invalid_argument{ "the sources lack a reader" };
    sources_ = std::move(sources);
    rebind();
}

void ProbabilityMatrixRow::bind_editor(flux::reader<section_id_set> selected_sections)
{
    if (!selected_sections.initialized())
        throw std::invalid_argument{ "the editor selection has no reader" };
    editor_sections_ = std::move(selected_sections);
    rebind_editor();
}

// Keeps sources_ and editor_sections_, so a later valid section id binds the row again without a
// new model or editor.
void ProbabilityMatrixRow::unbind()
{
    // The old values are taken before the readers are replaced, and the signals go out after that,
    // so a slot that reads the row back finds it already unbound.
    const bool was_playing = is_playing_.get();
    const bool was_selected = is_selected_.get();
    // This also stops a drag in progress, because mouseMoveEvent tests the flag before it
    // dispatches.
    can_edit_ = false;
    form_context_ = {};
    row_section_ = {};
    section_order_ = flux::make_constant(section_order_t{});
    start_probability_ = flux::make_constant(0.0f);
    transitions_ = flux::make_constant(transition_map{});
    playing_section_ = flux::make_constant(model::section_id{});
    is_playing_ = flux::make_constant(false);
    selected_sections_ = flux::make_constant(section_id_set{});
    is_selected_ = flux::make_constant(false);
    if (was_playing)
        Q_EMIT isPlayingChanged(false);
    if (was_selected)
        Q_EMIT isSelectedChanged(false);
    update();
}

model::section_id ProbabilityMatrixRow::parse_row_section()
{
    try {
        return id_from_text<model::section_id>(section_id_);
    } catch (...) {
        // A row of no section edits nothing, not the section it showed.
        unbind();
        // Rethrown so that the caller stops before it derives readers from an id it does not have.
        throw;
    }
}

void ProbabilityMatrixRow::rebind()
{
    // A row whose id was cleared (a model reset) edits nothing, not the
    // section it showed.
    if (section_id_.isEmpty() && can_edit_)
        unbind();
    // Sources and id may arrive in either order; whichever comes last completes the binding.
    if (!sources_ || section_id_.isEmpty())
        return;
    // Parsed before any reader is assigned, so a failure ends in the unbound state and not in a
    // mix of two sections.
    const auto id = parse_row_section();
    row_section_ = id;
    const bool was_playing = is_playing_.get();
    section_order_ = sources_->section_order;
    // The lambda holds the id by value, so the derived reader stays with this section, and a new
    // section id needs a new reader. A section without an entry has start weight 0.
    start_probability_ = sources_->form.map([id](const model::form& f) {
        const auto* w = f.start_probabilities.find(id);
        return w ? *w : 0.0f;
    });
    // This is the whole map of the form, not just this row's part; paint picks out the row's
    // entries through row_section_.
    transitions_ = sources_->form[&model::form::transition_probabilities];
    playing_section_ = sources_->playing_section;
    // A nil id is ruled out first, or a nil row would count as playing whenever the playing
    // section is nil as well.
    is_playing_ = playing_section_.map(
      [id](const model::section_id& playing) { return !id.is_nil() && playing == id; });
    form_context_ = sources_->context;
    // Set only once the context and the row section are in place, since the mouse handlers use
    // both as soon as this is true.
    can_edit_ = true;
    if (is_playing_.get() != was_playing)
        Q_EMIT isPlayingChanged(is_playing_.get());
    update();
}

void ProbabilityMatrixRow::rebind_editor()
{
    if (!editor_sections_.initialized() || section_id_.isEmpty())
        return;
    const auto id = parse_row_section();
    const bool was_selected = is_selected_.get();
    selected_sections_ = editor_sections_;
    // A nil id is never selected, even if the set should contain one.
    is_selected_ = selected_sections_.map(
      [id](const section_id_set& s) { return !id.is_nil() && s.count(id) > 0; });
    if (is_selected_.get() != was_selected)
        Q_EMIT isSelectedChanged(is_selected_.get());
}

// With a grid of 10 and a height of 120: m = 10, w = 40, h = 100, s = 60 and o = 80. The bar width
// is rounded from the raw grid size, not from m, so a grid of 2.6 gives m = 3 but w = 10.
ProbabilityMatrixRow::geometry ProbabilityMatrixRow::row_geometry() const
{
    geometry g;
    const double grid = grid_pixel_size_;
    // The zeros returned here fail usable(), which stops both painting and hit testing.
    if (!std::isfinite(grid) || !std::isfinite(height()))
        return g;
    g.m = row_nearest(grid);
    g.w = row_nearest(4.0 * grid);
    g.h = row_nearest(height() - 2.0 * grid);
    g.s = 2.0 * g.m + g.w;
    g.o = g.w + 4.0 * g.m;
    return g;
}

// Left of the origin the answer is the start column, whatever the scroll. With a grid of 10 and an
// offset of 30, x = 100 gives floor(50 / 60) = 0, so index 1 with its cell starting at 80 - 30 =
// 50. The index is not held against the number of sections, and x may lie outside the returned
// rect; callers check both.
std::optional<ProbabilityMatrixRow::column_hit> ProbabilityMatrixRow::get_step(
  double x,
  bool whole_cell) const
{
    const auto g = row_geometry();
    if (!g.usable() || !std::isfinite(x) || !std::isfinite(offset_x_))
        return std::nullopt;
    std::size_t index = 0;
    double left = 0.0;
    if (x >= g.o) {
        // Signed: a scroll before the first column (a flick's overshoot)
        // gives a negative step.
        const double t = std::floor((x - g.o + offset_x_) / g.s);
        // A step of -1 falls through to the start column, whose rect the callers then test. The
        // upper bound keeps the cast in range on a 64-bit size_t and the step exact in a double.
        if (t < -1.0 || t > 1e15)
            return std::nullopt;
        if (t >= 0.0) {
            index = static_cast<std::size_t>(t) + 1;
            left = g.o + t * g.s - offset_x_;
        }
    }
    // Hovering asks for the whole cell, so neighbouring columns leave no gap between them; presses
    // and drags ask for the bar alone.
    if (whole_cell)
        return column_hit{ index, QRectF{ left, 0.0, g.s, height() } };
    return column_hit{ index, QRectF{ left + g.m, g.m, g.w, g.h } };
}

// The y axis points down, so the bar's top is 100: with m = 10 and h = 100, y = 35 gives 75.
// Positions above or below the bar clamp to 100 and 0. Callers must have a usable geometry, as h
// is the divisor; a hit from get_step proves it.
float ProbabilityMatrixRow::value_from_height(double y, const geometry& g) const
{
    const double v = 100.0 - (y - g.m) / g.h * 100.0;
    return static_cast<float>(std::clamp(v, 0.0, 100.0));
}

// With three sections, k = 0 is the start weight, 1 to 3 are order[0] to order[2], 4 is the end
// and 5 upwards has no action. Zero must be handled before order[k - 1], where it would wrap.
std::optional<model::form_action> ProbabilityMatrixRow::action_for(std::size_t k, float value) const
{
    const auto& order = *section_order_;
    if (k == 0)
        return model::change_section_start_probability_action{ row_section_, value };
    // The nil section id as target stands for the end; paint looks the end weight up under the
    // same key.
    if (k == order.size() + 1)
        return model::change_section_probability_action{ row_section_, model::section_id{}, value };
    if (k <= order.size())
        return model::change_section_probability_action{ row_section_, order[k - 1], value };
    return std::nullopt;
}

void ProbabilityMatrixRow::hoverEnterEvent(QHoverEvent* event)
{
    setIsHovered(true);
    event->accept();
}

void ProbabilityMatrixRow::hoverLeaveEvent(QHoverEvent* event)
{
    setIsHovered(false);
    setHoveredColumnIndex(-1);
    event->accept();
}

void ProbabilityMatrixRow::hoverMoveEvent(QHoverEvent* event)
{
    guarded("hoverMoveEvent", [&] {
        // During an edit drag, hover moves leave the hovered column as it is.
        if (pressed_)
            return;
        const auto p = row_snapped(event->position());
        const auto hit = get_step(p.x(), true);
        // The index is held against the int range before the cast below, because get_step can
        // return far larger ones.
        const bool inside = hit && row_rect_holds(hit->rect, p) &&
                            hit->index <= static_cast<std::size_t>(std::numeric_limits<int>::max());
        setHoveredColumnIndex(inside ? static_cast<int>(hit->index) : -1);
    });
    event->accept();
}

void ProbabilityMatrixRow::mousePressEvent(QMouseEvent* event)
{
    const bool edited = guarded("mousePressEvent", [&] {
        const auto g = row_geometry();
        const auto p = row_snapped(event->position());
        const auto hit = get_step(p.x(), false);
        // A drag can begin only on a bar itself, not in the margins around it.
        if (!can_edit_ || !hit || !row_rect_holds(hit->rect, p))
            return false;
        const auto action = action_for(hit->index, value_from_height(p.y(), g));
        if (!action) {
            // A place past the end column has no action; a drag still running from another button
            // ends here too.
            pressed_ = false;
            return false;
        }
        // Dispatched before the drag state is set, so a throw here starts no drag.
        form_context_.dispatch(*action);
        pressed_ = true;
        drag_column_ = hit->index;
        return true;
    });
    // Qt Quick offers an ignored press to the items beneath and sends this item no moves or
    // release for it.
    event->setAccepted(edited);
}

void ProbabilityMatrixRow::mouseMoveEvent(QMouseEvent* event)
{
    const bool accepted = guarded("mouseMoveEvent", [&] {
        if (!pressed_ || !can_edit_)
            return false;
        const auto g = row_geometry();
        const auto p = row_snapped(event->position());
        const auto hit = get_step(p.x(), false);
        if (!hit)
            return false;
        // Within the column being dragged the pointer may leave the bar and the value just clamps,
        // which makes 0 and 100 easy to reach. Another column takes over only once the pointer is
        // on its bar.
        if (hit->index != drag_column_) {
            // Gaps and margins send nothing until the pointer enters a bar.
            if (!row_rect_holds(hit->rect, p))
                return true;
        }
        const auto action = action_for(hit->index, value_from_height(p.y(), g));
        if (!action)
            return false;
        drag_column_ = hit->index;
        form_context_.dispatch(*action);
        return true;
    });
    event->setAccepted(accepted);
}

void ProbabilityMatrixRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before it is cleared: only a release that ends an edit drag is accepted.
    event->setAccepted(pressed_);
    pressed_ = false;
}

void ProbabilityMatrixRow::paint(paint::painter& p)
{
    const auto g = row_geometry();
    if (!g.usable())
        return;
    // A URL that is not a local file gives an empty path, and the font keeps the file it had.
    if (const auto path = font_path_.toLocalFile(); !path.isEmpty())
        font_.set_filename(path);
    font_.set_pixel_size(font_pixel_size_);
    p.set_font(font_);
    p.set_text_align(paint::text_align::center);
    p.set_text_baseline(paint::text_baseline::middle);

    // The start column ignores the scroll, so it is drawn before the scroll values are checked and
    // still shows when they are not finite.
    draw_cell(p, g, 0, *start_probability_, 0.0);

    if (!std::isfinite(offset_x_) || !std::isfinite(start_clip_x_))
        return;
    const auto& order = *section_order_;
    const auto& transitions = *transitions_;
    const std::size_t n = order.size();
    // Skips the columns scrolled wholly past the origin: with s = 60 and an offset of 150 drawing
    // starts at slot 2. A negative offset starts at slot 0, shifted to the right.
    const double first = std::max(0.0, std::floor(offset_x_ / g.s));
    // Slot n is the end column, so beyond it nothing is left to draw.
    if (first > static_cast<double>(n))
        return;
    auto j = static_cast<std::size_t>(first);
    const auto slot_left = [&](std::size_t slot) {
        return g.o + static_cast<double>(slot) * g.s - offset_x_;
    };
    // The first column drawn may reach under the start column. With its left at 50 and
    // start_clip_x_ at 80, its first 30 pixels are cut; the loop resets the clip for the columns
    // after it.
    double clip = slot_left(j) < start_clip_x_ ? start_clip_x_ - slot_left(j) : 0.0;
    p.save();
    p.translate(slot_left(j), 0.0);
    for (; j <= n && slot_left(j) < width(); ++j) {
        const auto to = j < n ? order[j] : model::section_id{};
        draw_cell(p, g, j + 1, row_weight(transitions, row_section_, to), clip);
        // draw_cell works from its cell's own left edge, so the origin has to advance in step with
        // j.
        p.translate(g.s, 0.0);
        clip = 0.0;
    }
    p.restore();
}

void ProbabilityMatrixRow::draw_cell(paint::painter& p,
                                     const geometry& g,
                                     std::size_t index,
                                     float probability,
                                     double clip) const
{
    // A weight that is not finite draws as empty. Weights between 0 and 1 are raised to 1, so 0.3
    // still shows a sliver and reads 1, not 0.
    double v = std::isfinite(probability) ? probability : 0.0;
    v = v <= 0.0 ? v : std::clamp(v, 1.0, 100.0);
    // A hovered row lights all its columns, while the override lights just the column it names. A
    // negative override names none and is ruled out before the cast, which would turn it into a
    // huge index.
    const bool highlighted =
      is_hovered_ || (hovered_column_index_override_ >= 0 &&
                      static_cast<std::size_t>(hovered_column_index_override_) == index);
    const auto colour = paint::color::from_qcolor(highlighted ? highlight_color_ : fg_color_);
    const auto bg = paint::color::from_qcolor(bg_color_);
    // Two pixels are held back for a gap above and below the fill: with h = 100, a weight of 50
    // fills 49 pixels. On a low bar a small weight can round to nothing, hence the minimum of one
    // pixel.
    double f = row_nearest((g.h - 2.0) * v / 100.0);
    if (v > 0.0 && f <= 0.0)
        f = 1.0;
    const bool clipped = clip > 0.0;
    if (clipped)
        p.set_clip_rect(clip, 0.0, g.s - clip, height());
    // The frame is a larger rectangle with the background painted over its inside, which leaves a
    // one-pixel outline.
    p.set_fill_style(colour);
    p.fill_rect(g.m - 1.0, g.m - 1.0, g.w + 2.0, g.h + 2.0);
    p.set_fill_style(bg);
    p.fill_rect(g.m, g.m, g.w, g.h);
    if (f > 0.0) {
        p.set_fill_style(colour);
        p.fill_rect(g.m + 1.0, g.m + g.h - f - 1.0, g.w - 2.0, f);
    }
    if (highlighted && v > 0.0 && v < 100.0) {
        // Truncated, so 99.6 reads 99 and not 100; a bar at 0 or 100 shows no number.
        const auto text = QString::number(static_cast<int>(std::trunc(v)));
        const QPointF at{ g.m + g.w / 2.0, g.m + g.h - g.w / 2.0 };
        // The number is drawn twice, in the bar's colour above the fill and in the background
        // colour on it, so it stays readable where the fill's edge crosses the digits.
        p.set_clip_rect(g.m + clip, g.m, g.w, g.h - f - 1.0);
        p.set_fill_style(colour);
        p.fill_text(text, at);
        p.set_clip_rect(g.m + clip, g.m + g.h - f - 1.0, g.w, f);
        p.set_fill_style(bg);
        p.fill_text(text, at);
    }
    // Without the reset the clip would carry over to the next cell.
    if (clipped || (highlighted && v > 0.0 && v < 100.0))
        p.reset_clipping();
}

// The setters: an equal value changes nothing, a NaN always counts.

void ProbabilityMatrixRow::setModel(Arrangement* v)
{
    // This only stores and signals; the connection made in the constructor does the binding.
    // Writing model_ directly would leave the row on its old sources.
    set_property(model_, v, &ProbabilityMatrixRow::modelChanged);
}
void ProbabilityMatrixRow::setEditor(Editor* v)
{
    set_property(editor_, v, &ProbabilityMatrixRow::editorChanged);
}
void ProbabilityMatrixRow::setSectionId(QString v)
{
    set_property(section_id_, std::move(v), &ProbabilityMatrixRow::sectionIdChanged);
}
void ProbabilityMatrixRow::setOffsetX(double v)
{
    set_property(offset_x_, v, &ProbabilityMatrixRow::offsetXChanged);
}
void ProbabilityMatrixRow::setStartClipX(double v)
{
    set_property(start_clip_x_, v, &ProbabilityMatrixRow::startClipXChanged);
}
void ProbabilityMatrixRow::setFontPath(QUrl v)
{
    set_property(font_path_, std::move(v), &ProbabilityMatrixRow::fontPathChanged);
}
void ProbabilityMatrixRow::setFontPixelSize(double v)
{
    set_property(font_pixel_size_, v, &ProbabilityMatrixRow::fontPixelSizeChanged);
}
void ProbabilityMatrixRow::setGridPixelSize(double v)
{
    set_property(grid_pixel_size_, v, &ProbabilityMatrixRow::gridPixelSizeChanged);
}
void ProbabilityMatrixRow::setBgColor(QColor v)
{
    set_property(bg_color_, v, &ProbabilityMatrixRow::bgColorChanged);
}
void ProbabilityMatrixRow::setFgColor(QColor v)
{
    set_property(fg_color_, v, &ProbabilityMatrixRow::fgColorChanged);
}
void ProbabilityMatrixRow::setHighlightColor(QColor v)
{
    set_property(highlight_color_, v, &ProbabilityMatrixRow::highlightColorChanged);
}
void ProbabilityMatrixRow::setIsHovered(bool v)
{
    set_property(is_hovered_, v, &ProbabilityMatrixRow::isHoveredChanged);
}
void ProbabilityMatrixRow::setHoveredColumnIndex(int v)
{
    set_property(hovered_column_index_, v, &ProbabilityMatrixRow::hoveredColumnIndexChanged);
}
void ProbabilityMatrixRow::setHoveredColumnIndexOverride(int v)
{
    set_property(
      hovered_column_index_override_, v, &ProbabilityMatrixRow::hoveredColumnIndexOverrideChanged);
}

} // namespace zan::qml
