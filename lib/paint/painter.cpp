#include "lib/paint/painter.hpp"

#include <algorithm>
#include <cmath>

namespace zan::paint {
namespace {

constexpr std::size_t max_saved_states = 64;

bool finite_all(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool finite_point(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

bool finite_rect(const QRectF& r)
{
    return finite_all({ r.x(), r.y(), r.width(), r.height() });
}

double snapped(double v, pixel_align a)
{
    switch (a) {
        case pixel_align::half:
            return std::floor(v) + 0.5;
        case pixel_align::full:
            return std::round(v);
        case pixel_align::none:
            break;
    }
    return v;
}

double unit_or_zero(double v)
{
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

} // namespace

double affine::average_scale() const
{
    return (std::abs(sx) + std::abs(sy)) * 0.5;
}

double painter::align_(double v) const
{
    return snapped(v, state_.pixel_align);
}

QPointF painter::align_point_(double x, double y) const
{
    return state_.transform.map(QPointF{ align_(x), align_(y) });
}

QRectF painter::align_rect_(double x, double y, double width, double height) const
{
    return state_.transform.map(
      QRectF{ QPointF{ align_(x), align_(y) }, QPointF{ align_(x + width), align_(y + height) } });
}

void painter::begin_path()
{
    on_begin_path();
}

// Checking the device coordinates also catches finite values that the
// transform takes out of range.
void painter::move_to(double x, double y)
{
    const QPointF p = align_point_(x, y);
    if (finite_point(p))
        on_move_to(p);
}

void painter::line_to(double x, double y)
{
    const QPointF p = align_point_(x, y);
    if (finite_point(p))
        on_line_to(p);
}

void painter::bezier_to(double c1x, double c1y, double c2x, double c2y, double x, double y)
{
    const QPointF c1 = align_point_(c1x, c1y);
    const QPointF c2 = align_point_(c2x, c2y);
    const QPointF p = align_point_(x, y);
    if (finite_point(c1) && finite_point(c2) && finite_point(p))
        on_bezier_to(c1, c2, p);
}

void painter::close_path()
{
    on_close_path();
}

void painter::circle(double cx, double cy, double radius)
{
    const affine& t = state_.transform;
    const QPointF centre = align_point_(cx, cy);
    const double rx = radius * std::abs(t.sx);
    const double ry = radius * std::abs(t.sy);
    if (finite_point(centre) && finite_all({ rx, ry }) && radius >= 0.0)
        on_circle(centre, rx, ry);
}

void painter::fill()
{
    on_fill();
}

void painter::stroke()
{
    on_stroke();
}

void painter::fill_rect(double x, double y, double width, double height)
{
    const QRectF r = align_rect_(x, y, width, height);
    if (finite_rect(r))
        on_fill_rect(r);
}

void painter::stroke_rect(double x, double y, double width, double height)
{
    const QRectF r = align_rect_(x, y, width, height);
    if (finite_rect(r))
        on_stroke_rect(r);
}

painter::placed_text painter::place_text_(const QString& text, double x, double y) const
{
    placed_text placed;
    placed.layout = state_.font.layout(text);
    const double width = placed.layout.width;
    const double ascent = state_.font.ascent();
    const double descent = state_.font.descent();
    double left = x;
    if (state_.text_align == text_align::center)
        left -= width * 0.5;
    else if (state_.text_align == text_align::right)
        left -= width;
    double baseline = y;
    switch (state_.text_baseline) {
        case text_baseline::top:
            baseline += ascent;
            break;
        case text_baseline::middle:
            baseline += (ascent - descent) * 0.5;
            break;
        case text_baseline::bottom:
            baseline -= descent;
            break;
        case text_baseline::alphabetic:
            break;
    }
    const pixel_align a = state_.pixel_align_text;
    placed.origin = QPointF{ snapped(left, a), snapped(baseline, a) };
    placed.box = QRectF{ placed.origin.x(), placed.origin.y() - ascent, width, ascent + descent };
    return placed;
}

void painter::fill_text(const QString& text, double x, double y)
{
    if (!finite_all({ x, y }))
        return;
    placed_text placed = place_text_(text, x, y);
    if (finite_rect(state_.transform.map(placed.box)))
        on_fill_text(text, placed);
}

QRectF painter::text_bounding_box(const QString& text, double x, double y) const
{
    if (!finite_all({ x, y }))
        return QRectF{};
    return place_text_(text, x, y).box;
}

void painter::draw_image(const image& img, const QRectF& target)
{
    const QRectF aligned{ QPointF{ align_(target.left()), align_(target.top()) },
                          QPointF{ align_(target.right()), align_(target.bottom()) } };
    if (finite_rect(state_.transform.map(aligned)))
        on_draw_image(img, aligned);
}

void painter::set_fill_style(const color& c)
{
    state_.fill = c;
    state_.fill_transform = state_.transform;
}

void painter::set_fill_style(const image_pattern& p)
{
    state_.fill = p;
    state_.fill_transform = state_.transform;
}

void painter::set_stroke_style(const color& c)
{
    state_.stroke = c;
    state_.stroke_transform = state_.transform;
}

void painter::set_stroke_style(const image_pattern& p)
{
    state_.stroke = p;
    state_.stroke_transform = state_.transform;
}

void painter::set_line_width(double width)
{
    if (std::isfinite(width))
        state_.line_width = std::max(width, 0.0);
}

void painter::set_antialias(double amount)
{
    state_.antialias = unit_or_zero(amount);
}

void painter::set_global_alpha(double alpha)
{
    state_.global_alpha = unit_or_zero(alpha);
}

void painter::set_font(const font& f)
{
    state_.font = f;
}

void painter::set_text_align(text_align a)
{
    state_.text_align = a;
}

void painter::set_text_baseline(text_baseline b)
{
    state_.text_baseline = b;
}

void painter::set_pixel_align(pixel_align a)
{
    state_.pixel_align = a;
}

void painter::set_pixel_align_text(pixel_align a)
{
    state_.pixel_align_text = a;
}

void painter::save()
{
    if (saved_.size() >= max_saved_states) {
        ++ignored_saves_;
        return;
    }
    saved_.push_back(state_);
}

void painter::restore()
{
    if (ignored_saves_ > 0) {
        --ignored_saves_;
        return;
    }
    if (saved_.empty())
        return;
    state_ = std::move(saved_.back());
    saved_.pop_back();
}

void painter::reset()
{
    state_ = paint_state{};
    saved_.clear();
    ignored_saves_ = 0;
}

void painter::translate(double dx, double dy)
{
    const double tx = state_.transform.tx + state_.transform.sx * dx;
    const double ty = state_.transform.ty + state_.transform.sy * dy;
    if (!finite_all({ tx, ty }))
        return;
    state_.transform.tx = tx;
    state_.transform.ty = ty;
}

void painter::scale(double sx, double sy)
{
    const double x = state_.transform.sx * sx;
    const double y = state_.transform.sy * sy;
    if (!finite_all({ x, y }))
        return;
    state_.transform.sx = x;
    state_.transform.sy = y;
}

void painter::reset_transform()
{
    state_.transform = affine{};
}

void painter::set_clip_rect(double x, double y, double width, double height)
{
    const QRectF clip =
      state_.transform.map(QRectF{ x, y, std::max(width, 0.0), std::max(height, 0.0) });
    if (finite_rect(clip))
        state_.clip = clip;
}

void painter::reset_clipping()
{
    state_.clip.reset();
}

} // namespace zan::paint
