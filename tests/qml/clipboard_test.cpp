/*
 * Checks the list model that shows the clipboard to QML, mostly through real copy actions on an
 * editor and once on a hand-fed state. Storage and display run in opposite directions: a new item
 * is appended to the stored list but appears as row 0, so row r is stored item size - 1 - r, and
 * the position is turned the same way. The editor tests open a document and select tracks first,
 * then copy, and look at rows, signals or the history afterwards.
 */
#include "lib/flux/state.hpp"
#include "model/edit/clipboard_edits.hpp"
#include "qml/clipboard_object.hpp"
#include "tests/qml/editor_fixture.hpp"

#include <QDateTime>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace zan::qml {
namespace {

class qml_clipboard : public test::editor_store
{
  protected:
    // Copies the selection of timeline item `item` at `seconds` on the clock.
    void copy_item(std::uint64_t item, double seconds)
    {
        // The selection and the clock go first: the copy takes what is selected and is stamped
        // with the current time.
        select(model::select_timeline_item_action{ item });
        set_time(seconds);
        edit(model::edit_clipboard_action{ model::copy_action{} });
    }
    Clipboard& list() { return *editor().clipboard(); }
    QString description(int row)
    {
        return list().data(list().index(row, 0), Clipboard::description_role).toString();
    }
};

TEST_F(qml_clipboard, copies_arrive_newest_first_and_select_moves_only_the_position)
{
    open(test::editor_document(3, 2));
    // A copy takes the regions of the selected tracks.
    select(model::select_tracks_action{ model::track_set{ arrangement().track_order[1] } });
    check_model(&list());
    EXPECT_EQ(list().rowCount(), 0);
    EXPECT_EQ(list().position(), -1);
    QSignalSpy inserted{ &list(), &QAbstractItemModel::rowsInserted };
    QSignalSpy changed{ &list(), &QAbstractItemModel::dataChanged };
    QSignalSpy reset{ &list(), &QAbstractItemModel::modelReset };
    QSignalSpy position{ &list(), &Clipboard::positionChanged };

    copy_item(0, 1000.75);
    // Stops the test when nothing was inserted, since at(0) would fail. Arguments 1 and 2 of
    // rowsInserted are the first and last new row.
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 0);
    EXPECT_EQ(list().position(), 0);
    EXPECT_EQ(position.count(), 1);

    // A selection of two items is a longer copy, shown above the first.
    select(model::select_timeline_items_action{ 1, 2 });
    set_time(2000);
    edit(model::edit_clipboard_action{ model::copy_action{} });
    ASSERT_EQ(list().rowCount(), 2);
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(list().position(), 0);
    EXPECT_EQ(description(0), QStringLiteral("4.00s time on 1 track"));
    EXPECT_EQ(description(1), QStringLiteral("2.00s time on 1 track"));
    EXPECT_EQ(list().data(list().index(1, 0), 0).toString(), description(1));
    // Copied at 1000.75 s, shown as the whole second 1000.
    EXPECT_EQ(list().data(list().index(1, 0), Clipboard::time_role).toDateTime(),
              QDateTime::fromSecsSinceEpoch(1000));
    // A row past the end and a role the list does not serve both give an invalid QVariant.
    EXPECT_FALSE(list().data(list().index(2, 0), Clipboard::description_role).isValid());
    EXPECT_FALSE(list().data(list().index(0, 0), Qt::UserRole + 3).isValid());
    EXPECT_EQ(list().roleNames().value(Clipboard::description_role), "description");
    EXPECT_EQ(list().roleNames().value(Clipboard::time_role), "time");

    auto const before = shown().clipboard;
    list().select(1);
    settle();
    EXPECT_EQ(list().position(), 1);
    // Row 1 of two is stored item 2 - 1 - 1 = 0.
    EXPECT_EQ(shown().clipboard.position, 0u);
    // Rows outside 0 to 1 leave the position alone. INT_MIN matters because size - 1 - row would
    // overflow an int if computed before a range check.
    for (int row : { -1, 2, INT_MIN }) {
        list().select(row);
        settle();
        EXPECT_EQ(list().position(), 1) << row;
    }
    EXPECT_EQ(before.items, shown().clipboard.items);
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(reset.count(), 0);
}

// An editor made while the clipboard already holds items (a late QML
// component) lists them at once, in step with its position.
TEST_F(qml_clipboard, a_list_made_after_copies_shows_them_at_once)
{
    open(test::editor_document(3, 2));
    select(model::select_tracks_action{ model::track_set{ arrangement().track_order[1] } });
    copy_item(0, 1000.75);
    EXPECT_EQ(list().rowCount(), 1);
    EXPECT_EQ(list().position(), 0);
    EXPECT_FALSE(description(0).isEmpty());
}

TEST_F(qml_clipboard, preview_pastes_the_row_at_the_cursor_without_touching_the_history)
{
    open(test::editor_document(3, 2));
    // Built before the first copy, as the root builds it.
    list();
    select(model::select_tracks_action{ model::track_set{ arrangement().track_order[0] } });
    copy_item(0, 10);
    ASSERT_EQ(list().rowCount(), 1);
    select(model::select_timeline_item_action{ 2 });
    auto const history = app().history;
    auto const clipboard = shown().clipboard;

    list().preview(0);
    settle();
    ASSERT_TRUE(app().status.preview);
    EXPECT_NE(model::visible_arrangement(app()), model::current_arrangement(app()));
    EXPECT_EQ(app().history, history);

    // With one row, -1 and 1 are both out of range. Row 0 is previewed first each time, so the
    // test shows that a bad row ends a running preview, not just that it starts none.
    for (int row : { -1, 1 }) {
        list().preview(0);
        settle();
        list().preview(row);
        settle();
        EXPECT_FALSE(app().status.preview) << row;
        EXPECT_EQ(app().history, history);
        EXPECT_EQ(shown().clipboard, clipboard);
    }
}

// The rows follow the item list alone: more items are rows inserted at the
// top, as many items announce the newest row, fewer reset the list.
TEST_F(qml_clipboard, item_list_changes_become_insertions_a_first_row_change_or_a_reset)
{
    open(test::editor_document(2, 1));
    // An automatic state passes each set() on at once, so the asserts below need no settle().
    flux::state<model::clipboard, flux::automatic_tag> source;
    Clipboard rows{ Clipboard::context_t{ store().get_context() }, source };
    check_model(&rows);
    QSignalSpy inserted{ &rows, &QAbstractItemModel::rowsInserted };
    QSignalSpy changed{ &rows, &QAbstractItemModel::dataChanged };
    QSignalSpy reset{ &rows, &QAbstractItemModel::modelReset };
    auto item = [](int seconds) {
        model::clipboard_item i;
        i.copied_at = model::clipboard_time{ std::chrono::seconds{ seconds } };
        return i;
    };
    auto items = [&](std::initializer_list<int> times) {
        model::clipboard c;
        for (int t : times)
            c.items = std::move(c.items).push_back(item(t));
        // The newest item is the selected one. An empty list would wrap the unsigned size, so give
        // at least one time.
        c.position = c.items.size() - 1;
        return c;
    };
    auto time_of = [&](int row) {
        return rows.data(rows.index(row, 0), Clipboard::time_role).toDateTime().toSecsSinceEpoch();
    };

    // From none to three items is one insertion covering rows 0 to 2.
    source.set(items({ 1, 2, 3 }));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 2);
    EXPECT_EQ(time_of(0), 3);

    // Still three items, so just row 0 is announced, though row 2 already reads the new list's
    // oldest time, 7.
    source.set(items({ 7, 8, 9 }));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 0);
    EXPECT_EQ(time_of(2), 7);

    // Three items down to one resets the model, and the two other counts stay at one.
    source.set(items({ 5 }));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(time_of(0), 5);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
} // namespace zan::qml
