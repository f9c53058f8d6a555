#pragma once

#include "lib/paint/painter.hpp"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

namespace zan::paint {

enum class operation
{
    begin_path,
    move_to,
    line_to,
    bezier_to,
    close_path,
    circle,
    fill,
    stroke,
    fill_rect,
    stroke_rect,
    fill_text,
    draw_image,
};

// One call as the painter received it, in device coordinates (after the
// transform and the pixel alignment), with the state it was made in.
struct recorded_call
{
    paint::operation operation;
    // move_to and line_to: the point; bezier_to: both control points and the
    // end; circle: the centre; fill_text: the pen origin on the baseline;
    // fill and stroke: every point of the path so far, in order.
    std::vector<QPointF> points;
    // fill_rect, stroke_rect, draw_image: the rectangle; circle: its bounds;
    // fill_text: the text's bounding box.
    QRectF rect;
    // fill_text: the text; draw_image: the image's key.
    QString text;
    paint_state state;
};

// Records every drawing call instead of drawing, so that tests check what a
// view paints (positions, colours, texts, clips) rather than pixels. Text is
// measured with the same metrics as the drawing painter.
class recording_painter final : public painter
{
  public:
    const std::vector<recorded_call>& calls() const { return calls_; }
    // The calls of one operation, in order.
    std::vector<recorded_call> calls_of(operation op) const;
    void clear() { calls_.clear(); }

  protected:
    void on_begin_path() override;
    void on_move_to(QPointF p) override;
    void on_line_to(QPointF p) override;
    void on_bezier_to(QPointF c1, QPointF c2, QPointF p) override;
    void on_close_path() override;
    void on_circle(QPointF centre, double rx, double ry) override;
    void on_fill() override;
    void on_stroke() override;
    void on_fill_rect(const QRectF& r) override;
    void on_stroke_rect(const QRectF& r) override;
    void on_fill_text(const QString& text, const placed_text& placed) override;
    void on_draw_image(const image& img, const QRectF& target) override;

  private:
    void record_(operation op,
                 std::vector<QPointF> points = {},
                 QRectF rect = {},
                 QString text = {});

    std::vector<recorded_call> calls_;
    std::vector<QPointF> path_;
};

} // namespace zan::paint
