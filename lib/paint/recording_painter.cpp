/*
 * Turns each drawing hook into one entry appended to a list, with the painter state copied in at
 * that moment. Path hooks also collect their points in a running list, which fill and stroke copy
 * into their own entries. Starting a new path empties that list, while clearing the recorded calls
 * leaves it alone.
 */
#include "lib/paint/recording_painter.hpp"

#include <utility>

namespace zan::paint {

// Returns copies, so the result stays valid after clear() or further recording.
std::vector<recorded_call> recording_painter::calls_of(operation op) const
{
    std::vector<recorded_call> out;
    for (const recorded_call& c : calls_)
        if (c.operation == op)
            out.push_back(c);
    return out;
}

void recording_painter::record_(operation op,
                                std::vector<QPointF> points,
                                QRectF rect,
                                QString text)
{
    calls_.push_back(recorded_call{ op, std::move(points), rect, std::move(text), state() });
}

void recording_painter::on_begin_path()
{
    path_.clear();
    record_(operation::begin_path);
}

void recording_painter::on_move_to(QPointF p)
{
    path_.push_back(p);
    record_(operation::move_to, { p });
}

void recording_painter::on_line_to(QPointF p)
{
    path_.push_back(p);
    record_(operation::line_to, { p });
}

void recording_painter::on_bezier_to(QPointF c1, QPointF c2, QPointF p)
{
    path_.insert(path_.end(), { c1, c2, p });
    record_(operation::bezier_to, { c1, c2, p });
}

void recording_painter::on_close_path()
{
    // Adds no point, so a closed path and an open one give fill the same points; only this entry
    // tells them apart.
    record_(operation::close_path);
}

void recording_painter::on_circle(QPointF centre, double rx, double ry)
{
    // Only the centre joins the path; the radii survive in the bounds. Centre (10, 20) with rx 3
    // and ry 4 gives x 7, y 16, width 6, height 8.
    path_.push_back(centre);
    record_(operation::circle,
            { centre },
            QRectF{ centre.x() - rx, centre.y() - ry, 2.0 * rx, 2.0 * ry });
}

void recording_painter::on_fill()
{
    // Passes a copy and keeps the path, so a stroke that follows records the same points.
    record_(operation::fill, path_);
}

void recording_painter::on_stroke()
{
    record_(operation::stroke, path_);
}

void recording_painter::on_fill_rect(const QRectF& r)
{
    record_(operation::fill_rect, {}, r);
}

void recording_painter::on_stroke_rect(const QRectF& r)
{
    record_(operation::stroke_rect, {}, r);
}

void recording_painter::on_fill_text(const QString& text, const placed_text& placed)
{
    // Placement is still in local coordinates here, so origin and box are both mapped before
    // recording.
    const affine& t = state().transform;
    record_(operation::fill_text, { t.map(placed.origin) }, t.map(placed.box), text);
}

void recording_painter::on_draw_image(const image& img, const QRectF& target)
{
    record_(operation::draw_image, {}, state().transform.map(target), img.key());
}

} // namespace zan::paint
