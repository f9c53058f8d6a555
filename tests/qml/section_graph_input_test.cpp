/*
 * Drives SectionGraphView with real pointer, wheel and key events and checks what it selects, how
 * its view moves and which edits it sends. Each edit passes through a context that records it in
 * `sent` and then dispatches it to the store, so a test can look at the raw actions at once or
 * call settle() and read the resulting document. Hit tests work on what the last frame laid out,
 * so a test that changes the document or the selection draws a frame before it aims at an edge, a
 * label or a slider. Positions are in item coordinates, which match the window's.
 */
#include "model/app/history.hpp"
#include "tests/qml/section_graph_view_fixture.hpp"
#include "tests/support/wait_limit.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace zan::qml {
namespace {

using it = SectionGraphView::interaction_type;
using weight_edit = std::tuple<model::section_id, model::section_id, float>;

// The view on the real store, shown in an offscreen window so that Qt
// delivers the pointer, wheel and key events; three sections on the circle.
class section_graph_input : public test::graph_view_store
{
  protected:
    // The view is bound and drawn before the window is shown, then drawn again once the window is
    // active, so that the first event of a test meets a finished layout.
    void SetUp() override
    {
        open(3);
        s = ids();
        view->setGraphLayout(&circle);
        auto src = sources();
        // Every edit is kept and reduced at its own second, so none merge.
        src.context = flux::context<model::arrangement_action>{
            [this](model::arrangement_action a) {
                // Recorded before the dispatch moves the action away, so `sent` fills as soon as
                // the view acts, without waiting for the store's loop.
                sent.push_back(a);
                return store().dispatch(
                  model::test::composer_at(model::edit_action{ std::move(a) }, ++edits));
            },
            loop
        };
        view->bind(std::move(src));
        view->bind_editor(editor_selection);
        frame();
        window.show();
        window.requestActivate();
        // Key events go to the active window, so a test that typed earlier could lose its keys.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, zan::test::qt_wait_limit));
        frame();
    }

    model::form current_form()
    {
        return model::form_or_empty(arrangement().forms, arrangement().current_form);
    }
    // A pair without an entry counts as 0, so a link that was cut and one that never existed look
    // the same here. The form is kept in a local because the pointer found leads into it.
    float weight(const model::section_id& a, const model::section_id& b)
    {
        const auto f = current_form();
        const auto* w = f.transition_probabilities.find({ a, b });
        return w ? *w : 0.0f;
    }
    // Same rule as for the transitions: a section without a start probability reads as 0.
    float start(const model::section_id& a)
    {
        const auto f = current_form();
        const auto* w = f.start_probabilities.find(a);
        return w ? *w : 0.0f;
    }
    // The transition weights sent, in order.
    std::vector<weight_edit> weights_sent() const
    {
        // Three layers are opened in turn: the arrangement action, the form action inside it and
        // the change of a transition. Anything else, such as a start probability, is passed over,
        // so tests that care about stray edits check the size of `sent` as well.
        std::vector<weight_edit> out;
        for (const auto& a : sent)
            if (const auto* f = std::get_if<model::specific_form_action>(&a))
                if (const auto* c =
                      std::get_if<model::change_section_probability_action>(&f->action))
                    out.emplace_back(c->from, c->to, c->probability);
        return out;
    }
    std::vector<model::section_id> deletions_sent() const
    {
        std::vector<model::section_id> out;
        for (const auto& a : sent)
            if (const auto* d = std::get_if<model::delete_section_action>(&a))
                out.push_back(d->id);
        return out;
    }
    std::string last_history_text()
    {
        // Describes the snapshot the history stands on, which is the last edit as long as nothing
        // has been undone.
        const auto& h = app().history;
        return model::describe(h.snapshots[h.index]);
    }

    // Events carry whole pixels, so a point is rounded by up to half a pixel on each axis. Tests
    // near a hit limit leave room for that.
    void press(QPointF p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mousePress(&window, b, m, p.toPoint());
    }
    void move(QPointF p) { QTest::mouseMove(&window, p.toPoint()); }
    void release(QPointF p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mouseRelease(&window, b, m, p.toPoint());
    }
    // A press on `from`, a move past the drag distance and on to `to`, a
    // release there.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers at_release = {})
    {
        press(from);
        // The first move goes one pixel beyond the platform's drag distance, so the press counts
        // as a drag even when `to` lies close to `from`.
        move(from + QPointF{ 0.0, drag_distance() + 1.0 });
        move(to);
        release(to, at_release);
    }
    static double drag_distance() { return QGuiApplication::styleHints()->startDragDistance(); }
    // Sends a wheel event by hand with only an angle delta, where 120 is one notch of a common
    // mouse wheel. A positive delta zooms in.
    void wheel(QPointF p, int delta)
    {
        QWheelEvent e{ p,
                       view->mapToGlobal(p),
                       QPoint{},
                       QPoint{ 0, delta },
                       Qt::NoButton,
                       Qt::NoModifier,
                       Qt::NoScrollPhase,
                       false };
        QCoreApplication::sendEvent(&window, &e);
    }
    // Sent to the window, which passes it to the item with focus, so a test for the view's keys
    // gives the view focus first.
    void key(Qt::Key k) { QTest::keyClick(&window, k); }
    // A point of the item where nothing lies.
    static QPointF empty_space() { return { 20.0, 20.0 }; }

    // Finds a slider of the last frame. The reference points into the view's list, so callers copy
    // the rectangle before they draw again.
    const SectionGraphView::probability_slider& slider(SectionGraphView::probability_type type,
                                                       const model::section_id& id)
    {
        // The type is compared first, because std::get throws when the target holds something
        // other than a section id.
        for (const auto& sl : view->frame_sliders())
            if (sl.type == type && std::get<model::section_id>(sl.target) == id)
                return sl;
        ADD_FAILURE() << "no slider";
        return view->frame_sliders().front();
    }

    std::vector<model::section_id> s;
    std::vector<model::arrangement_action> sent;
};

TEST_F(section_graph_input, a_press_selects_and_a_drag_from_a_selected_section_links_the_selection)
{
    QSignalSpy count{ view.get(), &SectionGraphView::selectedSectionsChanged };
    QSignalSpy requested{ view.get(), &SectionGraphView::sectionSelectionRequested };
    press(item_point(s[0]), Qt::ControlModifier);
    release(item_point(s[0]), Qt::ControlModifier);
    EXPECT_EQ(view->selected_sections, (std::set<model::section_id>{ s[0] }));
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested[0][0].toString(), QString::fromStdString(s[0].to_string()));
    // The id travels as text in the usual uuid form: 32 digits and 4 hyphens.
    EXPECT_EQ(requested[0][0].toString().size(), 36);
    ASSERT_GE(count.count(), 1);
    // The signal may come more than once for one click, so only the last value is compared.
    EXPECT_EQ(count.last()[0].toInt(), 1);

    // The edge is put in by hand, to show that selecting a section alone also clears transitions
    // picked earlier.
    view->selected_edges.push_back({ edge{ s[1], s[2], 0.0f, {}, {} }, QPointF{} });
    press(item_point(s[1]));
    release(item_point(s[1]));
    EXPECT_EQ(view->selected_sections, (std::set<model::section_id>{ s[1] }));
    EXPECT_TRUE(view->selected_edges.empty()) << "a section selected alone drops the transitions";

    // The pair s[1] to s[2] already has a weight, so the drag below must write only s[0] to s[2]:
    // one edit, not two.
    set_weight(s[1], s[2], 30.0f);
    view->selected_sections = { s[0], s[1] };
    sent.clear();
    drag(item_point(s[0]), item_point(s[2]));
    settle();
    EXPECT_EQ(view->selected_sections, (std::set<model::section_id>{ s[0], s[1] }))
      << "a press on a selected section keeps the selection";
    EXPECT_EQ(weight(s[0], s[2]), 100.0f);
    EXPECT_EQ(weight(s[1], s[2]), 30.0f) << "an existing weight stays";
    EXPECT_EQ(weights_sent().size(), 1u);
    EXPECT_EQ(view->interaction, it::multi_select);
}

TEST_F(section_graph_input, a_link_drag_release_decides_what_is_linked)
{
    struct release_case
    {
        std::string what;
        std::vector<int> selected;
        int target; // -1: empty space
        Qt::KeyboardModifiers mods;
        std::vector<std::pair<int, int>> links;
        it after;
    };
    // Each link runs from a selected section to the target. Dropping on a selected section
    // includes a link to itself, { 1, 1 }, and Alt turns the direction round, so target 2 links to
    // 0 and 1. With one section selected the interaction ends as link_drag, with two as
    // multi_select.
    const std::vector<release_case> cases{
        { "empty space", { 0, 1 }, -1, {}, {}, it::multi_select },
        { "a selected section", { 0, 1 }, 1, {}, { { 0, 1 }, { 1, 1 } }, it::multi_select },
        { "with alt", { 0, 1 }, 2, Qt::AltModifier, { { 2, 0 }, { 2, 1 } }, it::multi_select },
        { "one section", { 0 }, 2, {}, { { 0, 2 } }, it::link_drag },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh document for each case: weights left by the case before would count as existing
        // links and hold back the edits expected here. The ids are read again for the same reason.
        open(3);
        s = ids();
        frame();
        view->selected_sections.clear();
        for (int k : c.selected)
            view->selected_sections.insert(s[k]);
        sent.clear();
        const auto target = c.target < 0 ? empty_space() : item_point(s[c.target]);
        drag(item_point(s[c.selected[0]]), target, c.mods);
        std::vector<weight_edit> expected;
        for (const auto& [a, b] : c.links)
            expected.emplace_back(s[a], s[b], 100.0f);
        // Both lists are sorted because the order in which the links are sent is not part of the
        // rule.
        std::sort(expected.begin(), expected.end());
        auto got = weights_sent();
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
        EXPECT_EQ(view->interaction, c.after);
        frame();
        settle();
    }
}

TEST_F(section_graph_input, the_rubber_band_replaces_the_selection_and_control_takes_transitions)
{
    set_weight(s[0], s[1], 100.0f);
    frame();
    const auto a = item_point(s[0]);
    const auto b = item_point(s[1]);
    // Up and to the left of both nodes by 20 pixels, so the press lands on empty space and a band
    // drawn down and to the right can take in both.
    const QPointF corner{ std::min(a.x(), b.x()) - 20.0, std::min(a.y(), b.y()) - 20.0 };
    press(corner, Qt::ShiftModifier);
    EXPECT_EQ(view->interaction, it::area_selection);
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
    EXPECT_TRUE(view->selected_sections.empty()) << "zero area selects nothing";
    // Five pixels past the centre of s[0], with s[1] still outside.
    move(QPointF{ a.x() + 5.0, a.y() + 5.0 });
    EXPECT_EQ(view->selected_sections, (std::set<model::section_id>{ s[0] }));
    move(QPointF{ std::max(a.x(), b.x()) + 20.0, std::max(a.y(), b.y()) + 20.0 });
    EXPECT_EQ(view->selected_sections, (std::set<model::section_id>{ s[0], s[1] }));
    // Shrinks the band to one pixel, which must let go of the nodes it had covered before.
    move(QPointF{ corner.x() + 1.0, corner.y() + 1.0 });
    EXPECT_TRUE(view->selected_sections.empty()) << "each move replaces the selection";
    release(QPointF{ corner.x() + 1.0, corner.y() + 1.0 }, Qt::ShiftModifier);
    EXPECT_EQ(view->interaction, it::none);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);

    press(corner, Qt::ShiftModifier | Qt::ControlModifier);
    // The band ends just past the middle of the line between the nodes, so it crosses the
    // transition. With Control the sections it covers are left out.
    move((a + b) / 2.0 + QPointF{ 5.0, 5.0 });
    release((a + b) / 2.0 + QPointF{ 5.0, 5.0 }, Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_EQ(view->selected_edges.size(), 1u) << "a band across the line";
    EXPECT_EQ(view->selected_edges[0].first.to, s[1]);
    EXPECT_TRUE(view->selected_sections.empty());
}

TEST_F(section_graph_input, connect_links_every_ordered_pair_and_disconnect_cuts_them)
{
    // One of the pairs has a weight beforehand, to show that connecting fills gaps and does not
    // overwrite.
    set_weight(s[1], s[0], 40.0f);
    view->selected_sections = { s[0], s[1], s[2] };
    view->connectSelection();
    settle();
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(weight(s[a], s[b]), a == b ? 0.0f : (a == 1 && b == 0 ? 40.0f : 100.0f))
              << a << " to " << b;
    // Three sections have 3 x 2 = 6 ordered pairs without the links to themselves; one already had
    // a weight, which leaves 5.
    EXPECT_EQ(weights_sent().size(), 5u);

    view->setReadonly(true);
    sent.clear();
    view->disconnectSelection();
    view->connectSelection();
    EXPECT_TRUE(sent.empty()) << "read-only";
    view->setReadonly(false);
    view->disconnectSelection();
    settle();
    // Cutting writes all six pairs, including the one that kept its 40.
    EXPECT_EQ(weights_sent().size(), 6u);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(weight(s[a], s[b]), 0.0f);
}

TEST_F(section_graph_input, slider_presses_jump_and_drags_move_every_selected_slider_alike)
{
    using pt = SectionGraphView::probability_type;
    set_start(s[0], 10.0f);
    set_start(s[1], 80.0f);
    view->selected_sections = { s[0], s[1] };
    // Sliders are laid out for the selection while drawing, so the frame has to follow the change
    // of selection.
    frame();
    const double f = view->fontPixelSize();
    const auto rect = slider(pt::start, s[0]).rect;
    ASSERT_EQ(rect.height(), 6.0 * f);

    // A press a quarter down the slider: 75, and s[1] by the same +65.
    const QPointF at{ rect.center().x(), rect.top() + rect.height() * 0.25 };
    press(at);
    settle();
    EXPECT_EQ(view->interaction, it::slider_drag);
    // The top of the slider stands for 100, so a quarter down is 75. That is 65 more than the 10
    // it had, and 80 + 65 = 145 is cut to 100 for the other one.
    EXPECT_FLOAT_EQ(start(s[0]), 75.0f);
    EXPECT_FLOAT_EQ(start(s[1]), 100.0f) << "stops at 100";

    struct drag_case
    {
        double up; // pixels above the press
        float first, second;
    };
    // 6 f - 4 pixels stand for 100; both move by the same amount and stop
    // at the bounds one by one.
    const double travel = 6.0 * f - 4.0;
    // The value under the pointer follows its distance from the press, and the others move by the
    // change it really made. A quarter down: 75 to 50, so 100 to 75. A whole travel down: 75 - 100
    // stops at 0, a change of -50, so 75 to 25. A quarter up: 0 to 100, and 25 + 100 stops at 100.
    const std::vector<drag_case> cases{
        { -travel / 4.0, 50.0f, 75.0f },
        { -travel, 0.0f, 25.0f },
        { travel / 4.0, 100.0f, 100.0f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.up);
        sent.clear();
        move(QPointF{ at.x(), at.y() - c.up });
        settle();
        EXPECT_EQ(sent.size(), 2u) << "one edit per slider and step";
        EXPECT_NEAR(start(s[0]), c.first, 1e-4);
        EXPECT_NEAR(start(s[1]), c.second, 1e-4);
    }
    release(QPointF{ at.x(), at.y() - cases.back().up });
}

TEST_F(section_graph_input, a_wheel_notch_scales_by_a_quarter_about_the_pointer_within_bounds)
{
    const QPointF p{ 150.0, 120.0 };
    const auto before = view->view_scale();
    // The graph point under the pointer before the zoom. Mapped back afterwards it must land on
    // the same pixel, which is what zooming about the pointer means.
    const auto graph_point = view->graph_to_item_transform().inverted().map(p);
    wheel(p, 120);
    EXPECT_NEAR(view->view_scale(), before + 0.25, 1e-9);
    // Target and current scale agree, so the wheel takes effect at once and leaves no movement to
    // finish.
    EXPECT_EQ(view->view_target_scale(), view->view_scale());
    const auto back = view->graph_to_item_transform().map(graph_point);
    EXPECT_NEAR(back.x(), p.x(), 1e-9);
    EXPECT_NEAR(back.y(), p.y(), 1e-9);
    // Forty notches of 0.25 add up to 10, more than the whole range from 0.1 to 6, so both loops
    // run into their bound. The exact comparison shows that the scale is set to the bound itself.
    for (int k = 0; k < 40; ++k)
        wheel(p, 120);
    EXPECT_EQ(view->view_scale(), 6.0);
    for (int k = 0; k < 40; ++k)
        wheel(p, -120);
    EXPECT_EQ(view->view_scale(), 0.1);
}

TEST_F(section_graph_input, a_double_click_fits_on_empty_space_only)
{
    const auto fitted = view->view_target_scale();
    struct click_case
    {
        std::string what;
        bool on_section;
        bool fits;
    };
    for (const auto& c :
         std::vector<click_case>{ { "section", true, false }, { "empty", false, true } }) {
        SCOPED_TRACE(c.what);
        // Two notches move the target scale away from the fitted one; without that, a click that
        // did nothing would look like a fit.
        wheel(empty_space(), 240);
        // Computed after the wheel, because the zoom has moved the nodes on the screen.
        const auto p = c.on_section ? item_point(s[0]) : empty_space();
        QTest::mouseDClick(&window, Qt::LeftButton, {}, p.toPoint());
        EXPECT_EQ(std::abs(view->view_target_scale() - fitted) < 1e-9, c.fits);
    }
}

TEST_F(section_graph_input, delete_cuts_the_selected_transitions_before_the_sections)
{
    set_weight(s[0], s[1], 100.0f);
    frame();
    view->selected_edges.push_back({ view->frame_edges().at(0), QPointF{} });
    view->selected_sections = { s[2] };
    // The keys below reach the view only while it has the focus.
    view->forceActiveFocus();
    sent.clear();
    view->setReadonly(true);
    key(Qt::Key_Delete);
    key(Qt::Key_Backspace);
    view->removeSection(QString::fromStdString(s[2].to_string()));
    view->renameSection(QString::fromStdString(s[2].to_string()), "verse");
    EXPECT_TRUE(sent.empty()) << "a read-only view changes nothing";

    view->setReadonly(false);
    key(Qt::Key_Delete);
    // One edit sets the transition to 0 and one deletes the section, in that order, which is why
    // the history ends on the deletion.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<model::specific_form_action>(sent[0]));
    EXPECT_EQ(deletions_sent(), std::vector<model::section_id>{ s[2] });
    settle();
    EXPECT_EQ(weight(s[0], s[1]), 0.0f);
    EXPECT_FALSE(arrangement().sections.find(s[2]));
    EXPECT_EQ(last_history_text(), "Delete section");
    EXPECT_TRUE(view->selected_edges.empty());
    EXPECT_TRUE(view->selected_sections.empty());
}

TEST_F(section_graph_input, shift_shows_the_cross_and_other_keys_pass_on)
{
    struct key_case
    {
        Qt::Key key;
        bool accepted;
        Qt::CursorShape pressed, released;
    };
    for (const auto& c :
         std::vector<key_case>{ { Qt::Key_Shift, true, Qt::CrossCursor, Qt::ArrowCursor },
                                { Qt::Key_A, false, Qt::ArrowCursor, Qt::ArrowCursor } }) {
        SCOPED_TRACE(c.key);
        // A Qt event starts out accepted, so a false result shows that the view ignored the key
        // and left it for others. The event goes straight to the view, so focus plays no part.
        QKeyEvent down{ QEvent::KeyPress, c.key, Qt::NoModifier };
        QCoreApplication::sendEvent(view.get(), &down);
        EXPECT_EQ(down.isAccepted(), c.accepted);
        EXPECT_EQ(view->cursor().shape(), c.pressed);
        QKeyEvent up{ QEvent::KeyRelease, c.key, Qt::NoModifier };
        QCoreApplication::sendEvent(view.get(), &up);
        EXPECT_EQ(up.isAccepted(), c.accepted);
        EXPECT_EQ(view->cursor().shape(), c.released);
    }
}

TEST_F(section_graph_input, an_unbound_view_edits_nothing_and_logs_nothing)
{
    test::probe_view unbound;
    // The selection and the ids are real ones from the open document, so the calls have something
    // to act on and stop only because the view was never bound.
    unbound.selected_sections = { s[0], s[1] };
    unbound.connectSelection();
    unbound.disconnectSelection();
    unbound.removeSection(QString::fromStdString(s[0].to_string()));
    unbound.renameSection(QString::fromStdString(s[0].to_string()), "verse");
    // rfind with position 0 can match only at the start of the line, so this looks for lines that
    // begin with "error".
    for (const auto& line : logs.texts())
        EXPECT_EQ(line.rfind("error", 0), std::string::npos) << line;
}

TEST_F(section_graph_input, the_remove_tool_deletes_what_it_hits)
{
    set_weight(s[0], s[1], 100.0f);
    frame(0.3);
    frame(0.3);
    view->setTool(SectionGraphView::Remove);
    // The middle of the line between two nodes, where the press meets the transition and neither
    // node.
    const auto mid = (item_point(s[0]) + item_point(s[1])) / 2.0;

    // A transition goes to 0, a node deletes only its section.
    press(mid);
    release(mid);
    EXPECT_EQ(weights_sent(), (std::vector<weight_edit>{ { s[0], s[1], 0.0f } }));
    // A different section is selected than the one pressed, to show that pressing a node leaves
    // the selection and its members alone.
    view->selected_sections = { s[1] };
    press(item_point(s[2]));
    release(item_point(s[2]));
    EXPECT_EQ(deletions_sent(), std::vector<model::section_id>{ s[2] });
    EXPECT_EQ(view->selected_sections, (std::set<model::section_id>{ s[1] }));
    // The deletion has to reach the view and be drawn before the rows are read: two labels are
    // left for the two sections that remain.
    settle();
    frame(0.3);

    // A label's button takes the selected ones along and empties the selection.
    sent.clear();
    const auto* rows = view->sectionTexts();
    ASSERT_EQ(rows->rowCount(), 2);
    const auto& row = rows->rows()[0];
    const double f = view->fontPixelSize();
    // The button's position is its corner and its size follows the font, so the offset into it is
    // given in font sizes.
    const QPointF button{ row.button_pos.x() + f * 0.75, row.button_pos.y() + f };
    view->selected_sections = { s[0], s[1] };
    press(button);
    release(button);
    auto deleted = deletions_sent();
    std::sort(deleted.begin(), deleted.end());
    // Written as smaller and larger id to match the sorted list, as the order of the deletions is
    // left open.
    EXPECT_EQ(deleted,
              (std::vector<model::section_id>{ std::min(s[0], s[1]), std::max(s[0], s[1]) }));
    EXPECT_TRUE(view->selected_sections.empty());

    // Read-only: a press pans.
    sent.clear();
    // The remove tool is still chosen here, so read-only has to win over it.
    view->setReadonly(true);
    press(item_point(s[0]));
    EXPECT_EQ(view->interaction, it::pan);
    release(item_point(s[0]));
    EXPECT_TRUE(sent.empty());
}

TEST_F(section_graph_input, read_only_pans_and_clears_the_selection_without_linking_or_sliding)
{
    view->selected_sections = { s[0] };
    frame();
    // Taken while the view can still be edited, since a slider is drawn for the selected section.
    // The same spot is then pressed in read-only mode.
    const auto slider_point = slider(SectionGraphView::probability_type::start, s[0]).rect.center();
    view->setReadonly(true);
    for (const auto& p : { item_point(s[0]), slider_point }) {
        sent.clear();
        // Selected again for each point, because the press before it has cleared the selection.
        view->selected_sections = { s[0] };
        const auto before = view->view_translation();
        press(p);
        EXPECT_EQ(view->interaction, it::pan);
        EXPECT_TRUE(view->selected_sections.empty());
        move(p + QPointF{ 0.0, 30.0 });
        release(p + QPointF{ 0.0, 30.0 });
        EXPECT_NEAR(view->view_translation().y() - before.y(), 30.0, 1.0);
        EXPECT_TRUE(sent.empty());
    }
}

TEST_F(section_graph_input, signals_for_the_menu_and_the_hover)
{
    QSignalSpy menu{ view.get(), &SectionGraphView::tweakMenuRequested };
    QSignalSpy hovered{ view.get(), &SectionGraphView::hoveredSectionUuidChanged };
    press(QPointF{ 30, 40 }, Qt::AltModifier, Qt::RightButton);
    release(QPointF{ 30, 40 }, Qt::AltModifier, Qt::RightButton);
    press(QPointF{ 30, 40 }, {}, Qt::RightButton);
    release(QPointF{ 30, 40 }, {}, Qt::RightButton);
    // Two right clicks, one of them with Alt, give one request for the menu between them.
    ASSERT_EQ(menu.count(), 1);
    EXPECT_EQ(menu[0][0].toPointF(), QPointF(30, 40));

    hovered.clear();
    // Two neighbouring pixels: the signal is expected for each move, even when what lies under the
    // pointer stays the same.
    QTest::mouseMove(&window, QPoint{ 60, 60 });
    QTest::mouseMove(&window, QPoint{ 61, 60 });
    EXPECT_GE(hovered.count(), 2) << "each hover recomputation tells";
}

TEST_F(section_graph_input, a_faded_label_lets_the_press_through_to_the_node_below)
{
    struct label_case
    {
        double visibility;
        bool label_hits;
    };
    // The two values lie on either side of the point where a label starts to take presses: 0.25
    // lets them through and 0.3 does not.
    for (const auto& c : std::vector<label_case>{ { 0.25, false }, { 0.3, true } }) {
        SCOPED_TRACE(c.visibility);
        for (auto& [id, state] : view->text_states)
            state = text_state{ text_state::shown, c.visibility };
        frame(0.0);
        const auto& texts = view->frame_texts();
        const auto label = std::find_if(
          texts.begin(), texts.end(), [&](const text_to_draw& t) { return t.id == s[0]; });
        ASSERT_NE(label, texts.end());
        // Makes sure that drawing the frame has not moved the fade on, as the case depends on the
        // exact value.
        ASSERT_NEAR(label->visibility, c.visibility, 1e-9);
        // The label's end away from its node.
        const double inset = 1.0 / view->view_scale();
        const auto node = test::point_of(view->node_positions().at(s[0]));
        const bool node_left = node.x() < label->rect.center().x();
        // Uses the end of the label away from the node, just inside its edge. Close to the node
        // the press would select the section through the node, and the label's part could not be
        // told.
        const auto on_label = view->graph_to_item_transform().map(
          QPointF{ node_left ? label->rect.right() - inset : label->rect.left() + inset,
                   label->rect.center().y() });
        view->selected_sections.clear();
        press(on_label);
        release(on_label);
        EXPECT_EQ(view->selected_sections.count(s[0]) == 1, c.label_hits);
        press(item_point(s[1]));
        release(item_point(s[1]));
        EXPECT_EQ(view->selected_sections, (std::set<model::section_id>{ s[1] })) << "the node";
    }
}

TEST_F(section_graph_input, a_transition_is_hit_within_three_pixels)
{
    set_weight(s[0], s[1], 100.0f);
    frame();
    const auto a = item_point(s[0]);
    const auto b = item_point(s[1]);
    const auto d = b - a;
    // A vector of length 1 at right angles to the line, so `off` is the distance from the line in
    // pixels.
    const QPointF normal = QPointF{ -d.y(), d.x() } / std::hypot(d.x(), d.y());
    // Rounding to whole pixels can shift the point by about 0.7 at most, so 2 stays below the
    // limit of 3 and 6 stays above it.
    for (const auto& [off, hit] :
         std::vector<std::pair<double, bool>>{ { 2.0, true }, { 6.0, false } }) {
        SCOPED_TRACE(off);
        view->selected_edges.clear();
        const auto p = (a + b) / 2.0 + normal * off;
        press(p);
        release(p);
        EXPECT_EQ(view->interaction == it::edge_press, hit);
        EXPECT_EQ(view->selected_edges.size(), hit ? 1u : 0u);
    }
}

TEST_F(section_graph_input, a_segment_too_short_to_measure_is_hit_by_its_start_point)
{
    // Nodes 40.4 apart at scale 0.6 (the fit, snapped at the first frame):
    // the line between them, 12 px from each centre, is 0.24 px long.
    set_weight(s[0], s[1], 100.0f);
    test::scripted_layout near;
    test::probe_view fresh;
    fresh.setParentItem(window.contentItem());
    fresh.setSize({ 400, 300 });
    fresh.set_cursor_source([] { return QPoint{ -10000, -10000 }; });
    fresh.setFontPath(view->fontPath());
    fresh.setGraphLayout(&near);
    fresh.bind(sources());
    // Published after the bind, so the positions arrive at a view that already knows the sections.
    near.publish(model::layout_positions{}
                   .set(s[0], model::point_t{ 0.0, 0.0 })
                   .set(s[1], model::point_t{ 40.4, 0.0 })
                   .set(s[2], model::point_t{ 0.0, 300.0 }));
    paint::recording_painter p;
    fresh.paint(p);
    ASSERT_NEAR(fresh.view_scale(), 0.6, 1e-9);
    ASSERT_EQ(fresh.frame_edges().size(), 1u);
    const auto& line = std::get<QLineF>(fresh.frame_edges()[0].geometry);
    const auto a = fresh.graph_to_item_transform().map(line.p1());
    const auto b = fresh.graph_to_item_transform().map(line.p2());
    ASSERT_NEAR(b.x() - a.x(), 0.24, 1e-6);
    struct short_case
    {
        QPointF at;
        bool hit;
    };
    // 2.9 px beyond the end lies 3.14 px from the start.
    for (const auto& c : std::vector<short_case>{ { a + QPointF{ -2.9, 0.0 }, true },
                                                  { b + QPointF{ 2.9, 0.0 }, false } }) {
        // Sent by hand to keep the fractions: a mouse move would be rounded to whole pixels, and
        // the two cases differ by less than a quarter of a pixel.
        QHoverEvent e{ QEvent::HoverMove, c.at, fresh.mapToGlobal(c.at), c.at };
        QCoreApplication::sendEvent(&fresh, &e);
        EXPECT_EQ(fresh.hovered_edge.has_value(), c.hit) << c.at.x();
    }
}

TEST_F(section_graph_input, a_tiny_slider_travel_and_malformed_ids_send_nothing_unsound)
{
    // With this font the travel of 6 f - 4 pixels comes to 3 - 4 = -1, so a value worked out by
    // dividing by it needs care.
    view->setFontPixelSize(0.5);
    view->selected_sections = { s[0] };
    frame();
    const auto rect = slider(SectionGraphView::probability_type::start, s[0]).rect;
    press(rect.center());
    // Moves up, not at all, a little down and far beyond the slider, to cover both signs and a
    // zero distance.
    for (int dy : { -3, 0, 2, 40 })
        move(rect.center() + QPointF{ 0.0, static_cast<double>(dy) });
    release(rect.center());
    for (const auto& a : sent) {
        // std::get throws on another kind of action, so this also proves that the drag sent
        // nothing but start probabilities.
        const auto& f = std::get<model::specific_form_action>(a);
        const auto& c = std::get<model::change_section_start_probability_action>(f.action);
        EXPECT_TRUE(std::isfinite(c.probability));
    }
    // Without this the loop above would pass even if no edit had been sent.
    EXPECT_FALSE(sent.empty());

    sent.clear();
    // Text that is no uuid must end in a logged error that names the call, with no edit sent and
    // no exception reaching the caller.
    view->removeSection("not an id");
    view->renameSection("not an id", "verse");
    EXPECT_TRUE(sent.empty());
    const auto lines = logs.texts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "error on removeSection: invalid uuid"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "error on renameSection: invalid uuid"),
              lines.end());

    // The same call with a valid id goes through, so the refusal above was due to the id and not
    // to the view's state.
    view->renameSection(QString::fromStdString(s[1].to_string()), "verse");
    settle();
    EXPECT_EQ(arrangement().sections.find(s[1])->name, "verse");
    EXPECT_EQ(last_history_text(), "Change section name to: verse");
}

} // namespace
} // namespace zan::qml
