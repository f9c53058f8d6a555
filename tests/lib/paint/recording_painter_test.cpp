/*
 * Checks what the recording painter stores for a call, and through it the state handling, the text
 * measuring and the treatment of bad numbers. A test drives the painter, then looks up the
 * recorded calls by operation; a call carries its points and rectangle in device coordinates and
 * the state at the time it was made. State changes are not recorded as calls themselves, so tests
 * read them from the painter or from a later drawing call. Where it matters that drawing behaves
 * alike, the same steps are run on a qpainter_painter too. The font tests at the end work on the
 * file behind a font and on its metrics.
 */
#include "lib/paint/qpainter_painter.hpp"
#include "lib/paint/recording_painter.hpp"

#include "tests/lib/paint/dejavu.hpp"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <vector>

namespace zan::paint {
namespace {

constexpr double nan_d = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_d = std::numeric_limits<double>::infinity();

using script = std::function<void(painter&)>;

// One case of the geometry table: setup changes the state, draw makes the one call under test, and
// op says which recorded operation to look for.
struct point_case
{
    const char* name;
    script setup;
    script draw;
    operation op;
    std::vector<QPointF> points;
    // In device coordinates, and empty for calls that record points alone.
    QRectF rect;

    friend void PrintTo(const point_case& c, std::ostream* os) { *os << c.name; }
};

class recorded_geometry : public ::testing::TestWithParam<point_case>
{};

// Points and rectangles reach the record in device coordinates: transformed
// and aligned as the caller's state says, the transform taken when each
// point is added.
TEST_P(recorded_geometry, records_device_coordinates)
{
    const point_case& c = GetParam();
    recording_painter p;
    c.setup(p);
    c.draw(p);
    const auto calls = p.calls_of(c.op);
    // Stops here when the call was skipped or recorded twice, since the checks below index the
    // first entry.
    ASSERT_EQ(calls.size(), 1u);
    // QPointF and QRectF compare with Qt's small tolerance, so values such as 13 - 19010 / 2048
    // need not match to the last bit.
    EXPECT_EQ(calls[0].points, c.points);
    EXPECT_EQ(calls[0].rect, c.rect);
}

void no_setup(painter&) {}

// Three of the results worked out: the circle at (1, 1) with radius 2 under scale (2, 3) has its
// centre at (2, 3) and radii 4 and 6, so its bounds start at (-2, -3) and measure 8 by 12. Under
// scale (-1, 1) the x range 1 to 3 becomes -3 to -1, with the left edge still the smaller. Half
// alignment is floor plus 0.5, so 1.9 gives 1.5 and -0.2 gives -1 + 0.5 = -0.5.
INSTANTIATE_TEST_SUITE_P(
  paint,
  recorded_geometry,
  ::testing::Values(point_case{ "untransformed",
                                no_setup,
                                [](painter& p) { p.move_to(1.25, 2.5); },
                                operation::move_to,
                                { { 1.25, 2.5 } },
                                {} },
                    point_case{ "translated_then_scaled",
                                [](painter& p) {
                                    // A later call works inside the coordinates the earlier ones
                                    // made: x is 10 + 2 × 1 = 12 and y is 20 + 2 × 3 = 26.
                                    p.translate(10, 20);
                                    p.scale(2);
                                },
                                [](painter& p) { p.line_to(1, 3); },
                                operation::line_to,
                                { { 12, 26 } },
                                {} },
                    // Scaling first scales the translation too.
                    point_case{ "scaled_then_translated",
                                [](painter& p) {
                                    // The offset becomes (2 × 10, 3 × 20) = (20, 60), and the
                                    // scaled point (2, 3) is added to it.
                                    p.scale(2, 3);
                                    p.translate(10, 20);
                                },
                                [](painter& p) { p.line_to(1, 1); },
                                operation::line_to,
                                { { 22, 63 } },
                                {} },
                    point_case{ "reset_transform",
                                [](painter& p) {
                                    p.translate(5, 5);
                                    p.scale(4);
                                    p.reset_transform();
                                },
                                [](painter& p) { p.move_to(1, 2); },
                                operation::move_to,
                                { { 1, 2 } },
                                {} },
                    point_case{ "bezier_points",
                                [](painter& p) { p.translate(1, 1); },
                                [](painter& p) { p.bezier_to(1, 2, 3, 4, 5, 6); },
                                operation::bezier_to,
                                { { 2, 3 }, { 4, 5 }, { 6, 7 } },
                                {} },
                    point_case{ "circle_bounds_scale_with_each_axis",
                                [](painter& p) { p.scale(2, 3); },
                                [](painter& p) { p.circle(1, 1, 2); },
                                operation::circle,
                                { { 2, 3 } },
                                QRectF{ -2, -3, 8, 12 } },
                    point_case{ "rect_negative_size_is_normalised",
                                [](painter& p) { p.translate(10, 0); },
                                [](painter& p) { p.fill_rect(4, 4, -2, -3); },
                                operation::fill_rect,
                                {},
                                QRectF{ 12, 1, 2, 3 } },
                    point_case{ "rect_under_negative_scale",
                                [](painter& p) { p.scale(-1, 1); },
                                [](painter& p) { p.stroke_rect(1, 0, 2, 2); },
                                operation::stroke_rect,
                                {},
                                QRectF{ -3, 0, 2, 2 } },
                    point_case{ "half_alignment_snaps_to_pixel_centres",
                                [](painter& p) { p.set_pixel_align(pixel_align::half); },
                                [](painter& p) { p.move_to(1.9, -0.2); },
                                operation::move_to,
                                { { 1.5, -0.5 } },
                                {} },
                    point_case{ "full_alignment_rounds_halves_away_from_zero",
                                [](painter& p) { p.set_pixel_align(pixel_align::full); },
                                [](painter& p) { p.move_to(2.5, -2.5); },
                                operation::move_to,
                                { { 3, -3 } },
                                {} },
                    point_case{ "alignment_applies_before_the_transform",
                                [](painter& p) {
                                    // 1.4 rounds to 1 and 1.6 to 2, and doubling gives (2, 4).
                                    // Aligned after the transform, 2.8 and 3.2 would both give 3.
                                    p.scale(2);
                                    p.set_pixel_align(pixel_align::full);
                                },
                                [](painter& p) { p.move_to(1.4, 1.6); },
                                operation::move_to,
                                { { 2, 4 } },
                                {} },
                    point_case{ "half_aligned_rect_has_both_corners_on_centres",
                                [](painter& p) { p.set_pixel_align(pixel_align::half); },
                                [](painter& p) { p.fill_rect(1.2, 1.7, 3, 2.6); },
                                operation::fill_rect,
                                {},
                                QRectF{ 1.5, 1.5, 3, 3 } },
                    point_case{ "full_aligned_rect_has_both_corners_on_edges",
                                [](painter& p) { p.set_pixel_align(pixel_align::full); },
                                [](painter& p) { p.fill_rect(1.2, 1.7, 3, 2.6); },
                                operation::fill_rect,
                                {},
                                QRectF{ 1, 2, 3, 2 } },
                    point_case{ "image_target_is_aligned_and_transformed",
                                [](painter& p) {
                                    // The translation is not aligned: the corners (0.4, 0.6) and
                                    // (2.6, 2.6) round to (0, 1) and (3, 3), and then the whole
                                    // moves by 0.5.
                                    p.translate(0.5, 0);
                                    p.set_pixel_align(pixel_align::full);
                                },
                                [](painter& p) {
                                    // An image without pixels is enough, as the record needs just
                                    // the target.
                                    p.draw_image(image{}, QRectF{ 0.4, 0.6, 2.2, 2 });
                                },
                                operation::draw_image,
                                {},
                                QRectF{ 0.5, 1, 3, 2 } },
                    point_case{
                      "shape_alignment_leaves_text_alone",
                      [](painter& p) {
                          // Set for shapes, so the text origin must keep its fractions. At size 10
                          // a design unit is 10 / 2048 px: the ascent of 1901 gives 19010 / 2048,
                          // the advance of H 15400 / 2048, and ascent plus descent 23840 / 2048.
                          p.set_pixel_align(pixel_align::full);
                          p.set_font(font{ test::dejavu_sans, 10 });
                      },
                      [](painter& p) { p.fill_text("H", 1.25, 2.25); },
                      operation::fill_text,
                      { { 1.25, 2.25 } },
                      QRectF{ 1.25, 2.25 - 19010.0 / 2048, 15400.0 / 2048, 23840.0 / 2048 } },
                    point_case{ "text_alignment_full_rounds_the_pen_origin",
                                [](painter& p) {
                                    // The origin (1.25, 2.5) rounds to (1, 3) first and is then
                                    // moved down by 10 to (1, 13).
                                    p.set_pixel_align_text(pixel_align::full);
                                    p.set_font(font{ test::dejavu_sans, 10 });
                                    p.translate(0, 10);
                                },
                                [](painter& p) { p.fill_text("H", 1.25, 2.5); },
                                operation::fill_text,
                                { { 1, 13 } },
                                QRectF{ 1, 13 - 19010.0 / 2048, 15400.0 / 2048, 23840.0 / 2048 } }),
  [](const auto& info) { return std::string{ info.param.name }; });

TEST(recording_painter, fill_and_stroke_carry_the_whole_path_and_begin_path_clears_it)
{
    recording_painter p;
    p.begin_path();
    p.move_to(0, 0);
    // Moves the points added from here on; the first point stays at (0, 0), while (0, 5) is stored
    // as (10, 5).
    p.translate(10, 0);
    p.line_to(0, 5);
    p.close_path();
    p.circle(1, 1, 1);
    p.fill();
    p.begin_path();
    p.move_to(2, 2);
    p.stroke();

    const auto fills = p.calls_of(operation::fill);
    ASSERT_EQ(fills.size(), 1u);
    // Closing the path adds no point, and the circle adds its centre alone, (1 + 10, 1).
    EXPECT_EQ(fills[0].points, (std::vector<QPointF>{ { 0, 0 }, { 10, 5 }, { 11, 1 } }));
    const auto strokes = p.calls_of(operation::stroke);
    ASSERT_EQ(strokes.size(), 1u);
    // The translation is still in force, because beginning a path clears the points and not the
    // transform.
    EXPECT_EQ(strokes[0].points, (std::vector<QPointF>{ { 12, 2 } }));

    std::vector<operation> ops;
    for (const auto& c : p.calls())
        ops.push_back(c.operation);
    // The translate between the two path calls leaves no entry of its own.
    EXPECT_EQ(ops,
              (std::vector<operation>{ operation::begin_path,
                                       operation::move_to,
                                       operation::line_to,
                                       operation::close_path,
                                       operation::circle,
                                       operation::fill,
                                       operation::begin_path,
                                       operation::move_to,
                                       operation::stroke }));
}

TEST(recording_painter, restore_brings_back_styles_transform_and_clip)
{
    const color red = color::from_rgba(255, 0, 0);
    const color blue = color::from_rgba(0, 0, 255);
    recording_painter p;
    p.set_fill_style(red);
    p.set_stroke_style(blue);
    p.set_line_width(2);
    p.set_global_alpha(0.5);
    p.translate(1, 1);
    // Set after the translation, so the clip on the device starts at (1, 1).
    p.set_clip_rect(0, 0, 10, 10);
    p.set_text_align(text_align::right);
    p.save();
    p.set_fill_style(blue);
    p.set_stroke_style(red);
    p.set_line_width(4);
    p.set_global_alpha(1);
    p.translate(5, 5);
    // The translations add up to (6, 6), so this clip runs from (6, 6) to (8, 8). That is inside
    // the outer clip, so replacing it and intersecting with it would give the same rectangle.
    p.set_clip_rect(0, 0, 2, 2);
    p.set_text_align(text_align::center);
    // Set at the inner level alone, to show that restore also brings back a value that was still
    // at its default.
    p.set_pixel_align(pixel_align::full);
    // The three equal rectangles are probes: each recorded call carries the state of its moment,
    // one inside the save, one after the restore and one after the clip is lifted.
    p.fill_rect(0, 0, 1, 1);
    p.restore();
    p.fill_rect(0, 0, 1, 1);
    p.reset_clipping();
    p.fill_rect(0, 0, 1, 1);

    const auto rects = p.calls_of(operation::fill_rect);
    ASSERT_EQ(rects.size(), 3u);
    // The inner clip was set in the inner coordinates.
    EXPECT_EQ(rects[0].state.clip, QRectF(6, 6, 2, 2));
    // std::get throws if the style holds something other than a colour, which fails the test.
    EXPECT_EQ(std::get<color>(rects[0].state.fill), blue);
    EXPECT_EQ(std::get<color>(rects[0].state.stroke), red);
    EXPECT_EQ(rects[0].rect, QRectF(6, 6, 1, 1));

    const paint_state& back = rects[1].state;
    EXPECT_EQ(std::get<color>(back.fill), red);
    EXPECT_EQ(std::get<color>(back.stroke), blue);
    EXPECT_EQ(back.line_width, 2);
    EXPECT_EQ(back.global_alpha, 0.5);
    // The first two values are the scale and the last two the offset: back to (1, 1), without the
    // inner (5, 5).
    EXPECT_EQ(back.transform, (affine{ 1, 1, 1, 1 }));
    EXPECT_EQ(back.clip, QRectF(1, 1, 10, 10));
    EXPECT_EQ(back.text_align, text_align::right);
    EXPECT_EQ(back.pixel_align, pixel_align::none);
    EXPECT_EQ(rects[1].rect, QRectF(1, 1, 1, 1));
    EXPECT_FALSE(rects[2].state.clip.has_value());
}

TEST(recording_painter, unmatched_restores_and_saves_beyond_the_depth_limit_are_harmless)
{
    recording_painter p;
    // Nothing has been saved yet, so this must leave the state as it is.
    p.restore();
    p.translate(1, 0);
    // Saves are kept to a depth of 64. The last 36 of these 100 store nothing and are merely
    // counted, but the translations go on, so x ends at 1 + 100 = 101.
    for (int i = 0; i < 100; ++i) {
        p.save();
        p.translate(1, 0);
    }
    EXPECT_EQ(p.state().transform.tx, 101);
    // The ignored saves pop first, so each restore undoes its own save.
    for (int i = 0; i < 36; ++i)
        p.restore();
    // These 36 restores used up the count of ignored saves and must not have touched the
    // transform.
    EXPECT_EQ(p.state().transform.tx, 101);
    p.restore();
    // The deepest stored save is the 64th, taken after 1 + 63 translations, so x goes back to 64.
    // Without the count, the first of the restores above would already have jumped here.
    EXPECT_EQ(p.state().transform.tx, 64);
    for (int i = 0; i < 100; ++i)
        p.restore();
    // The 63 saves still stored lead back to the first one, taken at x = 1; the remaining 37
    // restores have nothing to undo.
    EXPECT_EQ(p.state().transform.tx, 1);

    // Reset forgets saves, the ignored ones too.
    for (int i = 0; i < 100; ++i)
        p.save();
    p.set_global_alpha(0.2);
    // Must clear the count of ignored saves along with the stored ones.
    p.reset();
    EXPECT_EQ(p.state().global_alpha, 1);
    EXPECT_EQ(p.state().transform, affine{});
    p.save();
    p.set_global_alpha(0.3);
    // If 36 ignored saves were still counted, this restore would be spent on one of them and the
    // opacity would stay at 0.3.
    p.restore();
    EXPECT_EQ(p.state().global_alpha, 1);
    p.restore();
    EXPECT_EQ(p.state().global_alpha, 1);
}

// An input and the value the state must hold afterwards. The cases have no names, so GoogleTest
// numbers them by their place in the table.
struct clamp_case
{
    double in;
    double out;
};

class clamped_factors : public ::testing::TestWithParam<clamp_case>
{};

TEST_P(clamped_factors, global_alpha_and_antialias_stay_in_the_unit_range)
{
    recording_painter p;
    // Both setters follow the same rule, so one table serves them.
    p.set_global_alpha(GetParam().in);
    p.set_antialias(GetParam().in);
    EXPECT_EQ(p.state().global_alpha, GetParam().out);
    EXPECT_EQ(p.state().antialias, GetParam().out);
}

// NaN goes to 0, so the setter does change the state here, unlike the line width, which keeps its
// previous value when given NaN.
INSTANTIATE_TEST_SUITE_P(paint,
                         clamped_factors,
                         ::testing::Values(clamp_case{ 0.5, 0.5 },
                                           clamp_case{ 0.0, 0.0 },
                                           clamp_case{ 1.0, 1.0 },
                                           clamp_case{ -0.5, 0.0 },
                                           clamp_case{ 2.0, 1.0 },
                                           clamp_case{ inf_d, 1.0 },
                                           clamp_case{ -inf_d, 0.0 },
                                           clamp_case{ nan_d, 0.0 }));

// Every call with a value that is not finite, or that the transform takes out
// of range, does nothing; the state keeps its last sound values.
void hostile_script(painter& p)
{
    // The font itself turns the bad size into 0, which the test below reads back from the state.
    p.set_font(font{ test::dejavu_sans, nan_d });
    // The default width of 1 must outlast both of these calls.
    p.set_line_width(nan_d);
    p.set_line_width(inf_d);
    p.translate(nan_d, 0);
    p.scale(inf_d);
    p.scale(nan_d, 1);
    p.begin_path();
    // Dropped whole: neither the path nor the record gets a point.
    p.move_to(nan_d, 0);
    p.line_to(0, inf_d);
    // One bad coordinate out of six is enough to drop the curve.
    p.bezier_to(0, 0, nan_d, 0, 1, 1);
    p.circle(0, 0, nan_d);
    // A finite value, but a negative radius is skipped as well.
    p.circle(0, 0, -1);
    // With every point above refused, the path is empty; fill and stroke are recorded all the
    // same.
    p.fill();
    p.stroke();
    p.fill_rect(0, 0, inf_d, 1);
    p.stroke_rect(nan_d, 0, 1, 1);
    p.set_clip_rect(0, 0, nan_d, 1);
    p.fill_text("x", nan_d, 0);
    p.draw_image(image{}, QRectF{ 0, 0, nan_d, 1 });
    // Large but finite, so this scale is accepted and stays in force for the calls below.
    p.scale(1e300);
    // The product would be 1e600, beyond the largest double of about 1.8e308, so the scale before
    // it is kept.
    p.scale(1e300);
    // The argument is finite, but the current scale takes the offset to 1e600, so the translation
    // is refused.
    p.translate(1e300, 0);
    p.translate(1e300, 0);
    // Finite arguments again: it is the mapping to the device that overflows, so the check has to
    // look at the transformed values too.
    p.fill_rect(1e300, 0, 1e300, 1);
    p.move_to(1e300, 0);
}

TEST(recording_painter, values_that_are_not_finite_are_skipped)
{
    recording_painter p;
    hostile_script(p);

    const paint_state& s = p.state();
    EXPECT_EQ(s.line_width, 1);
    // The first of the two large scales took effect and nothing else did: no offset, and no trace
    // of the NaN or infinite factors.
    EXPECT_EQ(s.transform, (affine{ 1e300, 1e300, 0, 0 }));
    EXPECT_FALSE(s.clip.has_value());
    EXPECT_EQ(s.font.pixel_size(), 0);
    // Only the path calls that carry no coordinate remain.
    std::vector<operation> ops;
    for (const auto& c : p.calls())
        ops.push_back(c.operation);
    // Exact equality shows that the rectangles, text, image, circles and path points left no
    // entry.
    EXPECT_EQ(
      ops, (std::vector<operation>{ operation::begin_path, operation::fill, operation::stroke }));
    EXPECT_TRUE(p.calls_of(operation::fill)[0].points.empty());
    // A usable font, so that the null boxes below come from the coordinates and not from a missing
    // size.
    p.set_font(font{ test::dejavu_sans, 12 });
    EXPECT_TRUE(p.text_bounding_box("x", inf_d, 0).isNull());
    EXPECT_TRUE(p.text_bounding_box("x", 0, nan_d).isNull());
}

// Runs the same script on the drawing painter. The fill and stroke there work on an empty path, so
// the image must stay as transparent as it was filled.
TEST(recording_painter, hostile_values_do_not_reach_qpainter)
{
    QImage target{ 8, 8, QImage::Format_ARGB32_Premultiplied };
    target.fill(Qt::transparent);
    {
        QPainter qp{ &target };
        qpainter_painter p{ qp };
        hostile_script(p);
    }
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x)
            EXPECT_EQ(qAlpha(target.pixel(x, y)), 0) << x << "," << y;
}

TEST(recording_painter, records_text_with_its_font_colour_and_box)
{
    const color green = color::from_rgba(0, 255, 0);
    recording_painter p;
    // At 20.48 px a design unit of the 2048-unit em is 0.01 px, so expected sizes can be read
    // straight from the design metrics.
    font f{ test::dejavu_sans, 20.48 };
    p.set_font(f);
    p.set_fill_style(green);
    p.set_text_baseline(text_baseline::top);
    p.translate(100, 0);
    p.scale(2);
    p.fill_text("Hello", 3, 4);

    const auto texts = p.calls_of(operation::fill_text);
    ASSERT_EQ(texts.size(), 1u);
    const recorded_call& c = texts[0];
    // The recorded text, font and fill colour are what the caller gave; the size stays 20.48, and
    // the scale of 2 shows in the points and the box alone.
    EXPECT_EQ(c.text, "Hello");
    EXPECT_EQ(c.state.font.filename(), test::dejavu_sans);
    EXPECT_EQ(c.state.font.pixel_size(), 20.48);
    EXPECT_EQ(std::get<color>(c.state.fill), green);
    // Baseline top: the box starts at y; H e l l o advance 5191 units,
    // 51.91 px at 20.48 px, twice that on the device.
    ASSERT_EQ(c.points.size(), 1u);
    // The point is the pen origin on the baseline, not the (3, 4) passed in. Its x is 100 + 2 × 3
    // = 106, and its y is the top of the box, 2 × 4 = 8, plus twice the ascent of 19.01.
    EXPECT_NEAR(c.points[0].x(), 106, 1e-9);
    EXPECT_NEAR(c.points[0].y(), 8 + 2 * 19.01, 1e-9);
    EXPECT_NEAR(c.rect.left(), 106, 1e-9);
    EXPECT_NEAR(c.rect.top(), 8, 1e-9);
    EXPECT_NEAR(c.rect.width(), 2 * 51.91, 1e-9);
    // Ascent plus descent, 19.01 + 4.83 = 23.84, doubled by the scale.
    EXPECT_NEAR(c.rect.height(), 2 * 23.84, 1e-9);
}

// One case of the text table: a text with its font size, alignment, baseline and snapping, and the
// box expected when it is placed at (100, 50).
struct text_case
{
    const char* name;
    QString text;
    double size;
    text_align align;
    text_baseline baseline;
    // Applied to the text origin; the alignment of shapes keeps its default here.
    pixel_align snap;
    // Hand-derived from the design metrics at the size.
    QRectF box;

    friend void PrintTo(const text_case& c, std::ostream* os) { *os << c.name; }
};

class text_metrics : public ::testing::TestWithParam<text_case>
{};

// 2048-unit em at 20.48 px: one unit is 0.01 px. Ascent 19.01, descent 4.83.
TEST_P(text_metrics, box_follows_alignment_and_baseline_and_both_painters_agree)
{
    const text_case& c = GetParam();
    // Both painters get their state from the same steps, so a difference in the boxes can come
    // from the measuring alone.
    auto configure = [&](painter& p) {
        p.set_font(font{ test::dejavu_sans, c.size });
        p.set_text_align(c.align);
        p.set_text_baseline(c.baseline);
        p.set_pixel_align_text(c.snap);
    };
    recording_painter recording;
    configure(recording);
    const QRectF box = recording.text_bounding_box(c.text, 100, 50);
    EXPECT_NEAR(box.left(), c.box.left(), 1e-9);
    EXPECT_NEAR(box.top(), c.box.top(), 1e-9);
    EXPECT_NEAR(box.width(), c.box.width(), 1e-9);
    EXPECT_NEAR(box.height(), c.box.height(), 1e-9);

    // Never drawn on, so it can be tiny and need not be cleared; it just gives the QPainter a
    // device.
    QImage target{ 4, 4, QImage::Format_ARGB32_Premultiplied };
    QPainter qp{ &target };
    qpainter_painter drawing{ qp };
    configure(drawing);
    // A view tested with the recording painter gets the same layout when it is drawn for real.
    EXPECT_EQ(drawing.text_bounding_box(c.text, 100, 50), box);
}

INSTANTIATE_TEST_SUITE_P(paint,
                         text_metrics,
                         ::testing::Values(text_case{ "left_alphabetic",
                                                      "Hello",
                                                      20.48,
                                                      text_align::left,
                                                      text_baseline::alphabetic,
                                                      pixel_align::none,
                                                      QRectF{ 100, 50 - 19.01, 51.91, 23.84 } },
                                           text_case{ "kerning_narrows_av",
                                                      "AV",
                                                      20.48,
                                                      text_align::left,
                                                      text_baseline::alphabetic,
                                                      pixel_align::none,
                                                      QRectF{ 100, 50 - 19.01, 26.71, 23.84 } },
                                           text_case{ "center_top",
                                                      "Hello",
                                                      20.48,
                                                      text_align::center,
                                                      text_baseline::top,
                                                      pixel_align::none,
                                                      QRectF{ 100 - 25.955, 50, 51.91, 23.84 } },
                                           text_case{
                                             "right_bottom",
                                             "Hello",
                                             20.48,
                                             text_align::right,
                                             text_baseline::bottom,
                                             pixel_align::none,
                                             QRectF{ 100 - 51.91, 50 - 23.84, 51.91, 23.84 } },
                                           text_case{ "middle_centres_the_line",
                                                      "Hello",
                                                      20.48,
                                                      text_align::left,
                                                      text_baseline::middle,
                                                      pixel_align::none,
                                                      QRectF{ 100, 50 - 11.92, 51.91, 23.84 } },
                                           text_case{ "half_pixel_origin",
                                                      "Hello",
                                                      20.48,
                                                      text_align::center,
                                                      text_baseline::top,
                                                      pixel_align::half,
                                                      QRectF{ 74.5, 69.5 - 19.01, 51.91, 23.84 } },
                                           text_case{ "full_pixel_origin",
                                                      "Hello",
                                                      20.48,
                                                      text_align::center,
                                                      text_baseline::top,
                                                      pixel_align::full,
                                                      QRectF{ 74, 69 - 19.01, 51.91, 23.84 } },
                                           text_case{ "metrics_scale_with_size",
                                                      "Hello",
                                                      40.96,
                                                      text_align::left,
                                                      text_baseline::alphabetic,
                                                      pixel_align::none,
                                                      QRectF{ 100, 50 - 38.02, 103.82, 47.68 } },
                                           text_case{ "empty_text_has_line_height",
                                                      "",
                                                      20.48,
                                                      text_align::right,
                                                      text_baseline::alphabetic,
                                                      pixel_align::none,
                                                      QRectF{ 100, 50 - 19.01, 0, 23.84 } },
                                           text_case{ "zero_size_measures_nothing",
                                                      "Hello",
                                                      0,
                                                      text_align::left,
                                                      text_baseline::alphabetic,
                                                      pixel_align::none,
                                                      QRectF{ 100, 50, 0, 0 } }),
                         [](const auto& info) { return std::string{ info.param.name }; });

TEST(paint_font, a_file_that_fails_to_load_measures_nothing_and_warns_once)
{
    // Static because a Qt message handler is a plain function pointer: the lambda can capture
    // nothing and reaches the counter this way.
    static int warnings = 0;
    // The handler is global to the process, so the previous one is kept and put back after the
    // loop.
    const auto previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
          // Counts warnings that name this path, so that an unrelated Qt warning cannot upset the
          // total.
          if (type == QtWarningMsg && text.contains("/no/such/font.ttf"))
              ++warnings;
      });
    recording_painter p;
    // Three separate font objects with the same path: a single warning means the failure is
    // remembered outside the object. A test that counts warnings as well should use a path of its
    // own.
    for (int i = 0; i < 3; ++i) {
        font f;
        f.set_filename("/no/such/font.ttf");
        f.set_pixel_size(12);
        EXPECT_FALSE(f.is_loaded());
        p.set_font(f);
        // The box has no size but keeps the place asked for.
        EXPECT_EQ(p.text_bounding_box("Hello", 5, 6), QRectF(5, 6, 0, 0));
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, 1);
    // The text call is still recorded, so a view's texts show in tests.
    p.fill_text("Hello", 5, 6);
    ASSERT_EQ(p.calls_of(operation::fill_text).size(), 1u);
    EXPECT_EQ(p.calls_of(operation::fill_text)[0].text, "Hello");
}

TEST(paint_font, pointing_at_another_file_and_back_switches_metrics)
{
    font f{ test::dejavu_sans, 20.48 };
    // Kept as the reference for the comparisons with the other file and with the way back.
    const double regular = f.layout("Hello").width;
    f.set_filename("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    EXPECT_TRUE(f.is_loaded());
    // The bold face has wider advances, so a width left over from the first file would fail here.
    EXPECT_GT(f.layout("Hello").width, regular);
    f.set_filename(test::dejavu_sans);
    // Exact equality is right: the same file at the same size gives the same sum of advances.
    EXPECT_EQ(f.layout("Hello").width, regular);
    f.set_filename("");
    EXPECT_FALSE(f.is_loaded());
    EXPECT_EQ(f.layout("Hello").width, 0);
}

} // namespace
} // namespace zan::paint
