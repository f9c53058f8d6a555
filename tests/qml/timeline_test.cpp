/*
 * Checks the list model behind the timeline in two settings. The first tests drive it from plain
 * states, where a write shows at once and dispatched actions are only counted, to see how rows,
 * signals and row objects follow the data. The later ones use a whole arrangement store, where an
 * edit is dispatched and has to settle before its result is read from the document. Common to both
 * is that a row object stands for an index, not for an item: it shows whatever is at that index
 * now.
 */
#include "qml/timeline_object.hpp"
#include "tests/qml/arrangement_fixture.hpp"

#include "lib/flux/event_loop.hpp"
#include "lib/flux/state.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace zan::qml {
namespace {

using test::sec;
using test::text_of;

// The automatic tag lets a test call set and check the list on the next line, with no commit
// between.
template<typename T>
using timeline_auto_state = flux::state<T, flux::automatic_tag>;

// Items back to back, ending at the given times, item k showing sec(k + 1)
// (sec(100 + k) when `other`), at 60 bpm.
model::timeline_state timeline_ending_at(std::vector<double> const& ends, bool other = false)
{
    // The ends must ascend, since each item starts where the previous one stopped: { 8, 20 } gives
    // 0 to 8 showing sec(1) and 8 to 20 showing sec(2).
    model::timeline_state t;
    double start = 0.0;
    std::uint64_t k = 0;
    for (double end : ends) {
        model::timeline_item item;
        item.section_id = sec((other ? 100 : 1) + k++);
        item.start = start;
        item.end = end;
        item.bpm = 60.0;
        // ids and items grow together, so one index means the same entry in both.
        t.ids = t.ids.push_back(item.section_id);
        t.items = t.items.push_back(item);
        start = end;
    }
    return t;
}

// The list over plain states: writes reach it at once, actions are counted.
struct timeline_states
{
    flux::manual_event_loop loop;
    int sent = 0;
    timeline_auto_state<model::timeline_state> state{ model::timeline_state{} };
    timeline_auto_state<Timeline::sections_t> sections{ Timeline::sections_t{} };
    timeline_auto_state<Timeline::sequence_t> sequence{ Timeline::sequence_t{} };
    // Declared last because its initialiser uses the loop and the states above. The action handler
    // only counts, so nothing the list sends can change those states; it also captures this, so
    // the struct has to stay where it was built.
    Timeline timeline{ Timeline::context_t{ [this](auto const&) { ++sent; }, loop },
                       state,
                       sections,
                       sequence };

    // Fetches a row object through data(), as a view would. The caller owns the result, and it is
    // null if the role gives something other than a TimelineItem.
    std::unique_ptr<TimelineItem> row(int r)
    {
        return std::unique_ptr<TimelineItem>{ qobject_cast<TimelineItem*>(
          timeline.data(timeline.index(r, 0), Timeline::item_role).value<QObject*>()) };
    }
};

// Arguments 1 and 2 of rowsInserted and rowsRemoved are the first and last row, both inclusive;
// argument 0 is the parent. Each signal adds two numbers, so a second, unexpected signal shows up
// as a longer list.
std::vector<int> spied_range(QSignalSpy const& spy)
{
    std::vector<int> out;
    for (auto const& call : spy)
        out.insert(out.end(), { call.at(1).toInt(), call.at(2).toInt() });
    return out;
}

TEST(qml_timeline_rows, rows_come_and_go_at_the_end_and_row_objects_follow_their_index)
{
    timeline_states s;
    s.state.set(timeline_ending_at({ 1, 2, 3 }));
    // 257 is Qt::UserRole + 1. The list has this one role, so asking for role 0, the display role,
    // gives an invalid value.
    EXPECT_EQ(s.timeline.roleNames(), (QHash<int, QByteArray>{ { 257, "item" } }));
    EXPECT_FALSE(s.timeline.data(s.timeline.index(0, 0), 0).isValid());
    auto const second = s.row(1);
    ASSERT_TRUE(second);
    // With this ownership a QML engine may collect the object. No engine is involved here, so the
    // unique_ptr can delete it.
    EXPECT_EQ(QJSEngine::objectOwnership(second.get()), QJSEngine::JavaScriptOwnership);

    QSignalSpy inserted{ &s.timeline, &QAbstractItemModel::rowsInserted };
    QSignalSpy removed{ &s.timeline, &QAbstractItemModel::rowsRemoved };
    QSignalSpy reset{ &s.timeline, &QAbstractItemModel::modelReset };
    QSignalSpy changed{ &s.timeline, &QAbstractItemModel::dataChanged };
    QSignalSpy count{ &s.timeline, &Timeline::countChanged };

    s.state.set(timeline_ending_at({ 1, 2, 3, 4, 5 }));
    EXPECT_EQ(spied_range(inserted), (std::vector<int>{ 3, 4 }));
    EXPECT_EQ(s.timeline.rowCount(), 5);
    // Going from 5 rows to 2 drops rows 2 to 4 in one signal; the rows in front are left alone.
    s.state.set(timeline_ending_at({ 1, 2 }));
    EXPECT_EQ(spied_range(removed), (std::vector<int>{ 2, 4 }));
    EXPECT_EQ(s.timeline.rowCount(), 2);
    // One countChanged for the growth and one for the shrinking, each carrying the new count.
    ASSERT_EQ(count.count(), 2);
    EXPECT_EQ(count.at(1).at(0).toInt(), 2);

    s.state.set(timeline_ending_at({ 1, 2, 3, 4 }));
    // The resizes above have filled the spies; without clearing, the zero counts below could not
    // hold.
    for (auto* spy : { &inserted, &removed, &reset, &changed })
        spy->clear();
    QSignalSpy end{ second.get(), &TimelineItem::endTimeSChanged };
    // Every time and section id changes but the length does not. The model stays silent and the
    // row object reports the change itself: index 1 goes from 1..2 to 10..20.
    s.state.set(timeline_ending_at({ 10, 20, 30, 40 }, true));
    for (auto* spy : { &inserted, &removed, &reset, &changed })
        EXPECT_EQ(spy->count(), 0) << "same length: no model signal";
    EXPECT_EQ(second->startTimeS(), 10.0);
    EXPECT_EQ(second->endTimeS(), 20.0);
    ASSERT_EQ(end.count(), 1);
    EXPECT_EQ(end.at(0).at(0).toDouble(), 20.0);
    // The sections table is empty, so the lookup falls back to a default section with a default
    // id.
    EXPECT_EQ(second->section()->id(), text_of(model::section_id{})) << "no such section";
    EXPECT_EQ(s.sent, 0);
}

TEST(qml_timeline_rows, an_index_past_the_items_shows_the_default_item_until_the_timeline_grows)
{
    timeline_states s;
    s.state.set(timeline_ending_at({ 1, 2, 3 }));
    // Asking for an index outside the items is allowed and still gives a usable object, with the
    // default values checked below.
    std::unique_ptr<TimelineItem> eighth{ s.timeline.item(7) };
    std::unique_ptr<TimelineItem> negative{ s.timeline.item(-1) };
    for (auto* item : { eighth.get(), negative.get() }) {
        EXPECT_EQ(item->startTimeS(), 0.0);
        EXPECT_EQ(item->endTimeS(), 0.0);
        EXPECT_EQ(item->bpm(), 120.0);
        EXPECT_EQ(item->section()->name(), QString{});
        EXPECT_EQ(item->section()->durationS(), 16.0);
    }
    model::section named;
    named.id = sec(8);
    named.name = "outro";
    named.duration = 2.0;
    s.sections.set(Timeline::sections_t{}.insert(named));
    // Index 7 now exists: it runs from 7 to 8 and shows sec(8), the only section in the table.
    // Index -1 can never come into being, so that object keeps its defaults.
    s.state.set(timeline_ending_at({ 1, 2, 3, 4, 5, 6, 7, 8 }));
    EXPECT_EQ(eighth->startTimeS(), 7.0);
    EXPECT_EQ(eighth->endTimeS(), 8.0);
    EXPECT_EQ(eighth->bpm(), 60.0);
    EXPECT_EQ(eighth->section()->name(), QStringLiteral("outro"));
    EXPECT_EQ(negative->endTimeS(), 0.0);
}

TEST(qml_timeline_rows, index_at_and_durations)
{
    timeline_states s;
    EXPECT_EQ(s.timeline.indexAt(5.0), 0) << "empty";
    EXPECT_EQ(s.timeline.durationS(), 0.0);
    EXPECT_EQ(s.timeline.durationWithOverhangS(), 0.0);

    auto t = timeline_ending_at({ 8, 20 });
    auto last = t.items[1];
    model::overhang early;
    // Both overhangs end after the item does, at 20. The plain duration ignores them, while the
    // one with overhang reaches to 23.5.
    early.end = 21.0;
    model::overhang late;
    late.end = 23.5;
    last.overhangs = last.overhangs.push_back(early).push_back(late);
    t.items = t.items.set(1, last);
    s.state.set(t);
    struct at_row
    {
        double time;
        int index;
    };
    // An item holds its start but not its end: 8 belongs to item 1. Times before the start give 0,
    // and times from the end onwards give the item count, 2, which is not a valid item.
    for (auto const& r :
         std::vector<at_row>{ { -1, 0 }, { 3, 0 }, { 8, 1 }, { 19.9, 1 }, { 20, 2 }, { 99, 2 } })
        EXPECT_EQ(s.timeline.indexAt(r.time), r.index) << r.time;
    EXPECT_EQ(s.timeline.durationS(), 20.0);
    EXPECT_EQ(s.timeline.durationWithOverhangS(), 23.5);
}

class qml_timeline : public test::arrangement_store
{
  protected:
    void SetUp() override
    {
        open();
        arr();
    }
    Timeline& list() { return *arr().timeline(); }
    // Read from the stored document, not from the list, so it shows whether an edit really arrived
    // there.
    std::vector<model::section_id> sequence() { return ids_of(current().timeline); }
};

TEST_F(qml_timeline, move_works_on_the_arrangements_own_sequence_and_refuses_positions_outside_it)
{
    ASSERT_EQ(list().count(), 3);
    struct move_row
    {
        int from, to;
        std::vector<std::uint64_t> order; // empty: refused
    };
    // The target is a gap counted before the item is taken out: move(0, 2) puts item 1 in front of
    // the third, giving 2, 1, 3, and move(0, 3) puts it at the end. So with three items from may
    // be 0 to 2 but to may be 0 to 3.
    std::vector<move_row> const rows{ { 0, 2, { 2, 1, 3 } }, { 2, 0, { 3, 1, 2 } },
                                      { 1, 1, { 1, 2, 3 } }, { 0, 3, { 2, 3, 1 } },
                                      { 3, 0, {} },          { 0, 4, {} },
                                      { -1, 0, {} },         { 0, -1, {} } };
    for (auto const& r : rows) {
        SCOPED_TRACE(fmt::format("move({}, {})", r.from, r.to));
        // Reopening gives each row the order 1, 2, 3 again, so no row depends on the one before.
        open();
        logs.clear();
        auto const before = dispatched();
        list().move(r.from, r.to);
        settle();
        std::vector<model::section_id> want;
        // A refused move must leave the sequence as it was opened.
        for (auto n : r.order.empty() ? std::vector<std::uint64_t>{ 1, 2, 3 } : r.order)
            want.push_back(sec(n));
        EXPECT_EQ(sequence(), want);
        if (r.order.empty()) {
            ASSERT_EQ(logs.texts().size(), 1u);
            // rfind with position 0 can match only at the start, so this tests for a prefix.
            EXPECT_EQ(logs.texts()[0].rfind("error on move: index ", 0), 0u) << logs.texts()[0];
            EXPECT_EQ(dispatched(), before);
        } else {
            EXPECT_TRUE(logs.texts().empty()) << testing::PrintToString(logs.texts());
        }
    }
}

TEST_F(qml_timeline,
       select_refuses_an_item_it_does_not_have_and_remove_past_the_end_changes_nothing)
{
    // 3 is the first index past the end. The largest int is there for the bounds check: adding 1
    // to it would overflow.
    for (int index : { 3, -1, std::numeric_limits<int>::max() }) {
        logs.clear();
        auto const before = dispatched();
        list().select(index);
        settle();
        EXPECT_EQ(
          logs.texts(),
          std::vector<std::string>{ fmt::format("error on select: index {} out of range", index) });
        EXPECT_EQ(dispatched(), before);
    }
    list().select(1);
    settle();
    auto const editor = model::visible_editor(app());
    // The pointer refers into the local editor, which therefore has to stay alive as long as it is
    // used.
    auto const* selected = std::get_if<model::time_selection>(&editor.selection);
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->start.index, 1u);

    logs.clear();
    // Unlike select, remove ignores an index outside the items without logging anything.
    list().remove(5);
    list().remove(-1);
    settle();
    EXPECT_EQ(sequence().size(), 3u);
    EXPECT_TRUE(logs.texts().empty()) << testing::PrintToString(logs.texts());
    list().remove(0);
    settle();
    EXPECT_EQ(sequence(), (std::vector<model::section_id>{ sec(2), sec(3) }));
    list().clear();
    settle();
    EXPECT_TRUE(sequence().empty());
    EXPECT_EQ(list().count(), 0);
}

TEST_F(qml_timeline, a_row_renames_the_section_its_item_shows_at_the_call)
{
    std::unique_ptr<TimelineItem> first{ list().item(0) };
    EXPECT_EQ(first->section()->name(), QStringLiteral("section 1"));
    list().move(0, 3);
    settle();
    // Has to hold before the rename, which goes to the section the row shows at that moment.
    // Moving section 1 to the end brought section 2 to index 0, so section 2 must get the new name
    // and section 1 keep its own.
    ASSERT_EQ(first->section()->name(), QStringLiteral("section 2"))
      << "the generated timeline follows";
    first->section()->changeName(QStringLiteral("bridge"));
    settle();
    EXPECT_EQ(current().sections.find(sec(2))->name, "bridge");
    EXPECT_EQ(current().sections.find(sec(1))->name, "section 1");
    EXPECT_EQ(first->section()->name(), QStringLiteral("bridge"));
}

} // namespace
} // namespace zan::qml
