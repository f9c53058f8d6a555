#include "model/edit/clipboard_edits.hpp"

#include "model/editor/selection_queries.hpp"
#include "tests/model/edit/region_ops_fixture.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace zan::model {
namespace {

using test::at;
using test::document;

clipboard_time const noon{ std::chrono::microseconds{ 43'200'000'000 } };

// Timeline 1 2 3 of 4 s items at 120 bpm (a beat is 0.5 s). Track 0: r11
// in section 1 at beat 2 (1 s to 1.5 s) and r21 in section 2 at beat 0 (4 s
// to 5 s).
struct clipboard_edits : ::testing::Test
{
    test::region_doc doc{ 4, 3, { 1, 2, 3 } };
    region_id r11 = doc.d.add_region(1, 0, 2.0, 0.5, 11);
    region_id r21 = doc.d.add_region(2, 0, 0.0, 1.0, 21);

    clipboard_edits() { doc.refresh(); }

    std::pair<arrangement, editor> run(edit_clipboard_action const& action, selection current)
    {
        doc.e.selection = std::move(current);
        return update(doc.d.a, doc.e, action, noon);
    }

    time_selection range_on_track_0(time_pos start, time_pos end) const
    {
        return { doc.d.track_ids({ 0 }), start, end, start, 0 };
    }

    std::vector<double> starts(arrangement const& a, int section, int track) const
    {
        std::vector<double> out;
        for (auto const& r : doc.lane_of(a, section, track))
            out.push_back(r.start_time);
        return out;
    }

    std::pair<double, double> seconds(editor const& e) const
    {
        return time_range(doc.e.timeline.items, e.selection);
    }
};

TEST_F(clipboard_edits, copying_keeps_one_item_and_leaves_the_arrangement_alone)
{
    // Nothing to copy: no item.
    auto const none = run(copy_action{}, range_on_track_0(at(3, 2, 0.0), at(3, 2, 4.0))).second;
    EXPECT_TRUE(none.clipboard.items.empty());

    auto const range = range_on_track_0(at(1, 0, 2.0), at(1, 0, 4.0));
    auto const [a, e] = run(copy_action{}, range);
    EXPECT_EQ(a, doc.d.a); // the random engine included
    doc.e = e;
    auto const [a2, e2] = update(a, doc.e, copy_action{}, noon);
    EXPECT_EQ(a2, doc.d.a);
    ASSERT_EQ(e2.clipboard.items.size(), 1u);
    EXPECT_EQ(e2.clipboard.items[0].arrangement, doc.d.a);
    EXPECT_EQ(e2.clipboard.items[0].copied_at, noon);
}

TEST_F(clipboard_edits, a_cut_keeps_the_state_before_it_and_pasting_back_restores_the_material)
{
    auto const range = range_on_track_0(at(1, 0, 2.0), at(1, 0, 4.0));
    auto [cut_a, cut_e] = run(cut_action{}, range);
    EXPECT_TRUE(doc.lane_of(cut_a, 1, 0).empty());
    ASSERT_EQ(cut_e.clipboard.items.size(), 1u);
    EXPECT_EQ(cut_e.clipboard.items[0].arrangement, doc.d.a);
    EXPECT_EQ(cut_e.selection, selection{ range });

    auto const [a, e] = update(cut_a, cut_e, paste_action{}, noon);
    auto const restored = doc.lane_of(a, 1, 0);
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_NE(restored[0].id, r11);
    EXPECT_DOUBLE_EQ(restored[0].start_time, 2.0);
    EXPECT_DOUBLE_EQ(restored[0].duration_raw, 0.5);
    EXPECT_EQ(seconds(e), (std::pair{ 1.0, 2.0 }));
}

TEST_F(clipboard_edits, pasting_at_the_cursor_or_past_the_last_track)
{
    auto const copied = run(copy_action{}, range_on_track_0(at(1, 0, 2.0), at(1, 0, 4.0))).second;
    doc.e = copied;

    // At the cursor's time (6 s, beat 4 of item 1) on its first track.
    auto const [a, e] = run(paste_action{}, cursor{ doc.d.track_ids({ 2, 3 }), at(2, 1, 4.0), 2 });
    EXPECT_EQ(starts(a, 2, 2), (std::vector<double>{ 4.0 }));
    EXPECT_EQ(std::get<time_selection>(e.selection).tracks, doc.d.track_ids({ 2 }));
    EXPECT_EQ(seconds(e), (std::pair{ 6.0, 7.0 }));

    // A row past the last track means the one just past it: a new track.
    auto const [wide, we] = update(doc.d.a, doc.e, paste_at_action{ 10, 6.0, std::nullopt }, noon);
    ASSERT_EQ(wide.track_order.size(), 5u);
    auto const added = wide.track_order[4];
    auto const lane = wide.sections.at(document::sec(2)).regions[added];
    ASSERT_EQ(lane.size(), 1u);
    EXPECT_DOUBLE_EQ(lane[0].start_time, 4.0);

    // Without a clipboard item, nothing happens.
    doc.e.clipboard = {};
    EXPECT_EQ(run(paste_action{}, cursor{}).first, doc.d.a);
}

TEST_F(clipboard_edits, pasting_at_a_place_that_is_no_place_changes_nothing)
{
    doc.e = run(copy_action{}, range_on_track_0(at(1, 0, 2.0), at(1, 0, 4.0))).second;
    // A time that is no number is refused; a row above every track or a
    // time past the timeline places nothing and keeps the selection.
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    auto const inf = std::numeric_limits<double>::infinity();
    for (auto const t : { nan, inf, -inf })
        EXPECT_THROW(update(doc.d.a, doc.e, paste_at_action{ 0, t, std::nullopt }, noon),
                     std::invalid_argument)
          << t;
    struct row
    {
        std::int64_t track;
        double time;
    };
    for (auto const& r :
         { row{ std::numeric_limits<std::int64_t>::min(), 6.0 }, row{ 0, 1.0e6 } }) {
        auto const [a, e] =
          update(doc.d.a, doc.e, paste_at_action{ r.track, r.time, std::nullopt }, noon);
        EXPECT_EQ(a.sections, doc.d.a.sections) << r.track << " " << r.time;
        EXPECT_EQ(a.track_order, doc.d.a.track_order) << r.track << " " << r.time;
        EXPECT_EQ(e, doc.e) << r.track << " " << r.time;
    }
}

TEST_F(clipboard_edits, a_pasted_time_selection_is_read_on_the_timeline_pasted_into)
{
    // Sections of 8, 4, 8, 8 beats (4, 2, 4, 4 s); r41 at beat 2 of the last.
    test::region_doc four{ 1, 4, { 1, 2, 3, 4 } };
    four.d.a.sections = four.d.a.sections.update(document::sec(2), [](section s) {
        s.duration = 4.0;
        return s;
    });
    four.d.add_region(4, 0, 2.0, 0.5, 41);
    four.refresh();
    four.e.selection = time_selection{
        four.d.track_ids({ 0 }), at(4, 3, 1.0), at(4, 3, 4.0), at(4, 3, 1.0), 0
    }; // 10.5 s to 12 s
    auto const copied = update(four.d.a, four.e, copy_action{}, noon).second;
    // Item 1 goes: the last section now starts at 8 s.
    four.d.set_timeline({ 1, 3, 4 });
    four.refresh();
    four.e.clipboard = copied.clipboard;
    auto const [a, e] = update(four.d.a, four.e, paste_at_action{ 0, 8.5, std::nullopt }, noon);
    auto const [from, to] = time_range(e.timeline.items, e.selection);
    EXPECT_DOUBLE_EQ(from, 8.5);
    EXPECT_DOUBLE_EQ(to, 10.0);
    EXPECT_EQ(std::get<time_selection>(e.selection).start.index, 2u);
}

TEST_F(clipboard_edits, duplicating_a_number_of_times)
{
    auto const range = range_on_track_0(at(2, 1, 0.0), at(2, 1, 4.0)); // 4 s to 6 s
    auto const [a, e] = run(duplicate_action{ 3 }, range);
    EXPECT_EQ(starts(a, 2, 0), (std::vector<double>{ 0.0, 4.0 }));
    EXPECT_EQ(starts(a, 3, 0), (std::vector<double>{ 0.0, 4.0 }));
    EXPECT_EQ(seconds(e), (std::pair{ 4.0, 12.0 }));

    auto const [a1, e1] = run(duplicate_action{ 1 }, range);
    EXPECT_EQ(starts(a1, 2, 0), (std::vector<double>{ 0.0, 4.0 }));
    EXPECT_TRUE(starts(a1, 3, 0).empty());
    EXPECT_EQ(seconds(e1), (std::pair{ 6.0, 8.0 }));

    EXPECT_EQ(run(duplicate_action{ 0 }, range).first.sections, doc.d.a.sections);
}

TEST_F(clipboard_edits, duplicating_to_fill_a_section)
{
    // 1 s to 2 s in the 0 s to 4 s item: copies at 2 s and 3 s.
    auto const [a, e] =
      run(duplicate_to_fill_section_action{}, range_on_track_0(at(1, 0, 2.0), at(1, 0, 4.0)));
    EXPECT_EQ(starts(a, 1, 0), (std::vector<double>{ 2.0, 4.0, 6.0 }));
    EXPECT_EQ(seconds(e), (std::pair{ 1.0, 4.0 }));

    // Ending at the timeline's end, there is no section to fill.
    doc.d.add_region(3, 0, 6.0, 0.5, 31);
    doc.refresh();
    auto const at_end =
      run(duplicate_to_fill_section_action{}, range_on_track_0(at(3, 2, 4.0), at(3, 2, 8.0)));
    EXPECT_EQ(at_end.first, doc.d.a);
    EXPECT_EQ(at_end.second, doc.e);
}

TEST_F(clipboard_edits, duplicating_to_fill_space_stops_before_a_later_region)
{
    // 1 s to 2 s; r21 starts at 4 s: copies at 2 s and 3 s only.
    auto const range = range_on_track_0(at(1, 0, 2.0), at(1, 0, 4.0));
    auto const [a, e] = run(duplicate_to_fill_timeline_action{ true }, range);
    EXPECT_EQ(starts(a, 1, 0), (std::vector<double>{ 2.0, 4.0, 6.0 }));
    EXPECT_EQ(starts(a, 2, 0), (std::vector<double>{ 0.0 }));
    EXPECT_EQ(seconds(e), (std::pair{ 1.0, 4.0 }));

    auto const [full, fe] = run(duplicate_to_fill_timeline_action{ false }, range);
    EXPECT_EQ(seconds(fe), (std::pair{ 1.0, 12.0 }));
    ASSERT_FALSE(starts(full, 3, 0).empty());
    EXPECT_EQ(starts(full, 3, 0).front(), 0.0);
}

TEST_F(clipboard_edits, a_duplication_whose_copy_lands_nowhere_stops_with_a_warning)
{
    // A region at the very end of the timeline: its copy would start at
    // 12 s, past the end, and select nothing.
    doc.d.add_region(3, 0, 6.0, 1.0, 31);
    doc.refresh();
    zan::test::log_capture log;
    auto const [a, e] = run(duplicate_action{ 5 }, doc.picked({ doc.pick(2, 0, 0) }));
    EXPECT_EQ(a.sections, doc.d.a.sections);
    auto const entries = log.entries();
    EXPECT_EQ(std::count_if(entries.begin(),
                            entries.end(),
                            [](auto const& x) { return x.level == spdlog::level::warn; }),
              1);
}

TEST(clipboard_edit_texts, describe_each_command)
{
    arrangement const a;
    std::vector<std::pair<edit_clipboard_action, std::string>> const cases{
        { split_action{ {}, 1.234, false }, "Split at 1.23s" },
        { copy_action{}, "Copy current selection" },
        { cut_action{}, "Cut timeline selection" },
        { paste_action{}, "Paste clipboard item" },
        { duplicate_action{ 2 }, "Duplicate" },
        { duplicate_to_fill_section_action{}, "Duplicate to fill section" },
        { duplicate_to_fill_timeline_action{ true }, "Duplicate to fill space" },
        { duplicate_to_fill_timeline_action{ false }, "Duplicate to fill timeline" },
        { paste_at_action{ 3, 2.5, std::nullopt }, "Paste clipboard at second 2.5, track 3" },
    };
    for (auto const& [action, text] : cases)
        EXPECT_EQ(describe(action, a), text);
}

} // namespace
} // namespace zan::model
