#include "lib/paint/qpainter_painter.hpp"

#include <QGlyphRun>

#include <cmath>

namespace zan::paint {

qpainter_painter::qpainter_painter(QPainter& target)
  : p_(target)
  , base_(target.worldTransform())
{
    p_.save();
    p_.setClipping(false);
    path_.setFillRule(Qt::WindingFill);
}

qpainter_painter::~qpainter_painter()
{
    p_.restore();
}

void qpainter_painter::prepare_()
{
    const paint_state& s = state();
    const bool smooth = s.antialias > 0.0;
    p_.setRenderHint(QPainter::Antialiasing, smooth);
    p_.setRenderHint(QPainter::TextAntialiasing, smooth);
    p_.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p_.setOpacity(s.global_alpha);
    if (s.clip != applied_clip_) {
        p_.setWorldTransform(base_);
        if (s.clip)
            p_.setClipRect(*s.clip, Qt::ReplaceClip);
        else
            p_.setClipping(false);
        applied_clip_ = s.clip;
    }
}

// A pattern is laid out in its own coordinates, then placed by the transform
// that was in force when it became the style.
QBrush qpainter_painter::brush_(const style& s, const affine& placed_in) const
{
    if (const color* c = std::get_if<color>(&s))
        return QBrush{ c->to_qcolor() };
    const auto& pattern = std::get<image_pattern>(s);
    if (pattern.is_null())
        return QBrush{};
    QBrush brush{ pattern.texture() };
    QTransform layout = QTransform::fromScale(pattern.width() / pattern.texture().width(),
                                              pattern.height() / pattern.texture().height());
    layout *= QTransform{}.rotateRadians(pattern.angle());
    layout *= QTransform::fromTranslate(pattern.x(), pattern.y());
    brush.setTransform(layout * placed_in.to_qtransform());
    return brush;
}

std::optional<QPen> qpainter_painter::pen_() const
{
    const paint_state& s = state();
    const double width = s.line_width * s.transform.average_scale();
    // A zero-width QPen would draw a one-pixel line.
    if (!(width > 0.0) || !std::isfinite(width))
        return std::nullopt;
    return QPen{
        brush_(s.stroke, s.stroke_transform), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin
    };
}

void qpainter_painter::on_begin_path()
{
    path_.clear();
    path_.setFillRule(Qt::WindingFill);
}

void qpainter_painter::on_move_to(QPointF p)
{
    path_.moveTo(p);
}

void qpainter_painter::on_line_to(QPointF p)
{
    path_.lineTo(p);
}

void qpainter_painter::on_bezier_to(QPointF c1, QPointF c2, QPointF p)
{
    path_.cubicTo(c1, c2, p);
}

void qpainter_painter::on_close_path()
{
    path_.closeSubpath();
}

void qpainter_painter::on_circle(QPointF centre, double rx, double ry)
{
    path_.addEllipse(centre, rx, ry);
}

void qpainter_painter::on_fill()
{
    if (path_.isEmpty())
        return;
    prepare_();
    p_.setWorldTransform(base_);
    p_.fillPath(path_, brush_(state().fill, state().fill_transform));
}

void qpainter_painter::on_stroke()
{
    const auto pen = pen_();
    if (path_.isEmpty() || !pen)
        return;
    prepare_();
    p_.setWorldTransform(base_);
    p_.strokePath(path_, *pen);
}

void qpainter_painter::on_fill_rect(const QRectF& r)
{
    prepare_();
    p_.setWorldTransform(base_);
    p_.fillRect(r, brush_(state().fill, state().fill_transform));
}

void qpainter_painter::on_stroke_rect(const QRectF& r)
{
    const auto pen = pen_();
    if (!pen)
        return;
    prepare_();
    p_.setWorldTransform(base_);
    QPainterPath outline;
    outline.addRect(r);
    p_.strokePath(outline, *pen);
}

void qpainter_painter::on_fill_text(const QString&, const placed_text& placed)
{
    const paint_state& s = state();
    const QRawFont raw = s.font.raw_font();
    if (!raw.isValid() || placed.layout.glyphs.isEmpty())
        return;
    // Glyphs are drawn in the coordinates of the call, so the brush is taken
    // back from where it was placed into them.
    bool invertible = false;
    const QTransform to_call = s.transform.to_qtransform().inverted(&invertible);
    if (!invertible)
        return;
    QBrush brush = brush_(s.fill, s.fill_transform);
    brush.setTransform(brush.transform() * to_call);
    prepare_();
    p_.setWorldTransform(s.transform.to_qtransform() * base_);
    p_.setPen(QPen{ brush, 1.0 });
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(placed.layout.glyphs);
    run.setPositions(placed.layout.positions);
    p_.drawGlyphRun(placed.origin, run);
}

void qpainter_painter::on_draw_image(const image& img, const QRectF& target)
{
    if (img.is_null())
        return;
    prepare_();
    p_.setWorldTransform(state().transform.to_qtransform() * base_);
    p_.drawImage(target, img.pixels());
}

} // namespace zan::paint
