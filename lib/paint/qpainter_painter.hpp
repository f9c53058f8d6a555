#pragma once

#include "lib/paint/painter.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <optional>

namespace zan::paint {

// Draws with a QPainter: a painted item's, or one open on a QImage. The
// painter's transform at construction stays underneath ours; its clip is
// ours to set. Its state is saved at construction and restored at
// destruction.
class qpainter_painter final : public painter
{
  public:
    explicit qpainter_painter(QPainter& target);
    ~qpainter_painter() override;

    qpainter_painter(const qpainter_painter&) = delete;
    qpainter_painter& operator=(const qpainter_painter&) = delete;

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
    // Brings opacity, antialiasing and clip up to the current state.
    void prepare_();
    QBrush brush_(const style& s, const affine& placed_in) const;
    std::optional<QPen> pen_() const;

    QPainter& p_;
    QTransform base_;
    QPainterPath path_;
    std::optional<QRectF> applied_clip_;
};

} // namespace zan::paint
