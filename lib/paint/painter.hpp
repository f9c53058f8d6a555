#pragma once

#include "lib/paint/color.hpp"
#include "lib/paint/font.hpp"
#include "lib/paint/image.hpp"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <optional>
#include <variant>
#include <vector>

namespace zan::paint {

// How coordinates snap to the pixel grid: not at all, to pixel centres, or
// to pixel edges (halves away from zero).
enum class pixel_align
{
    none = 0,
    half = 1,
    full = 2,
};

enum class text_align
{
    left,
    center,
    right,
};

// Which line of the text the y of a text position names.
enum class text_baseline
{
    top,
    middle,
    bottom,
    alphabetic,
};

// What fills or strokes: a colour or a repeating image.
using style = std::variant<color, image_pattern>;

// The painter's coordinate transform: scale, then translate. The painter
// offers no rotation, so rectangles stay rectangles.
struct affine
{
    double sx = 1.0;
    double sy = 1.0;
    double tx = 0.0;
    double ty = 0.0;

    QPointF map(QPointF p) const { return { p.x() * sx + tx, p.y() * sy + ty }; }
    QRectF map(const QRectF& r) const
    {
        return QRectF{ map(r.topLeft()), map(r.bottomRight()) }.normalized();
    }
    // What a length becomes, for line widths.
    double average_scale() const;
    QTransform to_qtransform() const { return QTransform{ sx, 0.0, 0.0, sy, tx, ty }; }

    friend bool operator==(const affine&, const affine&) = default;
};

// Everything save() keeps and restore() brings back.
struct paint_state
{
    style fill = color{};
    style stroke = color{};
    // The transform in force when the style was set: a pattern stays where it
    // was placed.
    affine fill_transform;
    affine stroke_transform;
    double line_width = 1.0;
    double antialias = 1.0;
    double global_alpha = 1.0;
    affine transform;
    // In device coordinates.
    std::optional<QRectF> clip;
    paint::font font;
    paint::text_align text_align = paint::text_align::left;
    paint::text_baseline text_baseline = paint::text_baseline::alphabetic;
    paint::pixel_align pixel_align = paint::pixel_align::none;
    paint::pixel_align pixel_align_text = paint::pixel_align::none;
};

// A vector painter for the painted views. Paths, rectangles, text and images
// are drawn with the current styles, line width, opacity, transform and clip.
// A path point passes the transform when it is added; the line width, when
// the path is stroked.
//
// This class keeps the state and checks the values; a subclass draws (over
// QPainter) or records (for tests), so both see the same geometry and the
// same text metrics. Coordinates, sizes and factors that are not finite make
// their call do nothing; alpha and antialiasing are clamped into [0, 1].
// Pixel alignment applies to the coordinates the caller gives.
class painter
{
  public:
    virtual ~painter() = default;

    void begin_path();
    void move_to(double x, double y);
    void move_to(QPointF p) { move_to(p.x(), p.y()); }
    void line_to(double x, double y);
    void line_to(QPointF p) { line_to(p.x(), p.y()); }
    // A cubic curve from the current point through two control points.
    void bezier_to(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void close_path();
    // Adds a closed circle to the path.
    void circle(double cx, double cy, double radius);
    void fill();
    void stroke();

    // These leave the current path alone.
    void fill_rect(double x, double y, double width, double height);
    void fill_rect(const QRectF& r) { fill_rect(r.x(), r.y(), r.width(), r.height()); }
    void stroke_rect(double x, double y, double width, double height);
    void stroke_rect(const QRectF& r) { stroke_rect(r.x(), r.y(), r.width(), r.height()); }

    // Text on one line in the fill style, placed at (x, y) by the text
    // alignment and baseline.
    void fill_text(const QString& text, double x, double y);
    void fill_text(const QString& text, QPointF p) { fill_text(text, p.x(), p.y()); }
    // Where fill_text would put the text, in the current coordinates: its
    // advance wide and the font's line high. Empty for a position that is
    // not finite.
    QRectF text_bounding_box(const QString& text, double x, double y) const;

    void draw_image(const image& img, const QRectF& target);

    void set_fill_style(const color& c);
    void set_fill_style(const image_pattern& p);
    void set_stroke_style(const color& c);
    void set_stroke_style(const image_pattern& p);
    // Negative counts as 0, which strokes nothing.
    void set_line_width(double width);
    // 0 turns antialiasing off.
    void set_antialias(double amount);
    void set_global_alpha(double alpha);
    void set_font(const font& f);
    void set_text_align(text_align a);
    void set_text_baseline(text_baseline b);
    void set_pixel_align(pixel_align a);
    void set_pixel_align_text(pixel_align a);

    // Saves beyond a depth of 64 are ignored, and so are their restores.
    void save();
    void restore();
    // Back to the first state, dropping the saved ones; the path stays.
    void reset();

    void translate(double dx, double dy);
    void scale(double factor) { scale(factor, factor); }
    void scale(double sx, double sy);
    void reset_transform();

    // Replaces the clip with the rectangle in the current coordinates; a
    // negative size clips everything away.
    void set_clip_rect(double x, double y, double width, double height);
    void set_clip_rect(const QRectF& r) { set_clip_rect(r.x(), r.y(), r.width(), r.height()); }
    void reset_clipping();

    const paint_state& state() const { return state_; }

  protected:
    // Where a text goes: the pen origin on the baseline and its box, both in
    // the coordinates of the call, and its glyphs.
    struct placed_text
    {
        QPointF origin;
        QRectF box;
        text_layout layout;
    };

    // Points, rectangles and radii in device coordinates, already aligned and
    // checked.
    virtual void on_begin_path() = 0;
    virtual void on_move_to(QPointF p) = 0;
    virtual void on_line_to(QPointF p) = 0;
    virtual void on_bezier_to(QPointF c1, QPointF c2, QPointF p) = 0;
    virtual void on_close_path() = 0;
    virtual void on_circle(QPointF centre, double rx, double ry) = 0;
    virtual void on_fill() = 0;
    virtual void on_stroke() = 0;
    virtual void on_fill_rect(const QRectF& r) = 0;
    virtual void on_stroke_rect(const QRectF& r) = 0;
    virtual void on_fill_text(const QString& text, const placed_text& placed) = 0;
    // The target in the coordinates of the call.
    virtual void on_draw_image(const image& img, const QRectF& target) = 0;

  private:
    double align_(double v) const;
    QPointF align_point_(double x, double y) const;
    QRectF align_rect_(double x, double y, double width, double height) const;
    placed_text place_text_(const QString& text, double x, double y) const;

    paint_state state_;
    std::vector<paint_state> saved_;
    int ignored_saves_ = 0;
};

} // namespace zan::paint
