/*
 * Draws through qpainter_painter onto small images and reads the pixels back. The helper painted
 * sets up a transparent image, a QPainter and the painter under test, runs the drawing given to it
 * and returns the image; the row, column and ink helpers then reduce that image to something easy
 * to compare. Tests that need exact pixels turn antialiasing off, while the others allow a few
 * levels of difference. One test drives its own QPainter instead, because it checks the state that
 * QPainter is left in.
 */
#include "lib/paint/qpainter_painter.hpp"

#include "tests/lib/paint/dejavu.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <vector>

namespace zan::paint {
namespace {

// Fully opaque, so the alpha of a painted pixel reads directly as coverage times the opacity in
// force.
const color red = color::from_rgba(255, 0, 0);

// Paints on a transparent image of the size and returns it.
QImage painted(int width,
               int height,
               const std::function<void(painter&)>& draw,
               const QTransform& underneath = {})
{
    QImage target{ width, height, QImage::Format_ARGB32_Premultiplied };
    // A new QImage holds uninitialised memory, so without this the untouched pixels would have
    // random alpha.
    target.fill(Qt::transparent);
    QPainter qp{ &target };
    // Set before the painter is made, so it plays the part of a transform the caller already had
    // on the QPainter.
    qp.setWorldTransform(underneath);
    {
        // The inner scope ends the painter while the QPainter it draws with is still alive.
        qpainter_painter p{ qp };
        draw(p);
    }
    return target;
}

std::vector<int> alpha_row(const QImage& img, int y)
{
    std::vector<int> row;
    for (int x = 0; x < img.width(); ++x)
        row.push_back(qAlpha(img.pixel(x, y)));
    return row;
}

std::vector<int> alpha_column(const QImage& img, int x)
{
    std::vector<int> column;
    for (int y = 0; y < img.height(); ++y)
        column.push_back(qAlpha(img.pixel(x, y)));
    return column;
}

// Antialiased coverage may differ from the exact fraction by a few levels.
void expect_near_row(const std::vector<int>& got, const std::vector<int>& want)
{
    // The assertion leaves this helper when the sizes differ, which keeps want[i] below within its
    // bounds. It does not end the calling test, which goes on to its next check.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_LE(std::abs(got[i] - want[i]), 3) << "pixel " << i << ": " << got[i];
}

struct rect_case
{
    const char* name;
    pixel_align align;
    double antialias;
    // Alpha of the pixels of one row and one column across the rectangle.
    std::vector<int> row;
    // The row is read at y = 3 and the column at x = 2.
    std::vector<int> column;

    friend void PrintTo(const rect_case& c, std::ostream* os) { *os << c.name; }
};

class filled_rect : public ::testing::TestWithParam<rect_case>
{};

// The rectangle (1.2, 1.7) to (4.2, 4.3) on an 8 × 8 image.
TEST_P(filled_rect, covers_the_pixels_its_alignment_gives)
{
    const rect_case& c = GetParam();
    const QImage img = painted(8, 8, [&](painter& p) {
        p.set_pixel_align(c.align);
        p.set_antialias(c.antialias);
        p.set_fill_style(red);
        // The last two arguments are a width and a height, so the far corner is (1.2 + 3, 1.7 +
        // 2.6) = (4.2, 4.3).
        p.fill_rect(1.2, 1.7, 3, 2.6);
    });
    // Row 3 lies wholly between the top and bottom edges and column 2 wholly between the left and
    // right ones. The row therefore shows horizontal coverage alone and the column vertical
    // coverage alone.
    expect_near_row(alpha_row(img, 3), c.row);
    expect_near_row(alpha_column(img, 2), c.column);
    EXPECT_EQ(img.pixel(2, 3), qRgba(255, 0, 0, 255));
}

// Unaligned, pixel 1 of the row is covered from 1.2 to 2, and 0.8 × 255 = 204; pixel 4 is covered
// from 4 to 4.2, which gives 51. Half alignment moves the corners to (1.5, 1.5) and (4.5, 4.5),
// full alignment to (1, 2) and (4, 4). Without antialiasing a pixel is filled when its centre is
// inside: 1.5 lies right of 1.2, so column 1 is in, but above 1.7, so row 1 is out.
INSTANTIATE_TEST_SUITE_P(
  paint,
  filled_rect,
  ::testing::Values(rect_case{ "unaligned",
                               pixel_align::none,
                               1.0,
                               { 0, 204, 255, 255, 51, 0, 0, 0 },
                               { 0, 77, 255, 255, 77, 0, 0, 0 } },
                    // Both corners on pixel centres: the edge pixels half covered.
                    rect_case{ "half",
                               pixel_align::half,
                               1.0,
                               { 0, 128, 255, 255, 128, 0, 0, 0 },
                               { 0, 128, 255, 255, 128, 0, 0, 0 } },
                    rect_case{ "full",
                               pixel_align::full,
                               1.0,
                               { 0, 255, 255, 255, 0, 0, 0, 0 },
                               { 0, 0, 255, 255, 0, 0, 0, 0 } },
                    rect_case{ "aliased",
                               pixel_align::none,
                               0.0,
                               { 0, 255, 255, 255, 0, 0, 0, 0 },
                               { 0, 0, 255, 255, 0, 0, 0, 0 } }),
  [](const auto& info) { return std::string{ info.param.name }; });

TEST(qpainter_painter, a_path_is_clipped_and_restore_lifts_the_clip)
{
    const QImage img = painted(10, 10, [](painter& p) {
        p.set_fill_style(red);
        p.set_antialias(0);
        p.save();
        p.translate(2, 2);
        // Given in the translated coordinates, so on the device the clip runs from (2, 2) to (6,
        // 6).
        p.set_clip_rect(0, 0, 4, 4);
        p.begin_path();
        // Centred at device (4, 4) with radius 20, the circle covers the whole image, so the clip
        // alone bounds the red.
        p.circle(2, 2, 20);
        p.fill();
        // Takes back the translation as well as the clip; the blue strip at x = 8 lies outside the
        // clip and would otherwise vanish.
        p.restore();
        p.set_fill_style(color::from_rgba(0, 0, 255));
        // Starts afresh, or the second fill would paint the circle blue too.
        p.begin_path();
        p.move_to(8, 0);
        p.line_to(10, 0);
        p.line_to(10, 10);
        p.line_to(8, 10);
        p.close_path();
        p.fill();
    });
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool clipped_in = x >= 2 && x < 6 && y >= 2 && y < 6;
            const QRgb want = clipped_in ? qRgba(255, 0, 0, 255)
                              : x >= 8   ? qRgba(0, 0, 255, 255)
                                         : qRgba(0, 0, 0, 0);
            EXPECT_EQ(img.pixel(x, y), want) << x << "," << y;
        }
    }
}

TEST(qpainter_painter, stroke_width_and_global_alpha_follow_the_state)
{
    const QImage img = painted(8, 8, [](painter& p) {
        p.set_stroke_style(red);
        p.set_global_alpha(0.5);
        // Twice the line width on the device; the line at device y = 5.
        p.scale(2);
        p.set_line_width(1);
        p.begin_path();
        p.move_to(0, 2.5);
        p.line_to(4, 2.5);
        p.stroke();
    });
    // The stroke is 1 × 2 = 2 pixels wide around y = 5 and so covers rows 4 and 5 fully; their
    // alpha is 0.5 × 255, about 128. Column 3 is far from the ends of the line.
    expect_near_row(alpha_column(img, 3), { 0, 0, 0, 0, 128, 128, 0, 0 });
}

// The 4 × 4 tile of the lanes: opaque top-left and bottom-right quadrants.
image dots_tile()
{
    QImage tile{ 4, 4, QImage::Format_ARGB32 };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            tile.setPixel(x, y, (x < 2) == (y < 2) ? qRgba(255, 255, 255, 255) : 0);
    // Repeating on both axes lets the 4-pixel tile cover rectangles 8 pixels wide.
    return image{ tile, "dots", image_repeat_x | image_repeat_y };
}

TEST(qpainter_painter, a_pattern_repeats_from_where_it_was_placed)
{
    const image tile = dots_tile();
    const QImage img = painted(8, 8, [&](painter& p) {
        p.translate(1, 0);
        // The pattern takes its place from the transform in force now: 1 + 1 puts its origin at
        // device x = 2. The translation must come before this call and the reset after it, or the
        // test would not show that the place is kept.
        p.set_fill_style(image_pattern{ tile, 1, 0, 4, 4 });
        p.reset_transform();
        // Drawn at the identity, still laid out two pixels to the right.
        p.set_antialias(0);
        p.fill_rect(0, 0, 8, 4);
        p.set_fill_style(image_pattern{ tile, 0, 0, 8, 8, 0, 0.5 });
        p.fill_rect(0, 4, 8, 4);
    });
    for (int x = 0; x < 8; ++x) {
        // Counts from the pattern's origin at x = 2; adding 2 instead of subtracting it gives the
        // same remainder by 4 and keeps the operand from going negative. Pixel 0 gives 2, the
        // right half, and pixel 2 gives 0, the left half.
        const bool left_quadrant = ((x + 2) % 4) < 2;
        EXPECT_EQ(qAlpha(img.pixel(x, 0)), left_quadrant ? 255 : 0) << x;
        EXPECT_EQ(qAlpha(img.pixel(x, 2)), left_quadrant ? 0 : 255) << x;
    }
    // Scaled to 8 × 8 at half opacity: the rows 4 to 7 are the bottom half of
    // the tile, opaque on the right.
    for (int x = 0; x < 8; ++x)
        EXPECT_NEAR(qAlpha(img.pixel(x, 5)), x < 4 ? 0 : 128, 1) << x;
}

TEST(qpainter_painter, a_cubic_curve_bounds_the_fill)
{
    const QImage img = painted(8, 8, [](painter& p) {
        p.set_fill_style(red);
        p.set_antialias(0);
        p.begin_path();
        p.move_to(0, 0);
        p.line_to(8, 0);
        // Its control points on the diagonal: the curve is the diagonal.
        p.bezier_to(8, 8, 0, 0, 8, 8);
        // Adds the straight edge from (8, 8) back to (0, 0), which keeps the lower left of the
        // image out of the fill.
        p.close_path();
        p.fill();
    });
    EXPECT_EQ(img.pixel(6, 2), qRgba(255, 0, 0, 255));
    EXPECT_EQ(img.pixel(2, 6), qRgba(0, 0, 0, 0));
}

TEST(qpainter_painter, stroke_rect_outlines_and_a_zero_line_width_strokes_nothing)
{
    const QImage img = painted(8, 8, [](painter& p) {
        p.set_stroke_style(red);
        p.set_antialias(0);
        p.set_pixel_align(pixel_align::half);
        // The corners (1, 1) and (5, 5) move to (1.5, 1.5) and (5.5, 5.5), so a line one pixel
        // wide fills pixels 1 and 5 exactly.
        p.stroke_rect(1, 1, 4, 4);
        // A QPen of width 0 draws a hairline one pixel wide, so the painter itself has to skip the
        // stroke. The calls that follow would mark rows 0 and 6.
        p.set_line_width(0);
        p.stroke_rect(0, 0, 7, 7);
        p.begin_path();
        p.move_to(0, 6);
        p.line_to(8, 6);
        p.stroke();
    });
    std::vector<int> want_row1{ 0, 255, 255, 255, 255, 255, 0, 0 };
    std::vector<int> want_row3{ 0, 255, 0, 0, 0, 255, 0, 0 };
    EXPECT_EQ(alpha_row(img, 1), want_row1);
    EXPECT_EQ(alpha_row(img, 3), want_row3);
    EXPECT_EQ(alpha_row(img, 0), std::vector<int>(8, 0));
    EXPECT_EQ(alpha_row(img, 6), std::vector<int>(8, 0));
}

// Text and images draw through the painter's transform, paths and rectangles
// in device coordinates: each must set what it needs.
TEST(qpainter_painter, shapes_after_text_and_images_keep_their_place)
{
    QImage pixels{ 1, 1, QImage::Format_ARGB32 };
    pixels.fill(qRgba(0, 255, 0, 255));
    const QImage img = painted(8, 8, [&](painter& p) {
        p.set_fill_style(red);
        p.set_antialias(0);
        p.translate(2, 0);
        p.draw_image(image{ pixels, "green" }, QRectF{ 0, 0, 1, 1 });
        p.fill_rect(0, 2, 1, 1);
        p.set_font(font{ test::dejavu_sans, 4 });
        // Lands far outside the image: it is drawn for its effect on the QPainter's state, not to
        // be seen.
        p.fill_text("-", 20, 20);
        p.begin_path();
        p.move_to(0, 4);
        p.line_to(1, 4);
        p.line_to(1, 5);
        p.line_to(0, 5);
        // The path is left open here; a fill closes it with a straight edge.
        p.fill();
        p.fill_text("-", 20, 20);
        p.set_stroke_style(red);
        p.begin_path();
        p.move_to(0, 6.5);
        p.line_to(1, 6.5);
        p.stroke();
    });
    EXPECT_EQ(img.pixel(2, 0), qRgba(0, 255, 0, 255));
    EXPECT_EQ(alpha_column(img, 2), (std::vector<int>{ 255, 0, 255, 0, 255, 0, 255, 0 }));
    // A translation applied twice would put the shapes at 2 + 2 = 4, so column 4 must stay empty.
    EXPECT_EQ(alpha_column(img, 4), std::vector<int>(8, 0));
}

TEST(qpainter_painter, the_qpainter_gets_its_own_state_back)
{
    QImage target{ 8, 8, QImage::Format_ARGB32_Premultiplied };
    QPainter qp{ &target };
    qp.translate(3, 1);
    qp.setOpacity(0.7);
    // The caller's state: a transform, an opacity and a clip, each of which the painter changes
    // below.
    qp.setClipRect(0, 0, 4, 4);
    {
        qpainter_painter p{ qp };
        p.set_global_alpha(0.2);
        p.set_clip_rect(1, 1, 1, 1);
        p.translate(5, 5);
        p.fill_rect(0, 0, 1, 1);
        p.fill_text("x", 0, 0);
    }
    EXPECT_EQ(qp.worldTransform(), QTransform::fromTranslate(3, 1));
    EXPECT_EQ(qp.opacity(), 0.7);
    EXPECT_TRUE(qp.hasClipping());
    // clipBoundingRect answers in logical coordinates, so the rectangle reads as it was set only
    // if the translation is back as well.
    EXPECT_EQ(qp.clipBoundingRect(), QRectF(0, 0, 4, 4));
}

TEST(qpainter_painter, a_pattern_strokes_too)
{
    const QImage img = painted(8, 8, [](painter& p) {
        p.set_antialias(0);
        p.set_stroke_style(image_pattern{ dots_tile(), 0, 0, 4, 4 });
        p.set_line_width(1);
        p.begin_path();
        p.move_to(0, 0.5);
        p.line_to(8, 0.5);
        p.stroke();
    });
    // The line is one pixel wide around y = 0.5 and fills row 0 alone, which shows the top row of
    // the tile twice.
    expect_near_row(alpha_row(img, 0), { 255, 255, 0, 0, 255, 255, 0, 0 });
    expect_near_row(alpha_row(img, 1), std::vector<int>(8, 0));
}

TEST(qpainter_painter, an_image_fills_its_target_and_the_item_transform_stays_underneath)
{
    QImage pixels{ 2, 2, QImage::Format_ARGB32 };
    pixels.fill(qRgba(0, 255, 0, 255));
    const QImage img = painted(
      8,
      8,
      [&](painter& p) {
          p.set_clip_rect(0, 0, 3, 8);
          p.draw_image(image{ pixels, "green" }, QRectF{ 1, 1, 4, 2 });
      },
      QTransform::fromTranslate(1, 2));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The image covers x 1 to 5 and y 1 to 3, the clip cuts it at x = 3, and the transform
            // underneath moves both by (1, 2). That leaves device x 2 to 4 and y 3 to 5.
            const bool inside = x >= 2 && x < 4 && y >= 3 && y < 5;
            EXPECT_EQ(img.pixel(x, y), inside ? qRgba(0, 255, 0, 255) : qRgba(0, 0, 0, 0))
              << x << "," << y;
        }
}

// The inked pixels of the image.
QRect ink_of(const QImage& img)
{
    // Starts as a null rectangle, which a union ignores, so an image without ink gives an empty
    // result.
    QRect ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0)
                ink |= QRect{ x, y, 1, 1 };
    return ink;
}

struct text_place_case
{
    const char* name;
    text_align align;
    text_baseline baseline;
    double scale;

    friend void PrintTo(const text_place_case& c, std::ostream* os) { *os << c.name; }
};

class drawn_text : public ::testing::TestWithParam<text_place_case>
{};

// Letters with ascenders and descenders reach near both ends of the line box
// and never leave it.
TEST_P(drawn_text, lies_inside_its_bounding_box)
{
    const text_place_case& c = GetParam();
    QRectF device_box;
    const QImage img = painted(120, 80, [&](painter& p) {
        p.translate(60, 40);
        p.scale(c.scale);
        // Another size drawn first, out of sight, must not stand in for 20.
        p.set_font(font{ test::dejavu_sans, 10 });
        p.fill_text("Hgjl", -500, -500);
        p.set_font(font{ test::dejavu_sans, 20 });
        p.set_text_align(c.align);
        p.set_text_baseline(c.baseline);
        p.set_fill_style(red);
        p.fill_text("Hgjl", 0, 0);
        // Mapped to the device inside the drawing, while the painter and its transform still
        // exist.
        device_box = p.state().transform.map(p.text_bounding_box("Hgjl", 0, 0));
    });
    const QRect ink = ink_of(img);
    ASSERT_FALSE(ink.isEmpty());
    // The right edge of a QRect is its last pixel, that of a QRectF is x + width, so the
    // conversion gives the true outer edges.
    const QRectF inked{ ink };
    EXPECT_GE(inked.left(), device_box.left() - 1);
    EXPECT_LE(inked.right(), device_box.right() + 1);
    EXPECT_GE(inked.top(), device_box.top() - 1);
    EXPECT_LE(inked.bottom(), device_box.bottom() + 1);
    // The lower bounds catch text of the wrong size: glyphs left over from size 10 would span
    // about half the box.
    EXPECT_GT(inked.width(), device_box.width() * 0.7);
    EXPECT_GT(inked.height(), device_box.height() * 0.7);
}

INSTANTIATE_TEST_SUITE_P(
  paint,
  drawn_text,
  ::testing::Values(
    text_place_case{ "left_alphabetic", text_align::left, text_baseline::alphabetic, 1.0 },
    text_place_case{ "center_middle", text_align::center, text_baseline::middle, 1.0 },
    text_place_case{ "right_top", text_align::right, text_baseline::top, 1.0 },
    text_place_case{ "left_bottom_scaled", text_align::left, text_baseline::bottom, 1.5 }),
  [](const auto& info) { return std::string{ info.param.name }; });

TEST(qpainter_painter, text_without_a_font_draws_nothing)
{
    const QImage img = painted(20, 20, [](painter& p) {
        p.set_fill_style(red);
        p.fill_text("Hello", 2, 15);
        // A file that loads but a size of zero: the second way to have no usable font.
        p.set_font(font{ test::dejavu_sans, 0 });
        p.fill_text("Hello", 2, 15);
    });
    EXPECT_TRUE(ink_of(img).isEmpty());
}

} // namespace
} // namespace zan::paint
