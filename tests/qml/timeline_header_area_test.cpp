/*
 * Drives a timeline header strip with mouse, key and drop events and checks what the composer's
 * document becomes. A press classifies the point under the pointer, moves and scrolls re-run the
 * gesture from that press, and a release ends it; the store reduces what was sent, and the tests
 * read back order, durations, selection and undo text. Opened with the items 0, 1, 2, the strip
 * shows intro from 0 to 100 px, verse to 300 and chorus to 400, at 50 px and 2 beats a second; the
 * pixel positions in the tests come from that layout.
 */
#include "qml/drop_delegate.hpp"
#include "tests/qml/support/hostile_walker.hpp"
#include "tests/qml/timeline_header_fixture.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

using area_t = TimelineHeaderArea;

// Holds a window's frames back while it lives: its update requests, which
// start each frame, are dropped, and one is made again at the end.
class held_frames : public QObject
{
  public:
    explicit held_frames(QQuickWindow& window)
      : window_{ window }
    {
        window_.installEventFilter(this);
        // With this object as the context, the connection ends when the object does, and the count
        // is changed on this object's thread even if the signal comes from a render thread.
        QObject::connect(&window_, &QQuickWindow::frameSwapped, this, [this] { ++drawn_; });
    }
    ~held_frames() override
    {
        window_.removeEventFilter(this);
        // The filter has to go first, or it would drop this request too; without the request, a
        // window whose updates were swallowed might stay undrawn.
        window_.requestUpdate();
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning true stops the event before the window sees it; other events pass through.
        return event->type() == QEvent::UpdateRequest;
    }
    // Frames drawn all the same, which only a window drawn otherwise shows.
    int drawn() const { return drawn_; }

  private:
    QQuickWindow& window_;
    int drawn_ = 0;
};

class qml_timeline_header_area : public test::header_store
{
  protected:
    // The gesture steps reduced from `first` on.
    std::size_t gesture_steps(std::size_t first = 0) const
    {
        // Counts only gesture actions recorded in the history, unwrapping the variant one level at
        // a time, so selections and other actions sent in between do not disturb the number.
        std::size_t n = 0;
        for (auto i = first; i < sent.size(); ++i)
            if (auto const* h = std::get_if<model::history_action>(&sent[i]))
                if (auto const* r = std::get_if<model::history_record>(h))
                    if (std::holds_alternative<model::gesture_action>(*r))
                        ++n;
        return n;
    }
    void select_items(std::uint64_t first, std::uint64_t last)
    {
        select(model::select_timeline_items_action{ first, last });
    }
};

// Hovering and pressing at one point must give the same type and index, measured in the strip's
// own em and not the font's. The rows fit an em of 20 px: the band is 3 em deep, so y 60 is in and
// 61 is out, and an edge reaches em / 2, so x 107 still belongs to the verse's left edge at 100.
TEST_F(qml_timeline_header_area, hover_and_press_classify_alike_in_the_strips_em)
{
    open_header(test::header_three(), { 0, 1, 2 });
    struct row
    {
        double offset_x;
        QPoint at;
        int type;
        std::uint64_t index;
        char const* what;
    };
    std::vector<row> const rows{
        { 0, { 50, 30 }, area_t::move_or_select_item, 0, "body" },
        { 0, { 50, 45 }, area_t::move_or_select_item, 0, "body below the font's 3 em" },
        { 0, { 50, 61 }, area_t::none, 0, "below the band" },
        { 0, { 5, 30 }, area_t::drag_item_left_edge, 0, "the first block's left edge" },
        { 0, { 107, 30 }, area_t::drag_item_left_edge, 1, "an edge wider than the font's em / 2" },
        { 0, { 95, 30 }, area_t::drag_item_right_edge, 0, "a right edge" },
        { 0, { 405, 30 }, area_t::drag_item_left_edge, 3, "just past the last block's end" },
        { 0, { 405, 60 }, area_t::drag_item_left_edge, 3, "exactly 3 em down is in the band" },
        { 0, { 415, 30 }, area_t::none, 3, "past the end, away from it" },
        { 0, { 405, 61 }, area_t::none, 3, "past the end, below the band" },
        { 100, { 50, 30 }, area_t::move_or_select_item, 1, "scrolled: the verse's body" },
        { 100, { 5, 30 }, area_t::drag_item_left_edge, 1, "scrolled: the verse's left edge" },
    };
    auto const cursor_of = [](int type, bool pressed) {
        // Only the body's cursor depends on the button; edges and empty space look the same
        // pressed or not.
        if (type == area_t::drag_item_left_edge || type == area_t::drag_item_right_edge)
            return Qt::SplitHCursor;
        if (type == area_t::move_or_select_item)
            return pressed ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
        return Qt::ArrowCursor;
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.what);
        editor().setOffsetX(r.offset_x);
        settle();
        // The offset glides to its target, so the pointer must wait for it to land; a move made on
        // the way would be classified against a position between the two.
        ASSERT_TRUE(test::glide_lands(editor()));
        move(r.at);
        EXPECT_EQ(area->hover_state().type, r.type);
        EXPECT_EQ(area->hover_state().item_index, r.index);
        EXPECT_EQ(area->cursor().shape(), cursor_of(r.type, false));
        // Taken after the hover, so that only what the press and release send is compared.
        auto const before = dispatched();
        press(r.at);
        EXPECT_EQ(area->press_state().type, r.type);
        EXPECT_EQ(area->press_state().item_index, r.index);
        EXPECT_EQ(area->press_state().em, em);
        EXPECT_EQ(area->cursor().shape(), cursor_of(r.type, true));
        release(r.at);
        if (r.type == area_t::none) {
            EXPECT_EQ(dispatched(), before) << "a press there does nothing";
        }
        // Back out of the strip's blocks, so the next row's hover is a move.
        move({ 700, 90 });
    }
}

// With no blocks there is no last block's end either, so even the origin, which would otherwise be
// an edge, gives none, and clicking adds nothing to the order.
TEST_F(qml_timeline_header_area, on_an_empty_timeline_everything_is_none)
{
    open_header(test::header_three(), {});
    for (QPoint p : { QPoint{ 0, 0 }, QPoint{ 50, 30 }, QPoint{ 5, 30 }, QPoint{ 400, 90 } }) {
        move(p);
        EXPECT_EQ(area->hover_state().type, area_t::none);
        press(p);
        EXPECT_EQ(area->press_state().type, area_t::none);
        release(p);
    }
    EXPECT_TRUE(order_names().empty());
}

TEST_F(qml_timeline_header_area, a_click_selects_and_shift_at_the_release_extends)
{
    open_header(test::header_three(), { 0, 1, 2 });
    QSignalSpy pressed{ area, &area_t::isMousePressedChanged };
    press({ 200, 30 });
    EXPECT_TRUE(area->isMousePressed());
    release({ 200, 30 });
    EXPECT_FALSE(area->isMousePressed());
    // One change for the press and one for the release.
    EXPECT_EQ(pressed.count(), 2);
    EXPECT_EQ(selected_items(), (std::vector<std::uint64_t>{ 1 }));

    press({ 350, 30 });
    // Shift is given only at the release, so it is the release that decides between replacing the
    // selection and extending it: from item 1 to items 1 and 2.
    release({ 350, 30 }, Qt::ShiftModifier);
    EXPECT_EQ(selected_items(), (std::vector<std::uint64_t>{ 1, 2 }));
    EXPECT_EQ(order_names(), (std::vector<std::string>{ "intro", "verse", "chorus" }));
}

// The block or set being moved, and whether it is copied, are settled at the press; the release
// supplies the target. Pressing at 50 takes the intro, and releasing at 390 lands on the chorus,
// index 2, so the intro ends up last. With 0 and 1 selected the same drag carries both behind the
// chorus.
TEST_F(qml_timeline_header_area, a_drag_moves_the_pressed_block_or_the_selection_it_is_in)
{
    struct row
    {
        std::vector<std::uint64_t> selection; // first and last, or none
        int press_x;
        Qt::KeyboardModifiers at_press;
        int release_x;
        Qt::KeyboardModifiers at_release;
        std::vector<std::string> names; // empty: copies, checked apart
        char const* what;
    };
    std::vector<row> const rows{
        { { 1, 2 }, 50, {}, 390, {}, { "verse", "chorus", "intro" }, "an unselected block alone" },
        { { 0, 1 },
          50,
          {},
          390,
          {},
          { "chorus", "intro", "verse" },
          "a selected block's selection" },
        { {}, 150, {}, 180, {}, { "intro", "verse", "chorus" }, "onto the pressed index" },
        { { 0, 1 }, 50, {}, 150, {}, { "intro", "verse", "chorus" }, "into the moved set" },
        { {}, 50, Qt::AltModifier, 390, Qt::AltModifier, {}, "Alt at the press copies" },
        { {}, 50, {}, 390, Qt::AltModifier, { "verse", "chorus", "intro" }, "Alt later moves" },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.what);
        open_header(test::header_three(), { 0, 1, 2 });
        if (!r.selection.empty())
            select_items(r.selection[0], r.selection[1]);
        auto const ids = order_ids();
        auto const entries = undo_entries();
        press({ r.press_x, 30 }, r.at_press);
        // A stop halfway, for example 220 between 50 and 390, so the area sees the pointer travel
        // before the release.
        move({ (r.press_x + r.release_x) / 2, 30 });
        release({ r.release_x, 30 }, r.at_release);
        if (r.names.empty()) {
            // A copy leaves the three old items in place and appends one whose id is not among
            // them, which shows that the section itself was duplicated and not just listed twice.
            auto const now = order_ids();
            ASSERT_EQ(now.size(), 4u);
            EXPECT_EQ(std::vector(now.begin(), now.begin() + 3), ids);
            EXPECT_EQ(std::find(ids.begin(), ids.end(), now[3]), ids.end()) << "a new section";
        } else {
            EXPECT_EQ(order_names(), r.names);
        }
        // Rows that leave the order alone skip the undo check. The copying row goes through it as
        // well, so a copy is also one entry with the same text.
        if (order_ids() != ids) {
            EXPECT_EQ(undo_entries(), entries + 1);
            EXPECT_EQ(last_undo_text(), "Move sections");
        }
        // Checked after the release, when scrolling by itself must be allowed again whatever the
        // drag did.
        EXPECT_TRUE(area->canAutoScroll());
    }
}

// Many steps of one drag share a single undo entry, from the press to the release. Snapping is
// decided anew when Control changes, with the pointer standing still, so the length jumps between
// 5 and 5.2 beats without a move.
TEST_F(qml_timeline_header_area, an_edge_drag_is_one_entry_and_control_switches_snapping_at_once)
{
    open_header(test::header_three(), { 0, 1, 2 });
    auto const entries = undo_entries();
    press({ 95, 30 });
    ASSERT_EQ(area->press_state().type, area_t::drag_item_right_edge);
    // 2.6 s is 5.2 beats; the grid's beat takes it to 5.
    move({ 130, 30 });
    EXPECT_EQ(section_beats(1), 5.0);
    // As platforms send them: the state before the key, which the event
    // turns into the state after it.
    key(Qt::Key_Control, Qt::NoModifier, true);
    // Compared with a small tolerance, because 5.2 comes out of floating-point arithmetic; the
    // snapped lengths are exact.
    EXPECT_DOUBLE_EQ(section_beats(1), 5.2);
    key(Qt::Key_Control, Qt::ControlModifier, false);
    EXPECT_EQ(section_beats(1), 5.0);
    move({ 5, 30 });
    // At x 5 the edge would stand at 0.1 s, or 0.2 beats; the lower limit of half a second makes
    // it 1 beat at this tempo.
    EXPECT_EQ(section_beats(1), 1.0) << "never shorter than half a second";
    EXPECT_TRUE(area->canAutoScroll());
    release({ 5, 30 });
    EXPECT_EQ(undo_entries(), entries + 1);
    // Looks for the text at position 0 only, so it tests a prefix and leaves the rest of the
    // entry's text free.
    EXPECT_EQ(last_undo_text().rfind("Change section duration", 0), 0u) << last_undo_text();
}

// Items 0 and 2 show the same section, so lengthening it also moves the start of the later one.
// The time under the pointer would then shift with each step; the distance in pixels from the
// press does not, and scrolling is held off until the release for such a drag.
TEST_F(qml_timeline_header_area, a_later_occurrence_follows_pixels_and_stops_auto_scroll)
{
    open_header(test::header_three(), { 0, 1, 0 });
    press({ 395, 30 });
    ASSERT_EQ(area->press_state().item_index, 2u);
    // 50 px at the press's 50 px/s past its end at 8 s: 3 s, 6 beats.
    move({ 445, 30 });
    EXPECT_EQ(section_beats(1), 6.0);
    EXPECT_FALSE(area->canAutoScroll());
    release({ 445, 30 });
    EXPECT_TRUE(area->canAutoScroll()) << "true after every release";

    press({ 95, 30 });
    move({ 120, 30 });
    EXPECT_TRUE(area->canAutoScroll()) << "the first occurrence follows time";
    release({ 120, 30 });
}

// The pointer does not move here; the content does. At x 130 with an offset of 50 it stands over
// 180 px of content, so the edge has to follow as if the pointer had been dragged there.
TEST_F(qml_timeline_header_area, a_scroll_during_an_edge_drag_re_runs_the_step)
{
    open_header(test::header_three(), { 0, 1, 2 });
    press({ 95, 30 });
    move({ 130, 30 });
    EXPECT_EQ(section_beats(1), 5.0);
    editor().setOffsetX(50.0);
    settle();
    ASSERT_TRUE(test::glide_lands(editor()));
    // Landing the glide changes the offset, which makes the area send a new step; this second
    // round reduces it before the length is read.
    settle();
    // The pointer now stands at 3.6 s: 7.2 beats, snapped to 7.
    EXPECT_EQ(section_beats(1), 7.0);
    release({ 130, 30 });
}

// A left edge acts on the block before it, and the first block has none, so that drag sends no
// step at all. Past the end the pressed index is 3, one beyond the last item, and it stands for
// the chorus's right edge: at x 450 the edge is at 9 s, the chorus starts at 6 s, and 3 s make 6
// beats.
TEST_F(qml_timeline_header_area, edges_that_change_nothing_and_the_end_of_the_last_block)
{
    open_header(test::header_three(), { 0, 1, 2 });
    auto const steps = gesture_steps();
    press({ 5, 30 });
    move({ 40, 30 });
    EXPECT_EQ(gesture_steps(), steps) << "the first block's left edge has nothing before it";
    EXPECT_TRUE(area->canAutoScroll());
    release({ 40, 30 });
    EXPECT_EQ(section_beats(1), 4.0);

    press({ 405, 30 });
    move({ 450, 30 });
    EXPECT_EQ(section_beats(3), 6.0) << "past the end the last item's edge";
    release({ 450, 30 });
}

// The press remembers index 2, which the edit then removes, so the next move finds no such item.
// The error is caught and logged inside the event handler: no step is sent, the button still
// counts as held, and the release ends the drag in the usual way.
TEST_F(qml_timeline_header_area,
       a_step_after_the_timeline_shrank_sends_nothing_and_the_drag_goes_on)
{
    zan::test::log_capture logs;
    open_header(test::header_three(), { 0, 1, 2 });
    press({ 395, 30 });
    move({ 420, 30 });
    edit(model::arrangement_action{
      model::timeline_action{ model::remove_timeline_item_action{ 2 } } });
    // Counted after the edit, so that only the move below can change the number.
    auto const steps = gesture_steps();
    move({ 440, 30 });
    EXPECT_EQ(gesture_steps(), steps);
    EXPECT_TRUE(area->isMousePressed());
    auto const texts = logs.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "error on mouseMoveEvent: index out of range"),
              texts.end());
    release({ 440, 30 });
    EXPECT_TRUE(area->canAutoScroll());
}

TEST_F(qml_timeline_header_area, a_press_on_the_remove_button_removes_at_once_and_above_it_nothing)
{
    open_header(test::header_three(), { 0, 1, 2 });
    // The buttons are recorded while painting, so one paint is needed before their places can be
    // read.
    frame();
    ASSERT_EQ(area->remove_buttons().count(1), 1u);
    auto const b = area->remove_buttons().at(1);
    // Button positions are relative to their block; the verse starts at 100 px, which is added
    // here.
    auto const x = 100 + static_cast<int>(b.x + b.size / 2);
    // Three pixels above the button is still on the block, and a click there must not remove it.
    press({ x, static_cast<int>(b.y) - 3 });
    release({ x, static_cast<int>(b.y) - 3 });
    EXPECT_EQ(order_names(), (std::vector<std::string>{ "intro", "verse", "chorus" }));

    // The window's own frames paint the header too, and so write the buttons:
    // one drawn between a press and the step that reduces it (here only
    // settle() steps the store) writes the removed item's button back. None is
    // drawn until the double click below is done, however long the steps take.
    held_frames held{ window };
    press({ x, static_cast<int>(b.y + b.size / 2) }, {}, Qt::RightButton);
    // Read before the release: the press alone removes the item, and the right button does so too.
    EXPECT_EQ(order_names(), (std::vector<std::string>{ "intro", "chorus" })) << "before release";
    EXPECT_EQ(last_undo_text(), "Remove section from timeline");
    release({ x, static_cast<int>(b.y + b.size / 2) }, {}, Qt::RightButton);

    // A double click before the next paint removes one item, not the one
    // that moved under the stale button as well.
    ASSERT_EQ(held.drawn(), 0) << "frames drawn while held back";
    press({ x, static_cast<int>(b.y + b.size / 2) });
    release({ x, static_cast<int>(b.y + b.size / 2) });
    // The removal also took away the record of the pressed button, so the second press finds none
    // at that place and the chorus stays, though it has moved to index 1.
    EXPECT_EQ(order_names(), (std::vector<std::string>{ "intro", "chorus" }));
    frame();
    // The window's frames are still held, so this explicit paint is what brings back a button for
    // index 1, now the chorus's.
    EXPECT_EQ(area->remove_buttons().count(1), 1u);
}

// Checks both halves: first with neither model nor editor, then with the model alone. In either
// state a press neither counts as held nor dispatches, and painting draws nothing.
TEST_F(qml_timeline_header_area, input_before_model_and_editor_are_both_set_is_ignored)
{
    show();
    press({ 50, 30 });
    EXPECT_FALSE(area->isMousePressed());
    release({ 50, 30 });
    EXPECT_TRUE(frame().empty());
    open(test::header_document(test::header_three(), { 0, 1, 2 }));
    timeline = std::make_unique<Timeline>(
      Timeline::context_t{ store().get_context() },
      store().map([](model::composer_app const& a) { return model::visible_editor(a).timeline; }),
      store().map(
        [](model::composer_app const& a) { return model::visible_arrangement(a).sections; }),
      store().map(
        [](model::composer_app const& a) { return model::visible_arrangement(a).timeline; }));
    area->setModel(timeline.get());
    auto const before = dispatched();
    press({ 50, 30 });
    release({ 50, 30 });
    EXPECT_EQ(dispatched(), before);
    EXPECT_TRUE(frame().empty());
}

// A row of the section list as a drag source: "item" carries "sectionId",
// directly or one "item" further in.
struct drag_row_source
{
    // The properties store plain pointers to the members, so this object has to outlive the drag
    // data that refers to its source.
    explicit drag_row_source(QVariant id, bool nested = false)
    {
        inner.setProperty("sectionId", id);
        if (nested) {
            middle.setProperty("item", QVariant::fromValue<QObject*>(&inner));
            source.setProperty("item", QVariant::fromValue<QObject*>(&middle));
        } else {
            source.setProperty("item", QVariant::fromValue<QObject*>(&inner));
        }
    }
    QObject inner;
    QObject middle;
    QObject source;
};

// Feeds the area by emitting the drop area's signals directly, so no real drag by the window
// system is needed.
class qml_timeline_header_drops : public qml_timeline_header_area
{
  protected:
    void SetUp() override { area->setDropArea(&drop); }

    QString chorus_text() const { return QString::fromStdString(test::header_sec(3).to_string()); }
    // Paints a frame and keeps the outlined rectangles in palette colour 14, the one the drop
    // marker is drawn in. The operation is tested first, so the stroke is read as a plain colour
    // only for outlines.
    std::vector<paint::recorded_call> highlight_lines()
    {
        std::vector<paint::recorded_call> out;
        for (auto const& c : frame())
            if (c.operation == paint::operation::stroke_rect &&
                std::get<paint::color>(c.state.stroke) == paint_color(14))
                out.push_back(c);
        return out;
    }

    DropDelegateArea drop;
};

// The half of the block under the pointer chooses the side: the verse spans 100 to 300 px, so 250
// inserts after it, at index 2, and 150 before it, at index 1. Entering on one half and moving to
// the other shows that the latest position decides.
TEST_F(qml_timeline_header_drops, a_section_goes_before_or_after_the_block_under_it_and_is_selected)
{
    struct row
    {
        double enter_x;
        double over_x;
        std::vector<std::string> names;
        // The first and third rows end with the same names, since the dropped chorus stands next
        // to the old one; only the selected index tells where it went in.
        std::uint64_t selected;
        char const* what;
    };
    std::vector<row> const rows{
        { 150, 250, { "intro", "verse", "chorus", "chorus" }, 2, "right half of block 1" },
        { 250, 150, { "intro", "chorus", "verse", "chorus" }, 1, "left half of block 1" },
        { 50, 600, { "intro", "verse", "chorus", "chorus" }, 3, "past the last block" },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.what);
        open_header(test::header_three(), { 0, 1, 2 });
        drag_row_source row_source{ chorus_text() };
        DragData data{ { "section", "add" }, {}, &row_source.source };
        // At y 90 the pointer is below the 60 px band that limits the mouse, yet the drop must be
        // taken.
        Q_EMIT drop.entered({ r.enter_x, 90 }, &data);
        Q_EMIT drop.positionChanged({ r.over_x, 90 }, &data);
        EXPECT_NE(area->drop_state().type, area_t::none) << "the band height plays no part";
        Q_EMIT drop.dropped(&data);
        settle();
        EXPECT_EQ(order_names(), r.names);
        EXPECT_EQ(selected_items(), (std::vector<std::uint64_t>{ r.selected }));
        EXPECT_EQ(last_undo_text(), "Add section to timeline");
        EXPECT_EQ(area->drop_state().type, area_t::none);
    }
}

// Without a block to go beside, the target is before index 0. The source nests its id one level
// deeper, and the keys come in another order with an extra one, none of which may keep the drag
// from qualifying.
TEST_F(qml_timeline_header_drops, on_an_empty_timeline_a_dropped_section_becomes_the_first_item)
{
    open_header(test::header_three(), {});
    drag_row_source row_source{ chorus_text(), true };
    DragData data{ { "add", "section", "other" }, {}, &row_source.source };
    Q_EMIT drop.entered({ 300, 20 }, &data);
    EXPECT_EQ(area->drop_state().type, area_t::drop_section_before);
    EXPECT_EQ(area->drop_state().item_index, 0u);
    Q_EMIT drop.dropped(&data);
    settle();
    EXPECT_EQ(order_names(), (std::vector<std::string>{ "chorus" }));
    EXPECT_EQ(selected_items(), (std::vector<std::uint64_t>{ 0 }));
}

// The id is well formed but matches no section, so the refusal must come from looking it up in the
// document, not from reading the text.
TEST_F(qml_timeline_header_drops, a_section_the_document_no_longer_has_is_not_inserted)
{
    // Deleted while it was dragged (an undo, a remote command).
    open_header(test::header_three(), { 0, 1, 2 });
    drag_row_source gone{ QStringLiteral("00000000-0000-4000-8000-0000000000ff") };
    DragData data{ { "section", "add" }, {}, &gone.source };
    Q_EMIT drop.entered({ 150, 30 }, &data);
    Q_EMIT drop.dropped(&data);
    settle();
    EXPECT_EQ(order_names(), (std::vector<std::string>{ "intro", "verse", "chorus" }));
}

// Refusals fall into two kinds: most are silent, while an id that cannot be read is logged as an
// error. Either way the state stays none through entering, moving and dropping.
TEST_F(qml_timeline_header_drops, a_drag_that_does_not_qualify_shows_no_marker_and_inserts_nothing)
{
    zan::test::log_capture logs;
    open_header(test::header_three(), { 0, 1, 2 });
    drag_row_source good{ chorus_text() };
    drag_row_source malformed{ QStringLiteral("not-a-uuid") };
    drag_row_source without_id{ QVariant{} };
    QObject no_item;
    struct row
    {
        QStringList keys;
        QObject* source;
        char const* what;
    };
    std::vector<row> const rows{
        { { "section" }, &good.source, "without the key add" },
        { { "add" }, &good.source, "without the key section" },
        { { "Section", "add" }, &good.source, "keys compare case-sensitively" },
        { { "section", "add" }, nullptr, "without a source" },
        { { "section", "add" }, &no_item, "a source without an item" },
        { { "section", "add" }, &without_id.source, "an item without an id" },
        { { "section", "add" }, &malformed.source, "a malformed id" },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.what);
        // A qualifying drag first, so that a refused one must clear its marker.
        DragData ok{ { "section", "add" }, {}, &good.source };
        Q_EMIT drop.entered({ 150, 30 }, &ok);
        // One marker is made of two outlines.
        ASSERT_EQ(highlight_lines().size(), 2u);
        Q_EMIT drop.exited();
        EXPECT_TRUE(highlight_lines().empty()) << "a drag that leaves clears the marker";

        DragData data{ r.keys, {}, r.source };
        Q_EMIT drop.entered({ 150, 30 }, &data);
        // The second position lies over the other half of the verse, so moving must not bring up a
        // marker that entering refused.
        Q_EMIT drop.positionChanged({ 250, 30 }, &data);
        EXPECT_EQ(area->drop_state().type, area_t::none);
        EXPECT_TRUE(highlight_lines().empty());
        Q_EMIT drop.dropped(&data);
        settle();
        EXPECT_EQ(order_names(), (std::vector<std::string>{ "intro", "verse", "chorus" }));
    }
    auto const texts = logs.texts();
    // Exactly one: the malformed row logs it on entering, and the move and drop that follow do not
    // repeat it.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "error on drag_entered: invalid uuid"), 1);
}

// Setting the value already held is silent. Equality is the plain comparison of numbers, so a NaN
// set twice is announced twice, while the script value is compared without conversion, so the
// number 1 and the text 1 count as different.
TEST_F(qml_timeline_header_area, setters_announce_changes_only_and_snap_is_compared_strictly)
{
    QSignalSpy grid{ area, &area_t::gridPixelSizeChanged };
    QSignalSpy accent{ area, &area_t::accentColorChanged };
    QSignalSpy snap{ area, &area_t::snapSChanged };
    area->setGridPixelSize(10.0);
    EXPECT_EQ(grid.count(), 0) << "the value it has";
    area->setGridPixelSize(std::nan(""));
    area->setGridPixelSize(std::nan(""));
    EXPECT_EQ(grid.count(), 2) << "a NaN is never equal";
    area->accentColor(color_number(15));
    EXPECT_EQ(accent.count(), 0);
    area->accentColor(QColor{ Qt::red });
    ASSERT_EQ(accent.count(), 1);
    EXPECT_EQ(accent.at(0).at(0).value<QColor>(), QColor{ Qt::red });

    area->setSnapS(QJSValue{ 1 });
    area->setSnapS(QJSValue{ 1 });
    area->setSnapS(QJSValue{ QStringLiteral("1") });
    EXPECT_EQ(snap.count(), 2) << "1 and \"1\" differ strictly";
    EXPECT_TRUE(area->snapS().strictlyEquals(QJSValue{ QStringLiteral("1") }));
}

// Hands the area to a walker that feeds it unsuitable values, with callbacks to settle the store,
// count what was dispatched and take a snapshot before and after.
TEST_F(qml_timeline_header_area, hostile_input_never_escapes_and_refusals_change_nothing)
{
    open_header(test::header_three(), { 0, 1, 2 });
    zan::test::log_capture logs;
    test::hostile_walk how;
    how.settle = [this] { settle(); };
    how.dispatched = [this] { return dispatched(); };
    // The snapshot is the order of names alone, such as "intro;verse;chorus;", so a change there
    // is what this test can notice.
    how.state = [this] {
        auto names = order_names();
        std::string out;
        for (auto const& n : names)
            out += n + ";";
        return out;
    };
    // Colours and the script value are types the walker does not make; the
    // objects are replaced by nulls, which unbind nothing.
    how.skip = { "restingBgColor",
                 "restingFgColor",
                 "restingBorderColor",
                 "hoveredBgColor",
                 "hoveredFgColor",
                 "hoveredBorderColor",
                 "selectedBgColor",
                 "selectedFgColor",
                 "selectedBorderColor",
                 "selectedHoveredBgColor",
                 "selectedHoveredFgColor",
                 "selectedHoveredBorderColor",
                 "alertColor",
                 "highlightColor",
                 "accentColor",
                 "snapS",
                 "setSnapS" };
    auto const failures = test::walk_hostile(*area, logs, how);
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
}

} // namespace
} // namespace zan::qml
