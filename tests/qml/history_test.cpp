/*
 * Tests the list model that shows the undo history to QML, newest entry first, against a real
 * store. Commands and edits go out as actions, settle() lets the store reduce them, and only then
 * do the model's rows, position and signals reflect the result, so each step settles before it is
 * checked. The fixture records every announced row, which lets the tests compare exactly what a
 * view would be told. The store counts entries from the oldest and the model from the newest, so
 * row and stored index run in opposite directions.
 */
#include "qml/history_object.hpp"
#include "tests/qml/support/hostile_walker.hpp"
#include "tests/qml/support/qml_fixture.hpp"

#include <QDateTime>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

using zan::model::test::composer_document;

// Holds a History bound to the store, rebuilt for each test with a fixed seed so that gesture ids
// repeat from run to run.
class qml_history : public test::qml_store
{
  protected:
    qml_history() { make(); }

    void make(util::seed_source seed = [] { return 42u; })
    {
        history = std::make_unique<History>(
          model::history_context{ store().get_context() },
          store().map([](model::composer_app const& a) { return a.history; }),
          seed);
        check_model(history.get());
        // Holds the model to one form of announcement: a single valid row at a time, with an empty
        // role list, which in Qt means that any role may have changed. The rows are kept in order
        // of arrival, and tests compare that order.
        QObject::connect(
          history.get(),
          &History::dataChanged,
          [this](QModelIndex const& a, QModelIndex const& b, QList<int> const& roles) {
              EXPECT_TRUE(a.isValid());
              EXPECT_EQ(a, b);
              EXPECT_TRUE(roles.isEmpty());
              changed_rows.push_back(a.row());
          });
    }

    void open(std::string const& path = "/music/song one.zan")
    {
        store().dispatch(model::test::composer_loaded(composer_document(2, 2, 1), path));
        settle();
    }
    // Plain edits ten seconds apart never merge.
    void gain_edit(float gain)
    {
        // The clock moves before the dispatch, so the edits carry the times 10, 20, 30 and so on.
        seconds += 10;
        set_time(seconds);
        store().dispatch(model::history_action{ model::history_record{ model::edit_action{
          model::arrangement_action{ model::change_master_gain_action{ gain } } } } });
        settle();
    }
    // Leaves the clock alone. Steps with the same id merge into one entry; the first step of a new
    // id adds a row.
    void gesture_step(model::gesture_id id, float gain)
    {
        store().dispatch(model::history_action{ model::history_record{
          model::gesture_action{ id,
                                 model::edit_action{ model::arrangement_action{
                                   model::change_master_gain_action{ gain } } },
                                 0 } } });
        settle();
    }
    // Looks the role number up by its name. A name the model lacks yields key 0, which is
    // Qt::DisplayRole, so a misspelt role reads the description instead of failing.
    QVariant row(int r, QByteArray const& role)
    {
        return history->data(history->index(r), history->roleNames().key(role));
    }
    // The index in here counts from the oldest entry: with three entries, row r is index 2 - r, so
    // row 0 is index 2.
    model::history const& stored() { return app().history; }

    std::unique_ptr<History> history;
    std::vector<int> changed_rows;
    double seconds = 0;
};

TEST_F(qml_history, a_new_edit_adds_the_top_row_and_the_position_stays_on_it)
{
    // The spies are set before the load, so its row is signal 0 and the edit's row is signal 1 in
    // the checks below.
    QSignalSpy inserted{ history.get(), &History::rowsInserted };
    QSignalSpy count{ history.get(), &History::countChanged };
    open();
    EXPECT_EQ(history->rowCount(), 1);
    gain_edit(0.5f);
    EXPECT_EQ(history->rowCount(), 2);
    EXPECT_EQ(history->count(), 2);
    EXPECT_EQ(history->position(), 0);
    ASSERT_EQ(inserted.count(), 2);
    // Arguments 1 and 2 of rowsInserted are the first and last new row; both being 0 means one row
    // on top.
    EXPECT_EQ(inserted.at(1).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(1).at(2).toInt(), 0);
    EXPECT_EQ(count.count(), 2);
    EXPECT_EQ(count.at(1).at(0).toInt(), 2);
    // A gain of 0.5 is 20 * log10(0.5) = -6.02 dB.
    EXPECT_EQ(row(0, "description").toString(), "Change master gain to: -6.02 dB");
    EXPECT_EQ(history->data(history->index(0), Qt::DisplayRole), row(0, "description"));
    EXPECT_EQ(row(1, "description").toString(), "File loaded: /music/song one.zan");
}

TEST_F(qml_history, a_merged_gesture_step_keeps_the_count_and_announces_row_zero_only)
{
    open();
    gain_edit(0.5f);
    auto const id = history->make_gesture();
    gesture_step(id, 0.25f);
    ASSERT_EQ(history->count(), 3);
    QSignalSpy inserted{ history.get(), &History::rowsInserted };
    QSignalSpy count{ history.get(), &History::countChanged };
    // Drops what the load, the edit and the first step announced, leaving only the merge to be
    // compared.
    changed_rows.clear();
    gesture_step(id, 0.125f);
    EXPECT_EQ(history->count(), 3);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(count.count(), 0);
    // The merge rewrites the top entry in place, so a view has to reread that row although no row
    // came or went.
    EXPECT_EQ(changed_rows, std::vector<int>{ 0 });
    EXPECT_EQ(row(0, "description").toString(), "Change master gain to: -18.06 dB [1]");
}

TEST_F(qml_history, undo_and_redo_move_the_position_and_announce_both_rows)
{
    open();
    gain_edit(0.5f);
    gain_edit(0.25f);
    QSignalSpy position{ history.get(), &History::positionChanged };
    QSignalSpy inserted{ history.get(), &History::rowsInserted };
    QSignalSpy removed{ history.get(), &History::rowsRemoved };
    QSignalSpy can_redo{ history.get(), &History::canRedoChanged };
    changed_rows.clear();
    history->undo();
    settle();
    EXPECT_EQ(history->position(), 1);
    ASSERT_EQ(position.count(), 1);
    EXPECT_EQ(position.at(0).at(0).toInt(), 1);
    // The row that was left comes first, then the one arrived at. The redo below gives the
    // reverse, 1 and then 0.
    EXPECT_EQ(changed_rows, (std::vector<int>{ 0, 1 }));
    EXPECT_EQ(inserted.count() + removed.count(), 0);
    EXPECT_TRUE(history->canRedo());
    EXPECT_EQ(can_redo.count(), 1);

    changed_rows.clear();
    history->redo();
    settle();
    EXPECT_EQ(history->position(), 0);
    EXPECT_EQ(changed_rows, (std::vector<int>{ 1, 0 }));
    EXPECT_FALSE(history->canRedo());
}

TEST_F(qml_history, an_edit_after_an_undo_announces_the_branched_entry_at_once)
{
    open();
    gain_edit(0.5f);
    gain_edit(0.25f);
    history->undo();
    settle();
    // Before the branch, redoing the 0.5 entry leads to the 0.25 one directly above it, which is
    // what linear means here.
    ASSERT_TRUE(row(1, "isRedoLinear").toBool());
    changed_rows.clear();
    // Branches off the 0.5 entry. Its redo now leads to the new edit at row 0, two rows up past
    // the undone 0.25, so it is no longer linear.
    gain_edit(0.75f);
    ASSERT_EQ(history->count(), 4);
    // Newest first: the new edit, the undone one, the entry returned to, the load.
    EXPECT_EQ(row(2, "isRedoLinear").toBool(), false);
    // The new edit undoes to row 2, skipping row 1, while the undone entry still undoes to the row
    // right below it.
    EXPECT_EQ(row(0, "isUndoLinear").toBool(), false);
    EXPECT_EQ(row(1, "isUndoLinear").toBool(), true);
    // Row 2 kept its text, but its redo flag flipped. Without an announcement a view would go on
    // drawing the old link.
    EXPECT_NE(std::find(changed_rows.begin(), changed_rows.end(), 2), changed_rows.end())
      << testing::PrintToString(changed_rows);
    for (auto r : changed_rows)
        EXPECT_GE(r, 1) << "the inserted row needs no announcement";
}

TEST_F(qml_history, any_shrinking_resets_the_list)
{
    open();
    gain_edit(0.5f);
    auto const id = history->make_gesture();
    gesture_step(id, 0.25f);
    QSignalSpy reset{ history.get(), &History::modelReset };
    QSignalSpy removed{ history.get(), &History::rowsRemoved };
    // Takes the id as text, as QML would pass it. Cancelling drops the gesture's entry, so three
    // rows become two.
    history->cancelGesture(QString::fromStdString(id.to_string()));
    settle();
    EXPECT_EQ(history->rowCount(), 2);
    EXPECT_EQ(history->count(), 2);
    // Shrinking is told as a full reset and never as removed rows, so a view must not rely on
    // rowsRemoved.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(removed.count(), 0);
}

TEST_F(qml_history, preview_shows_a_row_and_any_row_outside_ends_it)
{
    open();
    gain_edit(0.5f);
    history->preview(1);
    settle();
    ASSERT_TRUE(app().status.preview);
    // Row 1 is the loaded document, whose gain is still 1.0; the edit to 0.5 is row 0.
    EXPECT_EQ(app().status.preview->first.master_gain, 1.0f);
    // With two rows, -1 and 2 lie just outside either end. Row 0 is the current entry and still
    // counts as a preview. Row 1 is previewed again each time, so there is a preview to end.
    for (int pos : { -1, 2, 0 }) {
        SCOPED_TRACE(pos);
        history->preview(1);
        settle();
        history->preview(pos);
        settle();
        if (pos == 0) {
            ASSERT_TRUE(app().status.preview);
            EXPECT_EQ(app().status.preview->first.master_gain, 0.5f);
        } else {
            EXPECT_FALSE(app().status.preview);
        }
    }
    // Previewing shows an entry without going there: the stored index is still that of the edit.
    EXPECT_EQ(stored().index, 1u);
}

TEST_F(qml_history, jump_goes_to_a_row_and_rows_outside_change_nothing)
{
    open();
    gain_edit(0.5f);
    gain_edit(0.25f);
    // Valid rows are 0 to 2. The value 3 is the first beyond them, and the huge ones would expose
    // a row turned into an index without a range check.
    for (int pos : { 3, -1, 1 << 30, -(1 << 30) }) {
        SCOPED_TRACE(pos);
        history->jump(pos);
        settle();
        EXPECT_EQ(stored().index, 2u);
    }
    history->jump(2);
    settle();
    // Row 2 of three is the oldest entry, so the index is 3 - 1 - 2 = 0.
    EXPECT_EQ(stored().index, 0u);
    EXPECT_EQ(history->position(), 2);
}

TEST_F(qml_history, rows_show_the_entry_file_and_time)
{
    store().dispatch(model::test::composer_new_document());
    settle();
    ASSERT_EQ(history->count(), 1);
    EXPECT_EQ(row(0, "description").toString(), "New document");
    EXPECT_EQ(row(0, "baseName").toString(), "");
    EXPECT_EQ(row(0, "filePath").toString(), "");

    // Loading starts the history afresh: the count of 2 below is the load and the edit, without
    // the new document's entry.
    open("/music/song one.zan");
    store().dispatch(model::history_action{ model::record_action{
      model::edit_action{ model::arrangement_action{ model::change_master_gain_action{ 0.5f } } },
      model::history_time{ std::chrono::microseconds{ 1234750000 } } } });
    settle();
    ASSERT_EQ(history->count(), 2);
    EXPECT_EQ(row(1, "baseName").toString(), "song one");
    // The edit itself names no file; its row shows the path of the document it was made in.
    EXPECT_EQ(row(0, "filePath").toString(), "/music/song one.zan");
    // The time given was 1234750000 microseconds, or 1234.75 s. The fraction is cut off, since
    // rounding would give 1235.
    EXPECT_EQ(row(0, "time").toDateTime(), QDateTime::fromSecsSinceEpoch(1234));
    EXPECT_EQ(row(0, "isUndoLinear").toBool(), true);
    EXPECT_EQ(row(1, "isRedoLinear").toBool(), true);
    // A role the model does not serve, a row past the end and an invalid index all give an empty
    // QVariant.
    EXPECT_FALSE(history->data(history->index(0), Qt::DecorationRole).isValid());
    EXPECT_FALSE(
      history->data(history->index(2), history->roleNames().key("description")).isValid());
    EXPECT_FALSE(history->data(QModelIndex{}, history->roleNames().key("description")).isValid());
}

TEST_F(qml_history, gesture_ids_are_version_four_texts_drawn_from_the_seed)
{
    auto const text = history->makeGesture().toStdString();
    // 32 hex digits and four dashes. Position 14 holds the version digit and position 19 the
    // variant digit.
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[14], '4');
    EXPECT_EQ(text[19], '8');
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (k == 8 || k == 13 || k == 18 || k == 23)
            EXPECT_EQ(text[k], '-');
        else
            EXPECT_TRUE(std::isdigit(text[k]) || (text[k] >= 'a' && text[k] <= 'f')) << text;
    }
    // The text must survive the trip back, because cancelGesture gets ids in this form.
    EXPECT_EQ(model::gesture_id::from_string(text).to_string(), text);
    EXPECT_NE(history->makeGesture().toStdString(), text);

    // The same seed draws the same ids; another seed others.
    History again{ model::history_context{ store().get_context() },
                   store().map([](model::composer_app const& a) { return a.history; }),
                   [] { return 42u; } };
    // Compares first draws: the fixture's history has already drawn a second id, but the new
    // object starts its own sequence from the seed.
    EXPECT_EQ(again.makeGesture().toStdString(), text);
    History other{ model::history_context{ store().get_context() },
                   store().map([](model::composer_app const& a) { return a.history; }),
                   [] { return 43u; } };
    EXPECT_NE(other.makeGesture().toStdString(), text);
    int seeded = 0;
    History once{ model::history_context{ store().get_context() },
                  store().map([](model::composer_app const& a) { return a.history; }),
                  [&] { return static_cast<std::uint32_t>(++seeded); } };
    once.make_gesture();
    once.make_gesture();
    // The source is asked once for each History, not for each id. Ids after the first come from
    // the running generator, so a constant source still gives distinct ones.
    EXPECT_EQ(seeded, 1);
}

TEST_F(qml_history, a_malformed_gesture_id_is_logged_and_cancels_nothing)
{
    open();
    auto const id = history->make_gesture();
    // Leaves a live gesture in the history, so a bad id that cancelled something would lower the
    // count of 2 checked at the end.
    gesture_step(id, 0.25f);
    for (auto const* text : { "", "not an id", "0000" }) {
        SCOPED_TRACE(text);
        logs.clear();
        auto const before = dispatched();
        history->cancelGesture(QString::fromLatin1(text));
        settle();
        // The text is rejected before anything reaches the store; only the log tells of it.
        EXPECT_EQ(dispatched(), before);
        EXPECT_EQ(logs.texts(), std::vector<std::string>{ "error on cancelGesture: invalid uuid" });
    }
    EXPECT_EQ(history->count(), 2);
}

TEST_F(qml_history, an_empty_history_announces_no_row)
{
    QSignalSpy position{ history.get(), &History::positionChanged };
    // No current entry is -1, so QML has to expect a position that is not a row.
    EXPECT_EQ(history->position(), -1);
    EXPECT_FALSE(history->canUndo());
    history->undo();
    history->jump(0);
    settle();
    open();
    EXPECT_EQ(history->position(), 0);
    // One change, from -1 to 0. The undo and the jump on the empty list moved nothing, and the
    // load announces its row as inserted, not as changed.
    ASSERT_EQ(position.count(), 1);
    EXPECT_TRUE(changed_rows.empty());
}

TEST_F(qml_history, qml_reads_the_list_and_calls_its_commands_through_the_module)
{
    open();
    gain_edit(0.5f);
    auto object = qml.create(QStringLiteral(R"(
        import QtQml 2.15
        import Zan.Core 1.0
        QtObject {
            required property History history
            property string text: [history.count, history.position, history.canUndo,
                                   history.canRedo].join(" ")
            property string gesture: history.makeGesture()
            function back() { history.undo(); }
        }
    )"),
                             { { "history", QVariant::fromValue(history.get()) } });
    ASSERT_TRUE(object) << qml.errors();
    EXPECT_EQ(object->property("text").toString(), "2 0 true false");
    EXPECT_EQ(object->property("gesture").toString().size(), 36);
    QMetaObject::invokeMethod(object.get(), "back");
    // The command only takes effect once the store has reduced it; the text binding then updates
    // through the change signals.
    settle();
    EXPECT_EQ(object->property("text").toString(), "2 1 false true");
    // A bare History has nothing to read from, so QML must refuse to create it with an error that
    // mentions the model.
    EXPECT_FALSE(qml.create(QStringLiteral("import Zan.Core 1.0\nHistory {}\n")));
    EXPECT_NE(qml.errors().find("model"), std::string::npos) << qml.errors();
}

TEST_F(qml_history, hostile_input_leaves_the_history_as_it_was)
{
    open();
    gain_edit(0.5f);
    test::hostile_walk how;
    how.settle = [this] { settle(); };
    how.dispatched = [this] { return dispatched(); };
    // Describes the history as entry count and index, "2 1" at the start, so an added or dropped
    // entry and a moved position both show.
    how.state = [this] {
        return std::to_string(stored().snapshots.size()) + " " + std::to_string(stored().index);
    };
    auto const failures = test::walk_hostile(*history, logs, how);
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
}

} // namespace
} // namespace zan::qml
