/*
 * Shows a matrix row in an offscreen window, presses and drags on it, and checks both the edits it
 * sends and the calls it makes on a recording painter. Mouse input goes through the window, so hit
 * testing is covered too; each edit is noted in sent and then passed to the real store. Painting
 * is checked apart from the window: row_frame() paints once and the helpers pick rectangles and
 * texts out of that recording. The last test gives the row a model object instead of single
 * sources and looks for the edit in the stored form.
 */
#include "qml/graph/probability_matrix_row.hpp"
#include "tests/qml/arrangement_fixture.hpp"
#include "tests/qml/section_graph_view_fixture.hpp"
#include "tests/qml/support/hostile_walker.hpp"
#include "tests/support/wait_limit.hpp"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

using paint::operation;

// What a press or drag step sent: the column's target (start: none) and
// the weight.
struct row_edit
{
    // Empty means the start column. The end column is not empty but holds a default section_id{},
    // so the two stay distinct.
    std::optional<model::section_id> to;
    float weight;

    friend bool operator==(const row_edit&, const row_edit&) = default;
};

// A row of the first of three sections on the real store, in an offscreen
// window: grid 8 and height 100 unless a test changes them.
class probability_matrix_row : public test::graph_view_store
{
  protected:
    void SetUp() override
    {
        // Hidden, the base fixture's view takes no mouse input meant for the row.
        view->setVisible(false);
        open(3);
        s = ids();
        row = std::make_unique<ProbabilityMatrixRow>();
        row->setParentItem(window.contentItem());
        row->setSize({ 400, 100 });
        row->setGridPixelSize(8);
        row->setFontPath(
          QUrl::fromLocalFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
        row->bind(row_sources());
        row->bind_editor(editor_selection);
        row->setSectionId(QString::fromStdString(s[0].to_string()));
        // The window has to be exposed before a test sends mouse events, so the set-up waits for
        // it.
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, zan::test::qt_wait_limit));
    }
    void TearDown() override
    {
        // The row sits in the base fixture's window and reads its store, so it has to go before
        // the base tears them down.
        row.reset();
        test::graph_view_store::TearDown();
    }

    probability_row_sources row_sources()
    {
        auto arr =
          store().map([](const model::composer_app& a) { return model::current_arrangement(a); });
        probability_row_sources r;
        r.context = flux::context<model::form_action>{
            [this](model::form_action a) {
                // Copied before the line below moves the action away. The note is made even if the
                // store then changes nothing.
                sent.push_back(a);
                return store().dispatch(model::test::composer_at(
                  model::edit_action{ model::current_form_action{ std::move(a) } }, ++edits));
            },
            loop
        };
        r.section_order = arr[&model::arrangement::section_order];
        r.form = arr.map([](const model::arrangement& a) {
            return model::form_or_empty(a.forms, a.current_form);
        });
        r.playing_section = playing_section;
        return r;
    }
    // Turns the noted actions into columns and weights, in the order sent, and leaves out other
    // kinds of action. It also checks that each of these edits starts from the row's own section.
    std::vector<row_edit> edits_sent() const
    {
        std::vector<row_edit> out;
        for (const auto& a : sent) {
            if (const auto* st = std::get_if<model::change_section_start_probability_action>(&a)) {
                EXPECT_EQ(st->section, s[0]);
                out.push_back({ std::nullopt, st->probability });
            } else if (const auto* t = std::get_if<model::change_section_probability_action>(&a)) {
                EXPECT_EQ(t->from, s[0]);
                out.push_back({ t->to, t->probability });
            }
        }
        return out;
    }
    // The returned list belongs to the painter, and the next call clears it. rects_of_width() and
    // texts() read the same recording, so a frame has to be painted before they are used.
    const std::vector<paint::recorded_call>& row_frame()
    {
        painter.clear();
        painter.reset();
        row->paint(painter);
        return painter.calls();
    }
    // The fill rectangles drawn, by their width.
    std::vector<QRectF> rects_of_width(double width) const
    {
        // A width tells the parts of a cell apart: with a bar of 32, the fill is 30 and the frame
        // 34, a pixel less or more on either side.
        std::vector<QRectF> out;
        for (const auto& c : painter.calls_of(operation::fill_rect))
            if (std::abs(c.rect.width() - width) < 1e-9)
                out.push_back(c.rect);
        return out;
    }
    std::vector<QString> texts() const
    {
        std::vector<QString> out;
        for (const auto& c : painter.calls_of(operation::fill_text))
            out.push_back(c.text);
        return out;
    }
    // The row sits at the window's origin, so window and row coordinates are the same. The point
    // is rounded to whole pixels.
    void press(QPointF p) { QTest::mousePress(&window, Qt::LeftButton, {}, p.toPoint()); }
    void move(QPointF p) { QTest::mouseMove(&window, p.toPoint()); }
    void release(QPointF p) { QTest::mouseRelease(&window, Qt::LeftButton, {}, p.toPoint()); }

    std::vector<model::section_id> s;
    std::vector<model::form_action> sent;
    std::unique_ptr<ProbabilityMatrixRow> row;
};

TEST_F(probability_matrix_row, its_geometry_follows_the_grid_and_the_hover_skips_the_gap)
{
    const auto g = row->row_geometry();
    EXPECT_EQ(g.m, 8.0);
    EXPECT_EQ(g.w, 32.0);
    EXPECT_EQ(g.h, 84.0);
    EXPECT_EQ(g.s, 48.0);
    EXPECT_EQ(g.o, 64.0);
    // The bar leaves one grid unit of 8 above and below: 100 - 16 = 84.
    EXPECT_EQ(row->get_step(20.0, false)->rect, QRectF(8, 8, 32, 84));
    for (double offset : { 0.0, 10.0, 30.0 }) {
        row->setOffsetX(offset);
        // Left of o the start column answers, whatever the scroll.
        EXPECT_EQ(row->get_step(63.0, true)->index, 0u);
        // At offset 30, x 65 stands for 95 in the unscrolled row, still inside the first section
        // column's 64 to 112. The rectangle begins at 64 less the offset because the margin is
        // included; the bar itself begins 8 further on.
        const auto column = row->get_step(65.0, true);
        ASSERT_TRUE(column);
        EXPECT_EQ(column->index, 1u);
        EXPECT_EQ(column->rect.left(), 64.0 - offset);
    }
    row->setOffsetX(0.0);

    EXPECT_EQ(row->hoveredColumnIndex(), -1);
    struct hover_case
    {
        double x;
        int column;
    };
    // 56 and 60 lie in the gap between the start column, which ends at 48, and the first section
    // column at 64: the row is hovered but no column is. 70 is already in that column's margin.
    // 220 falls into the fourth slot after the gap, 208 to 256, which is the end column's.
    for (const auto& c :
         std::vector<hover_case>{ { 20, 0 }, { 56, -1 }, { 70, 1 }, { 220, 4 }, { 60, -1 } }) {
        SCOPED_TRACE(c.x);
        QTest::mouseMove(&window, QPoint(static_cast<int>(c.x), 50));
        EXPECT_EQ(row->hoveredColumnIndex(), c.column);
        EXPECT_TRUE(row->isHovered());
    }
    QTest::mouseMove(&window, QPoint(70, 200));
    EXPECT_FALSE(row->isHovered()) << "left";
    EXPECT_EQ(row->hoveredColumnIndex(), -1);
}

TEST_F(probability_matrix_row, a_cell_fills_by_its_value_and_shows_its_number_only_highlighted)
{
    // A bar of 102 less a pixel at top and bottom leaves 100 for the fill, so one pixel stands for
    // one percent.
    row->setHeight(118); // h = 102
    struct value_case
    {
        float value;
        bool highlighted;
        double fill; // pixels; 0: none
        std::vector<QString> texts;
    };
    // A weight of 0.4 still draws one pixel and shows "1", so a small weight does not look like
    // zero. 42.7 fills 43 pixels but shows "42". At 0 and 100 no number is drawn even when
    // highlighted; otherwise it appears twice in a frame.
    const std::vector<value_case> cases{
        { 0.4f, false, 1.0, {} },
        { 0.4f, true, 1.0, { "1", "1" } },
        { 100.0f, true, 100.0, {} },
        { 0.0f, true, 0.0, {} },
        { 42.7f, true, 43.0, { "42", "42" } },
        { 42.7f, false, 43.0, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << (c.highlighted ? " highlighted" : ""));
        set_start(s[0], c.value);
        // Clears the real hover, so the highlight comes from the override alone; -1 stands for no
        // column.
        row->setIsHovered(false);
        row->setHoveredColumnIndexOverride(c.highlighted ? 0 : -1);
        row_frame();
        std::vector<double> fills;
        // A left edge of 9 is the start column's bar at 8 plus its one pixel inset, so fills of
        // other columns are passed over.
        for (const auto& r : rects_of_width(30.0))
            if (r.left() == 9.0)
                fills.push_back(r.height());
        EXPECT_EQ(fills, c.fill > 0.0 ? std::vector<double>{ c.fill } : std::vector<double>{});
        EXPECT_EQ(texts(), c.texts);
        // Centred low in the bar, and no clip left over for the next cells.
        for (const auto& t : painter.calls_of(operation::fill_text)) {
            // 24 is the middle of a bar from 8 to 40. The number sits 16 above the bar's bottom at
            // 110, so about 94.
            EXPECT_NEAR(t.rect.center().x(), 24.0, 1.0);
            EXPECT_NEAR(t.rect.center().y(), 8.0 + 102.0 - 16.0, 4.0);
        }
        for (const auto& r : painter.calls_of(operation::fill_rect)) {
            if (r.rect.left() > 64.0) {
                EXPECT_FALSE(r.state.clip) << r.rect.left();
            }
        }
    }
}

TEST_F(probability_matrix_row, a_press_sets_the_bar_from_its_height_and_a_drag_follows_the_bars)
{
    struct press_case
    {
        double y;
        std::optional<float> weight;
    };
    // The bar runs from 8 to 92, and the weight is the share of it below the pointer: at 50 that
    // is 42 of 84, so 50. A press in the margins, at 4 or 96, sends nothing, although a drag may
    // leave the bar.
    const std::vector<press_case> cases{
        { 8, 100.0f }, { 92, 0.0f }, { 50, 50.0f }, { 4, std::nullopt }, { 96, std::nullopt }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        sent.clear();
        press({ 24, c.y });
        release({ 24, c.y });
        const auto expected =
          c.weight ? std::vector<row_edit>{ { std::nullopt, *c.weight } } : std::vector<row_edit>{};
        EXPECT_EQ(edits_sent(), expected);
    }

    // Column 1 (the row's own section) has its bar at x 72..104; column 2
    // begins at 112 with its margin.
    sent.clear();
    // Within the column it began in, a drag is held to the bar: y 2 gives 100 and y 98 gives 0.
    // Another column takes over only once the pointer is inside its bar, so the margin at 114 and
    // the point below the bar send nothing. Then 71 gives 21 of 84, or 25, and 29 gives 63 of 84,
    // or 75.
    press({ 88, 50 });
    move({ 88, 2 });
    move({ 88, 98 });
    move({ 114, 50 }); // column 2's margin
    move({ 130, 98 }); // below column 2's bar
    move({ 130, 71 }); // into it
    move({ 230, 29 }); // into the end column's bar
    release({ 230, 29 });
    EXPECT_EQ(edits_sent(),
              (std::vector<row_edit>{ { s[0], 50.0f },
                                      { s[0], 100.0f },
                                      { s[0], 0.0f },
                                      { s[1], 25.0f },
                                      { model::section_id{}, 75.0f } }));
    // The last step of the drag must also be in the stored form, under the pair of the row's
    // section and the end.
    settle();
    const auto f = model::form_or_empty(arrangement().forms, arrangement().current_form);
    EXPECT_EQ(*f.transition_probabilities.find({ s[0], model::section_id{} }), 75.0f);
}

TEST_F(probability_matrix_row, scrolling_clips_the_first_column_and_shows_the_end_only_in_its_slot)
{
    // Opening another document brings new sections, so the ids are read again and the row is given
    // its section anew.
    open(12);
    s = ids();
    row->setSectionId(QString::fromStdString(s[0].to_string()));
    struct scroll_case
    {
        double offset;
        double clip_x;              // the device left of the first section column's clip; none: -1
        std::vector<double> frames; // left edges of the cell frames (m - 1 in)
    };
    // Unscrolled, section frames begin at 71 and then every 48. Scrolled by 24, the first one
    // begins at 47, a pixel left of the start clip at 48, and is clipped there. Scrolled by 300,
    // the first six lie wholly left of the clip and are not drawn; 59 is the seventh, and 347 is
    // the end column after twelve sections.
    const std::vector<scroll_case> cases{
        { 0.0, -1.0, { 7, 71, 119, 167, 215, 263, 311, 359 } },
        { 24.0, 48.0, { 7, 47, 95, 143, 191, 239, 287, 335, 383 } },
        { 300.0, -1.0, { 7, 59, 107, 155, 203, 251, 299, 347 } },
    };
    // The last column drawn reaches past the right edge.
    row->setWidth(390);
    row->setStartClipX(48.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        row->setOffsetX(c.offset);
        row_frame();
        std::vector<double> lefts;
        std::optional<QRectF> first_clip;
        for (const auto& call : painter.calls_of(operation::fill_rect))
            if (std::abs(call.rect.width() - 34.0) < 1e-9) {
                lefts.push_back(call.rect.left());
                // The start column's frame is drawn first, so the second frame found belongs to
                // the first section column in view.
                if (lefts.size() == 2)
                    first_clip = call.state.clip;
            }
        EXPECT_EQ(lefts, c.frames);
        if (c.clip_x < 0.0) {
            EXPECT_FALSE(first_clip);
        } else {
            ASSERT_TRUE(first_clip);
            EXPECT_EQ(first_clip->left(), c.clip_x);
        }
    }
}

TEST_F(probability_matrix_row, playing_and_selected_tell_the_interface)
{
    QSignalSpy playing_spy{ row.get(), &ProbabilityMatrixRow::isPlayingChanged };
    QSignalSpy selected_spy{ row.get(), &ProbabilityMatrixRow::isSelectedChanged };
    playing_section.set(s[0]);
    editor_selection.set(section_id_set{}.insert(s[0]));
    EXPECT_TRUE(row->isPlaying());
    EXPECT_TRUE(row->isSelected());
    // Moving the playing section away sends the second signal, false after true. The selection is
    // not touched, so its spy stays at one.
    playing_section.set(s[1]);
    ASSERT_EQ(playing_spy.count(), 2);
    EXPECT_FALSE(playing_spy[1][0].toBool());
    ASSERT_EQ(selected_spy.count(), 1);
    EXPECT_TRUE(selected_spy[0][0].toBool());

    // A row whose id stops parsing shows no section, so none plays.
    playing_section.set(s[0]);
    // The section is playing and selected at this point, so losing it has to turn both off and
    // announce both.
    row->setSectionId("not an id");
    EXPECT_FALSE(row->isPlaying());
    EXPECT_FALSE(playing_spy.last()[0].toBool());
    EXPECT_FALSE(selected_spy.last()[0].toBool());
}

TEST_F(probability_matrix_row, unusable_sizes_scrolls_and_ids_edit_nothing)
{
    struct mend_case
    {
        std::string what;
        double grid;
        double offset;
        QString id;
        QPointF at;
    };
    const auto good = QString::fromStdString(s[0].to_string());
    // At offset -100 the first section column begins at 164. The presses at 100 and 140 fall 64
    // and 24 short of it, one more and one less than a full step of 48, and neither may be taken
    // for a column.
    const std::vector<mend_case> cases{
        { "grid 0", 0.0, 0.0, good, { 24, 50 } },
        { "overshoot before the first column", 8.0, -100.0, good, { 100, 50 } },
        { "overshoot a step on", 8.0, -100.0, good, { 140, 50 } },
        // Cleared after a good one (a model reset): not the old section.
        { "empty id", 8.0, 0.0, "", { 24, 50 } },
        { "malformed id", 8.0, 0.0, "not an id", { 24, 50 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        row->setGridPixelSize(c.grid);
        row->setOffsetX(c.offset);
        row->setSectionId(c.id);
        // Cleared after the setters, so what follows holds only what the press and the drag send.
        // The drag is included because a refused press must not let a later move start an edit.
        sent.clear();
        press(c.at);
        move(c.at + QPointF{ 0, 10 });
        release(c.at + QPointF{ 0, 10 });
        EXPECT_TRUE(sent.empty());
        // A grid of 0 leaves the columns no size, so nothing is drawn at all.
        if (c.grid == 0.0) {
            EXPECT_TRUE(row_frame().empty());
        }
    }
    const auto lines = logs.texts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "error on setSectionId: invalid uuid"),
              lines.end());
}

TEST_F(probability_matrix_row, hostile_writes_never_throw_and_frames_stay_finite)
{
    test::hostile_walk how;
    how.settle = [this] { settle(); };
    // The number of noted actions serves as the count of dispatches the walk can compare.
    how.dispatched = [this] { return sent.size(); };
    // The walker makes no colours; the id's property write is the slot's
    // own path, whose errors name the slot.
    how.skip = { "setBgColor", "setFgColor", "setHighlightColor", "sectionId" };
    const auto failures = test::walk_hostile(*row, logs, how);
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
    // Usable values are put back after the walk; with a grid of 0 the frame would be empty and the
    // check below would look at nothing.
    row->setGridPixelSize(8);
    row->setOffsetX(0);
    for (const auto& c : row_frame())
        for (const auto& p : c.points)
            EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
}

// The row on the arrangement object the composer root makes.
class probability_matrix_row_model : public test::arrangement_store
{};

TEST_F(probability_matrix_row_model, its_edits_reach_the_current_form)
{
    open();
    QQuickWindow window;
    window.resize(400, 100);
    // Declared after the window it sits in, so it is destroyed first.
    ProbabilityMatrixRow row{ window.contentItem() };
    row.setSize({ 400, 100 });
    row.setGridPixelSize(8);
    // The model object stands in for the separate sources and the editor selection that the other
    // fixture binds by hand.
    row.setModel(&arr());
    row.setSectionId(test::text_of(test::sec(1)));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, zan::test::qt_wait_limit));
    // The press hits the start column's bar, from x 8 to 40, halfway up: 42 of 84 gives the 50
    // expected below.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(24, 50));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(24, 50));
    settle();
    const auto f = current().forms.find(test::fid(1));
    ASSERT_TRUE(f);
    // Checked before the next line reads through it, because a section without a start weight has
    // no entry to find.
    ASSERT_TRUE(f->start_probabilities.find(test::sec(1)));
    EXPECT_EQ(*f->start_probabilities.find(test::sec(1)), 50.0f);
}

} // namespace
} // namespace zan::qml
