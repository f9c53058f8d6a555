/*
 * These tests drive the section graph view through the fixture: a store edit, a published layout
 * or a pointer event goes in, and positions, transforms, selections or painted edges are read
 * back. Time passes either by calling frame() or update_animations() directly, or by waiting on
 * the event loop while the view ticks by itself. Whether a frame has already run matters, because
 * layouts arriving before the first one are applied at once and later ones are approached step by
 * step. Layouts local to a test must outlive their use by the view, which belongs to the fixture.
 */
#include "qml/graph/force_directed_section_graph.hpp"
#include "tests/qml/section_graph_view_fixture.hpp"
#include "tests/qml/support/hostile_walker.hpp"
#include "tests/support/wait_limit.hpp"

#include <QHoverEvent>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zan::qml {
namespace {

using test::point_of;

// GoogleTest builds a new fixture for each test, so the window, store, clock and selections start
// fresh and no test depends on another's order.
class section_graph_view : public test::graph_view_store
{};

// A setter that compares old and new with != gives both results: an equal value is silent, while
// NaN differs even from itself and so signals on each write.
TEST_F(section_graph_view, an_equal_write_tells_nothing_and_a_nan_always_tells)
{
    const auto* meta = view->metaObject();
    // Starting at propertyOffset leaves out the properties inherited from the Qt base classes. The
    // probe has no Q_OBJECT, so the meta object is that of SectionGraphView itself.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const auto prop = meta->property(i);
        if (!prop.isWritable() || prop.metaType() != QMetaType::fromType<double>())
            continue;
        SCOPED_TRACE(prop.name());
        QSignalSpy told{ view.get(), prop.notifySignal() };
        ASSERT_TRUE(prop.write(view.get(), prop.read(view.get())));
        EXPECT_EQ(told.count(), 0);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        prop.write(view.get(), nan);
        prop.write(view.get(), nan);
        // Two signals rather than one: the second write meets a stored NaN, and it still counts as
        // a change.
        EXPECT_EQ(told.count(), 2);
    }
    QSignalSpy layout{ view.get(), &SectionGraphView::graphLayoutChanged };
    view->setGraphLayout(&circle);
    view->setGraphLayout(&circle);
    EXPECT_EQ(layout.count(), 1);
}

TEST_F(section_graph_view, a_form_change_fits_the_layout_with_its_margin_centred_on_the_item)
{
    open(3);
    bind_circle();
    // Bounds x in ±117.78, y from -136 to 68, plus 100 on each side.
    const double expected = std::min(400.0 / 435.559, 300.0 / 404.0);
    // The bounds with margins are 435.56 wide and 404 high, so the width would allow 0.918 and the
    // height 0.743; the smaller wins and the whole graph stays in view.
    EXPECT_NEAR(view->view_target_scale(), expected, 1e-4);
    // The layout's centre (0, -34) lands on the item's centre.
    const auto centre =
      view->view_target_translation() + view->view_target_scale() * QPointF{ 0.0, -34.0 };
    EXPECT_NEAR(centre.x(), 200.0, 1e-3);
    EXPECT_NEAR(centre.y(), 150.0, 1e-3);
    frame();

    // Pan away, then another form becomes current: fitted again.
    view->setSize({ 800, 300 });
    // The copy gives the document a second form to switch to. The resize to 800 has by now moved
    // the centre from x 200 to x 400.
    run(model::test::composer_at(model::edit_action{ model::duplicate_current_form_action{} }, 1));
    const auto shifted = view->view_target_translation();
    EXPECT_NEAR(shifted.x(), 400.0, 1e-3) << "the resize moved the graph with the centre";
    const auto forms = arrangement().form_order;
    ASSERT_EQ(forms.size(), 2u);
    // Picks whichever form is not current, so the step is a real change whether or not duplicating
    // also selects the copy.
    edit(model::select_form_action{ forms[0] == arrangement().current_form ? forms[1] : forms[0] });
    // The wider item would now allow 800 / 435.56 = 1.84, but the height still limits the scale to
    // 0.743.
    EXPECT_NEAR(view->view_target_scale(), 300.0 / 404.0, 1e-4);
    const auto refit =
      view->view_target_translation() + view->view_target_scale() * QPointF{ 0.0, -34.0 };
    EXPECT_NEAR(refit.x(), 400.0, 1e-3);
    EXPECT_NEAR(refit.y(), 150.0, 1e-3);
}

TEST_F(section_graph_view, the_fit_scale_stays_within_its_bounds_and_an_empty_layout_fits_at_200)
{
    struct fit_case
    {
        double width, height;
        bool empty;
        double scale;
    };
    // The extent is 200 in each case: an empty layout uses that size, and a single node has 100 of
    // margin on each side. So 300 / 200 gives 1.5, 3000 / 200 = 15 is cut to 6, 10 / 200 = 0.05 is
    // raised to 0.1, and 30 / 200 gives 0.15.
    const std::vector<fit_case> cases{
        { 400, 300, true, 1.5 },
        { 4000, 3000, true, 6.0 },
        { 10, 10, false, 0.1 },
        { 30, 80, true, 0.15 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        test::scripted_layout layout;
        // The size is set before the layout is published, so the fit is computed for this case's
        // item.
        view->setSize({ c.width, c.height });
        view->setGraphLayout(&layout);
        layout.publish(c.empty ? model::layout_positions{}
                               : model::layout_positions{}.set(model::test::sid(1), { 50, 50 }));
        EXPECT_NEAR(view->view_target_scale(), c.scale, 1e-9);
        // The layout dies at the end of this pass while the view lives on, so it must be detached
        // first.
        view->setGraphLayout(nullptr);
    }
}

TEST_F(section_graph_view, a_layout_before_the_first_frame_shows_at_once_and_later_ones_glide)
{
    using model::test::sid;
    test::scripted_layout layout;
    view->setGraphLayout(&layout);
    layout.publish(model::layout_positions{}.set(sid(1), { 0, 0 }).set(sid(2), { 100, 0 }));
    // This second layout also comes before any frame, which shows that the jump depends on nothing
    // having been painted yet, not on being the first layout.
    layout.publish(model::layout_positions{}.set(sid(1), { 0, 50 }).set(sid(2), { 100, 0 }));
    EXPECT_EQ(view->node_positions().at(sid(1)), (model::point_t{ 0, 50 }));
    frame();

    // One publication covers three fates: section 1 moves, section 2 is absent and section 3 is
    // new.
    layout.publish(model::layout_positions{}.set(sid(1), { 0, 150 }).set(sid(3), { 7, 7 }));
    EXPECT_EQ(view->node_positions().at(sid(1)), (model::point_t{ 0, 50 })) << "glides";
    EXPECT_EQ(view->node_positions().at(sid(3)), (model::point_t{ 7, 7 })) << "new: at its target";
    EXPECT_FALSE(view->node_positions().find(sid(2))) << "vanished: dropped";
    frame();
    // From 50 towards 150, one frame covers 0.45 of the 100 units: 50 + 45 = 95.
    EXPECT_NEAR(view->node_positions().at(sid(1)).y, 95.0, 1e-9) << "0.45 of the way";
}

TEST_F(section_graph_view, a_node_100_units_away_takes_24_frames_and_stops_short)
{
    using model::test::sid;
    test::scripted_layout layout;
    view->setGraphLayout(&layout);
    layout.publish(model::layout_positions{}.set(sid(1), { 0, 0 }));
    frame();
    layout.publish(model::layout_positions{}.set(sid(1), { 100, 0 }));
    int frames = 0;
    // The cap turns an animation that never settles into a failed check instead of a hang.
    while (frames < 100) {
        ++frames;
        // A false return means nothing is left to animate. The counter rises before the call, so
        // that last call is one of the 24.
        if (!view->update_animations(1.0 / 60.0))
            break;
    }
    EXPECT_EQ(frames, 24);
    EXPECT_NEAR(100.0 - view->node_positions().at(sid(1)).x, 1.686, 1e-3);
}

TEST_F(section_graph_view, the_convergence_speed_steps_decay_and_follow_the_refresh_rate)
{
    using model::test::sid;
    struct speed_case
    {
        double speed;
        std::optional<double> rate;
        double moved;
        double read_after;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each step first multiplies the speed by 0.9, with a floor of 0.1, then moves by that share
    // of the distance, at most all of it. So 5.0 reads 4.5 yet moves only 100, and 0.0 moves 10.
    // At 120 Hz the share is halved to 22.5, NaN acts as 0.5, and an unknown rate acts as 60 Hz.
    const std::vector<speed_case> cases{
        { 0.5, 60.0, 45.0, 0.45 }, { 5.0, 60.0, 100.0, 4.5 },  { 0.0, 60.0, 10.0, 0.1 },
        { nan, 60.0, 45.0, 0.45 }, { 0.5, 120.0, 22.5, 0.45 }, { 0.5, std::nullopt, 45.0, 0.45 },
    };
    test::scripted_layout layout;
    view->setGraphLayout(&layout);
    layout.publish(model::layout_positions{}.set(sid(1), { 0, 0 }));
    frame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        refresh_rate = c.rate;
        layout.publish(model::layout_positions{}.set(sid(1), { 0, 0 }));
        // Runs the previous case's motion out, so that the next step starts from rest.
        while (view->update_animations(0.0)) {
        }
        // A glide may stop short of its target, so the start is read back and the new target
        // placed exactly 100 beyond it.
        const auto from = view->node_positions().at(sid(1)).x;
        layout.publish(model::layout_positions{}.set(sid(1), { from + 100.0, 0 }));
        view->setConvergenceSpeed(c.speed);
        // The spy is made after the setter, so it hears only the decay inside the step, which must
        // change the speed without a signal.
        QSignalSpy told{ view.get(), &SectionGraphView::convergenceSpeedChanged };
        // An elapsed time of zero still moves the node: the step is scaled by the refresh rate,
        // not by this argument.
        view->update_animations(0.0);
        EXPECT_NEAR(view->node_positions().at(sid(1)).x - from, c.moved, 1e-9);
        EXPECT_DOUBLE_EQ(view->convergenceSpeed(), c.read_after);
        EXPECT_EQ(told.count(), 0);
    }
}

TEST_F(section_graph_view, hiding_stops_the_layout_and_showing_restarts_it_at_speed_one_half)
{
    test::scripted_layout layout;
    view->setGraphLayout(&layout);
    EXPECT_EQ(layout.starts, 1);
    // A value other than one half, so that the last check can tell a reset from a speed left
    // alone.
    view->setConvergenceSpeed(3.0);
    // Hiding the parent changes the view's effective visibility, without touching the view's own
    // property.
    window.contentItem()->setVisible(false);
    // Each start is preceded by one unbind, so one unbind more than starts means a stop with no
    // start after it.
    EXPECT_EQ(layout.unbinds - layout.starts, 1) << "stopped";
    window.contentItem()->setVisible(true);
    EXPECT_EQ(layout.starts, 2);
    EXPECT_EQ(view->convergenceSpeed(), 0.5);
}

TEST_F(section_graph_view, a_replaced_force_directed_layout_stops_ticking)
{
    open(3);
    force_directed_section_graph force;
    view->setGraphLayout(&force);
    view->bind(sources());
    ASSERT_TRUE(force.running());
    // The force layout is a local of this test, so the replacement also leaves the view holding
    // the fixture's circle when the local is destroyed.
    view->setGraphLayout(&circle);
    EXPECT_FALSE(force.running());
    EXPECT_EQ(view->node_positions().size(), 3u) << "the circle's layout arrived";
}

TEST_F(section_graph_view, after_three_binds_a_form_change_restarts_the_layout_once)
{
    open(2);
    test::scripted_layout layout;
    view->setGraphLayout(&layout);
    // Each bind must replace the subscriptions of the one before; if they piled up, one form
    // change would start the layout three times.
    for (int i = 0; i < 3; ++i)
        view->bind(sources());
    run(model::test::composer_at(model::edit_action{ model::duplicate_current_form_action{} }, 1));
    // Counted after the duplication, so that any restart it causes is left out of the difference.
    const auto before = layout.starts;
    const auto forms = arrangement().form_order;
    edit(model::select_form_action{ forms[0] == arrangement().current_form ? forms[1] : forms[0] });
    EXPECT_EQ(layout.starts - before, 1);
}

TEST_F(section_graph_view, a_resize_keeps_the_graph_centred)
{
    open(3);
    bind_circle();
    frame();
    const auto before = item_point(ids()[0]);
    view->setSize({ 500, 300 });
    // The item grows by 100, so its centre and every node move by 50. The tight tolerance holds
    // because the shift is immediate and does not glide.
    EXPECT_NEAR(item_point(ids()[0]).x() - before.x(), 50.0, 1e-9);
    EXPECT_NEAR(item_point(ids()[0]).y(), before.y(), 1e-9);
}

TEST_F(section_graph_view, a_tool_change_empties_both_selections_and_the_grab)
{
    open(2);
    bind_circle();
    frame();
    const auto s = ids()[0];
    // The inner state is filled by hand, so the test needs no gestures to reach a selection, a
    // grab and a press at the same time.
    view->selected_sections.insert(s);
    view->selected_edges.push_back({ edge{ s, ids()[1], 0.0f, {}, {} }, QPointF{} });
    view->grab =
      SectionGraphView::probability_widget_grab{ SectionGraphView::probability_type::start, s };
    view->pressed_section = s;
    view->setTool(SectionGraphView::Remove);
    EXPECT_TRUE(view->selected_sections.empty());
    EXPECT_TRUE(view->selected_edges.empty());
    EXPECT_FALSE(view->grab);
    EXPECT_FALSE(view->pressed_section);
}

TEST_F(section_graph_view, removing_a_section_clears_what_names_it)
{
    open(3);
    bind_circle();
    const auto gone = ids()[1];
    const auto kept = ids()[0];
    set_weight(kept, gone, 50.0f);
    frame();
    // The kept section is selected too, to show that only the deleted one is taken out and the
    // selection is not simply emptied.
    view->selected_sections = { gone, kept };
    view->hovered_section = gone;
    view->pressed_section = gone;
    view->edited_section = gone;
    view->hovered_edge = edge{ kept, gone, 0.0f, {}, {} };
    view->grab =
      SectionGraphView::probability_widget_grab{ SectionGraphView::probability_type::transition,
                                                 edge{ kept, gone, 0.0f, {}, {} } };
    view->selected_edges.push_back({ edge{ kept, gone, 0.0f, {}, {} }, QPointF{} });
    // Without a label entry beforehand, its absence after the deletion would prove nothing.
    ASSERT_TRUE(view->label_states().count(gone));

    edit(model::delete_section_action{ gone });
    EXPECT_EQ(view->selected_sections, (std::set<model::section_id>{ kept }));
    EXPECT_FALSE(view->hovered_section);
    EXPECT_FALSE(view->pressed_section);
    EXPECT_FALSE(view->edited_section);
    EXPECT_FALSE(view->hovered_edge);
    EXPECT_FALSE(view->grab);
    EXPECT_TRUE(view->selected_edges.empty());
    EXPECT_FALSE(view->label_states().count(gone));
    for (const auto& e : view->frame_edges())
        EXPECT_NE(e.to, gone);
}

TEST_F(section_graph_view, a_weight_set_elsewhere_repaints_at_its_commit)
{
    open(2);
    bind_circle();
    window.show();
    const auto a = ids()[0];
    const auto b = ids()[1];
    set_weight(a, b, 30.0f);
    // Grabbing renders the window, which brings frame_edges up to date before it is read.
    window.grabWindow();
    ASSERT_EQ(view->frame_edges().size(), 1u);
    EXPECT_EQ(view->frame_edges()[0].probability, 30.0f);
    set_weight(a, b, 70.0f);
    // Nothing is called on the view between the two grabs, so the new weight can reach the frame
    // only through the bound store.
    window.grabWindow();
    ASSERT_EQ(view->frame_edges().size(), 1u);
    EXPECT_EQ(view->frame_edges()[0].probability, 70.0f);
}

// The window is never shown: no frame is painted, so whatever input finds
// and whatever moves comes from the layout, the model and the view's clock.
void send_pointer(QQuickItem& item, QEvent::Type type, QPointF at)
{
    // Hover events have their own class with a previous position; the same point is passed for
    // both. Delivery by sendEvent is synchronous, so callers can check the result on the next
    // line.
    if (type == QEvent::HoverMove) {
        QHoverEvent e{ type, at, item.mapToGlobal(at), at };
        QCoreApplication::sendEvent(&item, &e);
        return;
    }
    // Qt reports the buttons held after the event, so a release of the only button carries none,
    // while a press carries the left one.
    const auto buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e{ type, at, at, item.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier };
    QCoreApplication::sendEvent(&item, &e);
}

TEST_F(section_graph_view, input_hits_what_the_model_holds_with_no_frame_painted)
{
    open(3);
    bind_circle();
    ASSERT_FALSE(window.isVisible());
    const auto s = ids();
    // A transition made after the binding: hovered, then pressed, at its middle.
    set_weight(s[0], s[1], 100.0f);
    // The circle puts these sections at (0, -136) and (117.78, 68), so the middle of the edge is
    // far from both nodes and the hit can only be the transition.
    const auto middle = (item_point(s[0]) + item_point(s[1])) / 2.0;
    send_pointer(*view, QEvent::HoverMove, middle);
    ASSERT_TRUE(view->hovered_edge);
    EXPECT_EQ(view->hovered_edge->to, s[1]);
    send_pointer(*view, QEvent::MouseButtonPress, middle);
    send_pointer(*view, QEvent::MouseButtonRelease, middle);
    ASSERT_EQ(view->selected_edges.size(), 1u);
    EXPECT_EQ(view->selected_edges[0].first.from, s[0]);

    // A section chosen by a press shows its start slider at once: its
    // centre 32 px right of the node (pen, circle size, gap, half a width of
    // the 10 px font), 60 px tall; a press 15 px above the centre reads 75.
    const auto node = item_point(s[2]);
    send_pointer(*view, QEvent::MouseButtonPress, node);
    send_pointer(*view, QEvent::MouseButtonRelease, node);
    ASSERT_EQ(view->selected_sections, (std::set<model::section_id>{ s[2] }));
    // Item y grows downwards, so -15 is above the centre: 30 + 15 of the 60 px lie below the
    // press, which is 75 percent.
    const auto on_slider = node + QPointF{ 32.0, -15.0 };
    send_pointer(*view, QEvent::MouseButtonPress, on_slider);
    send_pointer(*view, QEvent::MouseButtonRelease, on_slider);
    settle();
    const auto f = model::form_or_empty(arrangement().forms, arrangement().current_form);
    const auto* start = f.start_probabilities.find(s[2]);
    ASSERT_TRUE(start) << "the press missed the slider";
    // One pixel of a 60 px slider is worth 100 / 60 = 1.67, which the tolerance of 1.7 just
    // covers.
    EXPECT_NEAR(*start, 75.0f, 1.7f) << "within the rounding of the slider's top to a pixel";
}

TEST_F(section_graph_view, nodes_glide_labels_fade_and_the_hover_follows_with_no_frame_painted)
{
    open(3);
    const auto s = ids();
    test::scripted_layout layout;
    view->setGraphLayout(&layout);
    view->bind(sources());
    layout.publish(model::layout_positions{}
                     .set(s[0], { 0.0, 0.0 })
                     .set(s[1], { 200.0, 0.0 })
                     .set(s[2], { 0.0, 200.0 }));
    ASSERT_FALSE(window.isVisible());
    // Layouts are applied at once until the animation has started, so the glide below can only be
    // seen after this wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->animations_started; }, zan::test::qt_wait_limit))
      << "the animation never ticked";

    // The pointer rests where the first node is going.
    const QPointF destination{ 100.0, 100.0 };
    // The cursor source speaks in global pixels, so the graph point goes through the item to the
    // screen. It can be worked out before the new layout because both layouts span 0 to 200 on
    // each axis, which leaves the fit unchanged.
    cursor = view->mapToGlobal(view->graph_to_item_transform().map(destination)).toPoint();
    layout.publish(model::layout_positions{}
                     .set(s[0], { destination.x(), destination.y() })
                     .set(s[1], { 200.0, 0.0 })
                     .set(s[2], { 0.0, 200.0 }));
    EXPECT_EQ(view->node_positions().at(s[0]), (model::point_t{ 0.0, 0.0 })) << "glides";
    EXPECT_TRUE(QTest::qWaitFor(
      [&] {
          // Measured in graph units and with some slack, since a glide ends short of its exact
          // target.
          const auto p = point_of(view->node_positions().at(s[0])) - destination;
          return std::hypot(p.x(), p.y()) < 5.0;
      },
      zan::test::qt_wait_limit))
      << "the node never arrived";
    // No hover event is sent: the pointer rests and the node moves, so the view must look for the
    // hovered section again as positions change.
    EXPECT_TRUE(
      QTest::qWaitFor([&] { return view->hovered_section == s[0]; }, zan::test::qt_wait_limit))
      << "the node came under the pointer unnoticed";

    // The labels fade in on the view's clock, which the test moves.
    EXPECT_TRUE(QTest::qWaitFor(
      [&] {
          // The predicate runs again on each poll, so moving the clock here gives the fade time to
          // pass; real waiting alone would leave it standing still.
          now += std::chrono::milliseconds{ 16 };
          return view->sectionTexts()->rowCount() == 3;
      },
      zan::test::qt_wait_limit))
      << "the labels never showed";
}

TEST_F(section_graph_view, hostile_writes_and_calls_never_throw_and_frames_stay_finite)
{
    open(3);
    bind_circle();
    frame();
    // The walker makes no maps or enumerations; the colour test feeds
    // malformed maps itself.
    test::hostile_walk how;
    how.skip = { "setColors", "setTool" };
    const auto failures = test::walk_hostile(*view, logs, how);
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
    // Whatever layout the walk left behind, the circle is put back so that the frame is painted
    // from a real one.
    view->setGraphLayout(&circle);
    // A NaN or infinity kept from a hostile write would spread through the transform into the
    // painted points, so they are checked one by one.
    for (const auto& c : frame())
        for (const auto& p : c.points)
            EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
}

} // namespace
} // namespace zan::qml
