/*
 * Checks what the header strip paints and where, over a live document in an offscreen window. A
 * test opens sections as blocks, sends pointer or drop input, calls frame() to repaint into the
 * recording painter, and then looks up rectangles, texts and strokes by position, text or colour
 * number. The lookups read the calls of the last frame, so input shows in them after another
 * frame(). Expected positions follow from the fixture's scale, an em of 20 px and 25 px per beat,
 * and colours are told apart by their number from 1 to 15.
 */
#include "qml/drop_delegate.hpp"
#include "tests/qml/timeline_header_fixture.hpp"

#include <QCoreApplication>
#include <QHoverEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

using call_t = paint::recorded_call;

class qml_timeline_header : public test::header_store
{
  protected:
    std::vector<call_t> calls_of(paint::operation op)
    {
        // Copies the calls out, because the next frame() clears the painter; a result taken before
        // an input can still be compared after it. Paint order is kept.
        std::vector<call_t> out;
        for (auto const& c : painter.calls())
            if (c.operation == op)
                out.push_back(c);
        return out;
    }
    std::optional<call_t> text(QString const& t)
    {
        // The match is on the whole painted string, so a shortened name is not found by its full
        // text.
        for (auto const& c : calls_of(paint::operation::fill_text))
            if (c.text == t)
                return c;
        return std::nullopt;
    }
    std::optional<call_t> rect_at(double x, double y)
    {
        // Exact comparison of the top left corner, first match in paint order. It works because
        // the expected corners are whole pixels.
        for (auto const& c : calls_of(paint::operation::fill_rect))
            if (c.rect.x() == x && c.rect.y() == y)
                return c;
        return std::nullopt;
    }
    // The x of every vertical marker in colour k.
    std::vector<double> lines(int k)
    {
        // Positions come in paint order with duplicates kept, so two markers at one x give two
        // entries, as in { 300, 300 }.
        std::vector<double> out;
        for (auto const& c : calls_of(paint::operation::stroke_rect))
            if (std::get<paint::color>(c.state.stroke) == paint_color(k)) {
                // A marker is 1 px wide, starts one pixel above the strip and ends at its bottom
                // edge, without antialiasing. A stroke in this colour with another shape fails
                // here, whichever test asked.
                EXPECT_EQ(c.rect, QRectF(c.rect.x(), -1.0, 1.0, header->height() + 1.0));
                EXPECT_EQ(c.state.antialias, 0.0);
                out.push_back(c.rect.x());
            }
        return out;
    }
    // std::get throws if the fill is not a plain colour, which fails the test.
    static paint::color fill_of(call_t const& c) { return std::get<paint::color>(c.state.fill); }
    // The y a text was placed at: its baseline less the middle shift.
    static double placed_y(call_t const& c)
    {
        // With an ascent of 11 and a descent of 3 the baseline lies 4 px below the placed middle,
        // so 4 is taken off again. This keeps the expected y free of the font's metrics.
        return c.points.at(0).y() - (c.state.font.ascent() - c.state.font.descent()) * 0.5;
    }
    double bold_width(QString const& t)
    {
        // Measured with the area's own bold font and size, so expected widths follow the installed
        // font and are not fixed numbers.
        paint::font bold{ area->boldFontPath().toLocalFile(), area->fontPixelSize() };
        return bold.layout(t).width;
    }
    void hover_leave()
    {
        // Sent straight to the area with a position outside it, so the leave arrives without a
        // pointer move that could itself change the hover.
        QHoverEvent leave{
            QEvent::HoverLeave, QPointF{ -1, -1 }, QPointF{ -1, -1 }, QPointF{ 400, 30 }
        };
        QCoreApplication::sendEvent(area, &leave);
    }
};

TEST_F(qml_timeline_header, the_body_takes_the_colours_of_its_state)
{
    struct row
    {
        bool selected;
        bool hovered;
        int fg, bg, border;
        char const* what;
    };
    // The numbers are those of color_number: three per state, in the order foreground, background,
    // border.
    std::vector<row> const rows{
        { false, false, 1, 2, 3, "resting" },
        { false, true, 4, 5, 6, "hovered" },
        { true, false, 7, 8, 9, "selected" },
        { true, true, 10, 11, 12, "selected and hovered" },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.what);
        open_header(test::header_three(), { 0, 1, 2 });
        // The verse, [100, 300]; the opened document's cursor selects the intro.
        if (r.selected)
            select(model::select_timeline_item_action{ 1 });
        // Both points are inside the strip, but y 30 is in the band of blocks, 15 to 45, and y 90
        // is below it, so the second hovers no block.
        move(r.hovered ? QPoint{ 200, 30 } : QPoint{ 200, 90 });
        frame();
        // The body is inset 2 px from the block on each side: 100 to 300 gives 102 to 298. The
        // border is a filled rectangle with the background filled 1 px further in, hence two
        // rectangles and no stroke.
        auto const outer = rect_at(102, 15);
        auto const inner = rect_at(103, 16);
        ASSERT_TRUE(outer && inner);
        EXPECT_EQ(outer->rect, QRectF(102, 15, 196, 30));
        EXPECT_EQ(inner->rect, QRectF(103, 16, 194, 28));
        EXPECT_EQ(fill_of(*outer), paint_color(r.border));
        EXPECT_EQ(fill_of(*inner), paint_color(r.bg));
        auto const name = text(QStringLiteral("verse"));
        ASSERT_TRUE(name);
        EXPECT_EQ(fill_of(*name), paint_color(r.fg));
        EXPECT_EQ(name->state.clip, QRectF(102, 15, 196, 30));
    }
}

TEST_F(qml_timeline_header, a_block_three_em_wide_is_narrow_and_labels_itself_below_when_hovered)
{
    // 2.4 beats at 120 bpm: 1.2 s, 60 px.
    open_header({ { "tiny", 2.4 }, { "verse", 8.0 } }, { 0, 1 });
    // Moves the selection off the first block, which the opened document selects; otherwise the
    // label would take the selected and hovered colours, not 5 and 6.
    select(model::select_timeline_item_action{ 1 });
    // Plants an entry for the narrow block, as if it had been wide in an earlier frame. Painting
    // has to erase it, or the area would keep a button that is no longer drawn.
    area->remove_buttons()[0] = remove_button{ 1, 2, 3 };
    frame();
    EXPECT_EQ(area->remove_buttons().count(0), 0u) << "erased";
    EXPECT_FALSE(text(QStringLiteral("tiny")));
    // The block ends at 1.2 s, which would read 00:01 if its time were shown.
    EXPECT_FALSE(text(QStringLiteral("00:01")));
    EXPECT_EQ(area->remove_buttons().count(1), 1u);

    move({ 30, 30 });
    frame();
    auto const w = bold_width(QStringLiteral("tiny"));
    auto const label = rect_at(2, 50);
    ASSERT_TRUE(label) << "below the band";
    // The label is as wide as the whole name plus 1.625 em (32.5 px), so it may reach past the 60
    // px block.
    EXPECT_EQ(label->rect, QRectF(2, 50, w + 32.5, 30));
    EXPECT_EQ(fill_of(*label), paint_color(6));
    auto const inside = rect_at(3, 51);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->rect, QRectF(3, 51, w + 30.5, 28));
    EXPECT_EQ(fill_of(*inside), paint_color(5));
    auto const name = text(QStringLiteral("tiny"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->points.at(0).x(), 10.0);
    EXPECT_DOUBLE_EQ(placed_y(*name), 66.0);
    EXPECT_EQ(name->state.font.filename(), area->boldFontPath().toLocalFile());
}

TEST_F(qml_timeline_header, a_block_starting_left_of_the_view_keeps_its_name_at_the_edge)
{
    open_header({ { "intro", 8.0 }, { "verse", 8.0 } }, { 0, 1 });
    // Eight beats are 200 px, so after scrolling by 100 the block runs from -100 to 100 and its
    // usual name position is out of view.
    editor().setOffsetX(100.0);
    settle();
    ASSERT_TRUE(test::glide_lands(editor()));
    frame();
    auto const name = text(QStringLiteral("intro"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->points.at(0).x(), 5.0) << "0.25 em from the strip's edge";
    EXPECT_EQ(name->state.clip, QRectF(-98, 15, 196, 30)) << "clipped to the block";
}

TEST_F(qml_timeline_header, a_long_name_is_shortened_from_its_end_and_hides_the_end_time)
{
    open_header({ { "a section name far too long for its block", 4.0 }, { "verse", 8.0 } },
                { 0, 1 });
    frame();
    std::optional<call_t> shown;
    // U+2026 is the ellipsis that ends a shortened name; it is chopped off below because the width
    // limit applies to the kept characters alone.
    for (auto const& c : calls_of(paint::operation::fill_text))
        if (c.text.endsWith(QChar{ 0x2026 }))
            shown = c;
    ASSERT_TRUE(shown);
    auto const kept = shown->text.chopped(1);
    EXPECT_TRUE(QStringLiteral("a section name far too long for its block").startsWith(kept));
    // What is left fits the 100 px block less one em and a half em.
    EXPECT_LE(bold_width(kept), 70.0);
    // One more character would not fit, so the name is cut no shorter than needed.
    EXPECT_GT(
      bold_width(QStringLiteral("a section name far too long for its block").left(kept.size() + 1)),
      70.0);
    EXPECT_FALSE(text(QStringLiteral("00:02"))) << "an elided name hides the time";
    auto const time = text(QStringLiteral("00:06"));
    ASSERT_TRUE(time) << "the verse's time shows";
    // 0.375 em before the verse's end at 300, in the time font.
    paint::font regular{ area->fontPath().toLocalFile(), area->timeFontPixelSize() };
    EXPECT_EQ(time->state.font.pixel_size(), 10.0);
    EXPECT_EQ(time->points.at(0).x(),
              std::round(300 - regular.layout(QStringLiteral("00:06")).width - 7.5));
    // The button sits 1.125 em before the block's end.
    EXPECT_EQ(area->remove_buttons().at(0).x, 100 - 22.5);
}

// A name of a megabyte used to be measured whole several times in every
// frame, and a hovered narrow block painted all of it. What is measured and
// painted is cut to what the strip can show, and a frame that repaints the
// same names measures nothing again.
TEST_F(qml_timeline_header, a_name_of_any_length_costs_what_the_strip_can_show)
{
    // Two-byte characters, so a cut inside one would show.
    std::string huge;
    // 2^19 characters of two bytes each make 2^20 bytes.
    for (int i = 0; i < (1 << 19); ++i)
        huge += "\xc3\xa9"; // é
    // A wide block, a narrow one and a normal name.
    open_header({ { huge, 8.0 }, { huge, 2.4 }, { "verse", 8.0 } }, { 0, 1, 2 });
    frame();
    // The wide block's name; the narrow one shows none until hovered.
    std::optional<QString> first;
    for (auto const& c : calls_of(paint::operation::fill_text))
        if (c.text.endsWith(QChar{ 0x2026 }))
            first = c.text;
    ASSERT_TRUE(first);
    auto const kept = first->chopped(1);
    // A cut between the two bytes of a character would leave something other than é at the end.
    EXPECT_EQ(kept, QString(kept.size(), QChar{ 0xe9 }));
    // As the short name in the same block: what fits 200 px less 1.5 em.
    EXPECT_LE(bold_width(kept), 170.0);
    EXPECT_GT(bold_width(kept + QChar{ 0xe9 }), 170.0);
    EXPECT_TRUE(text(QStringLiteral("verse")));

    // Taken after the first frame, which has to measure; the next two repaint the same names and
    // must leave the count as it is.
    auto const measured = header->names_measured();
    frame();
    frame();
    EXPECT_EQ(header->names_measured(), measured) << "measured again in a later frame";

    // Hovered, the narrow block labels itself below with the name as wide as
    // the strip, not all of it.
    move({ 230, 30 });
    frame();
    std::optional<call_t> below;
    // The band ends at y 45, so a baseline below 50 can belong only to the label under the block.
    for (auto const& c : calls_of(paint::operation::fill_text))
        if (c.points.at(0).y() > 50.0)
            below = c;
    ASSERT_TRUE(below);
    EXPECT_TRUE(below->text.endsWith(QChar{ 0x2026 }));
    EXPECT_LE(bold_width(below->text.chopped(1)), header->width());
    // Bounds the length as well as the width: at most 802 UTF-16 units in the 800 px strip,
    // ellipsis included.
    EXPECT_LE(below->text.size(), static_cast<qsizetype>(header->width()) + 2);
}

TEST_F(qml_timeline_header, end_times_read_minutes_then_whole_hours)
{
    struct row
    {
        double seconds;
        char const* text;
    };
    // Seconds are cut, not rounded, so 59.9999 stays 00:59. Hours appear from 3600 s and do not
    // wrap at a day: 90000 s is 25:00:00. Negative, NaN and infinite times give an empty text.
    std::vector<row> const rows{
        { 0.0, "00:00" },          { 59.9999, "00:59" },
        { 75.4, "01:15" },         { 3599.999, "59:59" },
        { 3600.0, "01:00:00" },    { 3725.0, "01:02:05" },
        { 86399.0, "23:59:59" },   { 90000.0, "25:00:00" },
        { 360000.0, "100:00:00" }, { -1.0, "" },
        { std::nan(""), "" },      { std::numeric_limits<double>::infinity(), "" },
    };
    for (auto const& r : rows)
        EXPECT_EQ(header_end_time_text(r.seconds).toStdString(), r.text) << r.seconds;
}

TEST_F(qml_timeline_header, the_remove_button_is_a_cross_that_turns_alert_over_itself)
{
    open_header(test::header_three(), { 0, 1, 2 });
    frame();
    auto const b = area->remove_buttons().at(1);
    // Stored relative to the block, so the verse's start at 100 is added to get the painted
    // position.
    auto const bx = 100 + b.x;
    EXPECT_EQ(b.size, 12.5);
    EXPECT_EQ(b.y, 24.375);
    EXPECT_DOUBLE_EQ(bx, 100 + bold_width(QStringLiteral("verse")) + 20)
      << "half an em after the name";
    EXPECT_TRUE(calls_of(paint::operation::stroke).empty()) << "only a hovered block shows it";

    // Both points hover the verse: 250 is clear of the button and gives the hovered foreground, 4,
    // while 6 px into the 12.5 px button gives the alert colour, 13.
    for (auto const& [at, colour] : std::vector<std::pair<QPoint, int>>{
           { { 250, 30 }, 4 }, { { static_cast<int>(bx + 6), 30 }, 13 } }) {
        move(at);
        frame();
        auto const strokes = calls_of(paint::operation::stroke);
        ASSERT_EQ(strokes.size(), 1u);
        EXPECT_EQ(std::get<paint::color>(strokes[0].state.stroke), paint_color(colour));
        // One stroke call holds both diagonals as point pairs: top left to bottom right, then top
        // right to bottom left.
        EXPECT_EQ(
          strokes[0].points,
          (std::vector<QPointF>{
            { bx, 24.375 }, { bx + 12.5, 36.875 }, { bx + 12.5, 24.375 }, { bx, 36.875 } }));
    }
}

TEST_F(qml_timeline_header,
       a_moved_block_shows_an_insertion_line_only_where_the_move_changes_something)
{
    struct row
    {
        bool select_first_two;
        Qt::KeyboardModifiers at_press;
        int to_x;
        std::vector<double> lines;
        char const* what;
    };
    // The drag starts at x 50 in the intro, 0 to 100. Going to 250 would insert at 300, after the
    // verse; with the verse moving too, the order stays the same and no line shows. At 60 a move
    // changes nothing, but with Alt a copy would land at 100, so the line appears.
    std::vector<row> const rows{
        { false, {}, 60, {}, "over its own slot" },
        { true, {}, 250, {}, "beside another moved block" },
        { false, Qt::AltModifier, 60, { 100 }, "a copy right after the copied block" },
        { false, {}, 250, { 300, 300 }, "a real move" },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.what);
        open_header(test::header_three(), { 0, 1, 2 });
        if (r.select_first_two)
            select(model::select_timeline_items_action{ 0, 1 });
        press({ 50, 30 }, r.at_press);
        move({ r.to_x, 30 });
        frame();
        // The body normally starts at 2 and shifts by the pointer's travel: dragged from 50 to 250
        // it starts at 202.
        EXPECT_EQ(lines(14), r.lines);
        // The moved block follows the pointer.
        EXPECT_TRUE(rect_at(2 + r.to_x - 50, 15));
        // Ends the drag at its starting point, so the button is up before the next row opens its
        // document and presses again.
        release({ 50, 30 });
    }
}

TEST_F(qml_timeline_header, drop_lines_stand_at_the_strips_edges)
{
    DropDelegateArea drop;
    area->setDropArea(&drop);
    open_header(test::header_three(), { 0, 1, 2 });
    // The section id sits two levels down: the drag source has an item property holding an object,
    // and that object has the sectionId.
    QObject inner;
    inner.setProperty("sectionId", QString::fromStdString(test::header_sec(1).to_string()));
    QObject source;
    source.setProperty("item", QVariant::fromValue<QObject*>(&inner));
    DragData data{ { "section", "add" }, {}, &source };

    // The drop area's signals are emitted directly, so no real drag session is needed.
    Q_EMIT drop.entered({ 20, 30 }, &data);
    frame();
    EXPECT_EQ(lines(14), (std::vector<double>{ 1 })) << "not at 0";
    Q_EMIT drop.positionChanged({ 600, 30 }, &data);
    frame();
    EXPECT_EQ(lines(14), (std::vector<double>{ 400 }));
    // Narrows the header alone. The end of the blocks at 400 is now outside it, and the line stops
    // at 389, one pixel inside the edge.
    header->setWidth(390);
    frame();
    EXPECT_EQ(lines(14), (std::vector<double>{ 389 })) << "clamped to the width";
    Q_EMIT drop.exited();
    frame();
    EXPECT_TRUE(lines(14).empty());
}

TEST_F(qml_timeline_header, edge_lines_follow_the_hover_and_stay_after_it_leaves)
{
    open_header(test::header_three(), { 0, 1, 2 });
    move({ 107, 30 });
    frame();
    // The boundary at 100 is the intro's right edge and the verse's left edge, and a line is
    // painted for each.
    EXPECT_EQ(lines(15), (std::vector<double>{ 100, 100 })) << "both sides of the boundary";
    move({ 5, 30 });
    frame();
    EXPECT_TRUE(lines(15).empty()) << "the first block's left edge has no line";
    move({ 405, 30 });
    frame();
    EXPECT_EQ(lines(15), (std::vector<double>{ 400 })) << "past the end, the last right edge";
    // Leaving does not clear the edge line; the move to 200, in the middle of the verse and far
    // from both its edges, does.
    hover_leave();
    frame();
    EXPECT_EQ(lines(15), (std::vector<double>{ 400 })) << "until the next hover move";
    move({ 200, 30 });
    frame();
    EXPECT_TRUE(lines(15).empty());
}

} // namespace
} // namespace zan::qml
