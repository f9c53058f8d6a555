/*
 * Tests the selection object that the interface reads: which kind of selection is shown, its times
 * in seconds, and the sections and tracks it covers. A test opens a document with given sections,
 * tracks and sometimes a timeline, changes the selection through an action or one of the object's
 * own commands, and reads the properties back. Commands called on the object need settle() before
 * their effect is visible. Refused input is checked by its log line, by the dispatch count and by
 * a selection that stays as it was.
 */
#include "model/arrangement/arrangement_action.hpp"
#include "qml/selection_object.hpp"
#include "tests/qml/editor_fixture.hpp"
#include "tests/qml/support/hostile_walker.hpp"

#include <QSignalSpy>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace zan::qml {
namespace {

// Gives a position as a timeline item and a beat offset inside it. With the 2 s items used here,
// at_item(1, 1.0) lies at 2 + 0.5 = 2.5 s.
model::time_pos at_item(std::uint64_t index, double beats)
{
    return model::time_pos{ {}, index, beats };
}

model::time_selection time_range(model::time_pos start, model::time_pos end)
{
    return model::time_selection{ {}, start, end, start, 0 };
}

class qml_selection : public test::editor_store
{
  protected:
    Selection& object() { return *editor().selection(); }
    // The position indexes the track order and is not checked here, so the test must have opened a
    // document with enough tracks.
    model::track_id track(int position) { return arrangement().track_order[position]; }
    QString track_text(int position) { return QString::fromStdString(track(position).to_string()); }
    QString section_text(int position)
    {
        return QString::fromStdString(arrangement().section_order[position].to_string());
    }
};

// Sections 2 s long: item i spans [2i, 2i + 2) seconds; a beat is 0.5 s.
TEST_F(qml_selection, properties_describe_each_kind_of_selection)
{
    struct row
    {
        const char* name;
        // Section positions, one for each timeline item: { 0, 1, 0 } plays section 0, then 1, then
        // 0 again. Rows that leave it empty still get items, as the cursor at 2.5 s in item 1
        // shows.
        std::vector<int> timeline;
        model::selection selection;
        // A range can be rendered only when it is long enough: 0.0019 beats are 0.00095 s and give
        // false, 0.0022 beats are 0.0011 s and give true. A cursor and a region selection without
        // picks give false too.
        bool cursor, time, region, can_render;
        // In seconds from the start of the timeline. In the last row, beat 1 of item 0 is 0.5 s
        // and beat 1 of item 2 is 2 * 2 + 0.5 = 4.5 s.
        double start, end;
        // Counts distinct sections, not items: three items of { 0, 1, 0 } give 2. A cursor counts
        // the section it stands in, and 0 once it is past the items.
        int sections;
    };
    for (auto const& r : std::initializer_list<row>{
           { "cursor on an item",
             {},
             model::cursor{ {}, at_item(1, 1.0), 0 },
             true,
             false,
             false,
             false,
             2.5,
             2.5,
             1 },
           { "cursor past the items",
             {},
             model::cursor{ {}, at_item(5, 0.0), 0 },
             true,
             false,
             false,
             false,
             0.0,
             0.0,
             0 },
           { "range under a millisecond",
             {},
             time_range(at_item(0, 0.0), at_item(0, 0.0019)),
             false,
             true,
             false,
             false,
             0.0,
             0.00095,
             1 },
           { "range over a millisecond",
             {},
             time_range(at_item(0, 0.0), at_item(0, 0.0022)),
             false,
             true,
             false,
             true,
             0.0,
             0.0011,
             1 },
           { "region selection without picks",
             {},
             model::region_selection{},
             false,
             false,
             true,
             false,
             0.0,
             0.0,
             0 },
           { "one section twice in three items",
             { 0, 1, 0 },
             time_range(at_item(0, 1.0), at_item(2, 1.0)),
             false,
             true,
             false,
             true,
             0.5,
             4.5,
             2 },
         }) {
        SCOPED_TRACE(r.name);
        open(test::editor_document(3, 2, r.timeline), r.selection);
        editor();
        // Taken anew in each round, after open(), because every row brings its own document and
        // selection.
        auto& s = object();
        EXPECT_EQ(s.isCursor(), r.cursor);
        EXPECT_EQ(s.isTimeSelection(), r.time);
        EXPECT_EQ(s.isRegionSelection(), r.region);
        EXPECT_EQ(s.canRenderSelection(), r.can_render);
        EXPECT_DOUBLE_EQ(s.timeStartS(), r.start);
        EXPECT_DOUBLE_EQ(s.timeEndS(), r.end);
        EXPECT_EQ(s.sectionCount(), r.sections);
        EXPECT_EQ(s.selected_sections()->size(), static_cast<std::size_t>(r.sections));
    }
}

TEST_F(qml_selection, an_empty_timeline_leaves_a_cursor_without_section)
{
    open(test::editor_document(0, 1));
    EXPECT_TRUE(object().isCursor());
    EXPECT_EQ(object().sectionCount(), 0);
    EXPECT_FALSE(object().canRenderSelection());
}

TEST_F(qml_selection, tracks_count_and_range_half_open)
{
    open(test::editor_document(2, 6));
    EXPECT_EQ(object().trackCount(), 0);
    // The range reads { 0, 1 } even with no track selected, so only the count tells that case from
    // a selected first track.
    EXPECT_EQ(object().trackRanges(), (QList<int>{ 0, 1 }));
    QSignalSpy ranges{ &object(), &Selection::trackRangesChanged };
    select(model::select_tracks_action{ model::track_set{ track(2), track(4) } });
    EXPECT_EQ(object().trackCount(), 2);
    // From the first selected position to one past the last: tracks 2 and 4 give { 2, 5 }. Track 3
    // lies inside the range without being selected, which is why the count is 2 and not 3.
    EXPECT_EQ(object().trackRanges(), (QList<int>{ 2, 5 }));
    ASSERT_EQ(ranges.count(), 1);
    EXPECT_EQ(ranges.at(0).at(0).value<QList<int>>(), (QList<int>{ 2, 5 }));
}

TEST_F(qml_selection, a_changed_timeline_moves_the_times_and_leaves_the_tracks_silent)
{
    open(test::editor_document(3, 3));
    select(model::select_tracks_action{ model::track_set{ track(1) } });
    select(model::select_timeline_item_action{ 1 });
    EXPECT_DOUBLE_EQ(object().timeStartS(), 2.0);
    // The spies start after both selections, so they count only what the tempo edit causes.
    QSignalSpy start{ &object(), &Selection::timeStartSChanged };
    QSignalSpy count{ &object(), &Selection::trackCountChanged };
    QSignalSpy ranges{ &object(), &Selection::trackRangesChanged };
    QSignalSpy kind{ &object(), &Selection::isTimeSelectionChanged };

    // Twice the tempo: every item takes half the time.
    edit(model::arrangement_action{ model::change_bpm_action{ 240.0, {} } });
    // Item 1 spans 2 s to 4 s at 120 beats per minute, and 1 s to 2 s at 240.
    EXPECT_DOUBLE_EQ(object().timeStartS(), 1.0);
    EXPECT_DOUBLE_EQ(object().timeEndS(), 2.0);
    EXPECT_EQ(start.count(), 1);
    // No count can be negative, so a sum of 0 means that all three signals stayed silent.
    EXPECT_EQ(count.count() + ranges.count() + kind.count(), 0);
}

TEST_F(qml_selection, wrappers_follow_the_covered_sections_and_the_selected_tracks)
{
    open(test::editor_document(3, 3));
    select(model::select_timeline_item_action{ 0 });
    // The wrappers come back as raw pointers and the test deletes them through unique_ptr. They
    // are taken once and kept across the changes below, since the point is that an existing
    // wrapper follows the selection.
    std::unique_ptr<ConstBoolValue> third{ object().section(section_text(2)) };
    std::unique_ptr<ConstBoolValue> first{ object().section(section_text(0)) };
    std::unique_ptr<ConstBoolValue> track_one{ object().track(track_text(1)) };
    ASSERT_TRUE(third && first && track_one);
    EXPECT_FALSE(third->value());
    EXPECT_TRUE(first->value());
    EXPECT_FALSE(track_one->value());
    QSignalSpy reached{ third.get(), &ConstBoolValue::valueChanged };

    select(model::select_timeline_item_action{ 2 });
    EXPECT_TRUE(third->value());
    EXPECT_FALSE(first->value());
    EXPECT_EQ(reached.count(), 1);
    object().selectTrack(1);
    settle();
    EXPECT_TRUE(track_one->value());

    for (auto const& text : { QString{}, QStringLiteral("not an id") }) {
        logs.clear();
        EXPECT_EQ(object().track(text), nullptr);
        EXPECT_EQ(object().section(text), nullptr);
        EXPECT_TRUE(logs.contains("error on track: invalid uuid"));
        EXPECT_TRUE(logs.contains("error on section: invalid uuid"));
    }
}

TEST_F(qml_selection, track_commands_refuse_positions_without_a_track)
{
    open(test::editor_document(2, 3));
    object().selectTrack(0);
    settle();
    // Adds track 2 to track 0 and leaves track 1 out. The range { 0, 3 } hides that gap, and the
    // extend to track 1 further down relies on it.
    object().selectTrackToggle(2);
    settle();
    EXPECT_EQ(object().trackRanges(), (QList<int>{ 0, 3 }));
    // A copy taken before the refused calls; every row is compared with it, so a change made by
    // one row would also show in those after it.
    auto const selection = shown().selection;
    struct row
    {
        // Null for the row that need not log a line or hold back its dispatch: extending to -1
        // only has to leave the selection alone and raise no exception in the reducer.
        const char* refused;
        std::function<void()> call;
    };
    for (auto const& r : std::initializer_list<row>{
           { "error on selectTrack: invalid index: -1", [&] { object().selectTrack(-1); } },
           { "error on selectTrack: invalid index: 3", [&] { object().selectTrack(3); } },
           { "error on selectTrackToggle: invalid index: 3",
             [&] { object().selectTrackToggle(3); } },
           { "error on selectTrackToggle: invalid index: -1",
             [&] { object().selectTrackToggle(-1); } },
           { nullptr, [&] { object().selectTrackExtend(-1); } },
         }) {
        logs.clear();
        auto const before = dispatched();
        r.call();
        settle();
        EXPECT_EQ(shown().selection, selection);
        EXPECT_FALSE(logs.contains("uncaught exception in reducer"));
        if (r.refused) {
            EXPECT_TRUE(logs.contains(r.refused)) << r.refused;
            EXPECT_EQ(dispatched(), before);
        }
    }

    object().selectTrackExtend(1);
    settle();
    // Tracks 0 and 2 were selected, so extending to 1 closes the gap and all three tracks count.
    EXPECT_EQ(object().trackCount(), 3);

    // A band over the first item's regions on the first two tracks.
    select(model::select_region_range_action{ 0, 1, 0.0, 1.9 });
    ASSERT_TRUE(object().isRegionSelection());
    // The count now comes from the band's two tracks; the three selected before no longer add to
    // it.
    EXPECT_EQ(object().trackCount(), 2);
    object().cancel();
    settle();
    EXPECT_TRUE(object().isCursor());
    EXPECT_FALSE(object().isRegionSelection());
    EXPECT_EQ(object().trackCount(), 0);
}

TEST_F(qml_selection, hostile_input_leaves_nothing_behind)
{
    open(test::editor_document(2, 3));
    // A selected track makes the count in the state text below start at 1 instead of 0.
    object().selectTrack(1);
    settle();
    test::hostile_walk how;
    how.settle = [this] { settle(); };
    how.dispatched = [this] { return dispatched(); };
    // Joins three values into one text, so a change in any of them gives a different string.
    // object() is called again each time rather than kept.
    how.state = [this] {
        auto const& s = object();
        return fmt::format("{} {} {}", s.trackCount(), s.timeStartS(), s.isCursor());
    };
    auto const failures = test::walk_hostile(object(), logs, how);
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
}

} // namespace
} // namespace zan::qml
