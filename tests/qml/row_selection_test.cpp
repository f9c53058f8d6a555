/*
 * Checks how a click with or without shift and ctrl turns one row selection into the next, first
 * by calling click_row directly and then through CoreUtil.clickRow from QML. A selection is a set
 * of picked rows plus an anchor, the row a shift run starts from. Bad input ends differently on
 * the two paths: the C++ call throws argument_error, while QML gets an empty map and the log a
 * line.
 */
#include "qml/boundary.hpp"
#include "qml/row_selection.hpp"
#include "tests/qml/support/qml_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <vector>

namespace zan::qml {
namespace {

// Clicks on a list of six rows, each from what the one before left, with the
// rows and anchor they leave worked out by hand.
TEST(qml_row_selection, clicks_pick_rows_as_desktop_lists_do)
{
    // One click and the whole selection expected after it.
    struct click
    {
        int row;
        bool shift;
        bool ctrl;
        std::vector<int> rows;
        int anchor;
    };
    struct row
    {
        char const* what;
        row_selection start;
        std::vector<click> clicks;
    };
    // Ctrl moves the anchor to its row even when it takes that row out: { 1, 4 } with ctrl on 1
    // leaves { 4 }, anchor 1. Shift with ctrl keeps the earlier picks: from { 0, 4 }, anchor 4, a
    // click on 5 adds the run 4 to 5 and gives { 0, 4, 5 }, where shift alone would give { 4, 5 }.
    for (auto const& r : std::initializer_list<row>{
           { "a click picks its row alone",
             { { 1, 4 }, 4 },
             { { 2, false, false, { 2 }, 2 }, { 2, false, false, { 2 }, 2 } } },
           { "ctrl adds a row and takes it again",
             { { 1 }, 1 },
             { { 4, false, true, { 1, 4 }, 4 }, { 1, false, true, { 4 }, 1 } } },
           { "shift picks the run from the anchor either way, which stays",
             { { 2 }, 2 },
             { { 5, true, false, { 2, 3, 4, 5 }, 2 }, { 0, true, false, { 0, 1, 2 }, 2 } } },
           { "shift without an anchor starts at the row clicked",
             {},
             { { 3, true, false, { 3 }, 3 }, { 5, true, false, { 3, 4, 5 }, 3 } } },
           { "ctrl and shift add the run to what was picked",
             { { 0 }, 0 },
             { { 4, false, true, { 0, 4 }, 4 }, { 5, true, true, { 0, 4, 5 }, 4 } } },
           { "six rows by click, shift and ctrl",
             {},
             { { 0, false, false, { 0 }, 0 },
               { 3, true, false, { 0, 1, 2, 3 }, 0 },
               { 5, false, true, { 0, 1, 2, 3, 5 }, 5 },
               { 4, false, true, { 0, 1, 2, 3, 4, 5 }, 4 } } },
           { "rows and an anchor no longer in the list are dropped",
             { { 1, 7, -2, 1 }, 9 },
             { { 2, false, true, { 1, 2 }, 2 } } },
           { "an anchor past the list's end starts the run at the row",
             { { 1 }, 9 },
             { { 4, true, false, { 4 }, 4 } } },
         }) {
        SCOPED_TRACE(r.what);
        auto s = r.start;
        for (auto const& c : r.clicks) {
            // The result feeds the next click, so one wrong step also upsets those after it. The 6
            // is the row count, making 0 to 5 the valid rows.
            s = click_row(s, c.row, c.shift, c.ctrl, 6);
            EXPECT_EQ(s, (row_selection{ c.rows, c.anchor })) << "after row " << c.row;
        }
    }
}

TEST(qml_row_selection, a_click_outside_the_list_or_in_an_absurd_one_is_refused)
{
    // Valid rows run from 0 to count - 1, so row 6 of 6 and row 0 of 0 are both outside. The last
    // pair takes the extremes of int, where careless arithmetic on row and count would overflow.
    for (auto const& [row, count] :
         std::initializer_list<std::pair<int, int>>{ { -1, 6 },
                                                     { 6, 6 },
                                                     { 0, 0 },
                                                     { 0, -1 },
                                                     { 0, max_selectable_rows + 1 },
                                                     { INT_MIN, INT_MAX } }) {
        SCOPED_TRACE(std::to_string(row) + " of " + std::to_string(count));
        EXPECT_THROW(click_row({}, row, true, false, count), argument_error);
    }
}

// QML hands the rows as numbers and the toolkit's modifiers as they come.
TEST(qml_row_selection, qml_reaches_it_through_core_util)
{
    zan::test::log_capture logs;
    test::qml_engine qml;
    // The arguments are the picked rows, the anchor, the row clicked, the modifiers and the row
    // count. The keypad flag is mixed in because shift must be recognised among other bits, not by
    // comparing the whole value.
    auto object = qml.create(QStringLiteral(R"(
        import QtQml 2.15
        import Zan.Core 1.0
        QtObject {
            property var run: CoreUtil.clickRow([1], 1, 3, Qt.ShiftModifier | Qt.KeypadModifier, 5)
            property var toggled: CoreUtil.clickRow([1, 2], 1, 2, Qt.ControlModifier, 5)
            property var refused: CoreUtil.clickRow(["x"], 1, 2, 0, 5)
        }
    )"));
    ASSERT_TRUE(object) << qml.errors();
    auto const run = object->property("run").toMap();
    EXPECT_EQ(run.value("rows").toList(), (QVariantList{ 1, 2, 3 }));
    EXPECT_EQ(run.value("anchor").toInt(), 1);
    // Row 2 was picked already, so ctrl takes it out and leaves row 1, with the anchor on 2.
    auto const toggled = object->property("toggled").toMap();
    EXPECT_EQ(toggled.value("rows").toList(), (QVariantList{ 1 }));
    EXPECT_EQ(toggled.value("anchor").toInt(), 2);
    // The refusal does not stop the QML object from being created; only this property comes back
    // empty.
    EXPECT_TRUE(object->property("refused").toMap().isEmpty());
    EXPECT_TRUE(logs.contains("error on clickRow: invalid picked row: x"));
}

} // namespace
} // namespace zan::qml
