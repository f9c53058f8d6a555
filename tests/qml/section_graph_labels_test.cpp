/*
 * Checks which section labels a graph view shows, how they fade, and how the model that lists
 * their texts follows. The first two tests hand made-up labels straight to update_text_visibility
 * and read the fades it leaves in a state map, which update_animations then turns into visibility
 * over time. The other two go through open, bind_circle and timed frames, and read the result from
 * the model and from the recorded drawing calls.
 */
#include "tests/qml/section_graph_view_fixture.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

using model::test::sid;

class section_graph_labels : public test::graph_view_store
{};

// A label of the sweep: left edge x, 20 wide, all on one line.
text_to_draw sweep_label(std::uint64_t n, double x, int priority)
{
    return { priority == obstacle_priority ? model::section_id{} : sid(n),
             priority == obstacle_priority ? QString{} : QStringLiteral("label"),
             QRectF{ x, 0.0, 20.0, 10.0 },
             paint::color{},
             priority,
             0.0 };
}

// Labels 20 wide at x 0 and 10 share the stretch from 10 to 20, while at 0 and 30 a gap of 10
// keeps them apart. In the case with three entries the selected label spans 0 to 20 and the
// hovered one 15 to 35, so the selected one hides because of the hovered label and not because of
// the node.
TEST_F(section_graph_labels, overlaps_are_decided_by_priority_then_by_place)
{
    struct sweep_case
    {
        std::string what;
        std::vector<text_to_draw> labels; // sorted by x
        std::vector<std::uint64_t> shown;
        std::vector<std::uint64_t> hidden;
    };
    const std::vector<sweep_case> cases{
        { "hovered beats an ordinary on its left",
          { sweep_label(1, 0, 100), sweep_label(2, 10, hovered_label_priority) },
          { 2 },
          { 1 } },
        { "hovered beats a selected on its left",
          { sweep_label(1, 0, selected_label_priority),
            sweep_label(2, 10, hovered_label_priority) },
          { 2 },
          { 1 } },
        { "a selected right of the hovered one hides",
          { sweep_label(1, 0, hovered_label_priority),
            sweep_label(2, 10, selected_label_priority) },
          { 1 },
          { 2 } },
        { "of two selected the left one stays",
          { sweep_label(1, 0, selected_label_priority),
            sweep_label(2, 10, selected_label_priority) },
          { 1 },
          { 2 } },
        { "a selected beats an ordinary on its left",
          { sweep_label(1, 0, 100), sweep_label(2, 10, selected_label_priority) },
          { 2 },
          { 1 } },
        { "a node hides an ordinary label reaching over it",
          { sweep_label(1, 0, 100), sweep_label(0, 10, obstacle_priority) },
          {},
          { 1 } },
        { "an ordinary label starting on a node hides",
          { sweep_label(0, 0, obstacle_priority), sweep_label(1, 10, 100) },
          {},
          { 1 } },
        { "selected and hovered labels stay over nodes",
          { sweep_label(1, 0, selected_label_priority),
            sweep_label(0, 10, obstacle_priority),
            sweep_label(2, 15, hovered_label_priority) },
          { 2 },
          { 1 } },
        { "a selected label stays over a node",
          { sweep_label(0, 0, obstacle_priority), sweep_label(1, 10, selected_label_priority) },
          { 1 },
          {} },
        { "of two ordinary labels the left one stays",
          { sweep_label(1, 0, 50), sweep_label(2, 10, 50) },
          { 1 },
          { 2 } },
        { "unless the right one has the higher priority",
          { sweep_label(1, 0, 10), sweep_label(2, 10, 60) },
          { 2 },
          { 1 } },
        { "a settled label is not displaced by a new one",
          { sweep_label(1, 0, settled_label_priority), sweep_label(2, 10, 100) },
          { 1 },
          { 2 } },
        { "labels apart both stay",
          { sweep_label(1, 0, 50), sweep_label(2, 30, 50) },
          { 1, 2 },
          {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Copied because the cases are const and update_text_visibility takes the labels by
        // non-const reference; the next test reads a visibility it wrote into them.
        auto labels = c.labels;
        // A new map for each case, so no label has been shown before and the outcome rests on
        // priorities and places alone.
        std::unordered_map<model::section_id, text_state> states;
        view->update_text_visibility(labels, states);
        for (const auto n : c.shown) {
            ASSERT_TRUE(states.count(sid(n))) << n;
            EXPECT_EQ(states.at(sid(n)).fade, text_state::shown) << n;
        }
        // A label that loses before it was ever shown need not get an entry, so a missing one
        // counts as hidden.
        for (const auto n : c.hidden)
            EXPECT_TRUE(!states.count(sid(n)) || states.at(sid(n)).fade == text_state::hidden) << n;
    }
}

TEST_F(section_graph_labels, a_hidden_label_fades_from_where_it_was_on_the_clock)
{
    view->text_states[sid(1)] = { text_state::shown, 0.6 };
    view->text_states[sid(2)] = { text_state::shown, 0.0 };
    std::vector<text_to_draw> labels{ sweep_label(2, 0, hovered_label_priority),
                                      sweep_label(1, 10, 100) };
    // The view's own map is passed, because update_animations below moves the states kept there.
    // Label 1 spans 10 to 30 and meets the hovered label at 0 to 20, so it turns to hidden while
    // its visibility stays at 0.6.
    view->update_text_visibility(labels, view->text_states);
    EXPECT_EQ(view->text_states.at(sid(1)).fade, text_state::hidden);
    EXPECT_DOUBLE_EQ(labels[1].visibility, 0.6) << "fades from where it was";

    // Hiding takes 0.3 s from full and showing 0.2 s: after 0.1 s label 1 is at 0.6 - 0.333 =
    // 0.267 and label 2 at 0.5.
    view->update_animations(0.1);
    EXPECT_NEAR(view->text_states.at(sid(1)).visibility, 0.6 - 0.1 / 0.3, 1e-12);
    EXPECT_NEAR(view->text_states.at(sid(2)).visibility, 0.5, 1e-12) << "in over 0.2 s";
    // The second step would take label 1 to -0.067, so this also checks that the fade stops at 0.
    view->update_animations(0.1);
    EXPECT_NEAR(view->text_states.at(sid(1)).visibility, 0.0, 1e-12);
    EXPECT_NEAR(view->text_states.at(sid(2)).visibility, 1.0, 1e-12);
}

TEST_F(section_graph_labels, rows_follow_the_visible_labels_in_their_first_order)
{
    allow_modeltest_warnings = true;
    check_model(view->sectionTexts());
    open(3);
    bind_circle();
    auto* rows = view->sectionTexts();
    frame();
    EXPECT_EQ(rows->rowCount(), 0) << "labels start invisible";
    frame(0.1);
    frame(0.1);
    ASSERT_EQ(rows->rowCount(), 3);
    // Which section got which row is not assumed; the uuids are remembered to see that later
    // frames keep the rows in place.
    std::vector<QString> first_order;
    for (int i = 0; i < 3; ++i)
        first_order.push_back(rows->data(rows->index(i, 0), 0).toString());
    EXPECT_EQ(
      rows->roleNames(),
      (QHash<int, QByteArray>{
        { 0, "uuid" }, { 1, "name" }, { 2, "textRect" }, { 3, "textAngle" }, { 4, "buttonPos" } }));

    // The third section sits left of the centre: its label, and its button
    // two font sizes before it; the first's button follows its label.
    const auto s = ids();
    const double f = view->fontPixelSize();
    for (int i = 0; i < 3; ++i) {
        const auto rect = rows->data(rows->index(i, 0), 2).toRectF();
        const auto angle = rows->data(rows->index(i, 0), 3).toDouble();
        const auto button = rows->data(rows->index(i, 0), 4).toPointF();
        const auto uuid = rows->data(rows->index(i, 0), 0).toString().toStdString();
        EXPECT_NEAR(button.y(), rect.center().y() - f, 1e-6);
        if (uuid == s[2].to_string()) {
            EXPECT_DOUBLE_EQ(angle, std::numbers::pi);
            EXPECT_NEAR(button.x(), rect.left() - 2.0 * f, 1e-6);
        } else {
            EXPECT_NEAR(button.x(), rect.right(), 1e-6);
        }
    }

    QSignalSpy inserted{ rows, &QAbstractItemModel::rowsInserted };
    QSignalSpy removed{ rows, &QAbstractItemModel::rowsRemoved };
    QSignalSpy changed{ rows, &QAbstractItemModel::dataChanged };
    edit(model::section_edit{ s[0], model::change_section_name_action{ "renamed" } });
    frame(0.1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    // A rename must reach the rows as changed data and not as a removal and an insertion, which
    // would make a QML view rebuild its items.
    EXPECT_GE(changed.count(), 3);
    std::vector<QString> names;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows->data(rows->index(i, 0), 0).toString(),
                  first_order[static_cast<std::size_t>(i)]);
        names.push_back(rows->data(rows->index(i, 0), 1).toString());
    }
    EXPECT_NE(std::find(names.begin(), names.end(), QStringLiteral("renamed")), names.end());

    // Rows -1 and 3 lie just outside the three rows, and roles -1 and 5 just outside the five
    // roles; each must give an invalid QVariant.
    for (const auto& [row, role] :
         std::vector<std::pair<int, int>>{ { -1, 0 }, { 3, 0 }, { 0, 5 }, { 0, -1 } })
        EXPECT_FALSE(rows->data(rows->index(row, 0), role).isValid()) << row << " " << role;

    // Read-only mode drops the labels at once instead of fading them: 0.1 s is too short for the
    // 0.3 s fade-out, yet no row and no state is left.
    view->setReadonly(true);
    frame(0.1);
    EXPECT_EQ(rows->rowCount(), 0);
    EXPECT_EQ(removed.count(), 3) << "one notification per row";
    EXPECT_TRUE(view->label_states().empty());
    // The model tester's only complaint: role 4 (its status tip) holds a
    // point, not a text.
    for (const auto& line : qt.of("qt.modeltest"))
        EXPECT_NE(line.find("canConvert"), std::string::npos) << line;
}

// A label used to measure and paint the whole name in every frame: a name
// of a megabyte cost seconds a frame. It is cut to what the view can show.
TEST_F(section_graph_labels, a_label_reads_no_more_of_its_name_than_the_view_can_show)
{
    // One section: no other node hides its label.
    open(1);
    bind_circle();
    const auto s = ids();
    edit(
      model::section_edit{ s[0], model::change_section_name_action{ std::string(1 << 20, 'w') } });
    frame();
    frame(0.1);
    frame(0.1);
    // The bound counts one character for each pixel of width, rounded up, and one more: a view 400
    // wide would allow 401.
    const auto most = static_cast<qsizetype>(std::ceil(view->width())) + 1;
    bool painted = false;
    // Other texts may be drawn in the frame, so only those starting like the name are compared;
    // painted guards against a loop that matched nothing.
    for (const auto& c : painter.calls()) {
        if (c.operation != paint::operation::fill_text || !c.text.startsWith(QStringLiteral("www")))
            continue;
        painted = true;
        EXPECT_EQ(c.text, QString(most, QChar{ 'w' }));
    }
    EXPECT_TRUE(painted) << "the long name's label shows";
    auto* rows = view->sectionTexts();
    for (int i = 0; i < rows->rowCount(); ++i)
        EXPECT_LE(rows->data(rows->index(i, 0), 1).toString().size(), most);
}

} // namespace
} // namespace zan::qml
